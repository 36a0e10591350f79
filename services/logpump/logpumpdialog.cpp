/*
 * Runs the log service from a hidden window driven by two one-shot timers. bindGateLibrary must
 * succeed first, as it creates the LogService; startService then arms the start timer, which arms
 * the tick timer, and onTick re-arms itself after the work of a tick. Once the service exists, the
 * label and the settings dialogs work on its settings instead of the window's own copy. A stop
 * request and a confirmed close by hand both lead to endService, which stops the timers and emits
 * ended().
 */
#include "logpumpdialog.h"

#include "common/digits.h"
#include "platform/ui/messagebox.h"

#include <QAction>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace zq::logpump {

namespace {
// The functions the log service binds, in the order they are looked up. The
// last closes a conversation without confirming the record uploaded last (a
// failed insert): without it such a record would be lost, so it is required
// like the others.
const char *const kBoundFunctions[] = {
    "tcp_ConnectDevice",
    "tcp_DisConnectDevice",
    "tcp_UploadUserProfileLogRecord",
    "tcp_SetUploadLogRecordStartDate",
    "tcp_SetIdStringFormat",
    "tcp_ConfigureEEPROMSetting",
    TCPCOM_ABORT_FUNCTION_NAME,
};
// The two delays add up: startService waits 500 ms, then onStartTimer waits another 1000 ms, so
// the first tick comes about 1500 ms after the start.
constexpr int kStartDelayMs = 500;
constexpr int kFirstTickMs = 1000;

// Drawn at run time, so no image file has to be installed. The window, the notification area and
// the version box share it.
QIcon programIcon()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x1f, 0x5f, 0xa8));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(1, 1, 30, 30, 6, 6);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(20);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("L"));
    return QIcon(pm);
}

// The box belongs to dlg. QDialog::accept is virtual, so OK reaches the override in IntervalDialog
// or StartDateDialog, which may check or store the input before closing.
QDialogButtonBox *okCancelBox(QDialog *dlg)
{
    auto *box = new QDialogButtonBox(dlg);
    QPushButton *ok = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("IDOK"));
    ok->setDefault(true);
    box->addButton(QStringLiteral("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("IDCANCEL"));
    QObject::connect(box, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
    return box;
}
} // namespace

// Skips surrounding blanks, takes one optional sign and stops at the first character that is not a
// digit: " -12abc" gives -12, and an empty text gives 0.
int leadingNumber(const QString &text)
{
    const QString s = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+')))
        negative = s[i++] == QLatin1Char('-');
    qint64 n = 0;
    for (; i < s.size() && zq::IsDigit(s[i].unicode()); ++i)
        n = qMin<qint64>(n * 10 + (s[i].unicode() - '0'), 0x7fffffff);
    return int(negative ? -n : n);
}

QString intervalLabelText(int waitSec, int logWaitInterval)
{
    // Widened before the multiplication, since two large int values could overflow. With a tick of
    // 1000 ms and 5 ticks between requests the line shows 5000 and 1000.
    return QStringLiteral("リクエスト発行間隔[%1] ㍉秒   ログ取得間隔[%2] ㍉秒")
        .arg(qint64(waitSec) * logWaitInterval)
        .arg(waitSec);
}

// --- IntervalDialog -----------------------------------------------------------

IntervalDialog::IntervalDialog(const QString &title, const QString &before, const QString &after, int value,
                               const QString &editName, QWidget *parent)
    : QDialog(parent)
    , m_value(value)
{
    setWindowTitle(title);
    auto *row = new QHBoxLayout;
    if (!before.isEmpty())
        row->addWidget(new QLabel(before, this));
    m_edit = new QLineEdit(QString::number(value), this);
    m_edit->setObjectName(editName);
    row->addWidget(m_edit);
    row->addWidget(new QLabel(after, this));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(okCancelBox(this));
}

// Closes the dialog only with a usable number. Text without leading digits reads as 0 and is
// turned away like a negative value; the dialog then stays open with the input selected for
// retyping, and m_value keeps its old content.
void IntervalDialog::accept()
{
    const int v = leadingNumber(m_edit->text());
    // A tick or a cadence must be at least 1; the old value stays otherwise.
    if (v < 1) {
        zq::msgBox(QStringLiteral("入力された値が範囲を超えています！"), zq::MsgIcon::Critical, zq::MsgButtons::Ok, this);
        m_edit->setFocus();
        m_edit->selectAll();
        return;
    }
    m_value = v;
    QDialog::accept();
}

// --- StartDateDialog ----------------------------------------------------------

StartDateDialog::StartDateDialog(qint16 year2000, qint16 month, qint16 day, QWidget *parent)
    : QDialog(parent)
    , m_year(year2000)
    , m_month(month)
    , m_day(day)
{
    setWindowTitle(QStringLiteral("ログ取得開始日付けの設定"));
    m_with = new QRadioButton(QStringLiteral("開始日付けを指定する"), this);
    m_with->setObjectName(QStringLiteral("IDC_1006"));
    m_without = new QRadioButton(QStringLiteral("開始日付けを指定しない"), this);
    m_without->setObjectName(QStringLiteral("IDC_1007"));
    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("IDC_1009"));
    auto *group = new QButtonGroup(this);
    group->addButton(m_with);
    group->addButton(m_without);
    // The year is held as an offset, so 24 stands for 2024.
    const QDate date(year2000 + 2000, month, day);
    if (year2000 != 0 && month != 0 && day != 0) {
        m_with->setChecked(true);
        // A date that does not exist, such as 30 February, is not passed on: the calendar keeps
        // its own selection while the option for a start date stays checked.
        if (date.isValid())
            m_calendar->setSelectedDate(date);
    } else {
        m_without->setChecked(true);
        // Needed here because m_with was never checked, so its toggled signal will not arrive to
        // disable the calendar. Later changes go through the connection below.
        m_calendar->setEnabled(false);
    }
    connect(m_with, &QRadioButton::toggled, m_calendar, &QWidget::setEnabled);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_with);
    layout->addWidget(m_without);
    layout->addWidget(m_calendar);
    layout->addWidget(okCancelBox(this));
}

void StartDateDialog::accept()
{
    if (m_without->isChecked()) {
        // Three zeros are the form in which "no start date" is stored;
        // LogpumpSettings::hasStartDate() is then false.
        m_year = m_month = m_day = 0;
    } else {
        const QDate d = m_calendar->selectedDate();
        // Back to the offset the constructor takes: 2024 is stored as 24.
        m_year = qint16(d.year() - 2000);
        m_month = qint16(d.month());
        m_day = qint16(d.day());
    }
    QDialog::accept();
}

// --- LogpumpDialog ------------------------------------------------------------

LogpumpDialog::LogpumpDialog(const zq::db::DbLogin &login, int cardType, const LogpumpSettings &settings,
                             const QString &libraryFolder, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                          | Qt::WindowSystemMenuHint | Qt::WindowTitleHint)
    , m_login(login)
    , m_cardType(cardType)
    , m_settings(settings)
    , m_libraryFolder(libraryFolder)
{
    setObjectName(QStringLiteral("Logpump"));
    setWindowTitle(QStringLiteral("Logpump"));
    setWindowIcon(programIcon());

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("IDC_1003"));
    icon->setPixmap(programIcon().pixmap(32, 32));
    auto *reqInterval = new QPushButton(QStringLiteral("リクエスト発行間隔の設定"), this);
    reqInterval->setObjectName(QStringLiteral("IDC_1000"));
    auto *logInterval = new QPushButton(QStringLiteral("ログ取得間隔の設定"), this);
    logInterval->setObjectName(QStringLiteral("IDC_1001"));
    auto *startDate = new QPushButton(QStringLiteral("ログ取得開始日付けの設定"), this);
    startDate->setObjectName(QStringLiteral("IDC_1002"));
    auto *exitButton = new QPushButton(QStringLiteral("Exit"), this);
    exitButton->setObjectName(QStringLiteral("IDOK"));
    exitButton->setDefault(true);
    m_intervalLabel = new QLabel(this);
    m_intervalLabel->setObjectName(QStringLiteral("IDC_1004"));
    m_recordLabel = new QLabel(this);
    m_recordLabel->setObjectName(QStringLiteral("IDC_1005"));
    m_recordLabel->setMinimumWidth(420);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(reqInterval);
    buttons->addWidget(logInterval);
    buttons->addWidget(startDate);
    buttons->addStretch();
    buttons->addWidget(exitButton);
    auto *top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_intervalLabel);
    layout->addWidget(m_recordLabel);

    connect(reqInterval, &QPushButton::clicked, this, &LogpumpDialog::openRequestIntervalDialog);
    connect(logInterval, &QPushButton::clicked, this, &LogpumpDialog::openLogIntervalDialog);
    connect(startDate, &QPushButton::clicked, this, &LogpumpDialog::openStartDateDialog);
    connect(exitButton, &QPushButton::clicked, this, &LogpumpDialog::closeByHand);

    // The version entry of the window's menu.
    auto *about = new QAction(QStringLiteral("Logpump のﾊﾞｰｼﾞｮﾝ情報(&A)..."), this);
    about->setObjectName(QStringLiteral("IDM_ABOUTBOX"));
    connect(about, &QAction::triggered, this, &LogpumpDialog::showAbout);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    addAction(about);

    // With one-shot timers the next tick is armed only after the current one has returned, so a
    // slow tick delays its successor instead of piling up timeouts.
    m_startTimer.setSingleShot(true);
    m_tickTimer.setSingleShot(true);
    connect(&m_startTimer, &QTimer::timeout, this, &LogpumpDialog::onStartTimer);
    connect(&m_tickTimer, &QTimer::timeout, this, &LogpumpDialog::onTick);
    refreshIntervalLabel();
}

LogpumpDialog::~LogpumpDialog()
{
    // No icon is left behind in the notification area.
    if (m_tray) {
        m_tray->hide();
        delete m_tray;
        m_tray = nullptr;
    }
    // The service goes before the library is closed, because it was built with m_api, whose
    // functions lie in that library. The other order would leave it with pointers into unloaded
    // code while it is being destroyed.
    m_service.reset();
    m_library.close();
}

// Must succeed before startService() is called. On either failure m_service stays null, and a tick
// that ran all the same would end the service at once.
bool LogpumpDialog::bindGateLibrary()
{
    // By absolute path: the library beside the program, never one found on
    // the search path.
    const QString path = QDir(m_libraryFolder).absoluteFilePath(QStringLiteral(TCPCOM_LIBRARY_FILE));
    // Fills m_api with the addresses of the functions in kBoundFunctions. The result tells a
    // library that could not be loaded from one that lacks a function, and the two get different
    // messages.
    const zq::gate::BindResult r = zq::gate::bindLibrary(m_library, QFile::encodeName(path).toStdString(),
                                                         kBoundFunctions, &m_api);
    if (r.libraryMissing) {
        zq::msgBox(QStringLiteral("<<< tcpcom.dll LoadLibrary ERROR >>>"), zq::MsgIcon::Critical);
        return false;
    }
    if (!r.ok()) {
        zq::msgBox(QStringLiteral("<<< %1 GetProcAddress ERROR >>>").arg(QString::fromStdString(r.missingFunction)),
                   zq::MsgIcon::Critical);
        return false;
    }
    // From here on m_service->settings() is what the label shows and the dialogs change;
    // m_settings has served as the starting value.
    m_service = std::make_unique<LogService>(m_login, m_cardType, m_settings, m_api);
    connect(m_service.get(), &LogService::recordUploaded, this, &LogpumpDialog::showRecord);
    return true;
}

// Returns at once; the work begins when the event loop delivers the timers.
void LogpumpDialog::startService()
{
    if (m_settings.dispIcon)
        addTrayIcon();
    refreshIntervalLabel();
    // Never shown at the start, not even minimised for a moment: a window that
    // flashes up with a focused Exit button at every (re)start invites a stray
    // key to end the service. Only the notification icon brings it up.
    m_startTimer.start(kStartDelayMs);
}

void LogpumpDialog::addTrayIcon()
{
    // Without a notification area m_tray stays null and the service runs on without an icon, which
    // is why endService and the destructor test the pointer.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_tray = new QSystemTrayIcon(programIcon(), this);
    m_tray->setObjectName(QStringLiteral("trayIcon"));
    m_tray->setToolTip(QStringLiteral("左クリックで表示\n右クリックで非表示"));
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Trigger is the plain click and brings the window to the front; Context is the right
        // click and hides it again. Hiding does not stop the ticks.
        if (reason == QSystemTrayIcon::Trigger) {
            showNormal();
            raise();
            activateWindow();
        } else if (reason == QSystemTrayIcon::Context) {
            hide();
        }
    });
    m_tray->show();
}

void LogpumpDialog::onStartTimer()
{
    hide();
    m_tickTimer.start(kFirstTickMs);
}

// One round of the service. The stop flag is tested before the work, so a stop noted during tick()
// ends the service at the next timeout, after that tick has completed. The ending path returns
// without arming the timer again.
void LogpumpDialog::onTick()
{
    if (!m_service || m_service->stopRequested()) {
        endService();
        return;
    }
    m_service->tick();
    // A collect-all pass goes on at once; requests are read at every tick.
    m_tickTimer.start(m_service->collectAllRunning() ? 0 : m_service->settings().waitSec);
}

// The common end for a stop request and a close by hand. ended() comes last, when the timers are
// stopped and the window and its icon are hidden, so a receiver finds the dialog at rest.
void LogpumpDialog::endService()
{
    // Set first, so that a close event or reject() arriving from now on does not ask the user
    // again.
    m_ending = true;
    m_startTimer.stop();
    m_tickTimer.stop();
    done(QDialog::Accepted);
    hide();
    if (m_tray)
        m_tray->hide();
    emit ended();
}

QString LogpumpDialog::intervalText() const { return m_intervalLabel->text(); }
QString LogpumpDialog::lastRecordText() const { return m_recordLabel->text(); }

void LogpumpDialog::refreshIntervalLabel()
{
    // Before the library is bound there is no service yet, and the window's own settings stand in;
    // the constructor's call takes that path.
    const LogpumpSettings &s = m_service ? m_service->settings() : m_settings;
    m_intervalLabel->setText(intervalLabelText(s.waitSec, s.logWaitInterval));
}

void LogpumpDialog::showRecord(const QString &text)
{
    m_recordLabel->setText(text);
    // setText() merely schedules a repaint, which would wait until control returns to the event
    // loop. A record reported in the middle of a tick is therefore painted at once, unless the
    // window is hidden.
    if (m_recordLabel->isVisible())
        m_recordLabel->repaint();
}

void LogpumpDialog::openRequestIntervalDialog()
{
    // A reference, so the accepted value goes straight into the settings in use; Cancel leaves
    // them as they were.
    LogpumpSettings &s = m_service ? m_service->settings() : m_settings;
    IntervalDialog dlg(QStringLiteral("リクエスト発行間隔の設定"), QStringLiteral("ログの取得"),
                       QStringLiteral("回につきリクエストを発行する"), s.logWaitInterval, QStringLiteral("IDC_1010"),
                       this);
    if (dlg.exec() == QDialog::Accepted) {
        // Counted in ticks, not milliseconds: with waitSec 1000, a change from 5 to 10 moves the
        // displayed request interval from 5000 to 10000.
        s.logWaitInterval = dlg.value();
        refreshIntervalLabel();
    }
}

void LogpumpDialog::openLogIntervalDialog()
{
    LogpumpSettings &s = m_service ? m_service->settings() : m_settings;
    IntervalDialog dlg(QStringLiteral("ログ取得間隔の設定"), QStringLiteral("ログを取得する間隔"),
                       QStringLiteral("[ ㍉秒 ]"), s.waitSec, QStringLiteral("IDC_1011"), this);
    if (dlg.exec() == QDialog::Accepted) {
        // Takes effect when the tick timer is next armed.
        s.waitSec = dlg.value();
        refreshIntervalLabel();
    }
}

void LogpumpDialog::openStartDateDialog()
{
    LogpumpSettings &s = m_service ? m_service->settings() : m_settings;
    StartDateDialog dlg(s.startYear, s.startMonth, s.startDay, this);
    if (dlg.exec() == QDialog::Accepted) {
        // The three parts are replaced together, so choosing no start date clears them all to 0.
        s.startYear = dlg.year2000();
        s.startMonth = dlg.month();
        s.startDay = dlg.day();
    }
}

void LogpumpDialog::showAbout()
{
    // Lives on the stack for the modal exec(); its child widgets are deleted with it.
    QDialog about(this);
    about.setWindowTitle(QStringLiteral("Logpumpのﾊﾞｰｼﾞｮﾝ情報"));
    auto *icon = new QLabel(&about);
    icon->setPixmap(programIcon().pixmap(32, 32));
    auto *text = new QLabel(QStringLiteral("Logpump Version 1.0"), &about);
    auto *ok = new QPushButton(QStringLiteral("OK"), &about);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, &about, &QDialog::accept);
    auto *layout = new QHBoxLayout(&about);
    layout->addWidget(icon);
    layout->addWidget(text);
    layout->addWidget(ok);
    about.exec();
}

// Asks first, and an answer other than Yes leaves the service running. The Exit button, closeEvent
// and reject share this path, so the question is the same whichever way the user closes the
// window.
void LogpumpDialog::closeByHand()
{
    if (zq::msgBox(QStringLiteral("システムを終了してよろしいですか？"), zq::MsgIcon::Question, zq::MsgButtons::YesNo,
                   this)
        == zq::MsgResult::Yes)
        endService();
}

void LogpumpDialog::closeEvent(QCloseEvent *event)
{
    if (m_ending) {
        event->accept();
        return;
    }
    // The close is declined before the question is asked. On Yes, endService hides the window
    // itself, so the event need not be accepted afterwards.
    event->ignore();
    closeByHand();
}

// Does not call QDialog::reject(), which would hide the window without the question while the
// timers ran on.
void LogpumpDialog::reject()
{
    // Esc is a close command as well.
    if (!m_ending)
        closeByHand();
}

} // namespace zq::logpump
