#include "manager/identification/fpdialogsupport.h"

#include "devices/fpscanner/fpimage.h"
#include "manager/shell/public.h"
#include "manager/shell/wintool.h"

#include <QRegularExpression>
#include <algorithm>

zq::fp::FpPictureBox *MakeFpPicture(QWidget *parent, int index)
{
    auto *pic = new zq::fp::FpPictureBox(parent);
    pic->setObjectName(QStringLiteral("picFp"));
    if (index >= 0)
        pic->setProperty("Index", index);
    return pic;
}

void ReportFpTplId(bool result, qint32 fp_id)
{
    if (CallbackTarget *target = TargetForm())
        target->FP_SetTplId(result, fp_id);
}

void MakeTopmost(QWidget *dialog)
{
    if (g_WinTool) {
        g_WinTool->SetWinOrder(dialog, -1);
    } else {
        clWinTool tool;
        tool.SetWinOrder(dialog, -1);
    }
}

int TemplateIdOf(const QString &value)
{
    static const QRegularExpression digits(QStringLiteral("^\\s*\\+?\\d{1,9}\\s*$"));
    if (!digits.match(value).hasMatch())
        return 0;
    const int id = value.trimmed().toInt();
    return id >= 1 && id <= zq::kTplMaxId ? id : 0;
}

bool IsBlankRecord(const zq::FpTemplate &tpl)
{
    return std::all_of(tpl.begin(), tpl.end(), [](char c) { return c == 0; });
}
