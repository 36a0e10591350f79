#pragma once
// The frame the master screens share (gates, users, departments): the four
// modes chosen with the option array opbFuncMode, the per-screen table of mode
// and record found that locks inputs and enables buttons, and the id box that
// formats its text to its fixed digit count when it loses the focus.
//
// A screen builds one ModeFrame and one ModeTable:
//
//   m_mode = new zq::shell::ModeFrame(this);
//   connect(m_mode, &zq::shell::ModeFrame::modeClicked, this, &frmX::opbFuncMode_Click);
//   m_table.lockColumn({txtId});                 // open = editable
//   m_table.enableColumn({cmdRegist});           // on = enabled
//   m_table.actionColumn([this](bool on) { EnableXControls(on); });
//   m_table.row(ModeView, AnyRecord, {false, false, false});
//   ...
//   // in SetFuncMode, after loading the record:
//   m_table.apply(m_mode->mode(), found);
//
// A registration, successful or not, continues in mode 3:
//   m_mode->selectMode(zq::shell::ModeDetail);
//
// Each screen derives from MasterScreen, which runs its load steps at the
// event-handler boundary and its unload steps once (closed or destroyed).
#include "manager/shell/handlerguard.h"

#include <QGroupBox>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

class QCheckBox;
class QCloseEvent;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zq {
class FlexGrid;
}

namespace zq::shell {

enum FuncMode : int {
    ModeView = 0,   // "照会"
    ModeEdit = 1,   // "編集"
    ModeNew = 2,    // "新規登録"
    ModeDetail = 3, // "詳細設定を編集"
};
inline constexpr int kFuncModeCount = 4;

// The frame "モード": opbFuncMode(0) to (3), standing left to right as
// "照会", "新規登録", "編集", "詳細設定を編集", each on its own colour.
class ModeFrame : public QGroupBox
{
    Q_OBJECT
public:
    explicit ModeFrame(QWidget *parent = nullptr);

    QRadioButton *opbFuncMode(int index) const;
    // m_intFuncMode: the index of the last clicked option (0 before any).
    int mode() const { return m_mode; }
    // The option's background colour (0x00BBGGRR); 0 for an unknown mode.
    static qint32 modeColor(int mode);

    // Selects the option and runs the mode click, as the operator's click does.
    void selectMode(int mode);
    // The sub-title strip shows the mode's default word on the option's colour.
    void showSubTitle() const;

signals:
    // The operator clicked an option, or selectMode ran: the screen's mode click.
    void modeClicked(int mode);

private:
    QRadioButton *m_options[kFuncModeCount] = {};
    int m_mode = ModeView;
};

// Which rows of a mode table a row applies to.
enum RecordFound { NotFound, Found, AnyRecord };

// The per-screen table of mode and record found. Columns are declared once, in
// the order in which every row lists its values; apply() sets them in that
// order, so an action column declared last runs as the last step.
class ModeTable
{
public:
    // Text boxes and combo boxes: open (true) is editable, otherwise locked
    // (LockTextBox / LockComboBox).
    void lockColumn(std::initializer_list<QWidget *> boxes);
    // Buttons, options, grids: enabled (true) or disabled.
    void enableColumn(std::initializer_list<QWidget *> controls);
    // A step of the screen's own, run with the row's value.
    void actionColumn(std::function<void(bool)> action);

    // One row: `values` holds one value per column, in column order.
    void row(int mode, RecordFound found, std::vector<bool> values);

    // Applies the row of (mode, found); false (and nothing changed) when the
    // table has no such row.
    bool apply(int mode, bool found) const;

private:
    struct Column
    {
        enum Kind { Lock, Enable, Action } kind;
        std::vector<QWidget *> controls;
        std::function<void(bool)> action;
    };
    struct Row
    {
        int mode;
        RecordFound found;
        std::vector<bool> values;
    };
    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
};

// The text of an id box formatted to `digits` digits ("12" -> "00012", "1.6"
// -> "00002"); an empty text stays empty and a text that is no number is left
// as it is, as the database component formats. A text with any character the
// box's key rule refuses ("-3", "1e20", "1,000", " 12") is no number here.
QString FormatIdText(const QString &text, int digits);

// The control is on the screen the operator sees: neither it nor any of its
// parents up to its window is hidden. The main window's screens behind the
// one in front are hidden pages, so nothing on them is.
bool IsOnScreenInFront(const QWidget *control);

// Runs `lostFocus` whenever `box` loses the keyboard focus to another control
// of the manager; switching to another program, or a menu or message box
// popping up, is no loss of focus, and neither is the box's screen going
// behind another (the focus leaves it then without the operator leaving it).
void OnLostFocus(QWidget *box, std::function<void()> lostFocus);

// An id box: at most `digits` characters, the numeric rule for typed, pasted
// and dropped text, the input method off, and on losing the focus its text
// formatted to `digits` digits, then `lostFocus`.
void InstallIdBox(QLineEdit *box, int digits, std::function<void()> lostFocus);

// ---- The screens' lifecycle ------------------------------------------------

// A master screen: Form_Load runs at the event-handler boundary, Form_Unload
// runs the screen's unloadSteps() once, whether the window is closed first or
// destroyed first.
class MasterScreen : public QWidget
{
    Q_OBJECT
public:
    explicit MasterScreen(QWidget *parent = nullptr);

protected:
    // Runs `steps` at the event-handler boundary: an error is logged and
    // shown, the screen is still built.
    void Form_Load(const std::function<void()> &steps);
    // Runs unloadSteps() the first time only. The screen's destructor calls
    // it (from here the screen's own members are out of reach); closing the
    // window calls it through closeEvent.
    void Form_Unload();
    virtual void unloadSteps() = 0;
    // Form_Unload ran: activations and reloads do nothing any more.
    bool isUnloaded() const { return m_unloaded; }
    void closeEvent(QCloseEvent *event) override;

    // A handler of the screen, run at the event-handler boundary when a
    // signal calls it (the signal's arguments go to the handler).
    template <class Screen, class... Args>
    auto guarded(void (Screen::*handler)(Args...))
    {
        auto *screen = static_cast<Screen *>(this);
        return [screen, handler](Args... args) { RunGuarded(screen, [&] { (screen->*handler)(args...); }); };
    }
    // The handler of one control of an array, called with its index.
    template <class Screen>
    auto guarded(void (Screen::*handler)(int), int index)
    {
        auto *screen = static_cast<Screen *>(this);
        return [screen, handler, index] { RunGuarded(screen, [&] { (screen->*handler)(index); }); };
    }

private:
    bool m_unloaded = false;
};

// The settings section of a screen's grid: the screen's name followed by the
// grid's number ("frmGateMan1").
QString GridSection(const QWidget *screen, int grid);

// The operator clicked a row of a record grid: the shown-record mark moves
// from `markedRow` to that row, and the id (first column) of its record in
// `records` (as GridRecords took them) comes back. A click on the heading
// changes nothing and gives no id.
std::optional<QString> ClickedRecordId(zq::FlexGrid *grid, const QList<QStringList> &records, int &markedRow);

// Today as the screens store and show a registration or update date
// ("yyyy/MM/dd"), from the manager's clock.
QString TodayText();

// ---- Controls of the screens' panels --------------------------------------

// A text box named `name`, at most `maxLength` characters when above 0.
QLineEdit *MakeTextBox(const char *name, int maxLength, QWidget *parent);
// A frame (group box) named `name` with the caption `title`.
QGroupBox *MakeFrame(const char *name, const QString &title, QWidget *parent);
// A grid named `name` that selects whole rows; `accessibleName` when given.
zq::FlexGrid *MakeGrid(const char *name, QWidget *parent, const QString &accessibleName = {});
// A bound field that the operator never sees.
QLineEdit *MakeHiddenBox(const char *name, QWidget *parent);
// An option or a check box of a control array named `name` (property
// "Index" = `index`); a check box of no array takes an index below 0.
QRadioButton *MakeOption(const char *name, int index, const QString &text, QWidget *parent);
QCheckBox *MakeCheckBox(const char *name, int index, const QString &text, QWidget *parent);
// A label in front of `buddy`, whose accessible name it becomes.
QLabel *MakeCaption(const QString &text, QWidget *buddy, QWidget *parent);
// A button named `name` that Enter in a text box does not press.
QPushButton *MakeButton(const char *name, const QString &text, QWidget *parent);
// A bold heading ("詳細設定").
QLabel *MakeHeading(const QString &text, QWidget *parent);
// A row of a panel's grid: the caption of `field` in column 0, `field` in
// column 1 with `align`; `row` moves on to the next row.
void AddFieldRow(QGridLayout *grid, int &row, const QString &caption, QWidget *field, Qt::Alignment align = {});

// The foot of a record panel: "登録日：" and "最終更新日：" with their labels,
// and the buttons "検索", "削除", "更新", "登録" on the right, each a row of
// its own for the screen's layout.
struct RecordPanelFoot
{
    QLabel *lblRegistDT = nullptr;
    QLabel *lblRefixDT = nullptr;
    QPushButton *cmdSearch = nullptr;
    QPushButton *cmdDelete = nullptr;
    QPushButton *cmdUpdate = nullptr;
    QPushButton *cmdRegist = nullptr;
    QHBoxLayout *dates = nullptr;
    QHBoxLayout *buttons = nullptr;
};
RecordPanelFoot MakeRecordPanelFoot(QWidget *panel);
// The screen's controls of the same names become the foot's.
template <class Screen>
void TakeRecordPanelFoot(Screen *screen, const RecordPanelFoot &foot)
{
    screen->lblRegistDT = foot.lblRegistDT;
    screen->lblRefixDT = foot.lblRefixDT;
    screen->cmdSearch = foot.cmdSearch;
    screen->cmdDelete = foot.cmdDelete;
    screen->cmdUpdate = foot.cmdUpdate;
    screen->cmdRegist = foot.cmdRegist;
}
// The foot's dates and buttons as the last two rows of the panel's grid,
// across both columns; the field column takes the spare width.
void AddRecordPanelFoot(QGridLayout *grid, int &row, const RecordPanelFoot &foot);

} // namespace zq::shell
