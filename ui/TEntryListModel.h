// TEntryListModel: the entry list as lvMain shows it. One row per entry of
// the engine's list, with the texts of its columns, its check mark (the
// entry's active flag) and its image; the texts are made from the values the
// entries report, at the moment they report them.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

#include "OleDateTime.h"

class TDataObject;
class TEntryList;
struct TEntryFacts;

// Columns in display order.
enum TEntryColumn {
    ecSource = 0,      // row caption: FSource
    ecDest = 1,
    ecStatus = 2,
    ecProcessed = 3,
    ecSchedule = 4,
    ecLastCopy = 5,
    ecNextCopy = 6,
    ecColumnCount = 7,
};

// The image index of a row in the main window's image list.
enum TRowImage { riRunning = 17, riIdle = 19 };

class TEntryListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Extra data roles. ImageIndexRole (column 0) gives the row image's index in
    // the window's image list (TRowImage); EntryRole gives the TDataObject*.
    enum Roles { ImageIndexRole = Qt::UserRole + 1, EntryRole };

    // Follows `entries` (not owned, must outlive the model) from now on; rows
    // it holds already are shown with empty texts.
    explicit TEntryListModel(TEntryList &entries, QObject *parent = nullptr);

    TEntryList &Entries() const { return FEntries; }

    // What the entries report (UI thread); entries not in the list are ignored.
    void ShowStatus(const TDataObject &entry, const QString &status);
    void ShowProcessed(const TDataObject &entry, int count);
    // Caption, Destination, Schedule, Last Copy and Next Copy.
    void ShowFacts(const TDataObject &entry, const TEntryFacts &facts);
    void ShowRunning(const TDataObject &entry, bool running);
    // Whether the entry's source is watched for changes (TWatchState), shown
    // as the Schedule column's tooltip: "watching", or "not watching" and why.
    void ShowWatching(const TDataObject *entry, int state, const QString &why);
    QString ScheduleTip(int row) const;

    void SetImage(int row, int imageIndex);
    void SetText(int row, int column, const QString &text);
    QString Text(int row, int column) const;
    int Image(int row) const;

    // Column widths in pixels, for the view.
    static int ColumnWidth(int column);

    // QAbstractItemModel
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // Captions may be replaced (translations); DisplayRole only.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

signals:
    // The user changed a row's check mark through the view.
    void checkChanged(int row, bool checked);

private:
    struct TRowView {
        QString texts[ecColumnCount];
        QString scheduleTip;
        int image = riIdle;
    };
    bool ValidRow(int row) const { return row >= 0 && row < static_cast<int>(FRows.size()); }

    TEntryList &FEntries;
    std::vector<TRowView> FRows;   // parallel to the entries' rows
    QStringList FCaptions;
};
