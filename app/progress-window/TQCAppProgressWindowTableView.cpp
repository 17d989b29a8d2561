/*
 * Runs the progress table as a `QTableWidget` whose two columns are painted by cell widgets laid
 * over the viewport. `setListHandle()` installs a data array. `reloadData()` and
 * `layoutCellViews()` then bind cells to the records of the rows in view, taking them from
 * `spareCells_` or making new ones, and recycling those that leave view. `updateGeometries()` and
 * `scrollContentsBy()` rerun the layout whenever rows move. The Status column keeps a share of the
 * viewport width in `statusShare_`, which user drags update. The context menu works in two steps:
 * a right click records a timestamp and the cell under it, then validation enables the actions
 * only within a short window of that click.
 */
#include "app/progress-window/TQCAppProgressWindowTableView.h"

#include "app/progress-window/TQCAppProgressWindowTableCellViewFileName.h"
#include "app/progress-window/TQCAppProgressWindowTableCellViewStatus.h"
#include "app/progress-window/TQCAppProgressWindowTableDataArray.h"
#include "app/progress-window/TQCAppProgressWindowTableDataRecord.h"
#include "platform/tqkit-ui/TQKitLocalPath.h"
#include "platform/tqkit-ui/TQKitWorkspace.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Compared with wrap-around subtraction of 32-bit stamps in `validateContextMenu()`.
constexpr uint32_t kContextMenuValidityMs = 500;

} // namespace

// Starts with no rows and two columns; the three actions belong to the menu, which belongs to the
// table.
TQCAppProgressWindowTableView::TQCAppProgressWindowTableView(QWidget* parent)
    : QTableWidget(0, 2, parent), contextMenu_(new QMenu(this)), openAction_(contextMenu_->addAction(u"&Open"_s)),
      showInFinderAction_(contextMenu_->addAction(u"Show in &File Manager"_s)),
      copyAction_(contextMenu_->addAction(u"&Copy"_s))
{
    setObjectName(u"appProgressWindowTableView"_s);
    setHorizontalHeaderLabels({u"File"_s, u"Status"_s});
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    // Rows and the space below them share the window's colour, as the cells paint it.
    viewport()->setBackgroundRole(QPalette::Window);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(22);
    horizontalHeader()->setSectionResizeMode(FileNameColumn, QHeaderView::Stretch);
    horizontalHeader()->setSectionResizeMode(StatusColumn, QHeaderView::Interactive);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    setAccessibleName(u"The Table with conversion details"_s);
    setAccessibleDescription(u"Contains details of conversion of source files. Allows to access source and destination files"_s);

    // Every click re-sorts and rebinds all visible cells; there is no toggling of direction.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (column == StatusColumn)
            sortByStatus();
        else
            resortByStatusDescAndReload();
    });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        // `fittingColumns_` is set while the code itself resizes, so only user drags change the
        // share. For example, a drag to 400 px in an 800 px viewport stores 0.5; a drag to 50 px
        // stores 0.15.
        if (column == StatusColumn && !fittingColumns_ && viewport()->width() > 0)
            statusShare_ = std::clamp(double(width) / viewport()->width(), 0.15, 0.85);
    });
    connect(openAction_, &QAction::triggered, this, &TQCAppProgressWindowTableView::openCtx);
    connect(showInFinderAction_, &QAction::triggered, this, &TQCAppProgressWindowTableView::showInFinderCtx);
    connect(copyAction_, &QAction::triggered, this, &TQCAppProgressWindowTableView::copyCtx);
}

void TQCAppProgressWindowTableView::resizeEvent(QResizeEvent* event)
{
    QTableWidget::resizeEvent(event);
    fitStatusColumn();
}

void TQCAppProgressWindowTableView::fitStatusColumn()
{
    constexpr int kNarrowest = 100;
    fittingColumns_ = true;
    // For example, share 0.38 in an 800 px viewport gives 304 px; in a 200 px viewport, 76 px is
    // raised to 100.
    horizontalHeader()->resizeSection(StatusColumn, std::max(kNarrowest, int(statusShare_ * viewport()->width())));
    fittingColumns_ = false;
}

void TQCAppProgressWindowTableView::fitStatusColumnToTexts()
{
    constexpr double kWidestShare = 2.0 / 3.0;
    constexpr int kCellMargins = 2 * 6 + 2; // of the cell's layout, and a little room for rounding
    if (!data_ || viewport()->width() <= 0)
        return;
    // Thousands of rows share a few texts: each is measured once, and no row's record is made.
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString& text : data_->completionStatusNames())
        widest = std::max(widest, metrics.horizontalAdvance(text));
    const double wanted = double(widest + kCellMargins) / viewport()->width();
    // For example, a widest text of 386 px plus 14 in an 800 px viewport wants 0.5; the cap is two
    // thirds. Taking the maximum means a wider share already set is never narrowed.
    statusShare_ = std::max(statusShare_, std::min(wanted, kWidestShare));
    fitStatusColumn();
}

TQCAppProgressWindowTableView::~TQCAppProgressWindowTableView()
{
    // Cells hold record pointers owned by `data_`, so they are deleted while the records still
    // exist.
    ctxMenuView_ = nullptr;
    // Cells go before their records.
    deleteCellViews();
    data_.reset();
}

void TQCAppProgressWindowTableView::setListHandle(TQKitConversionList* list)
{
    // The old records are unbound from the engine before the new array replaces and frees them.
    // Emptying the rows means no row refers to the old array.
    if (data_)
        data_->cleanup();
    setRowCount(0);
    data_ = TQCAppProgressWindowTableDataArray::create(list);
    reloadData();
}

TQCAppProgressWindowTableCellView* TQCAppProgressWindowTableView::ctxMenuView() const { return ctxMenuView_; }

bool TQCAppProgressWindowTableView::hasListHandle() const { return data_ && data_->listHandle(); }

void TQCAppProgressWindowTableView::resortByStatusDescAndReload()
{
    if (!data_)
        return;
    // Restores list order, then rebinds the cells in view to their new rows.
    data_->sortByListItemId();
    reloadData();
}

void TQCAppProgressWindowTableView::sortByStatus()
{
    if (!data_)
        return;
    data_->sortByStatus();
    reloadData();
}

void TQCAppProgressWindowTableView::reloadData()
{
    const int rows = data_ ? static_cast<int>(data_->count()) : 0;
    // Existing cells are all recycled, even for rows still in view, because a sort can move a
    // different record into the same row.
    setRowCount(rows);
    // The rows in view may hold other records now: every cell is bound afresh.
    for (const auto& [row, cells] : shownCells_)
        recycle(cells);
    shownCells_.clear();
    layoutCellViews();
}

void TQCAppProgressWindowTableView::updateGeometries()
{
    // Runs after the base class so row and column positions are current.
    QTableWidget::updateGeometries();
    layoutCellViews();
}

void TQCAppProgressWindowTableView::scrollContentsBy(int dx, int dy)
{
    QTableWidget::scrollContentsBy(dx, dy);
    layoutCellViews();
}

void TQCAppProgressWindowTableView::layoutCellViews()
{
    // Cells are kept and rebound, as a table reuses its cell views: the rows in view have cells,
    // the others none, so neither making rows nor their changes cost more in a longer list.
    const int rows = data_ ? std::min(rowCount(), static_cast<int>(data_->count())) : 0;
    const int height = viewport()->height();
    // Row positions come from the table itself: `first` is the row at the top edge, `last` the one
    // at the bottom. For example, with 22 px rows and a 100 px viewport at the top of 100 rows,
    // rows 0 to 4 get cells; with only 3 rows, `rowAt(99)` is -1 and `last` becomes 2.
    int first = rows > 0 && height > 0 ? rowAt(0) : -1;
    int last = first < 0 ? -1 : rowAt(height - 1);
    if (first >= 0 && last < 0)
        last = rows - 1; // the rows end above the bottom of the viewport
    // Rows scrolled out of view give their cells back to `spareCells_` before new rows take any.
    // Scrolling therefore reuses the same widgets.
    for (auto it = shownCells_.begin(); it != shownCells_.end();) {
        if (it->first < first || it->first > last) {
            recycle(it->second);
            it = shownCells_.erase(it);
        } else {
            ++it;
        }
    }
    if (first < 0)
        return;
    for (int row = first; row <= last; ++row) {
        // Only a newly shown row is bound. Its record is made here through `recordAt()`, so
        // records exist only for rows that have been in view or were sorted by status.
        auto [it, added] = shownCells_.try_emplace(row, RowCells{});
        RowCells& cells = it->second;
        if (added) {
            if (spareCells_.empty()) {
                cells = {new TQCAppProgressWindowTableCellViewFileName(viewport()),
                         new TQCAppProgressWindowTableCellViewStatus(viewport())};
            } else {
                cells = spareCells_.back();
                spareCells_.pop_back();
            }
            TQCAppProgressWindowTableDataRecord* record = data_->recordAt(static_cast<size_t>(row));
            cells.fileName->setObjectValue(record);
            cells.status->setObjectValue(record);
        }
        // Geometry is set on every pass, including for kept cells, because a scroll or column
        // resize moves them.
        const int top = rowViewportPosition(row);
        cells.fileName->setGeometry(columnViewportPosition(FileNameColumn), top, columnWidth(FileNameColumn), rowHeight(row));
        cells.status->setGeometry(columnViewportPosition(StatusColumn), top, columnWidth(StatusColumn), rowHeight(row));
        cells.fileName->show();
        cells.status->show();
    }
}

void TQCAppProgressWindowTableView::recycle(RowCells cells)
{
    // Hidden and reset before reuse, so a spare cell shows nothing of its last row.
    for (TQCAppProgressWindowTableCellView* cell : {static_cast<TQCAppProgressWindowTableCellView*>(cells.fileName),
                                                    static_cast<TQCAppProgressWindowTableCellView*>(cells.status)}) {
        cell->hide();
        cell->prepareForReuse();
    }
    spareCells_.push_back(cells);
}

void TQCAppProgressWindowTableView::deleteCellViews()
{
    // Shown cells join the spares, so one loop deletes every cell widget once.
    for (const auto& [row, cells] : shownCells_)
        spareCells_.push_back(cells);
    shownCells_.clear();
    for (const RowCells& cells : spareCells_) {
        delete cells.fileName;
        delete cells.status;
    }
    spareCells_.clear();
}

TQCAppProgressWindowTableCellView* TQCAppProgressWindowTableView::cellView(int row, int column) const
{
    const auto it = shownCells_.find(row);
    if (it == shownCells_.end())
        return nullptr;
    if (column == FileNameColumn)
        return it->second.fileName;
    return column == StatusColumn ? it->second.status : nullptr;
}

uint32_t TQCAppProgressWindowTableView::timeStampMs()
{
    // Keeps only the low 32 bits of milliseconds since the epoch; the wrap-around subtraction in
    // `validateContextMenu()` still holds across the wrap.
    return static_cast<uint32_t>(static_cast<quint64>(QDateTime::currentMSecsSinceEpoch()));
}

void TQCAppProgressWindowTableView::prepareContextMenuAt(const QPoint& pos, uint32_t stampMs)
{
    rightMouseClickTimeStamp_ = stampMs;
    ctxMenuView_ = nullptr;
    // A zero stamp, as from the keyboard, leaves no cell, so every action is disabled.
    if (rightMouseClickTimeStamp_ == 0)
        return;
    const int row = rowAt(pos.y());
    const int column = columnAt(pos.x());
    if (row < 0 || column < 0 || row >= rowCount())
        return;
    TQCAppProgressWindowTableCellView* cell = cellView(row, column);
    // Only a cell with URLs is remembered. A click on an empty area or a cell without URLs leaves
    // `ctxMenuView_` null.
    if (cell && !cell->URLs().isEmpty())
        ctxMenuView_ = cell;
}

void TQCAppProgressWindowTableView::validateContextMenu(uint32_t nowMs)
{
    // The difference is taken in 32 bits, so a stamp of 4294967000 checked at 200 gives 496 and
    // still counts.
    const bool usable = rightMouseClickTimeStamp_ != 0 &&
                        static_cast<uint32_t>(nowMs - rightMouseClickTimeStamp_) < kContextMenuValidityMs &&
                        ctxMenuView_ && !ctxMenuView_->URLs().isEmpty();
    showInFinderAction_->setEnabled(usable);
    copyAction_->setEnabled(usable);
    // Open also needs the clicked row's record to have existing results. Show and Copy only need
    // the cell's URLs.
    openAction_->setEnabled(usable &&
                            !TQCAppProgressWindowTableCellViewStatus::resultURLs(ctxMenuView_->objectValue()).isEmpty());
}

void TQCAppProgressWindowTableView::contextMenuEvent(QContextMenuEvent* event)
{
    // Only a click of the mouse carries a stamp; a menu opened from the keyboard leaves both items off.
    prepareContextMenuAt(event->pos(), event->reason() == QContextMenuEvent::Mouse ? timeStampMs() : 0);
    validateContextMenu(timeStampMs());
    contextMenu_->popup(event->globalPos());
}

void TQCAppProgressWindowTableView::openCtx()
{
    // Acts on the record, so the same results open whichever cell was clicked.
    if (ctxMenuView_)
        TQCAppProgressWindowTableCellViewStatus::openResultsOf(ctxMenuView_->objectValue(), window());
}

void TQCAppProgressWindowTableView::showInFinderCtx()
{
    if (!ctxMenuView_)
        return;
    // A converted item shows its result, from either of its cells; any other what the cell names.
    TQCAppProgressWindowTableCellView* shown = ctxMenuView_;
    // Only rows in view have status cells; the right-clicked row is one of them, as its cell was
    // just under the pointer.
    if (!TQCAppProgressWindowTableCellViewStatus::resultURLs(shown->objectValue()).isEmpty()) {
        for (int row = 0; row < rowCount(); ++row) {
            if (TQCAppProgressWindowTableCellView* status = cellView(row, StatusColumn);
                status && status->objectValue() == shown->objectValue())
                shown = status;
        }
    }
    // For a converted item this is the status cell's link, which reveals the converted file;
    // otherwise it is the link of the cell that was clicked.
    shown->hyperlinkPressed();
}

void TQCAppProgressWindowTableView::copyCtx()
{
    if (!ctxMenuView_)
        return;
    auto* mime = new QMimeData;
    mime->setUrls(ctxMenuView_->URLs());
    // The clipboard takes ownership of the mime data.
    QApplication::clipboard()->setMimeData(mime);
}
