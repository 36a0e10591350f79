/*
 * Drives FlexGrid through its own row and column calls and checks the result both there and in the
 * Qt model and header it shows through. Grid rows count the fixed rows and model rows do not, so
 * with one fixed row, grid row r is model row r - 1. The tests of input build a ShownGrid, wait
 * until its window is active, send mouse and key events, and then read Row, RowSel and
 * SelectedRows. The wait comes first because keyboard focus belongs to the active window.
 */
#include "platform/ui/flexgrid.h"
#include "tests/platform/gridinput.h"
#include "tests/platform/windowwait.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

using zq::FlexGrid;

namespace {

// A grid of seven data rows below its header, shown and active, for input.
struct ShownGrid
{
    FlexGrid g;
    ShownGrid()
    {
        g.setCols(3);
        g.setFixedCols(0);
        // The count includes header row 0, so 8 leaves data rows 1 to 7, and each of them carries
        // its own number in column 0.
        g.setRows(8);
        for (int r = 1; r < 8; ++r)
            g.setTextMatrix(r, 0, QString::number(r));
        g.setSelectionModeFlex(FlexGrid::Selection::ByRow);
        g.resize(300, 400);
        g.show();
        g.activateWindow();
    }
    void click(int row, Qt::KeyboardModifiers mods = {}) { zq::test::clickGridRow(&g, row, mods); }
    void drag(int from, int to) { zq::test::dragGridRows(&g, from, to); }
    void keys(int key, int times, Qt::KeyboardModifiers mods = {})
    {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(&g, Qt::Key(key), mods);
    }
};

enum class Input { Drag, DragUp, ShiftClick, ShiftArrows, CtrlA, ClickAfterRange, DragFromChosen };

void give(ShownGrid &s, Input input)
{
    switch (input) {
    case Input::Drag:
        s.drag(2, 4);
        break;
    case Input::DragUp:
        s.drag(5, 3);
        break;
    case Input::ShiftClick:
        s.click(5);
        s.click(3, Qt::ShiftModifier);
        break;
    case Input::ShiftArrows:
        s.click(2);
        // Three shifted steps from row 2 reach 5 and one back gives 4, so the range has to shrink
        // at its moving end while its start stays at 2.
        s.keys(Qt::Key_Down, 3, Qt::ShiftModifier);
        s.keys(Qt::Key_Up, 1, Qt::ShiftModifier);
        break;
    case Input::CtrlA:
        s.click(4);
        QTest::keyClick(&s.g, Qt::Key_A, Qt::ControlModifier);
        break;
    case Input::DragFromChosen:
        // The click leaves row 3 current and selected, so the drag begins on a row that is already
        // chosen; the range must still grow from it, 3 to 6.
        s.click(3);
        s.drag(3, 6);
        break;
    case Input::ClickAfterRange:
        s.drag(2, 5);
        s.click(3);
        break;
    }
}

} // namespace

class TestFlexGrid : public QObject
{
    Q_OBJECT
private slots:
    void defaultsOfANewGrid()
    {
        FlexGrid g;
        QCOMPARE(g.Rows(), 2);
        QCOMPARE(g.Cols(), 2);
        QCOMPARE(g.FixedRows(), 1);
        QCOMPARE(g.FixedCols(), 1);
        QCOMPARE(g.model()->rowCount(), 1); // fixed row 0 is the header
    }

    void fixedRowZeroIsTheHeader()
    {
        FlexGrid g;
        g.setCols(3);
        g.setFixedCols(0);
        g.setTextMatrix(0, 1, QStringLiteral("名前"));
        QCOMPARE(g.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("名前"));
        QVERIFY(!g.horizontalHeader()->isHidden());
        // Without a fixed row, row 0 turns from header into data: the grid still has its two rows,
        // and now both of them are model rows.
        g.setFixedRows(0);
        QVERIFY(g.horizontalHeader()->isHidden());
        QCOMPARE(g.model()->rowCount(), 2);
    }

    void cellsAndBounds()
    {
        FlexGrid g;
        g.setCols(3);
        g.setRows(4);
        QVERIFY(g.setTextMatrix(3, 2, QStringLiteral("x")));
        QCOMPARE(g.TextMatrix(3, 2), QStringLiteral("x"));
        // Grid row 3 is model row 2 because the header takes row 0. The column keeps its number,
        // although column 0 is fixed.
        QCOMPARE(g.model()->index(2, 2).data().toString(), QStringLiteral("x"));
        // With 4 rows and 3 columns the last valid cell is (3, 2), so row 4 and column 3 are the
        // first numbers outside. Writing there answers false, and reading outside gives an empty
        // string.
        QVERIFY(!g.setTextMatrix(4, 0, QStringLiteral("y")));
        QVERIFY(!g.setTextMatrix(0, 3, QStringLiteral("y")));
        QCOMPARE(g.TextMatrix(9, 9), QString());
        g.setRows(3);
        QCOMPARE(g.TextMatrix(3, 2), QString());
        g.setRows(4);
        QCOMPARE(g.TextMatrix(3, 2), QString()); // dropped rows come back empty
    }

    void rowsBelowFixedRowsTakeFixedRowsAlong()
    {
        FlexGrid g;
        g.setRows(5);
        g.setFixedRows(3);
        // The fixed rows cannot outnumber the rows: 3 fixed rows cut down to 2 rows in all leave 2
        // fixed.
        g.setRows(2);
        QCOMPARE(g.FixedRows(), 2);
    }

    void currentCellAndStyles()
    {
        FlexGrid g;
        g.setCols(3);
        g.setRows(3);
        // setRow takes RowSel along, which is why code that wants a range calls setRowSel after
        // it.
        QVERIFY(g.setRow(2));
        QVERIFY(g.setCol(1));
        QCOMPARE(g.RowSel(), 2);
        g.setText(QStringLiteral("t"));
        QCOMPARE(g.TextMatrix(2, 1), QStringLiteral("t"));
        g.setCellForeColor(0x0000FF); // red in 0x00BBGGRR
        QCOMPARE(g.CellForeColorAt(2, 1), 0x0000FF);
        QCOMPARE(g.model()->index(1, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
        g.setCellChecked(FlexGrid::CheckState::Checked);
        QCOMPARE(g.model()->index(1, 1).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QVERIFY(!g.setRow(3));
        QCOMPARE(g.Row(), 2);
        QCOMPARE(g.currentIndex(), g.model()->index(1, 1));
    }

    void redrawOffHoldsTheViewStill()
    {
        FlexGrid g;
        g.setCols(2);
        g.setColWidth(1, 77);
        QSignalSpy inserted(g.model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(g.model(), &QAbstractItemModel::modelReset);
        g.setRedraw(false);
        // The grid grows by one row a pass, which with redraw on could tell the view of an
        // insertion each time. Row 0 is the header, so 1001 grid rows at the end are 1000 model
        // rows.
        for (int r = 1; r <= 1000; ++r) {
            g.setRows(r + 1);
            g.setTextMatrix(r, 1, QString::number(r));
        }
        QCOMPARE(g.model()->rowCount(), 1); // the view still sees the old shape
        QCOMPARE(inserted.count(), 0);
        g.setRedraw(true);
        // One reset stands in for all the held changes. The width of 77 was set before it and has
        // to outlast it.
        QCOMPARE(reset.count(), 1);
        QCOMPARE(g.model()->rowCount(), 1000);
        QCOMPARE(g.model()->index(999, 1).data().toString(), QStringLiteral("1000"));
        QCOMPARE(g.ColWidth(1), 77);
    }

    void addRemoveSortClear()
    {
        FlexGrid g;
        g.setCols(2);
        g.setRows(1);
        g.AddItem(QStringLiteral("a\t10"));
        g.AddItem(QStringLiteral("b\t9"));
        g.AddItem(QStringLiteral("c\t100"));
        QCOMPARE(g.Rows(), 4);
        // The values compare as numbers: 9, 10, 100 puts b first and c last, where text order
        // would give 10, 100, 9 and put a first.
        g.Sort(1);
        QCOMPARE(g.TextMatrix(1, 0), QStringLiteral("b"));
        QCOMPARE(g.TextMatrix(3, 0), QStringLiteral("c"));
        g.Sort(0, false);
        QCOMPARE(g.TextMatrix(1, 0), QStringLiteral("c"));
        QVERIFY(!g.RemoveItem(0)); // fixed
        QVERIFY(g.RemoveItem(1));
        QCOMPARE(g.Rows(), 3);
        QCOMPARE(g.TextMatrix(1, 0), QStringLiteral("b"));
        g.AddItem(QStringLiteral("z\t1"), 1);
        QCOMPARE(g.TextMatrix(1, 0), QStringLiteral("z"));
        // Clear empties the cells but keeps the row count: three rows left after the removal plus
        // the one inserted make 4.
        g.Clear();
        QCOMPARE(g.Rows(), 4);
        QCOMPARE(g.TextMatrix(1, 0), QString());
    }

    void hiddenColumnAndSelection()
    {
        FlexGrid g;
        g.setCols(3);
        g.setRows(5);
        g.setColWidth(2, 0);
        QCOMPARE(g.ColWidth(2), 0);
        QVERIFY(g.isColumnHidden(2));
        g.setSelectionModeFlex(FlexGrid::Selection::ByRow);
        g.setRow(2);
        g.setRowSel(3);
        QCOMPARE(g.SelectedRows(), (QList<int>{2, 3}));
    }

    // The operator's range reaches Row and RowSel: Row where it began,
    // RowSel where it ends, and exactly that range shows selected.
    void inputChoosesARange_data()
    {
        QTest::addColumn<int>("input");
        QTest::addColumn<bool>("ranges");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("rowSel");
        QTest::newRow("drag down") << int(Input::Drag) << true << 2 << 4;
        QTest::newRow("drag up") << int(Input::DragUp) << true << 5 << 3;
        QTest::newRow("shift+click") << int(Input::ShiftClick) << true << 5 << 3;
        QTest::newRow("shift+arrows") << int(Input::ShiftArrows) << true << 2 << 4;
        // The click on row 4 does not limit the result: the range covers the data rows 1 to 7 and
        // leaves header row 0 out.
        QTest::newRow("ctrl+A") << int(Input::CtrlA) << true << 1 << 7;
        QTest::newRow("a click after a range") << int(Input::ClickAfterRange) << true << 3 << 3;
        QTest::newRow("drag from the row chosen") << int(Input::DragFromChosen) << true << 3 << 6;
        QTest::newRow("one row only: drag") << int(Input::Drag) << false << 4 << 4;
        QTest::newRow("one row only: shift+click") << int(Input::ShiftClick) << false << 3 << 3;
        // With ranges off, Shift has no effect on the arrows: the single row goes 2, 3, 4, 5 and
        // back to 4.
        QTest::newRow("one row only: shift+arrows") << int(Input::ShiftArrows) << false << 4 << 4;
        QTest::newRow("one row only: ctrl+A") << int(Input::CtrlA) << false << 4 << 4;
    }
    void inputChoosesARange()
    {
        QFETCH(int, input);
        QFETCH(bool, ranges);
        QFETCH(int, row);
        QFETCH(int, rowSel);
        ShownGrid s;
        s.g.setRangeSelection(ranges);
        QVERIFY(zq::test::windowActive(&s.g));
        give(s, Input(input));
        QCOMPARE(s.g.Row(), row);
        QCOMPARE(s.g.RowSel(), rowSel);
        QList<int> shown;
        for (int r = std::min(row, rowSel); r <= std::max(row, rowSel); ++r)
            shown << r;
        QCOMPARE(s.g.SelectedRows(), shown);
    }

    // A click is the button coming up after a press on the cells, also when
    // a drag ends on another row.
    void clickComesWithTheRelease()
    {
        ShownGrid s;
        QVERIFY(zq::test::windowActive(&s.g));
        QSignalSpy clicks(&s.g, &FlexGrid::Click);
        s.drag(2, 4);
        QCOMPARE(clicks.count(), 1);
        s.click(6);
        QCOMPARE(clicks.count(), 2);
    }

    // Row 0 chooses nothing: no row shows selected, and the grid taking the
    // focus does not choose its first row behind the operator's back.
    void headerRowChoosesNothing()
    {
        ShownGrid s;
        QVERIFY(zq::test::windowActive(&s.g));
        s.click(3);
        s.g.setRow(0);
        QCOMPARE(s.g.SelectedRows(), QList<int>());
        // The focus has to leave first, since setFocus on a widget that already has it brings no
        // focus event.
        s.g.clearFocus();
        s.g.setFocus(Qt::TabFocusReason);
        QCOMPARE(s.g.Row(), 0);
        QCOMPARE(s.g.RowSel(), 0);
        QCOMPARE(s.g.SelectedRows(), QList<int>());
        // The first arrow key chooses a row.
        s.keys(Qt::Key_Down, 1);
        QVERIFY(s.g.Row() >= 1);
        QCOMPARE(s.g.SelectedRows(), QList<int>{s.g.Row()});
    }

    // Set from code, Row and RowSel show as the range too.
    void rangeSetFromCodeShows()
    {
        ShownGrid s;
        s.g.setRow(6);
        s.g.setRowSel(4);
        QCOMPARE(s.g.SelectedRows(), (QList<int>{4, 5, 6}));
        QCOMPARE(s.g.currentIndex().row() + 1, 4); // the cursor at the range's end
    }

    // Columns fit their caption and the values they are told of, in the
    // grid's font; they never narrow and hidden ones stay hidden.
    void columnsFitCaptionAndValues()
    {
        FlexGrid g;
        g.setCols(3);
        g.setFixedCols(0);
        g.setTextMatrix(0, 0, QStringLiteral("部署名"));
        g.setColWidth(0, 10);
        g.setColWidth(1, 10);
        g.setColWidth(2, 0);
        const QString value = QStringLiteral("総務部第一課");
        g.fitColWidth(0);
        QVERIFY(g.ColWidth(0) >= g.fontMetrics().horizontalAdvance(QStringLiteral("部署名")));
        // The width must exceed the bare text, so the fit leaves some room around it. Starting at
        // 10 makes sure the column had to widen.
        g.fitColWidth(1, {value});
        QVERIFY(g.ColWidth(1) > g.fontMetrics().horizontalAdvance(value));
        g.setColWidth(1, 900);
        g.fitColWidth(1, {value});
        QCOMPARE(g.ColWidth(1), 900);
        g.fitColWidth(2, {value});
        QCOMPARE(g.ColWidth(2), 0);
    }
};

QTEST_MAIN(TestFlexGrid)
#include "test_flexgrid.moc"
