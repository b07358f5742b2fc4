// TEntryListView: lvMain's view of the entry rows, and the delegate that
// draws each row's image.
#pragma once

#include <QStyledItemDelegate>
#include <QTreeView>
#include <set>
#include <utility>
#include <vector>

// Shows the entry list's image index as the row image of the first column.
class TRowImageDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

// The entry list's view. A run rewrites its row's Status and Processed files
// texts for every file it handles, thousands of times a second. The tree view
// would measure the whole row (every column's text laid out) for each such
// change, and for the first row it does so even with uniform row heights.
// Rows here are one line each and only the first column has an image or check
// mark, so a text change in another column cannot change a row's height: such
// a change only needs its cell repainted. Those repaints are gathered and
// asked for once per turn of the event loop, which is as often as the window
// can paint anyway; every other change goes to the tree view as it comes.
class TEntryListView : public QTreeView
{
public:
    using QTreeView::QTreeView;

protected:
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles) override;

private:
    void RepaintChangedCells();

    std::vector<std::pair<int, int>> FChangedCells;   // (row, column), each once
    // The same cells for the "each once" test: loading a long job list changes
    // thousands of cells before the window's next turn.
    std::set<std::pair<int, int>> FGatheredCells;
};
