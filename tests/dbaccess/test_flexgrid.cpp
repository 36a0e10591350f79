#include "platform/ui/flexgrid.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

using zq::FlexGrid;

class TestFlexGrid : public QObject
{
    Q_OBJECT
private slots:
    void defaultsLikeTheOriginalGrid()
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
        QCOMPARE(g.model()->index(2, 2).data().toString(), QStringLiteral("x"));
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
        g.setRows(2);
        QCOMPARE(g.FixedRows(), 2);
    }

    void currentCellAndStyles()
    {
        FlexGrid g;
        g.setCols(3);
        g.setRows(3);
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
        for (int r = 1; r <= 1000; ++r) {
            g.setRows(r + 1);
            g.setTextMatrix(r, 1, QString::number(r));
        }
        QCOMPARE(g.model()->rowCount(), 1); // the view still sees the old shape
        QCOMPARE(inserted.count(), 0);
        g.setRedraw(true);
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
};

QTEST_MAIN(TestFlexGrid)
#include "test_flexgrid.moc"
