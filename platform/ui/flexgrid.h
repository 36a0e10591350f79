#pragma once
// FlexGrid: the flex grid of the screens, a QTableView over its own model with
// the grid operations the screens and the database component use (Rows, Cols,
// FixedRows, TextMatrix, Row/Col, CellForeColor ...). Grid coordinates include
// the fixed rows and columns: fixed row 0 is shown as the column header, other
// fixed rows and the fixed columns are drawn in the header colour. Column
// widths are in pixels. Fast for 100,000 rows: cells are plain strings, cell
// styles are kept only for cells that have one, and with Redraw off the view
// hears nothing until Redraw is switched on again.
#include <QString>
#include <QTableView>

namespace zq {

class FlexGridModel;

// A 0x00BBGGRR colour value (0 = black) as QColor, and back.
QColor colorFromBgr(qint32 bgr);
qint32 bgrFromColor(const QColor &color);

class FlexGrid : public QTableView
{
    Q_OBJECT
public:
    enum class Selection { Free, ByRow, ByColumn };
    enum class CheckState { None = -1, Unchecked = 0, Checked = 1, Grayed = 2 };

    explicit FlexGrid(QWidget *parent = nullptr);
    ~FlexGrid() override;

    // Size. Rows below FixedRows are not possible: FixedRows follows a smaller
    // Rows down. Rows grow one by one cheaply.
    int Rows() const;
    void setRows(int rows);
    int Cols() const;
    void setCols(int cols);
    int FixedRows() const;
    void setFixedRows(int fixedRows);
    int FixedCols() const;
    void setFixedCols(int fixedCols);

    // Cell text by grid coordinates; a cell outside the grid reads "" and is
    // not written (the setter then answers false).
    QString TextMatrix(int row, int col) const;
    bool setTextMatrix(int row, int col, const QString &text);
    // The current cell's text.
    QString Text() const;
    void setText(const QString &text);

    // Current cell and selection extent: the operator's range runs from
    // Row/Col, where it began, to RowSel/ColSel, where it ends (the keyboard
    // cursor). Setting Row/Col also sets RowSel/ColSel to it, so that a row
    // chosen from code is the whole choice. False when outside. Row on a fixed row: nothing is chosen,
    // no row shows selected.
    int Row() const;
    bool setRow(int row);
    int Col() const;
    bool setCol(int col);
    int RowSel() const;
    void setRowSel(int row);
    int ColSel() const;
    void setColSel(int col);
    int MouseRow() const { return m_mouseRow; }
    int MouseCol() const { return m_mouseCol; }
    int TopRow() const;
    void setTopRow(int row);

    // Style of the current cell. Colours are 0x00BBGGRR; 0 for fore colour and
    // -1 for back colour mean "the grid's default".
    qint32 CellForeColor() const;
    void setCellForeColor(qint32 bgr);
    qint32 CellBackColor() const;
    void setCellBackColor(qint32 bgr);
    CheckState CellChecked() const;
    void setCellChecked(CheckState state);
    // Style of any cell, for screens that colour cells without moving the
    // current cell.
    void setCellForeColorAt(int row, int col, qint32 bgr);
    qint32 CellForeColorAt(int row, int col) const;

    // Whole columns and rows.
    int ColWidth(int col) const;
    void setColWidth(int col, int width); // 0 hides the column
    Qt::Alignment ColAlignment(int col) const;
    void setColAlignment(int col, Qt::Alignment alignment);
    // Widens a column (never narrows it, never shows a hidden one) so that
    // its caption and each of `values` show whole in the grid's font.
    void fitColWidth(int col, const QStringList &values = {});
    // The width that shows the caption and each of `values` whole.
    int fittingColWidth(int col, const QStringList &values = {}) const;
    int RowHeight() const;
    void setRowHeight(int height);

    // Repainting off while a screen fills the grid, on again at the end.
    bool Redraw() const;
    void setRedraw(bool on);

    // Empties every cell (text and style); the size stays.
    void Clear();
    // Appends (index -1) or inserts a row; `item` holds the cells separated by
    // tab characters.
    void AddItem(const QString &item, int index = -1);
    // Removes one non-fixed row.
    bool RemoveItem(int row);
    // Sorts the non-fixed rows by one column (numbers by value when both cells
    // read as numbers, otherwise as text), keeping each row's styles.
    void Sort(int col, bool ascending = true);

    Selection SelectionModeFlex() const { return m_selection; }
    void setSelectionModeFlex(Selection mode);
    // Whether the operator can choose a range (mouse drag, shift+click,
    // shift+arrow keys, ctrl+A); on by default. Off, every choice is one row
    // (Row equals RowSel), as for a list that shows one record at a time.
    bool RangeSelection() const { return m_rangeSelection; }
    void setRangeSelection(bool on);
    // Selects every non-fixed cell (ctrl+A) when ranges are allowed.
    void selectAll() override;
    // The non-fixed grid rows that are selected, in ascending order.
    QList<int> SelectedRows() const;

signals:
    // A mouse click on the cells (left button released after a press on
    // them), wherever the button came up.
    void Click();
    void DblClick();
    void RowColChange();
    void SelChange();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;

private:
    void setMousePos(const QPoint &pos);
    template<typename Fn>
    void asInput(Fn &&handle);
    void takeInput();
    void syncCurrentToView();
    void updateHeaderVisibility();
    QModelIndex viewIndex(int row, int col) const;
    int gridRowOf(int viewRow) const;

    FlexGridModel *m_model;
    int m_row = 0, m_col = 0, m_rowSel = 0, m_colSel = 0;
    int m_mouseRow = 0, m_mouseCol = 0;
    bool m_syncing = false;
    bool m_pressed = false; // a left press on the cells, not yet released
    Selection m_selection = Selection::Free;
    bool m_rangeSelection = true;
    // The operator's input as the view handles it: where a choice begins
    // (taken when the view decides how the input selects), applied to
    // Row/RowSel once the view has moved its cursor.
    int m_inputDepth = 0;
    mutable bool m_inputPending = false;
    mutable int m_anchorRow = 0, m_anchorCol = 0;
};

} // namespace zq
