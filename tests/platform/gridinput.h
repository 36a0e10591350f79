#pragma once
// The operator's mouse on a FlexGrid, through real events on its cells: a
// click (with modifiers, as shift+click), a drag from one row to another and
// a double-click. Rows are grid rows (the header is row 0); the grid must be
// shown.
#include "platform/ui/flexgrid.h"

#include <QAbstractItemModel>
#include <QTest>

namespace zq::test {

// The middle of grid row `row` (in the first shown column), in the cells'
// coordinates.
inline QPoint gridRowPoint(const zq::FlexGrid *grid, int row)
{
    int col = 0;
    while (col < grid->Cols() - 1 && grid->ColWidth(col) == 0)
        ++col;
    return grid->visualRect(grid->model()->index(row - 1, col)).center();
}

inline void clickGridRow(zq::FlexGrid *grid, int row, Qt::KeyboardModifiers mods = {})
{
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, mods, gridRowPoint(grid, row));
}

// Press on `from`, move over every row on the way, release on `to`.
inline void dragGridRows(zq::FlexGrid *grid, int from, int to)
{
    QWidget *cells = grid->viewport();
    QTest::mousePress(cells, Qt::LeftButton, {}, gridRowPoint(grid, from));
    for (int r = from; r != to; r += (to > from ? 1 : -1))
        QTest::mouseMove(cells, gridRowPoint(grid, r));
    QTest::mouseMove(cells, gridRowPoint(grid, to));
    QTest::mouseRelease(cells, Qt::LeftButton, {}, gridRowPoint(grid, to));
}

// A double-click as the window system sends it: a click, then the second
// press as a double-click.
inline void doubleClickGridRow(zq::FlexGrid *grid, int row)
{
    clickGridRow(grid, row);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, gridRowPoint(grid, row));
}

} // namespace zq::test
