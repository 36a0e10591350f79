#pragma once
// Small pieces the fingerprint dialogs share: the picture boxes, the one
// object per dialog for the whole run, the topmost placement and the checks
// of template ids and records.
#include "common/tplfile.h"

#include <QCoreApplication>
#include <QPointer>
#include <QString>

class QWidget;
namespace zq::fp {
class FpPictureBox;
}

// A picture box of 152 x 200 for a scanner image; `index` >= 0 for a box of
// a control array (picFp(0), picFp(1): object name "picFp", property Index).
zq::fp::FpPictureBox *MakeFpPicture(QWidget *parent, int index = -1);

// The dialog object of the whole run: made at first use, without a parent,
// and destroyed when the application quits.
template <class T>
T *PersistentDialog()
{
    static QPointer<T> instance;
    if (!instance) {
        instance = new T(nullptr);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { delete instance.data(); });
    }
    return instance;
}

// Reports to the callback target, if one is recorded: FP_SetTplId(result, fp_id).
void ReportFpTplId(bool result, qint32 fp_id);

// Topmost band (the enrol, verify and delete dialogs at load).
void MakeTopmost(QWidget *dialog);

// The checks of template ids and records (common/tplfile.h).
using zq::IsBlankRecord;
using zq::TemplateIdOf;
