// TEntryListModel: rows, texts, check marks and images of lvMain.
#include "TEntryListModel.h"

#include "TEntryList.h"
#include "VantorHost.h"
#include "ut_General.h"
#include "ut_WindowTexts.h"
#include "ut_triggerTexts.h"
#include "ut_triggers.h"

// FRows starts with one default TRowView per entry already in the list, so those rows show empty
// texts and the idle image until their entries report; from here on FRows follows the list through
// the signal pairs below.
TEntryListModel::TEntryListModel(TEntryList &entries, QObject *parent)
    : QAbstractTableModel(parent)
    , FEntries(entries)
    , FRows(size_t(entries.Count()))
    , FCaptions{WindowText::sColSource, WindowText::sColDestination, WindowText::sColStatus,
                WindowText::sColProcessed, WindowText::sColSchedule, WindowText::sColLastCopy,
                WindowText::sColNextCopy}
{
    // Each list change arrives as an about-to and done pair. The begin call reaches views before
    // the list changes, and FRows is updated before the matching end call, so FRows.size() equals
    // the list's count whenever a view asks.
    connect(&FEntries, &TEntryList::rowAboutToBeAdded, this,
            [this](int row) { beginInsertRows(QModelIndex(), row, row); });
    connect(&FEntries, &TEntryList::rowAdded, this, [this](int row) {
        // Inserted at the entry's own index, which keeps FRows parallel to the list's rows.
        FRows.insert(FRows.begin() + row, TRowView());
        endInsertRows();
    });
    connect(&FEntries, &TEntryList::rowAboutToBeRemoved, this,
            [this](int row) { beginRemoveRows(QModelIndex(), row, row); });
    connect(&FEntries, &TEntryList::rowRemoved, this, [this](int row) {
        FRows.erase(FRows.begin() + row);
        endRemoveRows();
    });
    // A clear is one model reset, so views drop every row at once instead of handling one removal
    // each.
    connect(&FEntries, &TEntryList::aboutToClear, this, [this] { beginResetModel(); });
    connect(&FEntries, &TEntryList::cleared, this, [this] {
        FRows.clear();
        endResetModel();
    });
    // Check marks are not kept in FRows; data() reads them from the list each time, so a change
    // only needs the Source cell's CheckStateRole announced.
    connect(&FEntries, &TEntryList::activeChanged, this, [this](int row) {
        const QModelIndex at = index(row, ecSource);
        emit dataChanged(at, at, {Qt::CheckStateRole});
    });
}

void TEntryListModel::ShowStatus(const TDataObject &entry, const QString &status)
{
    // For an entry not in the list, the row fails SetText's ValidRow test and nothing happens.
    SetText(FEntries.RowOf(&entry), ecStatus, status);
}

void TEntryListModel::ShowProcessed(const TDataObject &entry, int count)
{
    SetText(FEntries.RowOf(&entry), ecProcessed, QString::number(count));
}

void TEntryListModel::ShowFacts(const TDataObject &entry, const TEntryFacts &facts)
{
    // An unknown entry costs one lookup here instead of five ignored SetText calls.
    const int row = FEntries.RowOf(&entry);
    if (row < 0)
        return;
    SetText(row, ecSource, facts.Source);
    SetText(row, ecDest, facts.Dest);
    SetText(row, ecSchedule, facts.Schedule);
    SetText(row, ecLastCopy, DateTimeText(facts.LastRun));
    SetText(row, ecNextCopy, DateTimeText(facts.NextRun));
}

void TEntryListModel::ShowRunning(const TDataObject &entry, bool running)
{
    SetImage(FEntries.RowOf(&entry), running ? riRunning : riIdle);
}

void TEntryListModel::ShowWatching(const TDataObject *entry, int state, const QString &why)
{
    const int row = FEntries.RowOf(entry);
    if (!ValidRow(row))
        return;
    QString tip;
    // Any other state leaves the tip empty, which data() reports as no tooltip at all.
    if (state == wsWatching)
        tip = TriggerText::sWatchingTip;
    else if (state == wsNotWatching)
        tip = TriggerText::sNotWatchingTip.arg(why);
    FRows[size_t(row)].scheduleTip = tip;
    const QModelIndex at = index(row, ecSchedule);
    emit dataChanged(at, at, {Qt::ToolTipRole});
}

QString TEntryListModel::ScheduleTip(int row) const
{
    return ValidRow(row) ? FRows[size_t(row)].scheduleTip : QString();
}

void TEntryListModel::SetImage(int row, int imageIndex)
{
    // An unchanged image emits nothing, so repeated reports of the same running state cost no
    // repaint.
    if (!ValidRow(row) || FRows[size_t(row)].image == imageIndex)
        return;
    FRows[size_t(row)].image = imageIndex;
    const QModelIndex at = index(row, ecSource);
    // The row delegate reads ImageIndexRole to pick the icon; DecorationRole is announced
    // alongside it for the view.
    emit dataChanged(at, at, {ImageIndexRole, Qt::DecorationRole});
}

void TEntryListModel::SetText(int row, int column, const QString &text)
{
    if (!ValidRow(row) || column < 0 || column >= ecColumnCount)
        return;
    QString &cell = FRows[size_t(row)].texts[column];
    // Equal text emits nothing, so a repeated Status or Processed value leaves the view idle.
    if (cell == text)
        return;
    cell = text;
    const QModelIndex at = index(row, column);
    // One cell with DisplayRole as its only role is the shape TEntryListView gathers into a
    // deferred cell repaint, unless the column is ecSource.
    emit dataChanged(at, at, {Qt::DisplayRole});
}

QString TEntryListModel::Text(int row, int column) const
{
    if (!ValidRow(row) || column < 0 || column >= ecColumnCount)
        return QString();
    return FRows[size_t(row)].texts[column];
}

int TEntryListModel::Image(int row) const
{
    return ValidRow(row) ? FRows[size_t(row)].image : -1;
}

int TEntryListModel::ColumnWidth(int column)
{
    // Indexed by TEntryColumn; any column outside it gets 0.
    static const int widths[ecColumnCount] = {200, 200, 100, 50, 150, 80, 80};
    return column >= 0 && column < ecColumnCount ? widths[column] : 0;
}

int TEntryListModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: no item has children, so any valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TEntryListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(ecColumnCount);
}

QVariant TEntryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !ValidRow(index.row()) || index.column() >= ecColumnCount)
        return QVariant();
    const TRowView &row = FRows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return row.texts[index.column()];
    case Qt::CheckStateRole:
        if (index.column() == ecSource)
            return FEntries.IsChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
        break;
    case Qt::ToolTipRole:
        if (index.column() == ecSchedule && !row.scheduleTip.isEmpty())
            return row.scheduleTip;
        break;
    case ImageIndexRole:
        if (index.column() == ecSource)
            return row.image;
        break;
    case EntryRole:
        // Answers on every column with the list's entry pointer wrapped as void*; a reader casts
        // it back to TDataObject*.
        return QVariant::fromValue(static_cast<void *>(FEntries.Entry(index.row())));
    default:
        break;
    }
    return QVariant();
}

bool TEntryListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only the Source check mark can be set; every other role and column is refused.
    if (!index.isValid() || index.column() != ecSource || role != Qt::CheckStateRole)
        return false;
    // Anything but Qt::Checked, Qt::PartiallyChecked included, counts as unchecked.
    const bool checked = value.toInt() == Qt::Checked;
    // Already in that state: success is reported without writing or signalling, so checkChanged
    // fires only on real changes.
    if (FEntries.IsChecked(index.row()) == checked)
        return true;
    FEntries.SetChecked(index.row(), checked);
    // Emitted after the list holds the new state, so a listener reading IsChecked sees it.
    emit checkChanged(index.row(), checked);
    return true;
}

Qt::ItemFlags TEntryListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // No column is editable; ecSource alone also gets a check box.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == ecSource)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant TEntryListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ecColumnCount)
        return QVariant();
    // Only horizontal DisplayRole captions; any other role gets an empty QVariant.
    return role == Qt::DisplayRole ? QVariant(FCaptions.at(section)) : QVariant();
}

bool TEntryListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                                    int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ecColumnCount
        || (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    FCaptions[section] = value.toString();
    // Views repaint just this one section.
    emit headerDataChanged(orientation, section, section);
    return true;
}
