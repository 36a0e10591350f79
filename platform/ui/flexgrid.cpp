/*
 * Implements a table view whose grid keeps its own rows, cell styles and current range in grid
 * coordinates, where fixed row 0 is shown by the horizontal header and not by the view body.
 * Setters change the model, which tells the view through row, data or reset signals, or stays
 * silent while frozen. Input goes the other way: the view handles the event, selectionCommand
 * notes where the choice begins, and takeInput turns the view's cursor into Row/Col and
 * RowSel/ColSel. syncCurrentToView then writes that range back to the selection model, with
 * m_syncing set so that the echo is not taken for new input. Code that maps between the two row
 * numberings goes through headerRows, which is 0 or 1.
 */
#include "flexgrid.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPalette>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace zq {

// Red is the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255. The top byte is ignored,
// and the unsigned copy keeps the shifts free of sign bits.
QColor colorFromBgr(qint32 bgr)
{
    const quint32 v = quint32(bgr);
    return QColor(int(v & 0xff), int((v >> 8) & 0xff), int((v >> 16) & 0xff));
}

// Alpha is dropped and the top byte stays 0, so the result is never negative and cannot collide
// with the -1 that means no back colour.
qint32 bgrFromColor(const QColor &color)
{
    return qint32(quint32(color.red()) | (quint32(color.green()) << 8) | (quint32(color.blue()) << 16));
}

namespace {
// The defaults double as "not set". Fore colour uses 0, so an explicit black is the same as no
// colour; back colour uses -1, so black can be set there. The check values are those of
// FlexGrid::CheckState, which is cast to and from this field.
struct CellStyle
{
    qint32 fore = 0;
    qint32 back = -1;
    qint8 check = -1;
    bool isDefault() const { return fore == 0 && back == -1 && check == -1; }
};

// One grid row, fixed or not. Cells may hold fewer entries than the grid has columns, and the
// missing ones read as empty text. The styles table exists only once a cell has been styled, so a
// plain row costs one null pointer. The unique_ptr makes rows move-only.
struct GridRow
{
    QList<QString> cells;
    std::unique_ptr<QHash<int, CellStyle>> styles;

    CellStyle style(int col) const { return styles ? styles->value(col) : CellStyle(); }
    // Creates the table and the cell's entry on first use, so it is for writing; style() reads
    // without creating anything. The reference must not be kept across another styleRef call on
    // the same row, because an insertion can move the entries.
    CellStyle &styleRef(int col)
    {
        if (!styles)
            styles = std::make_unique<QHash<int, CellStyle>>();
        return (*styles)[col];
    }
};
} // namespace

// Holds the grid's data in grid coordinates and shows it to the view without the header row. With
// one header row, view row 4 is grid row 5. Whoever changes rows, cols or the fixed counts
// directly must do it inside reshape or resizeRows, so that the view hears of it.
class FlexGridModel : public QAbstractTableModel
{
public:
    explicit FlexGridModel(QObject *parent) : QAbstractTableModel(parent) { rows.resize(2); }

    std::vector<GridRow> rows;
    int cols = 2;
    int fixedRows = 1;
    int fixedCols = 1;
    QHash<int, Qt::Alignment> alignments;

    // At most one row goes to the header however many are fixed: with three fixed rows, grid rows
    // 1 and 2 stay in the view body and are only coloured differently.
    int headerRows() const { return fixedRows > 0 ? 1 : 0; }
    int gridRows() const { return int(rows.size()); }
    bool inside(int r, int c) const { return r >= 0 && r < gridRows() && c >= 0 && c < cols; }

    // Redraw off: the view keeps the shape it had and hears nothing.
    void freeze()
    {
        // A second call must not record the shape again, since the rows may have changed by then
        // and the view still believes in the first one.
        if (m_frozen)
            return;
        m_frozen = true;
        m_shownRows = shapeRows();
        m_shownCols = cols;
        m_shownHeader = headerRows();
    }
    void thaw()
    {
        if (!m_frozen)
            return;
        // The flag is cleared between the two reset calls, so that when the view asks again at the
        // end of the reset it gets the live shape and not the remembered one.
        beginResetModel();
        m_frozen = false;
        endResetModel();
    }
    bool frozen() const { return m_frozen; }

    // Structural changes: grow or shrink at the end with row signals, anything
    // else with a reset; nothing while frozen.
    void resizeRows(int n)
    {
        n = std::max(0, n);
        const int old = gridRows();
        if (n == old)
            return;
        // The fixed count cannot exceed the row count. When it has to drop, or when the grid
        // starts or ends empty, the header row itself may come or go, and row signals cannot
        // express that; hence the reset below.
        const int newFixed = std::min(fixedRows, n);
        if (m_frozen || newFixed != fixedRows || old == 0 || n == 0) {
            if (!m_frozen)
                beginResetModel();
            rows.resize(size_t(n));
            fixedRows = newFixed;
            if (!m_frozen)
                endResetModel();
            return;
        }
        const int h = headerRows();
        if (n > old) {
            // Signals carry view rows, first and last included. With one header row, growing from
            // 2 to 4 grid rows announces view rows 1 to 2.
            beginInsertRows(QModelIndex(), old - h, n - h - 1);
            rows.resize(size_t(n));
            endInsertRows();
        } else {
            // Shrinking from 5 to 3 grid rows with one header row announces view rows 2 to 3. The
            // signal comes before the resize, while those rows still exist.
            beginRemoveRows(QModelIndex(), n - h, old - h - 1);
            rows.resize(size_t(n));
            endRemoveRows();
        }
    }
    // Runs a structural change between the two reset signals, or silently while frozen, when thaw
    // sends one reset for everything. The change must not call resizeRows or reshape itself,
    // because resets would then nest.
    void reshape(const std::function<void()> &change)
    {
        if (!m_frozen)
            beginResetModel();
        change();
        if (!m_frozen)
            endResetModel();
    }
    // Changes the style of one cell; false outside the grid.
    bool editStyle(int r, int c, const std::function<void(CellStyle &)> &edit)
    {
        if (!inside(r, c))
            return false;
        edit(rows[size_t(r)].styleRef(c));
        cellChanged(r, c);
        return true;
    }
    void cellChanged(int r, int c)
    {
        if (m_frozen)
            return;
        // Grid row 0 has no model index while it is the header, so its change is announced as
        // header data for that column.
        if (r == 0 && headerRows()) {
            emit headerDataChanged(Qt::Horizontal, c, c);
            return;
        }
        const QModelIndex i = index(r - headerRows(), c);
        emit dataChanged(i, i);
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : (m_frozen ? m_shownRows : shapeRows());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : (m_frozen ? m_shownCols : cols);
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // While frozen, the offset is the one that belonged to the shape the view still knows. The
        // live rows may already be fewer, so the inside check answers such requests with nothing.
        const int r = index.row() + (m_frozen ? m_shownHeader : headerRows());
        const int c = index.column();
        if (!inside(r, c))
            return QVariant();
        const GridRow &row = rows[size_t(r)];
        switch (role) {
        case Qt::DisplayRole:
            return c < row.cells.size() ? row.cells.at(c) : QString();
        case Qt::ForegroundRole: {
            const CellStyle s = row.style(c);
            return s.fore != 0 ? QVariant(colorFromBgr(s.fore)) : QVariant();
        }
        case Qt::BackgroundRole: {
            const CellStyle s = row.style(c);
            // A cell's own colour wins over the button colour of the fixed area.
            if (s.back != -1)
                return colorFromBgr(s.back);
            if (r < fixedRows || c < fixedCols)
                return QApplication::palette().color(QPalette::Button);
            return QVariant();
        }
        case Qt::CheckStateRole: {
            const CellStyle s = row.style(c);
            // An invalid value keeps the view from drawing a check box at all; 0 would draw an
            // empty one.
            if (s.check < 0)
                return QVariant();
            return s.check == 0 ? Qt::Unchecked : (s.check == 1 ? Qt::Checked : Qt::PartiallyChecked);
        }
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(alignments.value(c, Qt::AlignLeft | Qt::AlignVCenter));
        default:
            return QVariant();
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && fixedRows > 0 && !rows.empty()
            && section < rows[0].cells.size())
            return rows[0].cells.at(section);
        // A column without a caption must answer with empty text here, or the base class would
        // show the column's number.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return QString();
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        const int r = index.row() + headerRows();
        // Fixed cells stay enabled but cannot be selected, so a range over whole rows leaves them
        // out of the selection.
        if (r < fixedRows || index.column() < fixedCols)
            return Qt::ItemIsEnabled;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }

private:
    int shapeRows() const { return std::max(0, gridRows() - headerRows()); }
    bool m_frozen = false;
    int m_shownRows = 0, m_shownCols = 0, m_shownHeader = 0;
};

FlexGrid::FlexGrid(QWidget *parent) : QTableView(parent), m_model(new FlexGridModel(this))
{
    // The model comes first: setModel creates the selection model connected below, and it hooks up
    // the view's own reset handling. The modelReset handler below therefore runs after the view
    // has dropped its selection, and can put the current range back.
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab and Shift+Tab leave the grid for the next or previous control, so
    // that the keyboard goes round the window; the arrow keys move inside it.
    setTabKeyNavigation(false);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // One contiguous range at most: Row to RowSel names the operator's choice.
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Selection changes written by syncCurrentToView are muted here; takeInput and selectAll
        // emit the signal themselves where it is due.
        if (!m_syncing)
            emit SelChange();
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        updateHeaderVisibility();
        syncCurrentToView();
    });
    updateHeaderVisibility();
}

FlexGrid::~FlexGrid() = default;

int FlexGrid::Rows() const { return m_model->gridRows(); }

void FlexGrid::setRows(int rows)
{
    m_model->resizeRows(rows);
    // If Row fell off the end, both ends go to the last row: Row 9 in a grid cut to 5 rows becomes
    // 4. If only RowSel did, the range shrinks to Row. In an empty grid both are 0, which is then
    // outside, and the cell accessors check for that.
    if (m_row >= Rows())
        m_row = m_rowSel = std::max(0, Rows() - 1);
    if (m_rowSel >= Rows())
        m_rowSel = m_row;
}

int FlexGrid::Cols() const { return m_model->cols; }

void FlexGrid::setCols(int cols)
{
    cols = std::max(0, cols);
    if (cols == m_model->cols)
        return;
    m_model->reshape([&] {
        m_model->cols = cols;
        m_model->fixedCols = std::min(m_model->fixedCols, cols);
        // Rows are only cut, never lengthened, since a short row already reads as empty text in
        // its missing columns.
        for (GridRow &r : m_model->rows)
            if (r.cells.size() > cols)
                r.cells.resize(cols);
    });
    if (m_col >= cols)
        m_col = m_colSel = std::max(0, cols - 1);
}

int FlexGrid::FixedRows() const { return m_model->fixedRows; }

void FlexGrid::setFixedRows(int fixedRows)
{
    // Clamped, not refused. Crossing between 0 and 1 moves grid row 0 into or out of the header
    // and shifts every view row by one, which is why this goes through a reset.
    fixedRows = std::clamp(fixedRows, 0, Rows());
    if (fixedRows != m_model->fixedRows)
        m_model->reshape([&] { m_model->fixedRows = fixedRows; });
}

int FlexGrid::FixedCols() const { return m_model->fixedCols; }

void FlexGrid::setFixedCols(int fixedCols)
{
    fixedCols = std::clamp(fixedCols, 0, Cols());
    if (fixedCols != m_model->fixedCols)
        m_model->reshape([&] { m_model->fixedCols = fixedCols; });
}

QString FlexGrid::TextMatrix(int row, int col) const
{
    if (!m_model->inside(row, col))
        return QString();
    const QList<QString> &cells = m_model->rows[size_t(row)].cells;
    return col < cells.size() ? cells.at(col) : QString();
}

bool FlexGrid::setTextMatrix(int row, int col, const QString &text)
{
    if (!m_model->inside(row, col))
        return false;
    QList<QString> &cells = m_model->rows[size_t(row)].cells;
    // Rows grow to full width on the first real text beyond their stored cells. In a 5-column grid
    // a row added as two cells grows to five when column 3 is written. Writing empty text there
    // changes nothing visible, so it succeeds without storage or signal.
    if (cells.size() <= col) {
        if (text.isEmpty())
            return true;
        cells.resize(m_model->cols);
    }
    cells[col] = text;
    m_model->cellChanged(row, col);
    return true;
}

QString FlexGrid::Text() const { return TextMatrix(m_row, m_col); }
void FlexGrid::setText(const QString &text) { setTextMatrix(m_row, m_col, text); }

int FlexGrid::Row() const { return m_row; }

// Moves the whole choice to one row. Setting it from code emits neither RowColChange nor
// SelChange, because the selection is written with m_syncing set.
bool FlexGrid::setRow(int row)
{
    if (row < 0 || row >= Rows())
        return false;
    m_row = m_rowSel = row;
    syncCurrentToView();
    return true;
}

int FlexGrid::Col() const { return m_col; }

bool FlexGrid::setCol(int col)
{
    if (col < 0 || col >= Cols())
        return false;
    m_col = m_colSel = col;
    syncCurrentToView();
    return true;
}

int FlexGrid::RowSel() const { return m_rowSel; }
void FlexGrid::setRowSel(int row)
{
    // Unlike setRow, an outside value is pulled to the nearest row and not refused. Row stays, so
    // this call extends the range; it has to come after setRow, which collapses it.
    m_rowSel = std::clamp(row, 0, std::max(0, Rows() - 1));
    syncCurrentToView();
}
int FlexGrid::ColSel() const { return m_colSel; }
void FlexGrid::setColSel(int col)
{
    m_colSel = std::clamp(col, 0, std::max(0, Cols() - 1));
    syncCurrentToView();
}

int FlexGrid::TopRow() const
{
    // Looks at the cell under the viewport's top left corner. With no cell there, the first
    // non-fixed row is the answer.
    const QModelIndex i = indexAt(QPoint(1, 1));
    return i.isValid() ? gridRowOf(i.row()) : FixedRows();
}

void FlexGrid::setTopRow(int row)
{
    // The header row has no view index, and neither has any row while redraw is off; in both cases
    // the call does nothing.
    const QModelIndex i = viewIndex(row, std::max(FixedCols(), 0));
    if (i.isValid())
        scrollTo(i, QAbstractItemView::PositionAtTop);
}

qint32 FlexGrid::CellForeColor() const { return CellForeColorAt(m_row, m_col); }
void FlexGrid::setCellForeColor(qint32 bgr) { setCellForeColorAt(m_row, m_col, bgr); }

qint32 FlexGrid::CellForeColorAt(int row, int col) const
{
    return m_model->inside(row, col) ? m_model->rows[size_t(row)].style(col).fore : 0;
}

void FlexGrid::setCellForeColorAt(int row, int col, qint32 bgr)
{
    m_model->editStyle(row, col, [bgr](CellStyle &s) { s.fore = bgr; });
}

qint32 FlexGrid::CellBackColor() const
{
    return m_model->inside(m_row, m_col) ? m_model->rows[size_t(m_row)].style(m_col).back : -1;
}

void FlexGrid::setCellBackColor(qint32 bgr)
{
    m_model->editStyle(m_row, m_col, [bgr](CellStyle &s) { s.back = bgr; });
}

FlexGrid::CheckState FlexGrid::CellChecked() const
{
    if (!m_model->inside(m_row, m_col))
        return CheckState::None;
    return CheckState(m_model->rows[size_t(m_row)].style(m_col).check);
}

void FlexGrid::setCellChecked(CheckState state)
{
    m_model->editStyle(m_row, m_col, [state](CellStyle &s) { s.check = qint8(state); });
}

int FlexGrid::ColWidth(int col) const
{
    if (col < 0 || col >= Cols())
        return -1;
    return isColumnHidden(col) ? 0 : columnWidth(col);
}

void FlexGrid::setColWidth(int col, int width)
{
    if (col < 0 || col >= Cols())
        return;
    if (width <= 0) {
        setColumnHidden(col, true);
        return;
    }
    setColumnHidden(col, false);
    setColumnWidth(col, width);
}

Qt::Alignment FlexGrid::ColAlignment(int col) const
{
    return m_model->alignments.value(col, Qt::AlignLeft | Qt::AlignVCenter);
}

void FlexGrid::setColAlignment(int col, Qt::Alignment alignment)
{
    // Kept by column number apart from the cells, so Clear does not touch it. While frozen no
    // repaint is asked for; the reset at the end of the freeze brings it.
    m_model->alignments.insert(col, alignment);
    if (!m_model->frozen())
        viewport()->update();
}

int FlexGrid::fittingColWidth(int col, const QStringList &values) const
{
    if (col < 0 || col >= Cols())
        return 0;
    // The cell's text margins and grid line, as the log list's date column
    // has always been measured.
    constexpr int kCellPadding = 16;
    // Starts from the header's own size hint, so the caption always fits. With a hint of 60 and a
    // value 70 pixels wide, the result is the larger of 60 and 70 + 16, so 86.
    int width = horizontalHeader()->sectionSizeHint(col);
    const QFontMetrics fm = fontMetrics();
    for (const QString &v : values)
        width = std::max(width, fm.horizontalAdvance(v) + kCellPadding);
    return width;
}

void FlexGrid::fitColWidth(int col, const QStringList &values)
{
    if (col < 0 || col >= Cols() || isColumnHidden(col))
        return;
    const int width = fittingColWidth(col, values);
    if (width > columnWidth(col))
        setColumnWidth(col, width);
}

int FlexGrid::RowHeight() const { return verticalHeader()->defaultSectionSize(); }
void FlexGrid::setRowHeight(int height) { verticalHeader()->setDefaultSectionSize(std::max(1, height)); }

bool FlexGrid::Redraw() const { return !m_model->frozen(); }

void FlexGrid::setRedraw(bool on)
{
    if (on == Redraw())
        return;
    if (!on) {
        // The shape is recorded before any change is made, and from here on the model sends no
        // signals. Calls do not nest: the first switch back on ends the freeze.
        m_model->freeze();
        setUpdatesEnabled(false);
        return;
    }
    // A reset forgets hidden columns and may forget widths; keep them.
    QList<int> widths;
    // Widths are read before the thaw, over the columns the view still knows; a hidden column
    // reads as 0 and is hidden again by setColWidth. Columns removed during the freeze are skipped
    // when restoring. Updates come back last, so the screen is painted once with the final widths.
    for (int c = 0; c < m_model->columnCount(); ++c)
        widths.append(ColWidth(c));
    m_model->thaw();
    for (int c = 0; c < widths.size() && c < Cols(); ++c)
        setColWidth(c, widths.at(c));
    setUpdatesEnabled(true);
}

void FlexGrid::Clear()
{
    m_model->reshape([&] {
        // Fixed rows are emptied as well, so captions must be written again. Column alignments,
        // widths and the current cell stay.
        for (GridRow &r : m_model->rows) {
            r.cells.clear();
            r.styles.reset();
        }
    });
}

void FlexGrid::AddItem(const QString &item, int index)
{
    const int n = Rows();
    // An index outside 0 to Rows appends. Surplus cells are cut off, and a short item leaves the
    // rest of the row empty.
    if (index < 0 || index > n)
        index = n;
    QList<QString> cells = item.split(QLatin1Char('\t'));
    if (cells.size() > Cols())
        cells.resize(Cols());
    if (index == n) {
        // Appending goes through setRows, so the view normally gets a cheap row insertion and not
        // a reset. The text is stored after that signal, hence the change signals for the new row
        // below.
        setRows(n + 1);
        m_model->rows[size_t(n)].cells = cells;
        m_model->cellChanged(n, 0);
        if (!m_model->frozen() && Cols() > 0) {
            const QModelIndex a = viewIndex(n, 0), b = viewIndex(n, Cols() - 1);
            if (a.isValid())
                emit m_model->dataChanged(a, b);
        }
        return;
    }
    m_model->reshape([&] {
        GridRow row;
        row.cells = cells;
        m_model->rows.insert(m_model->rows.begin() + index, std::move(row));
    });
}

bool FlexGrid::RemoveItem(int row)
{
    // Fixed rows are refused. Row keeps its number, so after a removal above it, it names the row
    // that moved up; only when that number is past the end does it fall back to the last row.
    if (row < FixedRows() || row >= Rows())
        return false;
    m_model->reshape([&] { m_model->rows.erase(m_model->rows.begin() + row); });
    if (m_row >= Rows())
        m_row = m_rowSel = std::max(0, Rows() - 1);
    return true;
}

void FlexGrid::Sort(int col, bool ascending)
{
    if (col < 0 || col >= Cols() || Rows() - FixedRows() < 2)
        return;
    m_model->reshape([&] {
        auto cell = [col](const GridRow &r) { return col < r.cells.size() ? r.cells.at(col) : QString(); };
        // Whole rows are moved, so each one takes its styles along, and the range starts after the
        // fixed rows. Row and Col keep their numbers and may name another record afterwards.
        std::stable_sort(m_model->rows.begin() + FixedRows(), m_model->rows.end(),
                         [&](const GridRow &a, const GridRow &b) {
                             const QString x = cell(a), y = cell(b);
                             bool okx = false, oky = false;
                             const double dx = x.toDouble(&okx), dy = y.toDouble(&oky);
                             if (okx && oky)
                                 return ascending ? dx < dy : dy < dx;
                             const int c = x.compare(y);
                             return ascending ? c < 0 : c > 0;
                         });
    });
}

void FlexGrid::setSelectionModeFlex(Selection mode)
{
    m_selection = mode;
    switch (mode) {
    case Selection::Free:
        setSelectionBehavior(QAbstractItemView::SelectItems);
        break;
    case Selection::ByRow:
        setSelectionBehavior(QAbstractItemView::SelectRows);
        break;
    case Selection::ByColumn:
        setSelectionBehavior(QAbstractItemView::SelectColumns);
        break;
    }
    // The same Row to RowSel range covers different cells under the new mode, so it is selected
    // afresh.
    syncCurrentToView();
}

void FlexGrid::setRangeSelection(bool on)
{
    m_rangeSelection = on;
    setSelectionMode(on ? QAbstractItemView::ContiguousSelection : QAbstractItemView::SingleSelection);
    if (!on) {
        // The range collapses to the end where it began, not to the cursor.
        m_rowSel = m_row;
        m_colSel = m_col;
        syncCurrentToView();
    }
}

void FlexGrid::selectAll()
{
    if (!m_rangeSelection || Rows() <= FixedRows() || Cols() <= FixedCols())
        return;
    m_row = FixedRows();
    m_rowSel = Rows() - 1;
    // By row, the columns make no difference to what is selected, so Col and ColSel keep their
    // values.
    if (m_selection != Selection::ByRow) {
        m_col = FixedCols();
        m_colSel = Cols() - 1;
    }
    // The sync is muted, so the signals are emitted here by hand, after the range is complete.
    syncCurrentToView();
    emit RowColChange();
    emit SelChange();
}

QList<int> FlexGrid::SelectedRows() const
{
    QList<int> out;
    // The selection lists cells, so a row with five selected cells turns up five times and must be
    // added once; the order of the list is not relied on either.
    for (const QModelIndex &i : selectionModel()->selectedIndexes()) {
        const int r = gridRowOf(i.row());
        if (r >= FixedRows() && !out.contains(r))
            out.append(r);
    }
    std::sort(out.begin(), out.end());
    return out;
}

void FlexGrid::setMousePos(const QPoint &pos)
{
    const QModelIndex i = indexAt(pos);
    // Outside the cells both become -1. The header row is not part of the viewport, so it is never
    // reported while it is shown as the header.
    m_mouseRow = i.isValid() ? gridRowOf(i.row()) : -1;
    m_mouseCol = i.isValid() ? i.column() : -1;
}

// Runs the view's own handling of an input event, then takes what it chose
// into Row/RowSel.
template<typename Fn>
void FlexGrid::asInput(Fn &&handle)
{
    // While the depth is above zero, currentChanged leaves the choice alone, so it is taken once
    // the view has finished moving its cursor. Being a counter, it stays above zero when one
    // handler runs inside another.
    ++m_inputDepth;
    handle();
    --m_inputDepth;
    if (m_inputPending)
        takeInput();
    else
        syncCurrentToView(); // input that chose nothing leaves the choice as it was
}

void FlexGrid::mousePressEvent(QMouseEvent *event)
{
    setMousePos(event->position().toPoint());
    m_pressed = event->button() == Qt::LeftButton;
    asInput([&] { QTableView::mousePressEvent(event); });
}

void FlexGrid::mouseMoveEvent(QMouseEvent *event)
{
    asInput([&] { QTableView::mouseMoveEvent(event); });
}

void FlexGrid::mouseReleaseEvent(QMouseEvent *event)
{
    // Click is emitted after the choice is settled, so a slot reads the new Row and Col. The flag
    // demands a left press that began on this grid's cells.
    asInput([&] { QTableView::mouseReleaseEvent(event); });
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        emit Click();
    }
}

void FlexGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    setMousePos(event->position().toPoint());
    asInput([&] { QTableView::mouseDoubleClickEvent(event); });
    emit DblClick();
}

void FlexGrid::keyPressEvent(QKeyEvent *event)
{
    asInput([&] { QTableView::keyPressEvent(event); });
}

// The view asks here how an input selects, before it moves its cursor, which makes it the place to
// fix the range's start. With Row at 3, a plain press on row 6 puts the anchor at 6, while shift
// and a press keeps it at 3, so takeInput later makes the range 3 to 6. The method is const, hence
// the mutable members.
QItemSelectionModel::SelectionFlags FlexGrid::selectionCommand(const QModelIndex &index, const QEvent *event) const
{
    const QItemSelectionModel::SelectionFlags command = QTableView::selectionCommand(index, event);
    // The press chose already; what the view does at the release (a press
    // on a row that was selected) changes nothing.
    if (m_syncing || !index.isValid() || (event && event->type() == QEvent::MouseButtonRelease))
        return command;
    // Shift (Current) or a drag goes on from where the range began; any
    // other choice begins a new one at the index.
    const bool extends = m_rangeSelection
                         && (command.testFlag(QItemSelectionModel::Current)
                             || (event && event->type() == QEvent::MouseMove));
    if (!extends) {
        m_anchorRow = gridRowOf(index.row());
        m_anchorCol = index.column();
    } else if (m_row < FixedRows() || m_col < FixedCols()) {
        // Nothing chosen yet: the range begins at the cursor, or here.
        const QModelIndex cur = currentIndex().isValid() ? currentIndex() : index;
        m_anchorRow = gridRowOf(cur.row());
        m_anchorCol = cur.column();
    } else {
        m_anchorRow = m_row;
        m_anchorCol = m_col;
    }
    // Tells asInput or currentChanged that the anchor is fresh; without it takeInput does nothing.
    m_inputPending = true;
    return command;
}

void FlexGrid::takeInput()
{
    if (!m_inputPending)
        return;
    m_inputPending = false;
    const QModelIndex cur = currentIndex();
    if (!cur.isValid())
        return;
    // The old values are kept so that signals go out only for real changes: RowColChange when the
    // start moved, SelChange when either end did. They are emitted after the sync, so slots see
    // the view and the members agree.
    const int row = m_row, col = m_col, rowSel = m_rowSel, colSel = m_colSel;
    m_rowSel = gridRowOf(cur.row());
    m_colSel = cur.column();
    m_row = m_rangeSelection ? m_anchorRow : m_rowSel;
    m_col = m_rangeSelection ? m_anchorCol : m_colSel;
    // What shows selected is exactly Row to RowSel.
    syncCurrentToView();
    if (m_row != row || m_col != col)
        emit RowColChange();
    if (m_row != row || m_col != col || m_rowSel != rowSel || m_colSel != colSel)
        emit SelChange();
}

void FlexGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (m_syncing || !current.isValid())
        return;
    // A choice from code through the view (keyboard search, setCurrentIndex);
    // input events take theirs once the view has handled them. The view
    // placing its cursor on its own (on focus) chooses nothing.
    if (m_inputDepth == 0)
        takeInput();
}

QModelIndex FlexGrid::viewIndex(int row, int col) const
{
    // During a freeze grid rows and the view's rows need not match, so no index is given out. The
    // same holds for grid row 0 while it is the header.
    if (m_model->frozen())
        return QModelIndex();
    const int r = row - m_model->headerRows();
    if (r < 0 || r >= m_model->rowCount() || col < 0 || col >= m_model->columnCount())
        return QModelIndex();
    return m_model->index(r, col);
}

int FlexGrid::gridRowOf(int viewRow) const { return viewRow + m_model->headerRows(); }

void FlexGrid::syncCurrentToView()
{
    if (m_model->frozen() || !selectionModel())
        return;
    // The view's cursor is where the range ends; nothing is chosen while
    // Row or RowSel is a fixed row.
    const QModelIndex cur = viewIndex(m_rowSel, m_colSel);
    // The range may run upwards: with Row 5 and RowSel 2 the cursor sits on row 2 while rows 2 to
    // 5 are selected, so the corners are put in order first.
    const QModelIndex a = viewIndex(std::min(m_row, m_rowSel), std::min(m_col, m_colSel));
    const QModelIndex b = viewIndex(std::max(m_row, m_rowSel), std::max(m_col, m_colSel));
    const bool chosen = cur.isValid() && a.isValid() && b.isValid() && m_row >= FixedRows()
                        && m_rowSel >= FixedRows();
    // Stays set for the whole update, since each selection call below can lead back into
    // currentChanged, selectionCommand or the selectionChanged handler.
    m_syncing = true;
    if (chosen) {
        // Moves the cursor without selecting; the range is then selected in one step that replaces
        // the old selection.
        selectionModel()->setCurrentIndex(cur, QItemSelectionModel::NoUpdate);
        QItemSelectionModel::SelectionFlags how = QItemSelectionModel::ClearAndSelect;
        if (m_selection == Selection::ByRow)
            how |= QItemSelectionModel::Rows;
        else if (m_selection == Selection::ByColumn)
            how |= QItemSelectionModel::Columns;
        selectionModel()->select(QItemSelection(a, b), how);
    } else {
        selectionModel()->clearSelection();
        selectionModel()->clearCurrentIndex();
    }
    m_syncing = false;
}

void FlexGrid::updateHeaderVisibility()
{
    horizontalHeader()->setVisible(m_model->fixedRows > 0);
}

} // namespace zq
