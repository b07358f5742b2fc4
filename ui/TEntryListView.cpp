// TEntryListView: row images and gathered cell repaints of lvMain.
#include "TEntryListView.h"

#include "TEntryListModel.h"
#include "ut_Images.h"

void TRowImageDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    // The base class fills in text and check state first; only ecSource cells then get the row
    // image.
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.column() != ecSource)
        return;
    const QVariant image = index.data(TEntryListModel::ImageIndexRole);
    // A row the model no longer has gives an invalid value and is left without an icon.
    if (!image.isValid())
        return;
    option->icon = MainImage(image.toInt());
    option->features |= QStyleOptionViewItem::HasDecoration;
    option->decorationSize = QSize(16, 16);
}

void TEntryListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                 const QList<int> &roles)
{
    // An empty roles list means every role changed, so such a change never takes the gathered
    // path.
    const bool textOnly = roles.size() == 1 && roles.constFirst() == Qt::DisplayRole;
    // Word wrap is excluded because wrapped text could change a row's height.
    if (!textOnly || topLeft != bottomRight || !topLeft.isValid() || topLeft.parent() != rootIndex()
        || topLeft.column() == ecSource || wordWrap()) {
        QTreeView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    const std::pair<int, int> cell{topLeft.row(), topLeft.column()};
    // This cell already waits for the next repaint pass.
    if (!FGatheredCells.insert(cell).second)
        return;
    FChangedCells.push_back(cell);
    // Only the first gathered cell posts the queued call; later cells join the same pass.
    if (FChangedCells.size() == 1)
        QMetaObject::invokeMethod(this, [this] { RepaintChangedCells(); }, Qt::QueuedConnection);
}

void TEntryListView::RepaintChangedCells()
{
    // Both containers are emptied before repainting, so a change that arrives during the loop
    // starts a new pass; clear() also gives the moved-from vector a known empty state.
    const std::vector<std::pair<int, int>> cells = std::move(FChangedCells);
    FChangedCells.clear();
    FGatheredCells.clear();
    for (const auto &[row, column] : cells) {
        // A row removed meanwhile needs nothing: removing it laid out and
        // repainted the whole list.
        const QModelIndex at = model() ? model()->index(row, column, rootIndex()) : QModelIndex();
        // QAbstractItemView's version repaints the cell alone, skipping QTreeView's row measuring.
        if (at.isValid())
            QAbstractItemView::dataChanged(at, at, {Qt::DisplayRole});
    }
}
