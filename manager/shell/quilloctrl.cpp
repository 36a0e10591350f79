/*
 * Helpers for the manager's entry screens that lock boxes, colour controls and handle grid rows as
 * records. Grid row and list index are tied by one rule: record i stands in row FixedRows() + i,
 * so the marking and the reading of a selection hold only while the list has the order of the
 * grid. Marking works through the grid's current cell and so moves it. A null control or grid is
 * ignored, with an empty list or 0 as the result where there is one.
 */
#include "manager/shell/quilloctrl.h"

#include "platform/ui/flexgrid.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPalette>

#include <algorithm>

namespace {

// The system window colour, as an unlocked box shows it.
QColor windowColor()
{
    return QApplication::palette().color(QPalette::Base);
}

void paintBack(QWidget *w, bool locked)
{
    QPalette pal = w->palette();
    const QColor c = locked ? zq::colorFromBgr(kLockedBackColor) : windowColor();
    // A disabled combo box draws with the Disabled group: colour every group.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(g, QPalette::Base, c);
        pal.setColor(g, QPalette::Button, c);
    }
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

} // namespace

void LockTextBox(QLineEdit *txt, bool flag)
{
    if (!txt)
        return;
    txt->setReadOnly(flag);
    paintBack(txt, flag);
}

// A combo box has no read-only state, so locking disables it; a locked text box stays enabled and
// its text can still be selected and copied.
void LockComboBox(QComboBox *cmb, bool flag)
{
    if (!cmb)
        return;
    cmb->setEnabled(!flag);
    paintBack(cmb, flag);
}

// Leaves the current cell in the last column of the row. Column 0 keeps its colour, and a row in
// the fixed area or past the end changes nothing.
void MarkGridRow(zq::FlexGrid *grid, int row, bool flag)
{
    if (!grid || row < grid->FixedRows() || row >= grid->Rows())
        return;
    grid->setRow(row);
    for (int col = 1; col < grid->Cols(); ++col) {
        grid->setCol(col);
        grid->setCellBackColor(flag ? kMarkedRowBackColor : -1);
    }
}

// The caller keeps the result and hands it back as markedRow next time, so that the old mark is
// taken off first. With one fixed row, an id found at index 2 gives row 3. The first match wins;
// an empty or unknown id gives 0 and moves the current row to 0.
int MarkShownRecord(zq::FlexGrid *grid, const QList<QStringList> &records, const QString &id, int markedRow)
{
    if (!grid)
        return 0;
    MarkGridRow(grid, markedRow, false);
    int row = 0;
    for (int i = 0; !id.isEmpty() && i < records.size(); ++i) {
        if (records.at(i).value(0) == id) {
            row = grid->FixedRows() + i;
            break;
        }
    }
    if (row > 0)
        MarkGridRow(grid, row, true);
    else
        grid->setRow(0);
    return row;
}

void FitGridColumns(zq::FlexGrid *grid, const QList<QStringList> &typical, const QList<int> &giveWay)
{
    if (!grid)
        return;
    auto total = [grid] {
        int sum = 0;
        for (int c = 0; c < grid->Cols(); ++c)
            sum += grid->ColWidth(c);
        return sum;
    };
    const int before = total();
    for (int c = 0; c < grid->Cols(); ++c)
        grid->fitColWidth(c, typical.value(c));
    int excess = total() - before;
    for (int c : giveWay) {
        const int width = grid->ColWidth(c);
        if (excess <= 0 || width <= 0)
            continue;
        // A column gives up no more than its own text can spare, and the rest passes to the next
        // in giveWay: with an excess of 30, a column 100 wide that needs 80 stops at 80 and leaves
        // 10. What no column can give stays as extra total width.
        const int narrowed = std::max(grid->fittingColWidth(c, typical.value(c)), width - excess);
        if (narrowed < width) {
            grid->setColWidth(c, narrowed);
            excess -= width - narrowed;
        }
    }
}

void SetBackColor(QWidget *control, qint32 bgr)
{
    if (!control)
        return;
    QPalette pal = control->palette();
    const QColor c = zq::colorFromBgr(bgr);
    pal.setColor(QPalette::Button, c);
    pal.setColor(QPalette::Window, c);
    // Disabled (by its screen, or with the whole main window frozen) the
    // control looks it like any other: its colour faded half-way to the
    // disabled window grey and its caption as grey as the style's disabled
    // text, but never lighter than a grey that stays readable on the faded
    // colour.
    const QColor grey = QApplication::palette().color(QPalette::Disabled, QPalette::Window);
    const QColor faded((c.red() + grey.red()) / 2, (c.green() + grey.green()) / 2, (c.blue() + grey.blue()) / 2);
    // Must follow the calls without a group above, which set the colour for Disabled too. A red of
    // 200 over a grey of 240 fades to 220.
    pal.setColor(QPalette::Disabled, QPalette::Button, faded);
    pal.setColor(QPalette::Disabled, QPalette::Window, faded);
    constexpr int kReadableGrey = 160;
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
        const int style = qGray(QApplication::palette().color(QPalette::Disabled, role).rgb());
        const int g = std::min(style, kReadableGrey);
        pal.setColor(QPalette::Disabled, role, QColor(g, g, g));
    }
    control->setPalette(pal);
    control->setAutoFillBackground(true);
    control->setProperty("BackColor", bgr);
}

QList<QStringList> GridRecords(const zq::FlexGrid *grid)
{
    QList<QStringList> rows;
    if (!grid)
        return rows;
    for (int r = grid->FixedRows(); r < grid->Rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid->Cols(); ++c)
            cells << grid->TextMatrix(r, c);
        rows << cells;
    }
    return rows;
}

QList<QStringList> SelectedGridRecords(const zq::FlexGrid *grid, const QList<QStringList> &records)
{
    QList<QStringList> out;
    if (!grid || grid->Row() < grid->FixedRows())
        return out;
    // RowSel lies above Row when the selection was drawn upwards: Row 5 and RowSel 3 with one
    // fixed row give records 2 to 4, in grid order. A row without a record yields an empty list
    // and is skipped.
    const int first = qMin(grid->Row(), grid->RowSel());
    const int last = qMax(grid->Row(), grid->RowSel());
    for (int r = qMax(first, grid->FixedRows()); r <= last; ++r) {
        const QStringList record = records.value(r - grid->FixedRows());
        if (!record.isEmpty())
            out << record;
    }
    return out;
}
