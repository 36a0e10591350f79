/*
 * Edits one settings row through hidden line edits that m_db binds to its columns. The constructor
 * builds the controls, binds them and starts a timer; the timer loads the row and carries the
 * hidden texts over to the visible controls. Ticking an item writes straight back to its hidden
 * field, while the mode is worked out only when OK is pressed, just before the save. A successful
 * save and a cancel both end in releaseDb, and the load and save handlers take a null m_db to mean
 * that the dialog is finished.
 */
#include "manager/logs/frmst_autolog.h"

#include "dbaccess/rdo_cntl.h"
#include "manager/logs/autologfile.h"
#include "manager/logs/csvfiledialog.h"
#include "manager/shell/dbfailure.h"
#include "platform/ui/controlvalue.h"
#include "platform/ui/messagebox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Must equal the size of m_chbItem and m_txtItem in the header and the number of captions, since
// the loops index all three with it.
constexpr int kItemCount = 12;

// `refused`: the file and why the rule for paths named in the shared database
// keeps it out, on a line of its own.
QString fileErrorText(const QString &refused = QString())
{
    const QString t = QStringLiteral(
        "出力先ファイル名を正しく指定して下さい。もしくは、自動ログ出力「しない」を選択して下さい。");
    // The reason goes on a second line only when one was given; an empty `refused` leaves the
    // plain text without a trailing line break.
    return refused.isEmpty() ? t : t + QLatin1Char('\n') + refused;
}

// A database error that reaches a handler: logged and shown, never fatal.
void reportDbError(const zq::db::DbError &e, QWidget *parent)
{
    // Worked out once, so that the log entry and the message name the same reason.
    const zq::shell::DbReason reason = zq::shell::ReasonOf(e);
    zq::shell::LogDbFailure(QStringLiteral("t_autolog_info"), reason);
    zq::msgBox(zq::shell::DbFailureText(reason), zq::MsgIcon::Critical, zq::MsgButtons::Ok, parent);
}

} // namespace

// buildWindow has to come first: SetBind takes the widget pointers it creates, which are null
// until then. The timer starts last, when every column is bound.
frmST_AutoLog::frmST_AutoLog(QWidget *parent)
    : QDialog(parent)
{
    buildWindow();

    m_db = std::make_unique<rdo_cntl>();
    m_db->letDataSource(QStringLiteral("velmqz_vb.t_autolog_info"));
    m_db->letWhere(QStringLiteral("id = 1"));
    m_db->SetBind(QStringLiteral("log_mode"), m_txtLogMode, false, true);
    m_db->SetBind(QStringLiteral("file_path"), m_txtFName);
    // Array index 0 is bound to item_1 and index 11 to item_12.
    for (int i = 0; i < kItemCount; ++i)
        m_db->SetBind(QStringLiteral("item_") + QString::number(i + 1), m_txtItem[i]);

    m_timStart->start();
}

// Defined here because the header only forward-declares rdo_cntl, and unique_ptr needs the
// complete type to delete it.
frmST_AutoLog::~frmST_AutoLog() = default;

// The position is the link to the database: caption i labels check box i, which is stored in
// item_(i+1). "ユーザID" at position 2 thus belongs to item_3, and reordering the list would change
// the meaning of saved rows.
QStringList frmST_AutoLog::ItemCaptions()
{
    return {QStringLiteral("ログNo."),       QStringLiteral("ログ内容"),     QStringLiteral("ユーザID"),
            QStringLiteral("ユーザ名"),      QStringLiteral("部署ID"),       QStringLiteral("部署名"),
            QStringLiteral("ゲートID"),      QStringLiteral("ゲート名"),     QStringLiteral("ゲート入退区分"),
            QStringLiteral("ゲートIPアドレス"), QStringLiteral("ゾーン名"),  QStringLiteral("認証方法")};
}

void frmST_AutoLog::buildWindow()
{
    setObjectName(QStringLiteral("frmST_AutoLog"));
    setWindowTitle(QStringLiteral("ログの自動出力"));
    setModal(true);

    auto *top = new QVBoxLayout(this);

    auto *modeRow = new QHBoxLayout;
    modeRow->addWidget(new QLabel(QStringLiteral("ログの自動出力："), this));
    const char *modeCaptions[2] = {"しない", "する"};
    // Puts "する" on the left while the array index keeps its meaning, 1 for on and 0 for off. Both
    // buttons share one parent, so Qt unchecks one when the other is checked.
    for (int index : {1, 0}) {
        auto *opt = new QRadioButton(QString::fromUtf8(modeCaptions[index]), this);
        opt->setObjectName(QStringLiteral("optLogWrite"));
        opt->setProperty("Index", index);
        m_optLogWrite[index] = opt;
        modeRow->addWidget(opt);
    }
    modeRow->addStretch(1);
    top->addLayout(modeRow);

    auto *frame = new QGroupBox(QStringLiteral("出力設定"), this);
    auto *grid = new QGridLayout(frame);
    grid->addWidget(new QLabel(QStringLiteral("ログタイプ："), frame), 0, 0);
    m_cmbListType = new QComboBox(frame);
    m_cmbListType->setObjectName(QStringLiteral("cmbListType"));
    m_cmbListType->addItems({QStringLiteral("認証ログ"), QStringLiteral("操作ログ"), QStringLiteral("エラーログ"),
                             QStringLiteral("全てのログ")});
    // addItems on an empty combo box selects the first entry; this clears it, so a list type has
    // to be picked before cmdOK_Click accepts "する".
    m_cmbListType->setCurrentIndex(-1);
    grid->addWidget(m_cmbListType, 0, 1, 1, 2);

    grid->addWidget(new QLabel(QStringLiteral("出力項目："), frame), 1, 0, Qt::AlignTop);
    auto *items = new QGridLayout;
    // Date and time always begin a line; they are shown, not chosen.
    m_chbDate = new QCheckBox(QStringLiteral("日付"), frame);
    m_chbTime = new QCheckBox(QStringLiteral("時刻"), frame);
    for (QCheckBox *c : {m_chbDate, m_chbTime}) {
        c->setChecked(true);
        c->setEnabled(false);
    }
    items->addWidget(m_chbDate, 0, 0);
    items->addWidget(m_chbTime, 0, 1);
    const QStringList captions = ItemCaptions();
    for (int i = 0; i < kItemCount; ++i) {
        auto *c = new QCheckBox(captions[i], frame);
        c->setObjectName(QStringLiteral("chbItem"));
        c->setProperty("Index", i);
        // stateChanged also fires for setChecked, so ticks set during the load pass through
        // chbItem_Click as well.
        connect(c, &QCheckBox::stateChanged, this, [this, i] { chbItem_Click(i); });
        m_chbItem[i] = c;
        // Two items to a row, below date and time in row 0: item 0 goes to row 1 column 0, item 5
        // to row 3 column 1.
        items->addWidget(c, 1 + i / 2, i % 2);
    }
    grid->addLayout(items, 1, 1, 1, 2);

    grid->addWidget(new QLabel(QStringLiteral("出力先ファイル："), frame), 2, 0);
    m_txtFName = new QLineEdit(frame);
    m_txtFName->setObjectName(QStringLiteral("txtFName"));
    m_txtFName->setMinimumWidth(280);
    grid->addWidget(m_txtFName, 2, 1);
    m_cmdFileSearch = new QPushButton(QStringLiteral("参照..."), frame);
    m_cmdFileSearch->setObjectName(QStringLiteral("cmdFileSearch"));
    connect(m_cmdFileSearch, &QPushButton::clicked, this, &frmST_AutoLog::cmdFileSearch_Click);
    grid->addWidget(m_cmdFileSearch, 2, 2);
    top->addWidget(frame);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cmdOK = new QPushButton(QStringLiteral("ＯＫ"), this);
    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    // A push button in a QDialog is auto-default unless told otherwise; this keeps Enter in
    // another control from starting the save.
    m_cmdOK->setAutoDefault(false);
    connect(m_cmdOK, &QPushButton::clicked, this, &frmST_AutoLog::cmdOK_Click);
    m_cmdCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    m_cmdCancel->setAutoDefault(false);
    connect(m_cmdCancel, &QPushButton::clicked, this, &frmST_AutoLog::cmdCancel_Click);
    buttons->addWidget(m_cmdOK);
    buttons->addWidget(m_cmdCancel);
    top->addLayout(buttons);

    // Hidden fields bound to the row.
    m_txtLogMode = new QLineEdit(this);
    m_txtLogMode->setObjectName(QStringLiteral("txtLogMode"));
    m_txtLogMode->hide();
    for (int i = 0; i < kItemCount; ++i) {
        m_txtItem[i] = new QLineEdit(this);
        m_txtItem[i]->setObjectName(QStringLiteral("txtItem"));
        m_txtItem[i]->setProperty("Index", i);
        m_txtItem[i]->hide();
    }

    m_timStart = new QTimer(this);
    m_timStart->setObjectName(QStringLiteral("timStart"));
    // One shot, so that the load does not repeat and overwrite what the operator has entered
    // since.
    m_timStart->setSingleShot(true);
    m_timStart->setInterval(300);
    connect(m_timStart, &QTimer::timeout, this, &frmST_AutoLog::timStart_Timer);
}

// Any index other than 0 and 1 gives nullptr, as do out-of-range indexes in the two accessors
// below.
QRadioButton *frmST_AutoLog::optLogWrite(int index) const
{
    return index == 0 || index == 1 ? m_optLogWrite[index] : nullptr;
}

QCheckBox *frmST_AutoLog::chbItem(int index) const
{
    return index >= 0 && index < kItemCount ? m_chbItem[index] : nullptr;
}

QLineEdit *frmST_AutoLog::txtItem(int index) const
{
    return index >= 0 && index < kItemCount ? m_txtItem[index] : nullptr;
}

void frmST_AutoLog::timStart_Timer()
{
    // A direct call may come before the timeout; stopping the timer prevents a second load.
    m_timStart->stop();
    if (!m_db)
        return;
    bool loaded = false;
    try {
        loaded = m_db->LoadBind();
    } catch (const zq::db::DbError &e) {
        reportDbError(e, this);
        return;
    }
    if (!loaded)
        return; // no row to show; the controls keep their empty state

    for (int i = 0; i < kItemCount; ++i) {
        // Only "1" ticks the box; empty or other text leaves it clear and stays in the hidden
        // field until the box is toggled.
        if (m_txtItem[i]->text().trimmed() == QLatin1String("1"))
            m_chbItem[i]->setChecked(true);
    }

    bool numeric = false;
    // Parsed as a number and cut to an integer, so "2.0" counts as 2. Empty or non-numeric text
    // leaves `numeric` false and is then treated as "する" without a list type.
    const int mode = m_txtLogMode->text().trimmed().toDouble(&numeric);
    if (numeric && mode == 0) {
        m_optLogWrite[0]->setChecked(true);
        return;
    }
    m_optLogWrite[1]->setChecked(true);
    // Stored modes 1 to 4 are the combo indexes 0 to 3, so 3 selects "エラーログ"; a mode such as 5
    // selects nothing.
    m_cmbListType->setCurrentIndex(numeric && mode >= 1 && mode <= 4 ? mode - 1 : -1);

    QString refused;
    // Reached only when output is on. Disabling "キャンセル" blocks Esc and the close box too, because
    // reject() runs through cmdCancel_Click. Saving "しない" remains possible, as that path skips the
    // file check.
    if (!zq::logs::AutoLogFileUsable(m_txtFName->text(), &refused)) {
        zq::msgBox(fileErrorText(refused), zq::MsgIcon::Critical, zq::MsgButtons::Ok, this);
        m_cmdCancel->setEnabled(false);
    }
}

// Keeps the hidden field in step with the box; the field, not the box, is what UpdateBindEx saves.
void frmST_AutoLog::chbItem_Click(int index)
{
    m_txtItem[index]->setText(m_chbItem[index]->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void frmST_AutoLog::cmdFileSearch_Click()
{
    zq::logs::BrowseCsvFileInto(m_txtFName, this);
}

void frmST_AutoLog::cmdOK_Click()
{
    if (!m_db)
        return;
    if (m_optLogWrite[0]->isChecked()) {
        // No file: path and items are kept as they are, without a check.
        m_txtLogMode->setText(QStringLiteral("0"));
    } else {
        // "する", or nothing chosen yet (the row did not load): a list type
        // and a usable file are needed before anything is saved.
        const int type = m_cmbListType->currentIndex();
        // Also catches a loaded row whose mode was outside 1 to 4.
        if (type < 0) {
            zq::msgBox(QStringLiteral("出力するログタイプを選択してください。"), zq::MsgIcon::Warning,
                       zq::MsgButtons::Ok, this);
            return;
        }
        QString refused;
        if (!zq::logs::AutoLogFileUsable(m_txtFName->text(), &refused)) {
            zq::msgBox(fileErrorText(refused), zq::MsgIcon::Critical, zq::MsgButtons::Ok, this);
            return;
        }
        // The reverse of the load: index 3 "全てのログ" is saved as "4", leaving 0 free for "しない". It
        // is set only after both checks, so a refused OK leaves the mode field as it was.
        m_txtLogMode->setText(QString::number(type + 1));
    }

    bool saved = false;
    try {
        // Failure arrives either as an exception or as false. Both leave the dialog open and m_db
        // alive, so OK can be pressed again.
        saved = m_db->UpdateBindEx();
    } catch (const zq::db::DbError &e) {
        reportDbError(e, this);
        return;
    }
    if (!saved) {
        // The operator's input stays; nothing was written.
        zq::shell::LogDbFailure(QStringLiteral("t_autolog_info"), zq::shell::ReasonOf(*m_db));
        zq::msgBox(QStringLiteral("設定の保存に失敗しました。"), zq::MsgIcon::Critical, zq::MsgButtons::Ok, this);
        return;
    }
    releaseDb();
    accept();
}

void frmST_AutoLog::cmdCancel_Click()
{
    // The button cannot be clicked while disabled, but reject() also leads here.
    if (!m_cmdCancel->isEnabled())
        return;
    releaseDb();
    // The base class is named on purpose: a plain reject() would call the override below, which
    // calls this method again without end.
    QDialog::reject();
}

void frmST_AutoLog::reject()
{
    cmdCancel_Click();
}

// Stopping the timer keeps a pending load from running after the dialog is done. A second call
// does nothing more.
void frmST_AutoLog::releaseDb()
{
    m_timStart->stop();
    m_db.reset();
}
