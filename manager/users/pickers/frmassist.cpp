/*
 * Lets the user search departments, users, department members or gates in a dialog and hands the
 * ids of the chosen rows to the window that opened it. One dialog class serves the four kinds,
 * steered by a constant table of data sources, columns and behaviour. RunPicker registers the
 * opener as callback target, loads and shows the window, and waits until unload() has saved the
 * settings and ended the wait. A search turns the boxes and the picker's public settings into
 * query conditions and copies the grid into m_rows, from which a selection is sent.
 */
#include "manager/users/pickers/frmassist.h"

#include "dbaccess/dblogin.h"
#include "manager/shell/handlerguard.h"
#include "manager/shell/public.h"
#include "manager/shell/quilloctrl.h"
#include "manager/shell/settinginfo.h"
#include "manager/shell/wintool.h"
#include "platform/eventwait.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/messagebox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

namespace zq::pickers {

namespace {

constexpr int kGridWidth = 440;       // the grid's design width
// A column's width is its share of this, cut to whole pixels: 0.3 gives 123 and 0.7 gives 288.
constexpr int kGridInnerWidth = 412; // what its columns share, inside the frame and the scroll bar

// The position of a column is also its index in the loaded records: cmdSelect_Click takes the id
// from 0, and askMove takes the user name from 1 and the department id from 2.
struct Column
{
    const char *field; // "" for a column left empty
    const char *format;
    double share; // of the grid width; 0 hides the column
    const char16_t *typical = u""; // a value the column shows whole, besides its caption
};

struct Config
{
    const char *formName;
    const char16_t *caption;
    const char *gridName;
    const char *dataSource;
    const char *order;
    Column columns[4];
    int columnCount;
    const char16_t *header; // the grid's design format string
    const char16_t *nameLabel;
    const char *nameColumn;
    const char *bikouColumn;
    const char *sendMethod;
    // What the kinds differ in.
    bool usesSearchWhere;
    bool hidesDeletedUsers;
    bool sendsRange;     // Row to RowSel; otherwise only RowSel
    bool marksOnClick;   // a click marks the row
    int firstStepAtActivation; // 3, 4, or 0: every set-up step runs at load
};

// configOf uses the kind's number as the index, so the entries must stay in the order of
// PickerKind. The values are given by position, hence a field inserted into Config needs its value
// in all four entries.
const Config kConfigs[] = {
    {"frmJobAssist", u"部署情報", "msfEmpList", "velmqz_v1.m_emp", "emp_id asc",
     {{"emp_id", "00000", 0.2, u"00000"}, {"emp_name", "", 0.7}, {"", "", 0}}, 3, u"部署ID   |部署名　|備考",
     u"部署名", "emp_name", "emp_bikou", "EMP_SetEmpId", false, false, false, true, 0},
    {"frmUserAssist", u"ユーザ検索", "msfUserList", "velmqz_v1.m_user", "user_id asc",
     {{"user_id", "0000000000", 0.3, u"0000000000"}, {"user_name", "", 0.6}, {"user_bikou", "", 0}}, 3,
     u"^ユーザID|ユーザ名|備考", u"ユーザ名", "user_name", "user_bikou", "USER_SetUserId", true, true, true,
     false, 4},
    {"frmUserAssist_Job", u"ユーザ検索", "msfUserList", "velmqz_v1.v_emp_user", "user_id asc",
     {{"user_id", "0000000000", 0.3, u"0000000000"},
      {"user_name", "", 0.6},
      {"emp_id", "00000", 0},
      {"emp_name", "", 0.1, u"総務部第一課"}},
     4,
     u"^ユーザID|ユーザ名|部署ID|部署名", u"ユーザ名", "user_name", "user_bikou", "USER_SetUserId", true, true,
     true, false, 3},
    {"frmGateAssist", u"ゲート選択補助", "msfGateList", "velmqz_v1.m_gate", "gate_id asc",
     {{"gate_id", "00000", 0.2, u"00000"}, {"gate_name", "", 0.7}, {"", "", 0}}, 3, u"^ゲートID |ゲート名 |備考",
     u"ゲート名", "gate_name", "gate_bikou", "GATE_SetGateId", true, false, true, false, 0},
};

const Config &configOf(PickerKind kind)
{
    return kConfigs[int(kind)];
}

// An entry is both the text shown and the limit passed to the query. The first is the cap that
// activationSteps goes back to, and the last is compared by its text in cmdSearch_Click to lift
// the limit.
const char16_t *const kDispMax[] = {u"20", u"100", u"200", u"500", u"無制限"};

// The windows that had the focus last and before it, so that an activation
// coming from another program is told from one coming from another window of
// the manager.
class FocusWindowTrail : public QObject
{
public:
    static FocusWindowTrail &instance()
    {
        static FocusWindowTrail *trail = new FocusWindowTrail;
        return *trail;
    }
    QWindow *previous() const { return m_previous; }

private:
    FocusWindowTrail()
        : QObject(qApp)
    {
        m_current = QGuiApplication::focusWindow();
        // Qt reports a null focus window while another program has the focus. Going from window A
        // straight to the picker makes previous() A, while going from A to another program and
        // then to the picker makes it null.
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *w) {
            m_previous = m_current;
            m_current = w;
        });
    }
    QPointer<QWindow> m_previous;
    QPointer<QWindow> m_current;
};

QString chbKey(const QString &formName)
{
    return formName + QStringLiteral("_CHB");
}

} // namespace

// ---- Picker -------------------------------------------------------------------

Picker::Picker(PickerKind kind)
    : m_kind(kind)
{
}

// An open window belongs to its parent (or closes with the program); the
// picker outlives the application object, so it deletes nothing.
Picker::~Picker() = default;

QString Picker::formName() const
{
    return QString::fromLatin1(configOf(m_kind).formName);
}

frmAssist *Picker::Load(QWidget *parent)
{
    if (!m_window)
        m_window = new frmAssist(*this, parent);
    return m_window;
}

// The picker is made at the first call and lives until the program ends, so search settings put on
// it stay for the next opening. An opener that relies on one must set it before RunPicker. The
// same holds for the three pickers below.
Picker &frmJobAssist()
{
    static Picker p(PickerKind::Department);
    return p;
}

Picker &frmUserAssist()
{
    static Picker p(PickerKind::User);
    return p;
}

// This kind also reads g_EmpId: the search leaves out users of that department, and askMove
// compares a chosen user's department with it.
Picker &frmUserAssist_Job()
{
    static Picker p(PickerKind::DepartmentMember);
    return p;
}

Picker &frmGateAssist()
{
    static Picker p(PickerKind::Gate);
    return p;
}

// Returns after the picker has closed; the chosen ids have by then reached the opener through its
// callbacks. The window can delete itself during the wait, so it is held in a QPointer.
void RunPicker(Picker &picker, QWidget *opener, const QString &caption)
{
    SetTargetForm(opener);
    QPointer<frmAssist> dlg;
    // The constructor may already run a first search, so loading is guarded too, and without a
    // window the function returns before a wait is begun.
    zq::shell::RunGuarded(opener, [&] { dlg = picker.Load(opener ? opener->window() : nullptr); });
    if (!dlg)
        return;
    // unload() ends the wait, so it has to begin before the window is shown and can be closed.
    BeginPickerWait(dlg);
    if (!caption.isEmpty())
        dlg->setWindowTitle(caption);
    dlg->show();
    dlg->raise();
    dlg->activateWindow();
    WaitPickerClose(dlg);
}

// ---- frmAssist ------------------------------------------------------------------

frmAssist::frmAssist(Picker &picker, QWidget *parent)
    : QDialog(parent), m_picker(picker)
{
    const Config &cfg = configOf(m_picker.kind());
    setObjectName(QString::fromLatin1(cfg.formName));
    setAttribute(Qt::WA_DeleteOnClose, true);
    FocusWindowTrail::instance();
    buildWindow();
    // Steps 1 and 2 at every load, the others at load or at activation.
    setUpGrid();
    createList();
    // A start value of 0 or 4 restores the settings at load; with 3, activationSteps restores
    // them, and does so again at later activations that count.
    if (cfg.firstStepAtActivation == 0 || cfg.firstStepAtActivation > 3)
        restoreSettings();
    // Set before the first search and cleared by unload(), it marks the time in which activations
    // may search and settings are still to be saved.
    m_loaded = true;
    if (cfg.firstStepAtActivation == 0)
        zq::shell::RunGuarded(this, [this] { activationSteps(); });
}

// Covers a window deleted without going through done(), for example along with its parent. After
// done() the call does nothing. The child widgets still exist here, so their state can be saved.
frmAssist::~frmAssist()
{
    unload();
}

void frmAssist::buildWindow()
{
    const Config &cfg = configOf(m_picker.kind());
    setWindowTitle(QString::fromUtf16(cfg.caption));

    auto *search = new QGroupBox(QStringLiteral("検索"), this);
    search->setObjectName(QStringLiteral("fraSearch"));
    m_lblName = new QLabel(QString::fromUtf16(cfg.nameLabel), search);
    m_lblName->setObjectName(QStringLiteral("Label6"));
    m_txtName = new QLineEdit(search);
    m_txtName->setObjectName(QStringLiteral("txtName"));
    auto *lblBikou = new QLabel(QStringLiteral("備　考"), search);
    lblBikou->setObjectName(QStringLiteral("Label1"));
    m_txtBikou = new QLineEdit(search);
    m_txtBikou->setObjectName(QStringLiteral("txtBikou"));
    auto *lblDisp = new QLabel(QStringLiteral("表示数"), search);
    lblDisp->setObjectName(QStringLiteral("Label2"));
    m_cmbDispMax = new QComboBox(search);
    m_cmbDispMax->setObjectName(QStringLiteral("cmbDispMax"));
    for (const char16_t *item : kDispMax)
        m_cmbDispMax->addItem(QString::fromUtf16(item));
    m_cmdSearch = new QPushButton(QStringLiteral("検索"), search);
    m_cmdSearch->setObjectName(QStringLiteral("cmdSearch"));
    m_lblName->setBuddy(m_txtName);
    lblBikou->setBuddy(m_txtBikou);
    lblDisp->setBuddy(m_cmbDispMax);

    auto *grid = new QGridLayout(search);
    grid->addWidget(m_lblName, 0, 0);
    grid->addWidget(m_txtName, 0, 1, 1, 3);
    grid->addWidget(lblBikou, 1, 0);
    grid->addWidget(m_txtBikou, 1, 1, 1, 3);
    grid->addWidget(lblDisp, 2, 0);
    grid->addWidget(m_cmbDispMax, 2, 1);
    grid->addWidget(m_cmdSearch, 2, 3);
    grid->setColumnStretch(2, 1);

    m_grid = new zq::FlexGrid(this);
    m_grid->setObjectName(QString::fromLatin1(cfg.gridName));
    m_grid->setSelectionModeFlex(zq::FlexGrid::Selection::ByRow);
    // A picker that sends one row offers one row: the row marked is the one sent.
    m_grid->setRangeSelection(cfg.sendsRange);
    m_grid->setMinimumSize(kGridWidth, 260);

    m_chbAutoClose = new QCheckBox(QStringLiteral("選択すると、ウィンドウを閉じる"), this);
    m_chbAutoClose->setObjectName(QStringLiteral("chbAutoClose"));
    m_cmdSelect = new QPushButton(QStringLiteral("選択"), this);
    m_cmdSelect->setObjectName(QStringLiteral("cmdSelect"));
    m_cmdClose = new QPushButton(QStringLiteral("閉じる"), this);
    m_cmdClose->setObjectName(QStringLiteral("cmdClose"));
    // QDialog would otherwise press a button on Enter; here eventFilter decides what Enter does in
    // the search boxes and the grid.
    for (QPushButton *b : {m_cmdSearch, m_cmdSelect, m_cmdClose})
        b->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_chbAutoClose);
    buttons->addStretch(1);
    buttons->addWidget(m_cmdSelect);
    buttons->addWidget(m_cmdClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(search);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);

    connect(m_cmdSearch, &QPushButton::clicked, this, [this] { zq::shell::RunGuarded(this, [this] { cmdSearch_Click(); }); });
    connect(m_cmdSelect, &QPushButton::clicked, this, [this] { zq::shell::RunGuarded(this, [this] { cmdSelect_Click(); }); });
    connect(m_cmdClose, &QPushButton::clicked, this, &QDialog::close);
    connect(m_grid, &zq::FlexGrid::DblClick, this, [this] {
        if (m_grid->MouseRow() >= m_grid->FixedRows()) // on a row, not below the last one
            zq::shell::RunGuarded(this, [this] { cmdSelect_Click(); });
    });
    for (QWidget *w : std::initializer_list<QWidget *>{m_txtName, m_txtBikou, m_grid})
        w->installEventFilter(this);
    connect(m_grid, &zq::FlexGrid::Click, this, [this] { msfList_Click(); });
}

void frmAssist::setUpGrid()
{
    const Config &cfg = configOf(m_picker.kind());
    const QStringList heads = QString::fromUtf16(cfg.header).split(QLatin1Char('|'));
    m_grid->setCols(cfg.columnCount);
    m_grid->setRows(1);
    m_grid->setFixedRows(1);
    m_grid->setFixedCols(0);
    for (int c = 0; c < cfg.columnCount; ++c) {
        QString head = heads.value(c);
        // A leading ^, the centring mark of a flex grid format string, is dropped, since alignment
        // is set below by column: "^ユーザID|ユーザ名|備考" yields ユーザID, ユーザ名 and 備考.
        if (head.startsWith(QLatin1Char('^')))
            head.remove(0, 1);
        m_grid->setTextMatrix(0, c, head);
        m_grid->setColWidth(c, int(cfg.columns[c].share * kGridInnerWidth));
        m_grid->setColAlignment(c, (c == 0 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    fitColumns();
}

// Shares of the design width, unless the UI font needs more for a caption or
// a typical value; then the widest column (the name) gives way. Also after a
// saved layout.
void frmAssist::fitColumns()
{
    const Config &cfg = configOf(m_picker.kind());
    QList<QStringList> typical;
    int widest = 0;
    for (int c = 0; c < cfg.columnCount; ++c) {
        const QString value = QString::fromUtf16(cfg.columns[c].typical);
        typical << (value.isEmpty() ? QStringList() : QStringList{value});
        // On equal shares the earlier column wins. For all four kinds the result is column 1, the
        // name.
        if (cfg.columns[c].share > cfg.columns[widest].share)
            widest = c;
    }
    FitGridColumns(m_grid, typical, {widest});
}

void frmAssist::createList()
{
    const Config &cfg = configOf(m_picker.kind());
    m_qloList = std::make_unique<rdo_cntl>();
    m_qloList->letDataSource(QString::fromLatin1(cfg.dataSource));
    m_qloList->letOrder(QString::fromLatin1(cfg.order));
    for (int c = 0; c < cfg.columnCount; ++c) {
        const Column &col = cfg.columns[c];
        m_qloList->SetField(QString::fromLatin1(col.field), QString::fromLatin1(col.format), c == 0, c == 0);
    }
}

void frmAssist::restoreSettings()
{
    if (!g_SettingInfo)
        return;
    // g_SettingInfo is shared, so the section is named before anything is read. The columns are
    // fitted again afterwards because saved widths may be too narrow for the present font.
    g_SettingInfo->letSectionName(m_picker.formName());
    g_SettingInfo->GetPos(this);
    g_SettingInfo->GetMsfInfo(m_grid);
    fitColumns();
    m_chbAutoClose->setChecked(g_SettingInfo->GetData(chbKey(m_picker.formName()), QStringLiteral("0"))
                               == QLatin1String("1"));
}

// Set-up steps 4 to 6 (with 3 for the department-member picker): display cap
// back to "20", a first search, topmost.
void frmAssist::activationSteps()
{
    if (configOf(m_picker.kind()).firstStepAtActivation == 3)
        restoreSettings();
    // The cap is reset before the search that uses it. Text in the search boxes stays, so coming
    // back to the picker repeats the search with it, at 20 rows.
    m_cmbDispMax->setCurrentIndex(0);
    cmdSearch_Click();
    if (g_WinTool)
        g_WinTool->SetWinOrder(this, -1);
}

void frmAssist::Form_Activate()
{
    // unload() clears m_loaded, so an activation while the window is closing starts no search.
    // Kinds with 0 have searched at load and keep their list.
    if (m_loaded && isVisible() && configOf(m_picker.kind()).firstStepAtActivation != 0)
        zq::shell::RunGuarded(this, [this] { activationSteps(); });
}

// Enter in a search box searches; Enter on the grid selects, as "選択".
bool frmAssist::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == m_grid)
                zq::shell::RunGuarded(this, [this] { cmdSelect_Click(); });
            else
                zq::shell::RunGuarded(this, [this] { cmdSearch_Click(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

bool frmAssist::event(QEvent *e)
{
    // A showing by the window system, such as restoring a minimised window, is spontaneous and is
    // not taken here.
    if (e->type() == QEvent::Show && !e->spontaneous() && !m_activatedOnce) {
        // The first showing is the first activation, whatever the window
        // system reports.
        m_activatedOnce = true;
        m_ownMessage = true; // the window system's activation of this showing
        const bool r = QDialog::event(e);
        Form_Activate();
        return r;
    }
    // The flag excuses a single activation. After askMove's question closes, the next activation
    // clears it and does nothing more; the one after that can search again.
    if (e->type() == QEvent::WindowActivate && m_activatedOnce) {
        // Only a change from another window of the manager counts; the
        // closing of our own question (or the showing itself) does not.
        const bool own = m_ownMessage;
        m_ownMessage = false;
        if (!own && FocusWindowTrail::instance().previous())
            Form_Activate();
    }
    return QDialog::event(e);
}

QStringList frmAssist::listedIds() const
{
    QStringList ids;
    for (const QStringList &r : m_rows)
        ids << r.value(0);
    return ids;
}

void frmAssist::cmdSearch_Click()
{
    if (!m_qloList)
        return;
    const Config &cfg = configOf(m_picker.kind());
    // Kinds without usesSearchWhere pass an empty condition, so a g_SearchWhere set on their
    // picker has no effect.
    m_qloList->letWhere(cfg.usesSearchWhere ? m_picker.g_SearchWhere : QString());
    if (m_picker.kind() == PickerKind::DepartmentMember)
        m_qloList->letWhereS(QStringLiteral("emp_id <> ") + zq::db::sqlQuote(m_picker.g_EmpId));
    if (!m_txtName->text().isEmpty())
        m_qloList->letWhereS(QString::fromLatin1(cfg.nameColumn) + QStringLiteral(" like ")
                             + zq::db::sqlQuote(m_txtName->text() + QLatin1Char('%')));
    if (!m_txtBikou->text().isEmpty())
        m_qloList->letWhereS(QString::fromLatin1(cfg.bikouColumn) + QStringLiteral(" like ")
                             + zq::db::sqlQuote(m_txtBikou->text() + QLatin1Char('%')));
    if (cfg.hidesDeletedUsers && !m_picker.g_bSearchDelUserAdd)
        m_qloList->letWhereS(QStringLiteral("delete_flag = 0"));
    const QString cap = m_cmbDispMax->currentText();
    m_qloList->letLimit(cap == QStringLiteral("無制限") ? QString() : cap);
    // Cleared before loading, so a load that does not finish leaves no earlier records to be sent.
    m_rows.clear();
    m_LastRow = 0;
    m_qloList->LoadGrid(m_grid);
    m_rows = GridRecords(m_grid);
    msfList_Click();
}

void frmAssist::msfList_Click()
{
    if (!configOf(m_picker.kind()).marksOnClick)
        return;
    const int row = m_grid->Row();
    // Unmarking comes first, so a second click on the same row leaves it marked. After a search
    // m_LastRow is 0, the header row.
    MarkGridRow(m_grid, m_LastRow, false);
    MarkGridRow(m_grid, row, true);
    m_LastRow = row;
}

bool frmAssist::askMove(const QStringList &row)
{
    // The department id comes in the "00000" format, so g_EmpId has to be in the same five-digit
    // form to be equal. No question is asked for a user already in that department or with 00000.
    const QString emp = row.value(2);
    if (emp == m_picker.g_EmpId || emp == QLatin1String("00000"))
        return true;
    // Without this, the activation that follows the closing of the question could search again and
    // replace the list.
    m_ownMessage = true;
    const zq::MsgResult answer =
        zq::msgBox(QStringLiteral("このユーザ「") + row.value(1) + QStringLiteral("」の部署名は既に登録されています。変更しますか？"),
                   zq::MsgIcon::Question, zq::MsgButtons::OkCancel, this);
    return answer == zq::MsgResult::Ok;
}

void frmAssist::cmdSelect_Click()
{
    const int rowSel = m_grid->RowSel();
    if (rowSel == 0)
        return;
    const Config &cfg = configOf(m_picker.kind());
    if (CallbackTarget *target = TargetForm()) {
        // Row can lie below RowSel when the range was drawn upwards: Row 5 and RowSel 2 send rows
        // 2 to 5.
        const int first = cfg.sendsRange ? qMin(m_grid->Row(), rowSel) : rowSel;
        const int last = cfg.sendsRange ? qMax(m_grid->Row(), rowSel) : rowSel;
        const QList<QStringList> rows = m_rows; // the range stays as chosen while the callbacks run
        for (int r = first; r <= last; ++r) {
            // The end asked for inside a question or a callback: the rows
            // not yet sent stay where they are.
            if (zq::endAsked())
                break;
            // One header row puts grid row 1 at record 0. Past the end, value() returns an empty
            // list and the row is skipped.
            const QStringList record = rows.value(r - m_grid->FixedRows());
            if (record.isEmpty())
                continue;
            if (m_picker.kind() == PickerKind::DepartmentMember && !askMove(record))
                continue;
            const QString id = record.value(0);
            switch (m_picker.kind()) {
            case PickerKind::Department:
                target->EMP_SetEmpId(id);
                break;
            case PickerKind::User:
            case PickerKind::DepartmentMember:
                target->USER_SetUserId(id);
                break;
            case PickerKind::Gate:
                target->GATE_SetGateId(id);
                break;
            }
        }
    }
    if (m_chbAutoClose->isChecked())
        close();
}

void frmAssist::done(int r)
{
    // Every way out (閉じる, Esc, the close box, a selection that closes)
    // ends here.
    unload();
    QDialog::done(r);
}

void frmAssist::unload()
{
    if (!m_loaded)
        return;
    // Cleared first, so the call from the destructor after done() does nothing: the settings are
    // saved once and the wait is ended once.
    m_loaded = false;
    m_qloList.reset();
    if (g_SettingInfo) {
        g_SettingInfo->letSectionName(m_picker.formName());
        g_SettingInfo->SavePos(this);
        g_SettingInfo->SetMsfInfo(m_grid);
        g_SettingInfo->SaveData(chbKey(m_picker.formName()),
                                m_chbAutoClose->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // Stands outside the settings block, because RunPicker waits for this whether or not there are
    // settings to save.
    EndPickerWait();
}

} // namespace zq::pickers
