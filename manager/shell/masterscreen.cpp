/*
 * Supplies what the master screens have in common: the mode frame, the table that turns a mode and
 * a record state into locked and enabled controls, id boxes, the load and unload steps, and
 * factories for named controls. A mode change travels from ModeFrame's signal to the screen, which
 * loads its record and then calls ModeTable::apply. Id boxes react through an event filter that
 * tells a real leaving of the box from other losses of focus.
 */
#include "manager/shell/masterscreen.h"

#include "dbaccess/dblogin.h"
#include "dbaccess/vbformat.h"
#include "manager/shell/frmsubtitle.h"
#include "manager/shell/numerickeys.h"
#include "manager/shell/runninghandlers.h"
#include "manager/shell/quilloctrl.h"
#include "platform/clock.h"
#include "platform/ui/flexgrid.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace zq::shell {

namespace {

// The index is the mode's number, while the place in the table is the place on the screen: "新規登録"
// stands second but is mode 2, "編集" stands third but is mode 1.
struct ModeOption
{
    int index;
    const char16_t *caption;
    qint32 color; // 0x00BBGGRR
};
// Left to right as the operator sees them.
constexpr ModeOption kOptions[kFuncModeCount] = {
    {ModeView, u"照会", 0xC0FFFF},    // RGB 255,255,192
    {ModeNew, u"新規登録", 0xEDE7DA}, // RGB 218,231,237
    {ModeEdit, u"編集", 0xC0E0FF},    // RGB 255,224,192
    {ModeDetail, u"詳細設定を編集", 0xC0E0FF},
};

// An option of the frame is its whole coloured band: a click anywhere on it
// chooses the mode, not only on the round mark and the caption.
class ModeOptionButton : public QRadioButton
{
public:
    using QRadioButton::QRadioButton;

protected:
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

class LostFocusFilter : public QObject
{
public:
    // The filter is a child of the box and is deleted with it. Install it on a fully constructed
    // box: inside a base class constructor metaObject() still gives the base type, and the
    // comparison in eventFilter would then fail for good.
    LostFocusFilter(QWidget *box, std::function<void()> fn)
        : QObject(box), m_type(box->metaObject()), m_fn(std::move(fn))
    {
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A box being destroyed gives up its focus from QWidget's destructor,
        // when it is no longer a box of its own type: that is nobody leaving
        // it, and its handler must not touch what is half gone.
        if (event->type() == QEvent::FocusOut && watched->metaObject() == m_type
            && IsOnScreenInFront(static_cast<QWidget *>(watched))) {
            switch (static_cast<QFocusEvent *>(event)->reason()) {
            // A box whose screen goes behind gives up its focus too: that is
            // no leaving of the box, so its check waits until the operator
            // leaves it with the screen in front.
            case Qt::ActiveWindowFocusReason: // another window or program became active
            case Qt::PopupFocusReason:
            case Qt::MenuBarFocusReason:
                break;
            default: {
                HandlerScope running(static_cast<QWidget *>(watched));
                m_fn();
            }
            }
        }
        // The base class returns false, so the box still handles the event itself, focus-out
        // included.
        return QObject::eventFilter(watched, event);
    }

private:
    const QMetaObject *m_type;
    std::function<void()> m_fn;
};

} // namespace

ModeFrame::ModeFrame(QWidget *parent)
    : QGroupBox(QStringLiteral("モード"), parent)
{
    setObjectName(QStringLiteral("fraFuncMode"));
    auto *layout = new QHBoxLayout(this);
    for (const ModeOption &o : kOptions) {
        auto *b = new ModeOptionButton(QString::fromUtf16(o.caption), this);
        b->setObjectName(QStringLiteral("opbFuncMode"));
        b->setProperty("Index", o.index);
        SetBackColor(b, o.color);
        layout->addWidget(b);
        m_options[o.index] = b;
        const int index = o.index;
        // Uses clicked, which also fires when the chosen option is clicked again, so the screen
        // can load afresh. m_mode is set before the signal because handlers read mode().
        connect(b, &QRadioButton::clicked, this, [this, index] {
            m_mode = index;
            emit modeClicked(index);
        });
    }
}

QRadioButton *ModeFrame::opbFuncMode(int index) const
{
    return index >= 0 && index < kFuncModeCount ? m_options[index] : nullptr;
}

qint32 ModeFrame::modeColor(int mode)
{
    for (const ModeOption &o : kOptions) {
        if (o.index == mode)
            return o.color;
    }
    return 0;
}

void ModeFrame::selectMode(int mode)
{
    QRadioButton *b = opbFuncMode(mode);
    if (!b)
        return;
    // setChecked does not emit clicked, so the mode is stored and the signal sent by hand below.
    // That happens even if the option was already chosen.
    b->setChecked(true);
    m_mode = mode;
    emit modeClicked(mode);
}

void ModeFrame::showSubTitle() const
{
    // The strip is the front screen's: a screen behind changes nothing there.
    if (!IsOnScreenInFront(this))
        return;
    // The mode number serves as the strip's job number, and the empty text selects that job's
    // caption. The colour is the option's, not the strip's own: mode 1 shows "情報編集" on 0xC0E0FF
    // instead of 0x10F0C0.
    SetSubTitle(m_mode, QString(), modeColor(m_mode));
}

void ModeTable::lockColumn(std::initializer_list<QWidget *> boxes)
{
    m_columns.push_back({Column::Lock, boxes, {}});
}

void ModeTable::enableColumn(std::initializer_list<QWidget *> controls)
{
    m_columns.push_back({Column::Enable, controls, {}});
}

void ModeTable::actionColumn(std::function<void(bool)> action)
{
    m_columns.push_back({Column::Action, {}, std::move(action)});
}

void ModeTable::row(int mode, RecordFound found, std::vector<bool> values)
{
    // A row with too few values would leave its last columns as they were, since apply() stops at
    // the shorter of the two; declare the columns before the rows.
    Q_ASSERT(values.size() == m_columns.size());
    m_rows.push_back({mode, found, std::move(values)});
}

bool ModeTable::apply(int mode, bool found) const
{
    for (const Row &r : m_rows) {
        // The first matching row wins, so a specific row must stand before an AnyRecord row of the
        // same mode. With mode 1 and found true, a row {1, NotFound} is passed over and {1, Found}
        // or {1, AnyRecord} is taken.
        if (r.mode != mode || (r.found != AnyRecord && (r.found == Found) != found))
            continue;
        for (std::size_t c = 0; c < m_columns.size() && c < r.values.size(); ++c) {
            const Column &col = m_columns[c];
            const bool on = r.values[c];
            if (col.kind == Column::Action) {
                if (col.action)
                    col.action(on);
                continue;
            }
            // The Lock functions take "locked", the opposite of the table's "open", hence !on. A
            // control in a lock column that is neither a text box nor a combo box is enabled or
            // disabled instead.
            for (QWidget *w : col.controls) {
                if (col.kind == Column::Enable)
                    w->setEnabled(on);
                else if (auto *box = qobject_cast<QLineEdit *>(w))
                    LockTextBox(box, !on);
                else if (auto *cmb = qobject_cast<QComboBox *>(w))
                    LockComboBox(cmb, !on);
                else
                    w->setEnabled(on);
            }
        }
        return true;
    }
    return false;
}

QString FormatIdText(const QString &text, int digits)
{
    // Only what the box's own rule lets in is read as a number: "-3", "1e20"
    // or " 12" stay as they are, so the screen's id check refuses them.
    if (!IsNumericBoxText(text))
        return text;
    // The pattern is a row of zeros as long as the id: for 4 digits it is "0000", which makes "7"
    // into "0007".
    return zq::db::formatPattern(text, QString(digits, QLatin1Char('0')));
}

bool IsOnScreenInFront(const QWidget *control)
{
    // isVisibleTo looks at the hidden state below the window, not at the window itself, so the
    // answer does not depend on whether the window is being shown. A null control counts as not in
    // front.
    return control && control->isVisibleTo(control->window());
}

void OnLostFocus(QWidget *box, std::function<void()> lostFocus)
{
    // Owned by the box. Handlers add up: with two on one box, the later one runs first, because Qt
    // asks the filter installed last before the others.
    new LostFocusFilter(box, std::move(lostFocus));
}

void InstallIdBox(QLineEdit *box, int digits, std::function<void()> lostFocus)
{
    box->setMaxLength(digits);
    box->setAttribute(Qt::WA_InputMethodEnabled, false);
    InstallNumericKeys(box);
    // The text is formatted before the screen's handler runs, so a lookup in the handler sees the
    // id at its full width. The handler may be empty.
    OnLostFocus(box, [box, digits, fn = std::move(lostFocus)] {
        box->setText(FormatIdText(box->text(), digits));
        if (fn)
            fn();
    });
}

MasterScreen::MasterScreen(QWidget *parent)
    : QWidget(parent)
{
}

void MasterScreen::Form_Load(const std::function<void()> &steps)
{
    // The result is dropped on purpose: after an error in the steps the constructor goes on and
    // the screen stays usable for the operator.
    RunGuarded(this, steps);
}

void MasterScreen::Form_Unload()
{
    if (m_unloaded)
        return;
    // Set before the steps run, so a close or unload that they set off themselves does not run
    // them again.
    m_unloaded = true;
    unloadSteps();
}

void MasterScreen::closeEvent(QCloseEvent *event)
{
    Form_Unload();
    QWidget::closeEvent(event);
}

QString GridSection(const QWidget *screen, int grid)
{
    // The object name has to be set before this is called, and renaming a screen changes the
    // section its grids use.
    return screen->objectName() + QString::number(grid);
}

std::optional<QString> ClickedRecordId(zq::FlexGrid *grid, const QList<QStringList> &records, int &markedRow)
{
    const int row = grid->Row();
    if (row < grid->FixedRows())
        return std::nullopt;
    // The old mark goes before the new one is set, so clicking the marked row again leaves it
    // marked.
    MarkGridRow(grid, markedRow, false);
    MarkGridRow(grid, row, true);
    markedRow = row;
    // Heading rows are subtracted to reach the record: with one fixed row, grid row 3 is
    // records[2]. QList::value gives an empty list beyond the end, so a row without a record
    // yields an empty id, not nullopt.
    return records.value(grid->RowSel() - grid->FixedRows()).value(0);
}

QString TodayText()
{
    return zq::db::sqlDateText(zq::now().date());
}

QGroupBox *MakeFrame(const char *name, const QString &title, QWidget *parent)
{
    auto *f = new QGroupBox(title, parent);
    f->setObjectName(QString::fromLatin1(name));
    return f;
}

zq::FlexGrid *MakeGrid(const char *name, QWidget *parent, const QString &accessibleName)
{
    auto *g = new zq::FlexGrid(parent);
    g->setObjectName(QString::fromLatin1(name));
    if (!accessibleName.isEmpty())
        g->setAccessibleName(accessibleName);
    g->setSelectionModeFlex(zq::FlexGrid::Selection::ByRow);
    return g;
}

QLineEdit *MakeTextBox(const char *name, int maxLength, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    // Without a limit of its own the box keeps Qt's default maximum length.
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

QLineEdit *MakeHiddenBox(const char *name, QWidget *parent)
{
    QLineEdit *e = MakeTextBox(name, 0, parent);
    // An explicit hide() holds when the parent is shown; a child that was merely not shown yet
    // would appear with it.
    e->hide();
    return e;
}

QRadioButton *MakeOption(const char *name, int index, const QString &text, QWidget *parent)
{
    auto *b = new QRadioButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setProperty("Index", index);
    return b;
}

QCheckBox *MakeCheckBox(const char *name, int index, const QString &text, QWidget *parent)
{
    auto *b = new QCheckBox(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // With an index below 0 the property stays unset, so reading "Index" gives an invalid QVariant
    // rather than a number.
    if (index >= 0)
        b->setProperty("Index", index);
    return b;
}

QLabel *MakeCaption(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    if (buddy)
        l->setBuddy(buddy);
    return l;
}

QPushButton *MakeButton(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Qt makes push buttons in a dialog auto-default, and Enter in a text box would then press one
    // of them.
    b->setAutoDefault(false);
    return b;
}

QLabel *MakeHeading(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

void AddFieldRow(QGridLayout *grid, int &row, const QString &caption, QWidget *field, Qt::Alignment align)
{
    // The caption's parent is the widget the grid lays out, so the grid should already be set on
    // its panel. The row moves on after the second call, which keeps caption and field side by
    // side.
    grid->addWidget(MakeCaption(caption, field, grid->parentWidget()), row, 0);
    grid->addWidget(field, row++, 1, align);
}

RecordPanelFoot MakeRecordPanelFoot(QWidget *panel)
{
    RecordPanelFoot f;
    f.lblRegistDT = new QLabel(panel);
    f.lblRegistDT->setObjectName(QStringLiteral("lblRegistDT"));
    f.lblRefixDT = new QLabel(panel);
    f.lblRefixDT->setObjectName(QStringLiteral("lblRefixDT"));
    // Both row layouts are made without a parent and belong to nobody until AddRecordPanelFoot
    // puts them into the grid; the labels and buttons are children of the panel from the start.
    f.dates = new QHBoxLayout;
    f.dates->addWidget(MakeCaption(QStringLiteral("登録日："), nullptr, panel));
    f.dates->addWidget(f.lblRegistDT);
    f.dates->addSpacing(24);
    f.dates->addWidget(MakeCaption(QStringLiteral("最終更新日："), nullptr, panel));
    f.dates->addWidget(f.lblRefixDT);
    f.dates->addStretch(1);

    f.cmdSearch = MakeButton("cmdSearch", QStringLiteral("検索"), panel);
    f.cmdDelete = MakeButton("cmdDelete", QStringLiteral("削除"), panel);
    f.cmdUpdate = MakeButton("cmdUpdate", QStringLiteral("更新"), panel);
    f.cmdRegist = MakeButton("cmdRegist", QStringLiteral("登録"), panel);
    f.buttons = new QHBoxLayout;
    // The stretch in front takes the spare width and pushes the buttons to the right; the dates
    // have theirs at the end and stay on the left.
    f.buttons->addStretch(1);
    for (QPushButton *b : {f.cmdSearch, f.cmdDelete, f.cmdUpdate, f.cmdRegist})
        f.buttons->addWidget(b);
    return f;
}

void AddRecordPanelFoot(QGridLayout *grid, int &row, const RecordPanelFoot &foot)
{
    // Each layout takes one row and spans two columns. The grid becomes their owner, so a foot can
    // be added once; `row` ends on the first free row.
    grid->addLayout(foot.dates, row++, 0, 1, 2);
    grid->addLayout(foot.buttons, row++, 0, 1, 2);
    grid->setColumnStretch(1, 1);
}

} // namespace zq::shell
