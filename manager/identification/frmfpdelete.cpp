/*
 * Lets the user confirm and then removes one finger's row from l_fptpl. SetFpInfo must come first:
 * it loads the dialog, stores the user and finger in m_user and shows the question. The delete
 * button builds its conditions from m_user, reports the result to the callback target and closes.
 * The loaded state, m_loaded together with m_qloFpTpl, lasts until done() drops it, so the one
 * dialog object can be used again for another finger.
 */
#include "manager/identification/frmfpdelete.h"

#include "manager/identification/fpdialogsupport.h"
#include "manager/shell/dbfailure.h"
#include "manager/shell/public.h"
#include "platform/ui/infolabel.h"
#include "platform/ui/messagebox.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kConfirm = QStringLiteral("指紋データ削除します。よろしいですか？");
} // namespace

frmFpDelete::frmFpDelete(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFpDelete"));
    setWindowTitle(QStringLiteral("指紋削除"));

    auto *fra = new QGroupBox(QStringLiteral("指紋削除"), this);
    fra->setObjectName(QStringLiteral("fraFpEnroll"));
    lblInfo = new QLabel(fra);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setAlignment(Qt::AlignCenter);
    lblInfo->setMinimumHeight(40);
    auto *inner = new QVBoxLayout(fra);
    inner->addWidget(lblInfo);

    cmdDelete = new QPushButton(QStringLiteral("削除"), this);
    cmdDelete->setObjectName(QStringLiteral("cmdDelete"));
    cmdStopExit = new QPushButton(QStringLiteral("中止"), this);
    cmdStopExit->setObjectName(QStringLiteral("cmdStopExit"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {cmdDelete, cmdStopExit}) {
        // Without auto-default, Enter presses neither button, so a stray key cannot start the
        // deletion.
        b->setAutoDefault(false);
        b->setMinimumWidth(96);
        buttons->addWidget(b);
    }

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_user.makeFrame(this, QStringLiteral("ユーザ名")));
    layout->addWidget(fra);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdDelete, &QPushButton::clicked, this, &frmFpDelete::cmdDelete_Click);
    connect(cmdStopExit, &QPushButton::clicked, this, &frmFpDelete::cmdStopExit_Click);
}

frmFpDelete::~frmFpDelete() = default;

frmFpDelete *frmFpDelete::Instance()
{
    return PersistentDialog<frmFpDelete>();
}

// Does its work once per use: m_loaded blocks repeats until done() clears it. Whatever touches
// m_qloFpTpl has to call this first, because the pointer is null between uses.
void frmFpDelete::EnsureLoaded()
{
    if (m_loaded)
        return;
    m_loaded = true;
    m_user.lockBoxes();
    m_qloFpTpl = std::make_unique<rdo_cntl>();
    m_qloFpTpl->letDataSource(QStringLiteral("velmqz_v1.l_fptpl"));
    MakeTopmost(this);
}

void frmFpDelete::SetFpInfo(const QString &user_id, qint16 fp_no, const QString &user_name,
                            const QString &fp_name)
{
    EnsureLoaded();
    m_user.set(user_id, fp_no, user_name, fp_name);
    ShowInfo(kConfirm, zq::ui::kInfoBlack, false);
}

void frmFpDelete::ShowInfo(const QString &strMsg, qint32 colorMsg, bool blnBeep)
{
    zq::ui::ShowInfoOn(lblInfo, strMsg, colorMsg, blnBeep);
}

void frmFpDelete::cmdDelete_Click()
{
    EnsureLoaded();
    // Both conditions must be set before DeleteData, as they limit the deletion to the user and
    // finger of the last SetFpInfo.
    m_qloFpTpl->letWhere(m_user.userWhere());
    m_qloFpTpl->letWhereS(m_user.fpWhereS());
    const bool deleted = m_qloFpTpl->DeleteData();
    if (!deleted) {
        zq::msgBox(zq::shell::LoggedFailureText(QStringLiteral("frmFpDelete: l_fptpl user_id = %1 fp_no = %2")
                                                    .arg(m_user.m_strUserId)
                                                    .arg(m_user.m_intFpNo),
                                                zq::shell::ReasonOf(*m_qloFpTpl), QStringLiteral("削除に失敗しました。")),
                   zq::MsgIcon::Critical, zq::MsgButtons::Ok, this);
    }
    // The record stays in the template file.
    ReportFpTplId(deleted, 0);
    done(deleted ? Accepted : Rejected);
}

void frmFpDelete::cmdStopExit_Click()
{
    ReportFpTplId(false, m_intTplId);
    reject();
}

// Accept, reject, Esc and the close box all end here. The m_loaded test lets a second call pass
// without releasing anything twice, and EndPickerWait runs on each path so that the opener does
// not go on waiting.
void frmFpDelete::done(int r)
{
    if (m_loaded) {
        m_loaded = false;
        m_qloFpTpl.reset();
    }
    EndPickerWait();
    QDialog::done(r);
}
