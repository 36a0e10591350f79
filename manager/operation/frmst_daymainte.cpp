/*
 * Edits one settings row through bound line edits, some visible and some hidden. loadRow() fills
 * them, and their textChanged signals carry the values on to the hour and minute boxes and the
 * radio buttons; changes by the operator travel back into the same fields. Leaving a box runs
 * settleBox(), which rewrites the number and tells whether it is in range, and refuse() brings the
 * focus back if it is not. cmdOK_Click() settles all three boxes again before it saves through the
 * same m_db. The signals must be connected before the row is loaded, which is why the constructor
 * builds the window first.
 */
#include "manager/operation/frmst_daymainte.h"

#include "dbaccess/rdo_cntl.h"
#include "manager/shell/dbfailure.h"
#include "manager/shell/errorlog.h"
#include "manager/shell/numerickeys.h"
#include "platform/ui/beep.h"
#include "platform/ui/messagebox.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFocusEvent>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kSaveFailed = QStringLiteral("設定に失敗しました。");

// One on/off setting: its two texts, the object names of its radio buttons and hidden field, and
// its column in set_mainte. The heading must start with a one-character mark, because the
// accessible name is made by cutting off the first character.
struct FlagSection
{
    const char16_t *heading;
    const char16_t *explanation;
    const char *optionName;
    const char *fieldName;
    const char *column;
};
// In the order the dialog shows them; the first is the days section.
constexpr FlagSection kFlagSections[] = {
    {u"■データベースの最適化", u"ZQMのデータベースから不要なデータを取り除き、最適な状態にします。",
     "optDbMainteFlag", "txtDbMainteFlag", "db_mainte_flag"},
    {u"■時計合わせ", u"各ゲートの内蔵時計の時刻をPCの時計の時刻と合わせます。", "optTimeSet", "txtSetTimeFlag",
     "set_time_flag"},
    {u"■ゲートからの登録ユーザを消去",
     u"各ゲートに対して通行許可ユーザの再設定を行い、非許可のユーザを消去します。", "optGUserMainteFlag",
     "txtGUserMainteFlag", "guser_mainte_flag"},
};

QString str(const char16_t *s)
{
    return QString::fromUtf16(s);
}

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

QLineEdit *numberBox(const char *name, const QString &initial, const QString &accessible, QWidget *parent)
{
    auto *box = new QLineEdit(initial, parent);
    box->setObjectName(QLatin1String(name));
    box->setAccessibleName(accessible);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Room for four digits plus 16 pixels for the frame and margins.
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 16);
    InstallNumericKeys(box);
    return box;
}

QLineEdit *hiddenField(const char *name, QWidget *parent)
{
    auto *f = new QLineEdit(parent);
    f->setObjectName(QLatin1String(name));
    // The explicit hide() keeps the field invisible when the dialog is shown; Qt would otherwise
    // show it along with its parent.
    f->hide();
    return f;
}

} // namespace

std::optional<double> frmST_DayMainte::BoxNumber(const QString &text)
{
    // Digits with an optional point and fraction, or a point followed by digits: "12", "12." and
    // ".5" pass, while an empty text, a lone ".", a sign or an exponent does not.
    static const QRegularExpression number(QStringLiteral("^(\\d+\\.?\\d*|\\.\\d+)$"));
    const QString t = text.trimmed();
    if (!number.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    // A run of digits too long for a double is treated like a text that is no number.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    double whole = std::floor(v);
    const double fraction = v - whole;
    // Rounds half to even by hand: 2.5 has the whole part 2, which is even, and stays 2; 3.5 has
    // the odd 3 and becomes 4; 7.6 becomes 8 whatever its whole part.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0))
        whole += 1.0;
    return whole;
}

QString frmST_DayMainte::BoxText(double number)
{
    // Below 1e15 the value fits a qint64 exactly and is padded, so 5 becomes "05" and 123 stays
    // "123". Larger numbers are printed from the double itself, since the cast could overflow.
    if (std::fabs(number) < 1e15)
        return QStringLiteral("%1").arg(qint64(number), 2, 10, QLatin1Char('0'));
    return QString::number(number, 'f', 0);
}

frmST_DayMainte::frmST_DayMainte(QWidget *parent)
    : QDialog(parent)
{
    buildWindow();
    loadRow();
}

// Defined here, where rdo_cntl is a complete type; the header only declares it, and the unique_ptr
// needs the full type to delete it.
frmST_DayMainte::~frmST_DayMainte() = default;

void frmST_DayMainte::buildWindow()
{
    setObjectName(QStringLiteral("frmST_DayMainte"));
    setWindowTitle(QStringLiteral("日次処理の設定"));
    setModal(true);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto *top = new QVBoxLayout(this);
    top->addWidget(new QLabel(QStringLiteral("ZQMは１日１回、システムを最適な状態に保つための処理を行います。"), this));
    top->addWidget(new QLabel(QStringLiteral("処理をおこなう時刻および処理内容の設定を行ってください。"), this));

    auto *timeFrame = new QGroupBox(QStringLiteral("日次処理時刻"), this);
    auto *timeRow = new QHBoxLayout(timeFrame);
    m_txtHour = numberBox("txtHour", QStringLiteral("12"), QStringLiteral("日次処理時刻（時）"), timeFrame);
    m_txtMinute = numberBox("txtMinute", QStringLiteral("12"), QStringLiteral("日次処理時刻（分）"), timeFrame);
    // Two characters each, matching the two-character halves into which showTime() cuts the time.
    for (QLineEdit *box : {m_txtHour, m_txtMinute})
        box->setMaxLength(2);
    timeRow->addWidget(m_txtHour);
    timeRow->addWidget(new QLabel(QStringLiteral("："), timeFrame));
    timeRow->addWidget(m_txtMinute);
    timeRow->addWidget(new QLabel(QStringLiteral("に実行する。"), timeFrame));
    timeRow->addStretch(1);
    top->addWidget(timeFrame);

    auto *work = new QGroupBox(QStringLiteral("日次処理"), this);
    auto *grid = new QGridLayout(work);
    grid->setColumnMinimumWidth(0, 16);
    int row = 0;
    grid->addWidget(heading(QStringLiteral("■ログの削除"), work), row++, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("古いログを削除します。設定可能期間は 1～90日です。"), work), row++, 1);
    auto *daysRow = new QHBoxLayout;
    m_txtDays = numberBox("txtLogqz_leave_days", QStringLiteral("90"), QStringLiteral("日以前のログを削除する。"), work);
    daysRow->addWidget(m_txtDays);
    daysRow->addWidget(new QLabel(QStringLiteral("日以前のログを削除する。"), work));
    daysRow->addStretch(1);
    grid->addLayout(daysRow, row++, 1);

    const char16_t *captions[2] = {u"しない", u"する"};
    for (int f = 0; f < FlagCount; ++f) {
        const FlagSection &sec = kFlagSections[f];
        FlagControls &fc = m_flags[f];
        grid->addWidget(heading(str(sec.heading), work), row++, 0, 1, 2);
        grid->addWidget(new QLabel(str(sec.explanation), work), row++, 1);
        auto *pair = new QHBoxLayout;
        fc.group = new QButtonGroup(this);
        // "する" is drawn on the left.
        for (int index : {1, 0}) {
            auto *opt = new QRadioButton(str(captions[index]), work);
            opt->setObjectName(QLatin1String(sec.optionName));
            opt->setProperty("Index", index);
            // The heading tells the pairs apart for a screen reader.
            opt->setAccessibleName(str(sec.heading).mid(1) + QLatin1Char(' ') + str(captions[index]));
            fc.group->addButton(opt, index);
            fc.option[index] = opt;
            pair->addWidget(opt);
        }
        pair->addStretch(1);
        grid->addLayout(pair, row++, 1);
        fc.field = hiddenField(sec.fieldName, this);
        // Choosing an option writes its index; filling the field selects it.
        connect(fc.group, &QButtonGroup::idToggled, this, [this, f](int id, bool checked) {
            if (checked)
                m_flags[f].field->setText(QString::number(id));
        });
        connect(fc.field, &QLineEdit::textChanged, this, [this, f](const QString &v) { showFlag(Flag(f), v); });
    }
    top->addWidget(work);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cmdOK = new QPushButton(QStringLiteral("ＯＫ"), this);
    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    m_cmdCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    for (QPushButton *b : {m_cmdOK, m_cmdCancel}) {
        // Enter belongs to the boxes: it presses no button.
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setMinimumWidth(96);
        buttons->addWidget(b);
    }
    connect(m_cmdOK, &QPushButton::clicked, this, &frmST_DayMainte::cmdOK_Click);
    connect(m_cmdCancel, &QPushButton::clicked, this, &frmST_DayMainte::cmdCancel_Click);
    top->addLayout(buttons);

    m_txtDayMainteTime = hiddenField("txtDayMainteTime", this);
    connect(m_txtDayMainteTime, &QLineEdit::textChanged, this, &frmST_DayMainte::showTime);

    // Only the three visible boxes are watched, so the judging in eventFilter() never meets a
    // hidden field.
    for (QLineEdit *box : {m_txtHour, m_txtMinute, m_txtDays})
        box->installEventFilter(this);
}

QRadioButton *frmST_DayMainte::option(Flag flag, int index) const
{
    return index == 0 || index == 1 ? m_flags[flag].option[index] : nullptr;
}

void frmST_DayMainte::loadRow()
{
    // Kept as a member because cmdOK_Click() saves through the same bindings and the same
    // condition.
    m_db = std::make_unique<rdo_cntl>();
    m_db->letDataSource(QStringLiteral("velmqz_v1.set_mainte"));
    m_db->SetBind(QStringLiteral("day_mainte_time"), m_txtDayMainteTime, false, true);
    m_db->SetBind(QStringLiteral("logqz_leave_days"), m_txtDays);
    for (int f = 0; f < FlagCount; ++f)
        m_db->SetBind(QLatin1String(kFlagSections[f].column), m_flags[f].field);
    m_db->letWhere(QStringLiteral("mainte_id = 1"));
    try {
        // A missing row leaves the boxes at their first texts; "ＯＫ" then
        // reports that nothing could be saved.
        m_db->LoadBind();
    } catch (const zq::db::DbError &e) {
        // A failed load is logged and reported, but the dialog still opens.
        const zq::shell::DbReason reason = zq::shell::ReasonOf(e);
        zq::shell::LogDbFailure(QStringLiteral("set_mainte"), reason);
        zq::msgBox(zq::shell::DbFailureText(reason), zq::MsgIcon::Critical, zq::MsgButtons::Ok, this);
    }
}

void frmST_DayMainte::showTime(const QString &time)
{
    // The time is hours and minutes without a separator: "0230" gives "02" and "30". A text of two
    // characters or fewer leaves the minute box empty.
    m_txtHour->setText(time.mid(0, 2));
    m_txtMinute->setText(time.mid(2, 2));
}

void frmST_DayMainte::showFlag(Flag flag, const QString &value)
{
    FlagControls &fc = m_flags[flag];
    // Only the exact texts "0" and "1" name an option; anything else, an empty text included,
    // gives -1.
    const int index = value == QLatin1String("0") ? 0 : value == QLatin1String("1") ? 1 : -1;
    if (index >= 0) {
        fc.option[index]->setChecked(true);
        return;
    }
    // Neither option: the pair shows no choice until the operator makes one.
    fc.group->setExclusive(false);
    fc.option[0]->setChecked(false);
    fc.option[1]->setChecked(false);
    fc.group->setExclusive(true);
}

frmST_DayMainte::Range frmST_DayMainte::rangeOf(const QLineEdit *box) const
{
    if (box == m_txtHour)
        return {0, 23};
    if (box == m_txtMinute)
        return {0, 59};
    return {1, 90};
}

bool frmST_DayMainte::settleBox(QLineEdit *box)
{
    // An empty box, or one that holds no number at all, is left as it is.
    const std::optional<double> n = BoxNumber(box->text());
    if (!n)
        return false;
    box->setText(BoxText(*n));
    // With "07" and "05" in the boxes the field becomes "0705", and showTime() writes the same two
    // texts back, which raises no new signal. The number must be rewritten first, as showTime()
    // relies on an hour of two characters.
    if (box == m_txtHour || box == m_txtMinute)
        m_txtDayMainteTime->setText(m_txtHour->text() + m_txtMinute->text());
    const Range r = rangeOf(box);
    // The range is judged after the rewriting, so 75 minutes stays in the box as "75" and the
    // caller refuses it.
    return *n >= r.min && *n <= r.max;
}

void frmST_DayMainte::refuse(QLineEdit *box)
{
    zq::ui::Beep();
    m_returning = box;
    // The focus is still on its way to another widget here, so sending it back waits for the event
    // loop. m_returning is cleared only after setFocus(), because that call makes the other box
    // lose the focus and it must not be judged for that.
    QTimer::singleShot(0, box, [this, box] {
        box->setFocus(Qt::OtherFocusReason);
        m_returning = nullptr;
    });
}

bool frmST_DayMainte::eventFilter(QObject *watched, QEvent *event)
{
    auto *box = qobject_cast<QLineEdit *>(watched);
    if (box && event->type() == QEvent::FocusIn) {
        // After the mouse press that gave the focus has placed the cursor.
        QTimer::singleShot(0, box, [box] { box->selectAll(); });
    } else if (box && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason why = static_cast<QFocusEvent *>(event)->reason();
        // Another window coming up (a message, a menu) does not leave the box,
        // and "キャンセル" closes whatever the boxes hold: the focus going to
        // it judges nothing (the focus widget is already the new one).
        if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason && !m_returning && isVisible()
            && QApplication::focusWidget() != m_cmdCancel && !settleBox(box))
            refuse(box);
    }
    return QDialog::eventFilter(watched, event);
}

void frmST_DayMainte::cmdOK_Click()
{
    // Every box as if it had just been left (a box left by the click that
    // pressed this button has been settled already and stays as it is).
    for (QLineEdit *box : {m_txtHour, m_txtMinute, m_txtDays}) {
        // Settling a box twice does no harm, since "08" gives 8 and is written as "08" again. The
        // first box refused ends the method, so the save is reached only with all three in range.
        if (settleBox(box))
            continue;
        // Its leaving has just beeped when the focus is on its way back.
        if (m_returning != box)
            zq::ui::Beep();
        box->setFocus(Qt::OtherFocusReason);
        return;
    }

    bool saved = false;
    try {
        // A false return is logged with the reason taken from m_db itself, while a thrown DbError
        // carries its own reason.
        saved = m_db->UpdateBindEx();
        if (!saved) {
            zq::shell::LogDbFailure(QStringLiteral("set_mainte"), zq::shell::ReasonOf(*m_db));
        } else {
            // The update names its row by the condition: without the row it
            // changes nothing and still succeeds.
            rdo_cntl check;
            check.letDataSource(QStringLiteral("velmqz_v1.set_mainte"));
            check.letWhere(QStringLiteral("mainte_id = 1"));
            saved = !check.GetData(QStringLiteral("mainte_id")).toString().isEmpty();
            if (!saved)
                WriteErrorLog(zq::db::ErrDatabase, QStringLiteral("set_mainte に mainte_id = 1 の行がありません。"));
        }
    } catch (const zq::db::DbError &e) {
        zq::shell::LogDbFailure(QStringLiteral("set_mainte"), zq::shell::ReasonOf(e));
    }
    // The dialog stays open after a failed save, with its entries kept for another try.
    if (!saved) {
        zq::msgBox(kSaveFailed, zq::MsgIcon::Critical, zq::MsgButtons::Ok, this);
        return;
    }
    accept();
}

void frmST_DayMainte::cmdCancel_Click()
{
    reject();
}
