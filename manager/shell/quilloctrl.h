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

// A master screen's list after a reload or a change of the record shown: the
// row of the record shown (column 0 of `records` equal to `id`) is marked and
// current; when it is not listed (or `id` is empty) no row is, and nothing
// shows selected. `markedRow` is the row marked before; returns the row now
// marked, 0 for none.
int MarkShownRecord(zq::FlexGrid *grid, const QList<QStringList> &records, const QString &id, int markedRow);

// Sizes a list's columns from the UI font (FlexGrid::fitColWidth): every
// shown column fits its caption, and column c also the values typical[c].
// What the widened columns gained, the columns of `giveWay` (free texts such
// as names) give back, in that order and down to their captions, so the list
// keeps its width. Call it after the saved layout is applied: a width saved
// when the text did not fit is widened again.
void FitGridColumns(zq::FlexGrid *grid, const QList<QStringList> &typical = {}, const QList<int> &giveWay = {});

// Typical values of the master screens' list columns: the ids as the lists
// format them and the longest texts of the installed code tables.
namespace typical {
inline const QStringList kUserId{QStringLiteral("0000000000")};
inline const QStringList kId5{QStringLiteral("00000")};
inline const QStringList kAuthority{QStringLiteral("管理者"), QStringLiteral("ユーザ")};
inline const QStringList kAuthType{QStringLiteral("カード＋指紋"), QStringLiteral("認証なし")};
inline const QStringList kSyncStatus{QStringLiteral("追加待ち"), QStringLiteral("変更待ち"), QStringLiteral("削除待ち")};
inline const QStringList kGateDirection{QStringLiteral("入室"), QStringLiteral("退室")};
} // namespace typical

// The control's background colour (0x00BBGGRR), as the screens colour their
// mode options and buttons; kept in the property "BackColor". Disabled, the
// colour fades and the caption greys, as any disabled control looks.
void SetBackColor(QWidget *control, qint32 bgr);

// The data rows of a grid as loaded (one list of cell texts per row below the
// fixed rows), taken right after a load: the screens act on these records,
// the grid only shows them.
QList<QStringList> GridRecords(const zq::FlexGrid *grid);

// The records (as GridRecords took them) of the rows from the smaller to the
// larger of the grid's Row and RowSel, top to bottom; none while Row is a
// fixed row (nothing chosen since the last load).
QList<QStringList> SelectedGridRecords(const zq::FlexGrid *grid, const QList<QStringList> &records);
