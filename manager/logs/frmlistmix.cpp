#include "manager/logs/frmlistmix.h"

#include "dbaccess/rdo_cntl.h"
#include "manager/logs/csvfiledialog.h"
#include "manager/logs/datebox.h"
#include "manager/logs/importsql.h"
#include "manager/logs/logreadpath.h"
#include "manager/shell/errorlog.h"
#include "manager/shell/frmsubtitle.h"
#include "manager/shell/handlerguard.h"
#include "manager/shell/public.h"
#include "manager/shell/settinginfo.h"
#include "manager/shell/shellhooks.h"
#include "manager/shell/upgradedbschema.h"
#include "platform/clock.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/messagebox.h"

#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using zq::db::sqlDateTimeLiteral;
using zq::db::sqlQuote;

const char16_t *const kListTypes[] = {u"認証ログ", u"操作ログ", u"エラーログ", u"全てのログ"};
const char *const kViews[] = {"v_log_velmqz_plus_1", "v_log_velmqz_plus_2", "v_log_velmqz_plus_3",
                              "v_log_velmqz_plus_4"};
const char16_t *const kDoorModes[] = {u"入退室", u"入室のみ", u"退室のみ"};

const QString kOrder = QStringLiteral("log_dt DESC, log_type DESC, log_id DESC");
const QString kSection = QStringLiteral("frmListMix");
constexpr qint32 kSubTitleColor = 0xEAE1FB;

// The columns in query order: the grid shows those with a grid position, the
// CSV output writes all of them.
struct Column
{
    const char *name;
    const char *format;
    int gridPos; // -1: not in the grid
    const char16_t *header;
    bool centred;
    const char16_t *caption; // CSV
    int width;               // design width in the grid, pixels
};
const Column kColumns[] = {
    {"log_dt", "yyyy/mm/dd hh:mm:ss", 0, u"日時", true, u"ログ出力日付", 135},
    {"log_type", "", 1, u"ログNo.", true, u"ログNo.", 55},
    {"log_message", "", 2, u"ログ内容", false, u"ログ内容", 140},
    {"user_id", "0000000000", 3, u"ユーザID", true, u"ユーザID", 85},
    {"user_name", "", 4, u"ユーザ名", false, u"ユーザ名", 95},
    {"emp_id", "00000", -1, nullptr, false, u"部署ID", 0},
    {"emp_name", "", 5, u"所属部署名", false, u"部署名", 95},
    {"gate_id", "", -1, nullptr, false, u"ゲートID", 0},
    {"gate_name", "", 6, u"ゲート名", false, u"ゲート名", 95},
    {"gate_mode", "", 7, u"ゲート入退区分", true, u"ゲート入退区分", 95},
    {"ip_addr", "", -1, nullptr, false, u"ゲートIPアドレス", 0},
    {"zone_name", "", 8, u"ゾーン名", false, u"ゾーン名", 80},
    {"gauth_type_name", "", 9, u"認証方法", true, u"認証方法", 85},
};
constexpr int kGridCols = 10;

QString text16(const char16_t *s)
{
    return QString::fromUtf16(s);
}

const QString kCsvFailed = QStringLiteral("CSVファイルの出力に失敗しました。");
const QString kCsvFileInUse =
    QStringLiteral("CSVファイルの出力に失敗しました。保存先ファイルを開いている場合は閉じてください。");

} // namespace

frmListMix::frmListMix(QWidget *parent)
    : QWidget(parent)
{
    buildWindow();
    setUpQueries();

    if (g_SettingInfo) {
        g_SettingInfo->letSectionName(kSection);
        g_SettingInfo->GetMsfInfo(m_grid);
    }
    const QDate today = zq::now().date();
    m_imDateFrom->setDate(today.addDays(-7));
    m_imDateTo->setDate(today);
    m_cmbListType->setCurrentIndex(0);
    m_cmbDoorMode->setCurrentIndex(0);
    m_grid->setRows(m_grid->FixedRows());

    m_timAutoRead->start();
    m_chbAutoRead->setChecked(true);
}

frmListMix::~frmListMix()
{
    if (g_SettingInfo) {
        g_SettingInfo->letSectionName(kSection);
        g_SettingInfo->SetMsfInfo(m_grid);
    }
}

void frmListMix::buildWindow()
{
    // The screen's handlers run at the event-handler boundary, counted as
    // running while they wait (a file dialog, a message box).
    const auto handler = [this](void (frmListMix::*h)()) {
        return [this, h] { zq::shell::RunGuarded(this, [this, h] { (this->*h)(); }); };
    };
    setObjectName(QStringLiteral("frmListMix"));
    setWindowTitle(QStringLiteral("ゲート認証リスト"));
    resize(1000, 540);

    auto *top = new QVBoxLayout(this);
    auto *frame = new QGroupBox(QStringLiteral("ログ抽出条件"), this);
    auto *form = new QGridLayout(frame);

    auto addLabelled = [&](QWidget *control, const QString &caption, int row, int col, int span = 1) {
        auto *label = new QLabel(caption, frame);
        label->setBuddy(control);
        control->setAccessibleName(caption);
        form->addWidget(label, row, col);
        form->addWidget(control, row, col + 1, 1, span);
    };

    m_cmbListType = new QComboBox(frame);
    m_cmbListType->setObjectName(QStringLiteral("cmbListType"));
    for (const char16_t *t : kListTypes)
        m_cmbListType->addItem(text16(t));
    addLabelled(m_cmbListType, QStringLiteral("ログタイプ"), 0, 0);

    auto *period = new QHBoxLayout;
    m_imDateFrom = new zq::logs::DateBox(frame);
    m_imDateFrom->setObjectName(QStringLiteral("imDateFrom"));
    m_imDateTo = new zq::logs::DateBox(frame);
    m_imDateTo->setObjectName(QStringLiteral("imDateTo"));
    m_imDateTo->setAccessibleName(QStringLiteral("～"));
    period->addWidget(m_imDateFrom);
    period->addWidget(new QLabel(QStringLiteral("～"), frame));
    period->addWidget(m_imDateTo);
    period->addStretch(1);
    auto *periodLabel = new QLabel(QStringLiteral("期　間"), frame);
    periodLabel->setBuddy(m_imDateFrom);
    m_imDateFrom->setAccessibleName(periodLabel->text());
    form->addWidget(periodLabel, 0, 2);
    form->addLayout(period, 0, 3, 1, 3);

    auto nameBox = [&](const char *name) {
        auto *e = new QLineEdit(frame);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    m_txtUserName = nameBox("txtUserName");
    addLabelled(m_txtUserName, QStringLiteral("ユーザ名"), 1, 0);
    m_txtEmpName = nameBox("txtEmpName");
    addLabelled(m_txtEmpName, QStringLiteral("部署名"), 1, 2);
    m_txtGateName = nameBox("txtGateName");
    addLabelled(m_txtGateName, QStringLiteral("ゲート名"), 2, 0);
    m_txtZoneName = nameBox("txtZoneName");
    addLabelled(m_txtZoneName, QStringLiteral("ゾーン名"), 2, 2);

    m_cmbDoorMode = new QComboBox(frame);
    m_cmbDoorMode->setObjectName(QStringLiteral("cmbDoorMode"));
    for (const char16_t *t : kDoorModes)
        m_cmbDoorMode->addItem(text16(t));
    addLabelled(m_cmbDoorMode, QStringLiteral("ゲート入退区分"), 2, 4);

    m_chbAutoRead = new QCheckBox(QStringLiteral("自動表示（最新21件のログ情報を自動表示します。）"), frame);
    m_chbAutoRead->setObjectName(QStringLiteral("chbAutoRead"));
    connect(m_chbAutoRead, &QCheckBox::toggled, this, handler(&frmListMix::chbAutoRead_Click));
    form->addWidget(m_chbAutoRead, 3, 0, 1, 4);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cmdSearch = new QPushButton(QStringLiteral("表示"), frame);
    m_cmdSearch->setObjectName(QStringLiteral("cmdSearch"));
    connect(m_cmdSearch, &QPushButton::clicked, this, handler(&frmListMix::cmdSearch_Click));
    m_cmdPrintCSV = new QPushButton(QStringLiteral("ＣＳＶ出力"), frame);
    m_cmdPrintCSV->setObjectName(QStringLiteral("cmdPrintCSV"));
    connect(m_cmdPrintCSV, &QPushButton::clicked, this, handler(&frmListMix::cmdPrintCSV_Click));
    for (QPushButton *b : {m_cmdSearch, m_cmdPrintCSV}) {
        b->setMinimumWidth(100);
        buttons->addWidget(b);
    }
    form->addLayout(buttons, 3, 4, 1, 2);
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);
    form->setColumnStretch(5, 1);
    top->addWidget(frame);

    m_grid = new zq::FlexGrid(this);
    m_grid->setObjectName(QStringLiteral("msfLogGateOpe"));
    m_grid->setCols(kGridCols);
    m_grid->setFixedCols(0);
    m_grid->setFixedRows(1);
    m_grid->setSelectionModeFlex(zq::FlexGrid::Selection::ByRow);
    for (const Column &c : kColumns) {
        if (c.gridPos < 0)
            continue;
        m_grid->setTextMatrix(0, c.gridPos, text16(c.header));
        m_grid->setColAlignment(c.gridPos, c.centred ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
        m_grid->setColWidth(c.gridPos, c.width);
    }
    // The date and time must show whole whatever the UI font's digit width.
    m_grid->fitColWidth(kColumns[0].gridPos, {QStringLiteral("0000/00/00 00:00:00")});
    top->addWidget(m_grid, 1);

    m_timAutoRead = new QTimer(this);
    m_timAutoRead->setObjectName(QStringLiteral("timAutoRead"));
    m_timAutoRead->setInterval(1000);
    connect(m_timAutoRead, &QTimer::timeout, this, handler(&frmListMix::timAutoRead_Timer));
}

void frmListMix::setUpQueries()
{
    m_gridQuery = std::make_unique<rdo_cntl>();
    // The automatic display runs the same statement every second.
    m_gridQuery->letKeepPrepared(true);
    m_csvQuery = std::make_unique<rdo_cntl>();
    m_liveQuery = std::make_unique<rdo_cntl>();
    for (rdo_cntl *q : {m_gridQuery.get(), m_csvQuery.get(), m_liveQuery.get()}) {
        q->letDataSource(QString::fromLatin1(kViews[0]));
        q->letWhere(QString());
        q->letOrder(kOrder);
    }
    // Grid columns in grid order, CSV columns in query order.
    for (int pos = 0; pos < kGridCols; ++pos) {
        for (const Column &c : kColumns) {
            if (c.gridPos != pos)
                continue;
            for (rdo_cntl *q : {m_gridQuery.get(), m_liveQuery.get()})
                q->SetField(QString::fromLatin1(c.name), QString::fromLatin1(c.format), false, pos == 0);
        }
    }
    bool first = true;
    for (const Column &c : kColumns) {
        m_csvQuery->SetField(QString::fromLatin1(c.name), QString::fromLatin1(c.format), false, first, 0,
                             text16(c.caption));
        first = false;
    }
}

// ---------------------------------------------------------------- activation
//
// The main window shows only the screen in front (its stack hides the ones
// behind): the list is the active screen exactly while it is visible.

bool frmListMix::event(QEvent *e)
{
    const bool handled = QWidget::event(e);
    if (e->type() == QEvent::Show || e->type() == QEvent::Hide)
        checkActivation();
    return handled;
}

void frmListMix::checkActivation()
{
    const bool active = isVisible();
    if (active == m_active)
        return;
    m_active = active;
    if (active)
        Form_Activate();
    else
        Form_Deactivate();
}

void frmListMix::Form_Activate()
{
    zq::shell::SetSubTitle(0, QStringLiteral("一覧表示"), kSubTitleColor);
    m_timAutoRead->start();
}

void frmListMix::Form_Deactivate()
{
    m_timAutoRead->stop();
}

// ---------------------------------------------------------------- filter

void frmListMix::chbAutoRead_Click()
{
    const bool on = m_chbAutoRead->isChecked();
    const QList<QWidget *> filters = {m_cmbListType, m_imDateFrom,  m_imDateTo,    m_txtUserName, m_txtEmpName,
                                      m_txtGateName, m_cmbDoorMode, m_txtZoneName, m_cmdSearch,   m_cmdPrintCSV};
    for (QWidget *w : filters)
        w->setEnabled(!on);
    m_live.forget();
    if (on)
        m_timAutoRead->start();
    else
        m_timAutoRead->stop();
}

// Automatic display goes off before any message, so that no tick runs the
// query again behind the message box.
void frmListMix::stopAutoRead()
{
    m_chbAutoRead->setChecked(false);
}

bool frmListMix::BuildLogFilter()
{
    const std::optional<zq::logs::LogListRead> read = filterRead();
    if (!read)
        return false;
    applyFilter(*read);
    return true;
}

// What the filter asks for, with the data source of the queries set; none
// after a message about the period.
std::optional<zq::logs::LogListRead> frmListMix::filterRead()
{
    const int type = qBound(0, m_cmbListType->currentIndex(), 3);
    const QString view = QString::fromLatin1(kViews[type]);
    for (rdo_cntl *q : {m_gridQuery.get(), m_csvQuery.get(), m_liveQuery.get()})
        q->letDataSource(view);

    const std::optional<QDate> from = m_imDateFrom->date();
    const std::optional<QDate> to = m_imDateTo->date();
    if (!from || !to) {
        stopAutoRead();
        zq::msgBox(QStringLiteral("日付を正しく指定してください。"), zq::MsgIcon::Warning, zq::MsgButtons::Ok, this);
        return std::nullopt;
    }
    if (*from > *to) {
        stopAutoRead();
        zq::msgBox(QStringLiteral("期間の指定を正しく入力してください。"), zq::MsgIcon::Warning,
                   zq::MsgButtons::Ok, this);
        return std::nullopt;
    }

    // Prefix matches: the typed text is one quoted value; "%" and "_" typed
    // by the operator keep their pattern meaning.
    const std::pair<const char *, QLineEdit *> names[] = {
        {"user_name", m_txtUserName}, {"emp_name", m_txtEmpName},
        {"gate_name", m_txtGateName}, {"zone_name", m_txtZoneName}};
    zq::logs::LogListRead read;
    read.view = view;
    for (const auto &[column, box] : names) {
        if (!box->text().isEmpty())
            read.filters.append({QString::fromLatin1(column), box->text() + u'%'});
    }
    if (m_cmbDoorMode->currentIndex() == 1)
        read.otherConditions << QStringLiteral("gate_mode = ") + sqlQuote(QStringLiteral("入室"));
    else if (m_cmbDoorMode->currentIndex() == 2)
        read.otherConditions << QStringLiteral("gate_mode = ") + sqlQuote(QStringLiteral("退室"));
    read.rowsWanted = m_chbAutoRead->isChecked() ? kAutoRows : kManualRows;
    // The bounds as stored text: the day's first and last second, with no
    // time zone to look up.
    read.from = sqlDateTimeLiteral(QDateTime(*from, QTime(0, 0, 0), Qt::UTC));
    read.to = sqlDateTimeLiteral(QDateTime(*to, QTime(23, 59, 59), Qt::UTC));
    return read;
}

// The filter as the conditions of both queries and the grid's row count.
void frmListMix::applyFilter(const zq::logs::LogListRead &read)
{
    // The statement reads either the period newest first (the date index),
    // or the rows of one name filter (its index); a "+" keeps SQLite from
    // reading through the index of the other kind.
    const int start = startingFilter(read);
    const QString dateColumn = start < 0 ? QStringLiteral("log_dt") : QStringLiteral("+log_dt");
    QStringList conditions = {dateColumn + QStringLiteral(" >= ") + read.from,
                              dateColumn + QStringLiteral(" <= ") + read.to};
    for (int i = 0; i < read.filters.size(); ++i)
        conditions << zq::logs::NameCondition(read.filters.at(i), i == start);
    conditions << read.otherConditions;

    for (rdo_cntl *q : {m_gridQuery.get(), m_csvQuery.get()}) {
        q->letWhere(conditions.first());
        for (qsizetype i = 1; i < conditions.size(); ++i)
            q->letWhereS(conditions.at(i));
    }
    m_gridQuery->letLimit(QString::number(read.rowsWanted));
}

// The name filter whose index the statement should start from, -1 for the
// date index (also when the name indexes are missing).
int frmListMix::startingFilter(const zq::logs::LogListRead &read)
{
    if (read.filters.isEmpty())
        return -1;
    if (m_nameIndexes < 0) {
        try {
            QStringList wanted;
            for (const char *c : kLogNameColumns)
                wanted << sqlQuote(LogNameIndex(QString::fromLatin1(c)));
            m_nameIndexes = zq::logs::FirstRow(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = "
                                                              "'index' AND name IN (")
                                                   + wanted.join(QStringLiteral(", ")) + u')',
                                               {}, 1)
                                    .value(0)
                                    .toInt()
                                == int(std::size(kLogNameColumns));
        } catch (const zq::db::DbError &) {
            m_nameIndexes = 0; // not SQLite: the date index serves every filter
        }
    }
    if (m_nameIndexes != 1)
        return -1;
    // The counts change slowly: the same filter keeps its choice for 30
    // displays.
    constexpr int kChoiceUses = 30;
    const QString key = zq::logs::ReadKey(read);
    if (key == m_startKey && m_startUses < kChoiceUses) {
        ++m_startUses;
        return m_start;
    }
    try {
        m_start = zq::logs::ChooseStartingFilter(read);
        m_startKey = key;
        m_startUses = 1;
        return m_start;
    } catch (const zq::db::DbError &) {
        // The display itself tells what is wrong.
        return -1;
    }
}

// ---------------------------------------------------------------- display

void frmListMix::cmdSearch_Click()
{
    m_live.forget();
    if (!BuildLogFilter())
        return;
    try {
        m_gridQuery->LoadGrid(m_grid);
    } catch (const zq::db::DbError &e) {
        displayFailed(e);
    }
}

// One tick of the automatic display: the rows stored since the last tick
// merged into the rows shown, or the whole statement when the filter is new
// or rows were removed.
void frmListMix::autoDisplay()
{
    const std::optional<zq::logs::LogListRead> read = filterRead();
    if (!read) {
        m_live.forget();
        return;
    }
    const QString key = zq::logs::ReadKey(*read);
    // The conditions as the whole statement has them, reading through no
    // index of their own: the tick reads its rows by rowid.
    QStringList conditions = {QStringLiteral("+log_dt >= ") + read->from, QStringLiteral("+log_dt <= ") + read->to};
    for (const zq::logs::LogNameFilter &f : read->filters)
        conditions << zq::logs::NameCondition(f, false);
    conditions << read->otherConditions;
    m_liveQuery->letLimit(QString::number(read->rowsWanted));
    try {
        if (m_live.catchUp(*m_liveQuery, conditions, m_grid, key))
            return;
        applyFilter(*read);
        m_live.showWhole(*m_gridQuery, m_grid, key);
    } catch (const zq::db::DbError &e) {
        m_live.forget();
        displayFailed(e);
    }
}

void frmListMix::displayFailed(const zq::db::DbError &e)
{
    stopAutoRead();
    WriteErrorLog(e.number(), e.text());
    zq::msgBox(QStringLiteral("ログの表示に失敗しました。\n") + e.text(), zq::MsgIcon::Critical, zq::MsgButtons::Ok,
               this);
}

void frmListMix::timAutoRead_Timer()
{
    checkActivation();
    if (!m_active) {
        m_timAutoRead->stop(); // started again when the list comes to the front
        return;
    }
    // A manual display stays as it is.
    if (m_chbAutoRead->isChecked())
        autoDisplay();
}

QString frmListMix::LastGridStatement() const
{
    return m_gridQuery->LastStatement();
}

// ---------------------------------------------------------------- CSV output

QString frmListMix::csvTitle() const
{
    auto orUnset = [](const QLineEdit *box) {
        return box->text().isEmpty() ? QStringLiteral("無指定") : box->text();
    };
    const QStringList lines = {
        QStringLiteral("期間： ") + m_imDateFrom->displayText() + QStringLiteral(" ～ ") + m_imDateTo->displayText(),
        QStringLiteral("ログタイプ： ") + m_cmbListType->currentText(),
        QStringLiteral("ユーザ名： ") + orUnset(m_txtUserName),
        QStringLiteral("部署名： ") + orUnset(m_txtEmpName),
        QStringLiteral("ゲート名： ") + orUnset(m_txtGateName),
        QStringLiteral("ゲート入退区分： ") + m_cmbDoorMode->currentText(),
        QStringLiteral("ゾーン名： ") + orUnset(m_txtZoneName),
    };
    QString title;
    for (const QString &l : lines)
        title += l + QStringLiteral("\r\n");
    return title;
}

void frmListMix::cmdPrintCSV_Click()
{
    if (!BuildLogFilter())
        return;
    zq::logs::CsvFileRequest request;
    request.form = zq::logs::CsvFileRequest::Form::Save;
    request.proposed = m_cmbListType->currentText();
    request.filters = {QStringLiteral("*.csv")};
    request.dialogName = QStringLiteral("cdlgSaveFile");
    const QString path = zq::logs::ChooseCsvFile(this, request);
    if (path.isEmpty())
        return;

    qint32 written = 0;
    try {
        written = m_csvQuery->PrintCSV(path, csvTitle());
    } catch (const zq::db::DbError &e) {
        WriteErrorLog(e.number(), e.text());
        written = -zq::db::ErrPermissionDenied; // any other failure: the file-in-use message
    }
    if (written >= 0)
        return;
    zq::msgBox(written == -zq::db::ErrPermissionDenied ? kCsvFileInUse : kCsvFailed, zq::MsgIcon::Critical,
               zq::MsgButtons::Ok, this);
}
