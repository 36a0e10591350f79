#pragma once
// Module QuilloCtrl: locking edit controls and marking grid rows, with the
// colours every screen shares.
#include <QList>
#include <QStringList>
#include <QtGlobal>

class QComboBox;
class QLineEdit;
class QWidget;
namespace zq {
class FlexGrid;
}

// 0x00BBGGRR colours.
inline constexpr int kLockedBackColor = 0xF0F0F0;  // light grey
inline constexpr int kMarkedRowBackColor = 0xFFC0FF; // RGB(255, 192, 255)

// Read-only and grey when `flag`, editable with the window colour otherwise.
void LockTextBox(QLineEdit *txt, bool flag);
// Disabled and grey when `flag`, enabled with the window colour otherwise.
void LockComboBox(QComboBox *cmb, bool flag);
// For FixedRows <= row < Rows: makes `row` current and colours its cells of
// columns 1 to the last (column 0 is left alone) with the marking colour, or
// the grid's own background when `flag` is false. The current cell ends on
// the row's last cell. Other rows are ignored.
void MarkGridRow(zq::FlexGrid *grid, int row, bool flag);

// The control's background colour (0x00BBGGRR), as the screens colour their
// mode options and buttons; kept in the property "BackColor".
void SetBackColor(QWidget *control, qint32 bgr);

// The data rows of a grid as loaded (one list of cell texts per row below the
// fixed rows), taken right after a load: the screens act on these records,
// the grid only shows them.
QList<QStringList> GridRecords(const zq::FlexGrid *grid);

// The records (as GridRecords took them) of the rows from the smaller to the
// larger of the grid's Row and RowSel, top to bottom; none while Row is a
// fixed row (nothing chosen since the last load).
QList<QStringList> SelectedGridRecords(const zq::FlexGrid *grid, const QList<QStringList> &records);
