#pragma once

#include "customerlist/CustomerListCount.h"
#include "data/ConnectionSetting.h"
#include "data/CustomerDirectory.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QVariantList>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

class Connection;
class CustomerListKeys;
class QTimer;

// The customers of Kunden as a table that reads only the pages a view asks for, so a list of
// a million customers opens at once. Where an index serves the unfiltered list's order, a page
// and the row of a customer are read at their position and no list of keys is kept; otherwise
// the keys of the whole view are read in one query and kept in their order, and a page is read
// by its keys. Either way the last page costs what the first does. Database trouble never
// leaves the model: it empties itself and reports through loadFailed().
class CustomerListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        Name,
        Vorname,
        Strasse,
        Plz,
        Ort,
        Geburtsdatum,
        Telefon,
        Kundennummer,
        ColumnCount
    };
    static constexpr qint32 PageSize = 256;
    static constexpr int CachedPages = 8;
    static constexpr int IdRole = Qt::UserRole;

    explicit CustomerListModel(QObject *parent = nullptr);
    ~CustomerListModel() override;

    // Opens a connection of its own when there is none for this setting, then counts anew.
    void load(const ConnectionSetting &setting);
    // The same with the first page of the unfiltered list in its first order, read already
    // (CustomerListFirstLoad); reads it anew when the model shows another view. A page whose
    // total is -1 is shown alone until setLateTotal() brings the number of all customers.
    void load(const ConnectionSetting &setting, CustomerDirectory::FirstPage first,
        CustomerSort sort, Qt::SortOrder order);
    // The count that follows such a page: the list grows to it, and totalChanged() tells. A
    // count of -1 (it failed), or one for a list the model has counted anew since, is dropped.
    void setLateTotal(qint32 total);
    // Whether the total still waits for that count.
    bool isCounting() const { return m_totalPending; }
    // Whether the filter's rows are still being counted: what it finds near the start of the
    // list is shown, and the list grows to all it finds when the count comes (totalChanged).
    // A row found by rowOfKey meanwhile is shown at once, with every row before it.
    bool isCountingFound() const { return m_foundPending; }
    // For tests: a count that comes is kept back until this is called with false, so that
    // the list can be looked at while its count is missing.
    void holdLateCounts(bool hold);
    // How many rows of the list's order a filter is first looked for in; a table no larger is
    // read whole at once. FirstPageWithin unless told (tests tell less, so that a small table
    // shows what a large one does).
    void setFirstPageWithin(qint32 rows) { m_firstPageWithin = rows; }
    // Drops the connection and all rows.
    void close();
    bool isLoaded() const { return m_loaded; }
    QString errorText() const { return m_error; }

    // Shows the customers in this order of their keys instead of by a column, until the next
    // sort by a column or load; the filter still narrows the list. Needs a loaded model.
    void showInOrder(const QList<qint32> &keys);
    bool hasExplicitOrder() const { return m_explicitOrder.has_value(); }

    void setFilter(const QString &filter);
    QString filter() const { return m_filter; }
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    // All customers, whatever the filter.
    qint32 totalCount() const { return m_total; }
    // How many pages the database was asked for since the model was made.
    int pagesFetched() const { return m_pagesFetched; }

    // While one lives (a paint of the list), a page the rows need is waited for only
    // briefly (DatabaseTask::runBriefly): rows of a page not read by then are shown empty,
    // and dataChanged() brings them once it has arrived.
    class Painting
    {
    public:
        explicit Painting(const CustomerListModel &model)
            : m_model(model)
            , m_was(std::exchange(model.m_painting, true))
        { }
        ~Painting() { m_model.m_painting = m_was; }
        Painting(const Painting &) = delete;
        Painting &operator=(const Painting &) = delete;

    private:
        const CustomerListModel &m_model;
        bool m_was;
    };
    // A page that a paint asked for is still being read.
    bool isReadingPage() const { return m_pageInFlight; }

    std::optional<CustomerRow> customerAt(int row) const;
    // The row of the customer under the current filter and order; none when the filter leaves
    // it out or it does not exist. Database trouble empties the model, as in load().
    // near: the row it was last seen in, if known; from the back half its row is counted from
    // the end, which costs less there.
    std::optional<int> rowOfKey(qint32 key, int near = -1);
    // Reads the customers anew, as load(), and then finds the customer's row, as rowOfKey().
    // What the list knew before (the rows it had read, the keys of the whole list once they
    // came) places the customer without counting where nothing but this customer (stored or
    // added) and the removed one (0: none) changed, as its neighbours in the new list show;
    // else it is counted.
    std::optional<int> reloadAndFind(
        const ConnectionSetting &setting, qint32 key, qint32 removed = 0, int near = -1);
    // Whether the keys of the whole list are read (CustomerListKeys), which places any
    // customer at the next reloadAndFind().
    bool hasKeysOfList() const;
    // A list this long reads them, when its rows are found in the index.
    static constexpr qint32 KeysOfListFrom = 8 * PageSize;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    static CustomerSort sortKey(int column);
    // The title of a column.
    static QString columnTitle(int column);
    // What a column shows of a customer.
    static QString displayText(const CustomerRow &customer, int column);

    // The German sentence and what the database said, for an error the list reports.
    struct Failure
    {
        QString message;
        QString details;
    };
    static Failure failureOf(const std::exception_ptr &error);

Q_SIGNALS:
    void loaded();
    // The keys of the whole list are read.
    void keysOfListRead();
    // The total, and maybe the rows, after a late count.
    void totalChanged();
    // message: the German sentence; details: what the database said.
    void loadFailed(const QString &message, const QString &details);

private:
    struct Page
    {
        qint32 number;
        QList<std::optional<CustomerRow>> rows;
    };
    // What reading a page needs to know of the view, so that the read can go on while the
    // window's thread does other things.
    struct PageRequest
    {
        qint32 number = 0;
        qint32 count = 0;
        QString filter;
        CustomerSort sort = CustomerSort::Nachname;
        Qt::SortOrder order = Qt::AscendingOrder;
        bool explicitOrder = false;
        bool keysComplete = true;
        std::optional<bool> byPosition;
        QList<qint32> keys; // the page's, when all keys are known
    };
    // What the read found out besides the rows.
    struct PageReply
    {
        std::optional<bool> byPosition;
        std::optional<QList<qint32>> allKeys;
        QList<std::optional<CustomerRow>> rows;
    };

    // The rows of customers of the unfiltered list known before a reload, and its order.
    struct Landmarks
    {
        int sortColumn = Name;
        Qt::SortOrder sortOrder = Qt::AscendingOrder;
        qint32 count = 0;
        QList<std::pair<qint32, qint32>> rows; // key, row; by key
        std::unique_ptr<CustomerListKeys> keys;
        std::optional<qint32> rowOf(qint32 key) const;
    };
    Landmarks takeLandmarks();
    std::optional<int> rowFromLandmarks(const Landmarks &before, qint32 key, qint32 removed);
    void readKeysOfList();
    void adoptKeysOfList(const CustomerListKeys &keys);
    std::optional<qint32> countAfter(const Landmarks &before, qint32 key, qint32 removed) const;

    const CustomerRow *rowAt(int row) const;
    template <class Read> auto onDirectory(Read read) const;
    void dropConnection();
    void repaintLater() const;
    // Reads the view's keys anew and forgets every page; on failure the model is left empty.
    void recount(bool withTotal);
    void recountNow(bool withTotal);
    void useSetting(const ConnectionSetting &setting);
    bool openConnection(const ConnectionSetting &setting);
    CustomerDirectory &directory() const;
    void showFirstPage(CustomerDirectory::FirstPage first);
    // The rows the model shows, in this order.
    void setKeys(QList<qint32> keys);
    // The unfiltered list starts from its first page alone; the keys of the rest are read
    // the first time a row beyond it is needed.
    void ensureKeys() const;
    // Whether pages and rows are found by their position in the index rather than in m_keys.
    bool byPosition() const;
    const Page &fetchPage(qint32 number) const;
    // The page read for a paint, or none while it is still being read.
    const Page *fetchPageBriefly(qint32 number) const;
    const Page *cachedPage(qint32 number) const;
    PageRequest pageRequest(qint32 number) const;
    // Throws what the database reports.
    PageReply readPage(const PageRequest &request) const;
    const Page &keepPage(qint32 number, PageReply reply) const;
    void pageArrived(qint32 number, quint64 generation, std::optional<PageReply> reply,
        const std::exception_ptr &error);
    // What the filter finds among the first rows of the list's order, shown before the rest is
    // counted (and, if few, read) on a thread of its own; all of a small table at once.
    void showFilterFirst(CustomerSort sort);
    void foundCounted(const CustomerListCount::Result &result);
    void showAllFound(qint32 found, const std::optional<QList<qint32>> &keys);
    // The list's length as far as it is known: -1 while its count is missing.
    qint32 knownLength() const { return m_foundPending ? -1 : m_count; }
    QList<qint32> keysPassingFilter() const;
    void failLater(const std::exception_ptr &error) const;
    void fail(const QString &message, const QString &details);

    ConnectionSetting m_setting;
    bool m_loaded = false;
    // Opened at the first read; a list shown from a page read ahead needs none until then.
    mutable std::unique_ptr<Connection> m_connection;
    mutable std::unique_ptr<CustomerDirectory> m_directory;
    QString m_filter;
    // The filter before the last change, which tells whether the text was typed further.
    QString m_previousFilter;
    std::optional<QList<qint32>> m_explicitOrder;
    int m_sortColumn = Name;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    mutable QList<qint32> m_keys;
    mutable bool m_keysComplete = true;
    mutable std::optional<bool> m_byPosition;
    // A filter that finds many is read at its positions in the index: its rows lie close
    // together there. Few found are read by their keys, which one scan of the table finds.
    static constexpr qint32 PositionsFrom = 8 * PageSize;
    static constexpr qint32 FoundShare = 50;
    // How far into the list's order a filter's first page is looked for: a page of a letter
    // found in one row of sixteen; a filter that finds less there costs no more than these
    // rows before the first paint.
    static constexpr qint32 FirstPageWithin = 16 * PageSize;
    qint32 m_firstPageWithin = FirstPageWithin;
    std::unique_ptr<CustomerListCount> m_counter;
    // Counts every view, so that a late count of one no longer shown is dropped.
    quint64 m_view = 0;
    bool m_foundPending = false;
    bool m_holdCounts = false;
    std::optional<CustomerListCount::Result> m_heldCount;
    qint32 m_count = 0;
    qint32 m_total = 0;
    // Until the late count: m_total is the first page's length, and so is m_count while the
    // list shown is the one the page began.
    bool m_totalPending = false;
    // Whether m_total is a count of the table, which a sort can show again.
    bool m_totalCounted = false;
    bool m_rowsPending = false;
    QString m_error;
    // data() is const, yet reading a page is what makes the model lazy.
    mutable QList<Page> m_pages; // most recently used first
    mutable int m_pagesFetched = 0;
    mutable bool m_fetchFailed = false;
    mutable bool m_inPaint = false;
    mutable bool m_painting = false;
    mutable bool m_pageInFlight = false;
    // Counts the changes of the view, so that a page read for an earlier one is dropped.
    quint64 m_generation = 0;
    bool m_recounting = false;
    enum Recount { NoRecount, RecountView, RecountWithTotal };
    Recount m_recountAgain = NoRecount;
    mutable bool m_repaintPending = false;
    // Read in the background for a large unfiltered list whose rows are found in the index.
    std::unique_ptr<CustomerListKeys> m_keysOfList;
    // After the paint that follows a load.
    static constexpr int KeysOfListAfterMilliseconds = 200;
    QTimer *m_keysOfListDelay = nullptr;
    static constexpr int RepaintAfterMilliseconds = 100;
};
