#include "customerlist/CustomerListModel.h"

#include "customerlist/CustomerListKeys.h"
#include "data/Connection.h"
#include "data/DatabaseTask.h"
#include "data/KundoraError.h"

#include <QMetaObject>
#include <QScopedValueRollback>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <limits>

CustomerListModel::Failure CustomerListModel::failureOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const KundoraError &kundoraError) {
        return { kundoraError.message(), kundoraError.details() };
    } catch (const std::exception &other) {
        return { CustomerListModel::tr("Unerwarteter Fehler."),
            QString::fromLocal8Bit(other.what()) };
    } catch (...) {
        return { CustomerListModel::tr("Unbekannter Fehler."), QString() };
    }
}

namespace {

// One still reading goes once it has stopped, so that nobody waits for it.
void discard(std::unique_ptr<CustomerListKeys> &keys)
{
    if (!keys)
        return;
    if (keys->isFinished()) {
        keys.reset();
        return;
    }
    CustomerListKeys *reading = keys.release();
    reading->stop();
    QObject::connect(reading, &CustomerListKeys::finished, reading, &QObject::deleteLater);
}

} // namespace

CustomerListModel::CustomerListModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_keysOfListDelay(new QTimer(this))
{
    m_keysOfListDelay->setSingleShot(true);
    m_keysOfListDelay->setInterval(KeysOfListAfterMilliseconds);
    connect(m_keysOfListDelay, &QTimer::timeout, this, &CustomerListModel::readKeysOfList);
    connect(this, &CustomerListModel::loaded, m_keysOfListDelay, qOverload<>(&QTimer::start));
    connect(this, &CustomerListModel::totalChanged, m_keysOfListDelay, qOverload<>(&QTimer::start));
}

CustomerListModel::~CustomerListModel()
{
    m_keysOfList.reset();
    dropConnection();
}

// The connection lives on the database thread (DatabaseTask) and is closed there; the
// directory refers to it, so it goes first.
void CustomerListModel::dropConnection()
{
    m_counter.reset();
    if (!m_directory && !m_connection)
        return;
    // A page still read for a paint is not waited for at a frozen server.
    if (m_pageInFlight)
        DatabaseTask::cancel();
    DatabaseTask::runBlocking([this] {
        m_directory.reset();
        m_connection.reset();
    });
}

// Every read runs on the database thread. A reload or a search handles the window's events
// meanwhile; a page read for a paint does not, since no second paint may start inside it.
template <class Read> auto CustomerListModel::onDirectory(Read read) const
{
    const auto step = [this, &read] { return read(directory()); };
    return m_inPaint ? DatabaseTask::runBlocking(step) : DatabaseTask::run(step);
}

void CustomerListModel::load(const ConnectionSetting &setting)
{
    m_explicitOrder.reset();
    if (openConnection(setting))
        recount(true);
}

void CustomerListModel::load(const ConnectionSetting &setting, CustomerDirectory::FirstPage first,
    CustomerSort sort, Qt::SortOrder order)
{
    m_explicitOrder.reset();
    useSetting(setting);
    if (!m_filter.isEmpty() || sort != sortKey(m_sortColumn) || order != m_sortOrder) {
        recount(true);
        return;
    }
    discard(m_keysOfList);
    beginResetModel();
    ++m_view;
    m_foundPending = false;
    m_heldCount.reset();
    m_fetchFailed = false;
    const bool late = first.total < 0;
    showFirstPage(std::move(first));
    m_totalPending = late;
    m_rowsPending = late;
    m_error.clear();
    endResetModel();
    Q_EMIT loaded();
}

void CustomerListModel::setLateTotal(qint32 total)
{
    if (!m_totalPending || !m_loaded || total < 0)
        return;
    ++m_generation;
    m_totalPending = false;
    m_total = total;
    m_totalCounted = true;
    if (m_rowsPending && total > m_count) {
        // Rows beyond the page are read at their positions or by the keys, as after any load.
        beginInsertRows(QModelIndex(), m_count, total - 1);
        m_count = total;
        m_keysComplete = false;
        m_byPosition.reset();
        endInsertRows();
    }
    m_rowsPending = false;
    Q_EMIT totalChanged();
}

// Another database, or the first one, starts without a connection; the next read opens one.
void CustomerListModel::useSetting(const ConnectionSetting &setting)
{
    if (m_loaded && setting == m_setting)
        return;
    dropConnection();
    m_setting = setting;
    m_loaded = true;
}

// False when it failed; the model is then empty and has said why.
bool CustomerListModel::openConnection(const ConnectionSetting &setting)
{
    useSetting(setting);
    // one closed under the model is opened anew
    if (m_connection && !m_connection->isOpen())
        dropConnection();
    try {
        onDirectory([](CustomerDirectory &) { return true; });
    } catch (...) {
        const Failure failure = failureOf(std::current_exception());
        fail(failure.message, failure.details);
        return false;
    }
    return true;
}

// Throws what opening the connection reports.
CustomerDirectory &CustomerListModel::directory() const
{
    if (!m_directory) {
        m_connection = std::make_unique<Connection>(m_setting);
        m_directory = std::make_unique<CustomerDirectory>(*m_connection);
    }
    return *m_directory;
}

// Count and first page: the list is on screen before its keys are.
void CustomerListModel::showFirstPage(CustomerDirectory::FirstPage first)
{
    QList<qint32> keys;
    Page page { 0, {} };
    for (CustomerRow &row : first.rows) {
        keys.append(row.id);
        page.rows.append(std::move(row));
    }
    setKeys(std::move(keys));
    if (first.total >= 0) {
        m_count = first.total;
        m_total = first.total;
        m_totalPending = false;
        m_totalCounted = true;
    } else {
        m_total = m_count;
    }
    m_keysComplete = m_keys.size() >= m_count;
    m_byPosition.reset();
    ++m_pagesFetched;
    m_pages.prepend(std::move(page));
}

void CustomerListModel::close()
{
    beginResetModel();
    ++m_generation;
    m_loaded = false;
    discard(m_keysOfList);
    dropConnection();
    m_explicitOrder.reset();
    m_pages.clear();
    m_keys.clear();
    m_count = 0;
    m_total = 0;
    m_totalCounted = false;
    m_totalPending = false;
    m_rowsPending = false;
    ++m_view;
    m_foundPending = false;
    m_heldCount.reset();
    m_error.clear();
    m_fetchFailed = false;
    endResetModel();
}

void CustomerListModel::setFilter(const QString &filter)
{
    if (filter == m_filter)
        return;
    m_previousFilter = m_filter;
    m_filter = filter;
    if (m_loaded)
        recount(false);
}

void CustomerListModel::showInOrder(const QList<qint32> &keys)
{
    if (!m_loaded)
        return;
    m_explicitOrder = keys;
    recount(false);
}

void CustomerListModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ColumnCount)
        return;
    if (column == m_sortColumn && order == m_sortOrder && !m_explicitOrder)
        return;
    m_explicitOrder.reset();
    m_sortColumn = column;
    m_sortOrder = order;
    if (m_loaded)
        recount(false);
}

CustomerSort CustomerListModel::sortKey(int column)
{
    switch (column) {
    case Vorname:
        return CustomerSort::Vorname;
    case Strasse:
        return CustomerSort::Strasse;
    case Plz:
        return CustomerSort::Plz;
    case Ort:
        return CustomerSort::Ort;
    case Geburtsdatum:
        return CustomerSort::Geburtsdatum;
    case Telefon:
        return CustomerSort::Telefonnummer;
    case Kundennummer:
        return CustomerSort::Kundennummer;
    default:
        return CustomerSort::Nachname;
    }
}

void CustomerListModel::recount(bool withTotal)
{
    // The database step handles events, among them a timer that asks for this again: that
    // comes after the step, not inside its reset.
    if (m_recounting) {
        if (withTotal || m_recountAgain == NoRecount)
            m_recountAgain = withTotal ? RecountWithTotal : RecountView;
        return;
    }
    const QScopedValueRollback recounting(m_recounting, true);
    recountNow(withTotal);
    while (m_recountAgain != NoRecount) {
        const bool again = m_recountAgain == RecountWithTotal;
        m_recountAgain = NoRecount;
        recountNow(again);
    }
}

void CustomerListModel::recountNow(bool withTotal)
{
    discard(m_keysOfList);
    // A list whose count is missing is not known to be short.
    const bool fewBefore = !m_foundPending && m_count <= PositionsFrom;
    // the count of the list shown so far would only slow this one down
    if (m_counter && m_foundPending)
        m_counter->stop();
    beginResetModel();
    ++m_generation;
    ++m_view;
    m_foundPending = false;
    m_heldCount.reset();
    m_pages.clear();
    m_fetchFailed = false;
    m_rowsPending = false;
    try {
        const CustomerSort sort = sortKey(m_sortColumn);
        if (m_explicitOrder) {
            setKeys(m_filter.isEmpty() ? *m_explicitOrder : keysPassingFilter());
            if (withTotal || m_filter.isEmpty()) {
                m_total = m_filter.isEmpty()
                    ? m_count
                    : onDirectory([&](CustomerDirectory &d) { return d.count(QString()); });
                m_totalCounted = !m_filter.isEmpty();
            }
            if (m_count > 0)
                fetchPage(0);
        } else if (m_filter.isEmpty() && !withTotal && m_totalCounted && !m_totalPending) {
            // A sort or a cleared filter shows the customers counted at the load; counting a
            // large table again would cost more than the page.
            CustomerDirectory::FirstPage first;
            first.rows = onDirectory(
                [&](CustomerDirectory &d) { return d.firstRows(sort, m_sortOrder, PageSize); });
            first.total = first.rows.size() < PageSize
                ? qint32(first.rows.size())
                : std::max(m_total, qint32(first.rows.size()));
            showFirstPage(std::move(first));
        } else if (m_filter.isEmpty()) {
            showFirstPage(onDirectory(
                [&](CustomerDirectory &d) { return d.firstPage(sort, m_sortOrder, PageSize); }));
        } else {
            if (withTotal) {
                m_total = onDirectory([&](CustomerDirectory &d) { return d.count(QString()); });
                m_totalPending = false;
                m_totalCounted = true;
            }
            // Each statement here scans the table: a text typed further finds no more than
            // before, so when that was few, or is likely few, their keys are read at once.
            const bool narrower = !m_previousFilter.isEmpty()
                && m_filter.contains(m_previousFilter, Qt::CaseInsensitive);
            std::optional<QList<qint32>> few;
            const bool indexed
                = onDirectory([&](CustomerDirectory &d) { return d.indexedOrder(sort); });
            if (indexed && !withTotal) {
                showFilterFirst(sort);
                m_error.clear();
                endResetModel();
                Q_EMIT loaded();
                return;
            }
            if (!indexed || (narrower && fewBefore)) {
                few = onDirectory(
                    [&](CustomerDirectory &d) { return d.keys(m_filter, sort, m_sortOrder); });
            } else if (narrower) {
                QList<qint32> first = onDirectory([&](CustomerDirectory &d) {
                    return d.keys(m_filter, sort, m_sortOrder, PositionsFrom + 1);
                });
                if (first.size() <= PositionsFrom)
                    few = std::move(first);
            }
            const qint32 found = few
                ? qint32(few->size())
                : onDirectory([&](CustomerDirectory &d) { return d.count(m_filter); });
            if (!few && found > PositionsFrom && found >= m_total / FoundShare) {
                m_keys.clear();
                m_keysComplete = false;
                m_byPosition = true;
                m_count = found;
            } else {
                setKeys(few ? std::move(*few) : onDirectory([&](CustomerDirectory &d) {
                    return d.keys(m_filter, sort, m_sortOrder);
                }));
            }
            if (m_count > 0)
                fetchPage(0);
        }
    } catch (...) {
        m_keys.clear();
        m_pages.clear();
        m_count = 0;
        m_foundPending = false;
        endResetModel();
        const Failure failure = failureOf(std::current_exception());
        fail(failure.message, failure.details);
        return;
    }
    m_error.clear();
    endResetModel();
    Q_EMIT loaded();
}

// Throws what the database reports.
void CustomerListModel::showFilterFirst(CustomerSort sort)
{
    // A small table is read whole by the one statement, so its list is complete at once.
    const bool small = m_totalCounted && !m_totalPending && m_total <= m_firstPageWithin;
    constexpr qint32 everything = std::numeric_limits<qint32>::max();
    QList<qint32> first = onDirectory([&](CustomerDirectory &d) {
        return d.keysNearStart(m_filter, sort, m_sortOrder, small ? everything : PageSize,
            small ? everything : m_firstPageWithin);
    });
    if (small) {
        setKeys(std::move(first));
        if (m_count > 0)
            fetchPage(0);
        return;
    }
    // What the first rows hold is the start of the list; a full page of it tells that the
    // filter finds many, whose rows are read at their positions.
    const bool many = first.size() == PageSize;
    Page page { 0, onDirectory([&](CustomerDirectory &d) { return d.rows(first); }) };
    m_keys.clear();
    m_keysComplete = false;
    m_byPosition = many;
    m_count = qint32(first.size());
    m_foundPending = true;
    ++m_pagesFetched;
    m_pages.prepend(std::move(page));
    if (!m_counter) {
        m_counter = std::make_unique<CustomerListCount>(m_setting);
        connect(
            m_counter.get(), &CustomerListCount::counted, this, &CustomerListModel::foundCounted);
    }
    // Few found are kept as keys, as when they are counted first.
    const qint32 keysBelow = std::max(PositionsFrom + 1, m_total / FoundShare);
    m_counter->start(m_view, m_filter, sort, m_sortOrder, keysBelow, !many);
}

void CustomerListModel::holdLateCounts(bool hold)
{
    m_holdCounts = hold;
    if (!hold && m_heldCount) {
        const CustomerListCount::Result held = *std::exchange(m_heldCount, std::nullopt);
        foundCounted(held);
    }
}

void CustomerListModel::foundCounted(const CustomerListCount::Result &result)
{
    if (result.generation != m_view || !m_foundPending)
        return;
    if (m_holdCounts) {
        m_heldCount = result;
        return;
    }
    if (!result.failure.isEmpty()) {
        fail(result.failure, result.details);
        return;
    }
    showAllFound(result.count, result.keys);
}

// The list grows or shrinks to what the filter finds without a reset, so what the user selected
// meanwhile stays; rows already read keep their place, as the order is the same.
void CustomerListModel::showAllFound(qint32 found, const std::optional<QList<qint32>> &keys)
{
    m_foundPending = false;
    if (keys)
        found = qint32(keys->size());
    // a first page that was short is short no more
    if (found != m_count && m_count < PageSize)
        m_pages.clear();
    if (found > m_count) {
        beginInsertRows(QModelIndex(), m_count, found - 1);
        m_count = found;
        endInsertRows();
    } else if (found < m_count) {
        // customers deleted since the page was read
        beginRemoveRows(QModelIndex(), found, m_count - 1);
        m_count = found;
        m_pages.clear();
        endRemoveRows();
    }
    if (keys) {
        m_keys = *keys;
        m_keysComplete = true;
        m_byPosition.reset();
    } else {
        m_keys.clear();
        m_keysComplete = false;
        m_byPosition = true;
    }
    Q_EMIT totalChanged();
}

void CustomerListModel::setKeys(QList<qint32> keys)
{
    ++m_generation;
    m_keys = std::move(keys);
    m_keysComplete = true;
    m_byPosition.reset();
    m_count = qint32(m_keys.size());
    m_pages.clear();
}

QList<qint32> CustomerListModel::keysPassingFilter() const
{
    const QList<qint32> matching
        = onDirectory([&](CustomerDirectory &d) { return d.keys(m_filter); });
    const QSet<qint32> found(matching.cbegin(), matching.cend());
    QList<qint32> keys;
    for (const qint32 key : std::as_const(*m_explicitOrder)) {
        if (found.contains(key))
            keys.append(key);
    }
    return keys;
}

// Throws what the database reports. The count stays as it was: rows the table gained since
// are not shown, rows it lost show empty.
void CustomerListModel::ensureKeys() const
{
    if (m_keysComplete)
        return;
    m_keys = onDirectory(
        [&](CustomerDirectory &d) { return d.keys(m_filter, sortKey(m_sortColumn), m_sortOrder); });
    m_keysComplete = true;
}

// Throws what the database reports.
bool CustomerListModel::byPosition() const
{
    if (m_keysComplete)
        return false;
    if (!m_byPosition)
        m_byPosition = onDirectory(
            [&](CustomerDirectory &d) { return d.indexedOrder(sortKey(m_sortColumn)); });
    return *m_byPosition;
}

// Throws what the database reports.
const CustomerListModel::Page &CustomerListModel::fetchPage(qint32 number) const
{
    if (const Page *page = cachedPage(number))
        return *page;
    const PageRequest request = pageRequest(number);
    return keepPage(
        number, onDirectory([this, &request](CustomerDirectory &) { return readPage(request); }));
}

// Throws what the database reports at once; a failure that comes later empties the model.
const CustomerListModel::Page *CustomerListModel::fetchPageBriefly(qint32 number) const
{
    if (const Page *page = cachedPage(number))
        return page;
    auto *self = const_cast<CustomerListModel *>(this);
    const quint64 generation = m_generation;
    std::optional<PageReply> reply = DatabaseTask::runBriefly(
        [this, request = pageRequest(number)] { return readPage(request); }, self,
        [self, number, generation](std::optional<PageReply> late, const std::exception_ptr &error) {
            self->pageArrived(number, generation, std::move(late), error);
        });
    if (!reply) {
        m_pageInFlight = true;
        return nullptr;
    }
    return &keepPage(number, std::move(*reply));
}

// Most recently used first.
const CustomerListModel::Page *CustomerListModel::cachedPage(qint32 number) const
{
    const auto cached = std::find_if(m_pages.begin(), m_pages.end(),
        [number](const Page &page) { return page.number == number; });
    if (cached == m_pages.end())
        return nullptr;
    if (cached != m_pages.begin())
        std::rotate(m_pages.begin(), cached, cached + 1);
    return &m_pages.front();
}

CustomerListModel::PageRequest CustomerListModel::pageRequest(qint32 number) const
{
    PageRequest request;
    request.number = number;
    request.count = knownLength();
    request.filter = m_filter;
    request.sort = sortKey(m_sortColumn);
    request.order = m_sortOrder;
    request.explicitOrder = m_explicitOrder.has_value();
    request.keysComplete = m_keysComplete;
    request.byPosition = m_byPosition;
    if (m_keysComplete)
        request.keys = m_keys.mid(qsizetype(number) * PageSize, PageSize);
    return request;
}

// On the database thread: refers to nothing of the model but its directory.
CustomerListModel::PageReply CustomerListModel::readPage(const PageRequest &request) const
{
    CustomerDirectory &d = directory();
    PageReply reply;
    QList<qint32> keys = request.keys;
    if (!request.keysComplete) {
        const qint32 first = request.number * PageSize;
        // Without an index each read at a position sorts the table once, which for the end of
        // the list (End, the scroll bar at the bottom) still costs less than all of its keys.
        // (a count of -1: the list's length is not known yet)
        bool atPositions
            = !request.explicitOrder && request.count >= 0 && first >= request.count - 2 * PageSize;
        if (!atPositions) {
            reply.byPosition
                = request.byPosition ? *request.byPosition : d.indexedOrder(request.sort);
            atPositions = *reply.byPosition;
        }
        if (atPositions) {
            keys = d.keysAt(
                request.filter, request.sort, request.order, first, PageSize, request.count);
        } else {
            reply.allKeys = d.keys(request.filter, request.sort, request.order);
            keys = reply.allKeys->mid(first, PageSize);
        }
    }
    reply.rows = d.rows(keys);
    return reply;
}

const CustomerListModel::Page &CustomerListModel::keepPage(qint32 number, PageReply reply) const
{
    if (reply.byPosition)
        m_byPosition = reply.byPosition;
    if (reply.allKeys) {
        m_keys = std::move(*reply.allKeys);
        m_keysComplete = true;
    }
    ++m_pagesFetched;
    if (m_pages.size() >= CachedPages)
        m_pages.removeLast();
    m_pages.prepend(Page { number, std::move(reply.rows) });
    return m_pages.front();
}

// A page read for a paint that took longer: its rows are painted now. One read for a view
// shown no longer is dropped, and so is its failure: the new view's own reads report.
void CustomerListModel::pageArrived(qint32 number, quint64 generation,
    std::optional<PageReply> reply, const std::exception_ptr &error)
{
    m_pageInFlight = false;
    if (generation != m_generation || !m_loaded)
        return;
    if (error) {
        const Failure failure = failureOf(error);
        fail(failure.message, failure.details);
        return;
    }
    keepPage(number, std::move(*reply));
    const int first = number * PageSize;
    const int last = std::min(m_count, first + PageSize) - 1;
    if (last >= first)
        Q_EMIT dataChanged(index(first, 0), index(last, ColumnCount - 1));
}

// Views ask for many cells in a row; one failure is reported once, later, since emptying the
// model in the middle of a paint would pull the rows from under it.
void CustomerListModel::failLater(const std::exception_ptr &error) const
{
    m_fetchFailed = true;
    auto *self = const_cast<CustomerListModel *>(this);
    const Failure failure = failureOf(error);
    QMetaObject::invokeMethod(
        self, [self, failure] { self->fail(failure.message, failure.details); },
        Qt::QueuedConnection);
}

void CustomerListModel::fail(const QString &message, const QString &details)
{
    beginResetModel();
    ++m_generation;
    m_explicitOrder.reset();
    // A connection that failed once is not trusted again; the next load opens a new one.
    m_loaded = false;
    discard(m_keysOfList);
    dropConnection();
    m_pages.clear();
    m_keys.clear();
    m_count = 0;
    m_total = 0;
    m_totalCounted = false;
    m_totalPending = false;
    m_rowsPending = false;
    ++m_view;
    m_foundPending = false;
    m_heldCount.reset();
    m_error = message;
    m_fetchFailed = false;
    endResetModel();
    Q_EMIT loadFailed(message, details);
}

const CustomerRow *CustomerListModel::rowAt(int row) const
{
    if (row < 0 || row >= m_count || !m_loaded || m_fetchFailed)
        return nullptr;
    const qint32 number = row / PageSize;
    const bool cached = std::any_of(m_pages.cbegin(), m_pages.cend(),
        [number](const Page &page) { return page.number == number; });
    // A paint while a database step is under way shows what it has; the rest comes after.
    if (!cached && DatabaseTask::isRunning()) {
        repaintLater();
        return nullptr;
    }
    const Page *page = nullptr;
    try {
        if (m_painting) {
            page = fetchPageBriefly(number);
            if (!page)
                return nullptr;
        } else {
            const QScopedValueRollback inPaint(m_inPaint, true);
            page = &fetchPage(number);
        }
    } catch (...) {
        failLater(std::current_exception());
        return nullptr;
    }
    const qsizetype inPage = row - qsizetype(number) * PageSize;
    // A customer deleted since the keys were read leaves an empty row.
    if (inPage >= page->rows.size() || !page->rows.at(inPage))
        return nullptr;
    return &*page->rows.at(inPage);
}

void CustomerListModel::repaintLater() const
{
    if (m_repaintPending)
        return;
    m_repaintPending = true;
    auto *self = const_cast<CustomerListModel *>(this);
    QTimer::singleShot(RepaintAfterMilliseconds, self, [self] {
        self->m_repaintPending = false;
        if (self->m_count > 0)
            Q_EMIT self->dataChanged(
                self->index(0, 0), self->index(self->m_count - 1, ColumnCount - 1));
    });
}

std::optional<CustomerRow> CustomerListModel::customerAt(int row) const
{
    if (const CustomerRow *customer = rowAt(row))
        return *customer;
    return std::nullopt;
}

std::optional<int> CustomerListModel::rowOfKey(qint32 key, int near)
{
    if (!m_loaded || m_fetchFailed)
        return std::nullopt;
    qsizetype row = -1;
    try {
        // Few found so far: whether the customer is among all found is one lookup; its row
        // needs them all.
        if (m_foundPending && !byPosition()) {
            if (!onDirectory([&](CustomerDirectory &d) { return d.finds(key, m_filter); }))
                return std::nullopt;
            ensureKeys();
            showAllFound(0, m_keys);
        }
        if (byPosition() && near >= m_count / 2 && !m_totalPending && !m_foundPending) {
            row = onDirectory([&](CustomerDirectory &d) {
                return d.positionFromEnd(
                    key, m_filter, sortKey(m_sortColumn), m_sortOrder, m_count);
            }).value_or(-1);
        } else if (byPosition()) {
            row = onDirectory([&](CustomerDirectory &d) {
                return d.position(key, m_filter, sortKey(m_sortColumn), m_sortOrder);
            }).value_or(-1);
        } else {
            ensureKeys();
            row = m_keys.indexOf(key);
        }
    } catch (...) {
        const Failure failure = failureOf(std::current_exception());
        fail(failure.message, failure.details);
        return std::nullopt;
    }
    if (row >= m_count && m_foundPending) {
        beginInsertRows(QModelIndex(), m_count, int(row));
        m_count = qint32(row + 1);
        endInsertRows();
    }
    // A customer stored after the keys were read is not among the rows yet.
    if (row < 0 || row >= m_count)
        return std::nullopt;
    return int(row);
}

std::optional<int> CustomerListModel::reloadAndFind(
    const ConnectionSetting &setting, qint32 key, qint32 removed, int near)
{
    // what was known of another database tells nothing
    const Landmarks before = setting == m_setting ? takeLandmarks() : Landmarks();
    // Counting a large table costs more than all the rest: where the change is known, so is
    // the count, which the keys of the list read afterwards check.
    const std::optional<qint32> count = countAfter(before, key, removed);
    if (count && openConnection(setting)) {
        m_total = *count;
        m_totalCounted = true;
        m_totalPending = false;
        m_explicitOrder.reset();
        recount(false);
    } else {
        load(setting);
    }
    if (!m_loaded || m_fetchFailed)
        return std::nullopt;
    try {
        if (const std::optional<int> row = rowFromLandmarks(before, key, removed))
            return row;
    } catch (...) {
        const Failure failure = failureOf(std::current_exception());
        fail(failure.message, failure.details);
        return std::nullopt;
    }
    // a row counted from the end needs the count itself
    if (count)
        load(setting);
    return rowOfKey(key, near);
}

// The unfiltered list's length once the customer is stored or added and the removed one is
// gone, where what the list knew tells whether either was among its customers.
std::optional<qint32> CustomerListModel::countAfter(
    const Landmarks &before, qint32 key, qint32 removed) const
{
    if (before.count == 0 || !m_filter.isEmpty() || before.sortColumn != m_sortColumn
        || before.sortOrder != m_sortOrder || m_explicitOrder || !m_loaded)
        return std::nullopt;
    const std::optional<qint32> oldRow = before.rowOf(key);
    const std::optional<qint32> oldRemoved = removed != 0 ? before.rowOf(removed) : std::nullopt;
    if (!before.keys && (!oldRow || (removed != 0 && !oldRemoved)))
        return std::nullopt;
    return before.count + (oldRow ? 0 : 1) - (oldRemoved ? 1 : 0);
}

bool CustomerListModel::hasKeysOfList() const
{
    return m_keysOfList && m_keysOfList->isRead();
}

std::optional<qint32> CustomerListModel::Landmarks::rowOf(qint32 key) const
{
    const auto found = std::lower_bound(rows.cbegin(), rows.cend(), key,
        [](const std::pair<qint32, qint32> &entry, qint32 wanted) { return entry.first < wanted; });
    if (found != rows.cend() && found->first == key)
        return found->second;
    return keys ? keys->rowOf(key) : std::nullopt;
}

// What the list shows of the rows it has read, and the keys of the whole list where they
// were read for the list as it is shown.
CustomerListModel::Landmarks CustomerListModel::takeLandmarks()
{
    Landmarks before;
    // A filtered list has no keys of its own read afterwards that would set right a row which
    // another program moved a customer past meanwhile: it counts.
    if (!m_loaded || m_fetchFailed || m_explicitOrder || m_totalPending || m_keysComplete
        || !m_filter.isEmpty())
        return before;
    before.sortColumn = m_sortColumn;
    before.sortOrder = m_sortOrder;
    before.count = m_count;
    for (const Page &page : std::as_const(m_pages)) {
        for (qsizetype i = 0; i < page.rows.size(); ++i) {
            if (page.rows.at(i))
                before.rows.append({ page.rows.at(i)->id, page.number * PageSize + qint32(i) });
        }
    }
    std::sort(before.rows.begin(), before.rows.end());
    if (hasKeysOfList() && m_keysOfList->sort() == sortKey(m_sortColumn)
        && m_keysOfList->order() == m_sortOrder && m_keysOfList->count() == m_count)
        before.keys = std::move(m_keysOfList);
    return before;
}

// The customer's neighbours in the list as it is now, where they were before, and the one
// removed, tell where the customer is: each row before it then is a row before its successor
// that neither moved nor went. The predecessor has to agree, and the count with the change;
// else the table changed elsewhere too and the row is counted.
std::optional<int> CustomerListModel::rowFromLandmarks(
    const Landmarks &before, qint32 key, qint32 removed)
{
    if (before.count == 0 || !m_filter.isEmpty() || before.sortColumn != m_sortColumn
        || before.sortOrder != m_sortOrder || m_explicitOrder || m_totalPending || !byPosition())
        return std::nullopt;
    const std::optional<qint32> oldRow = before.rowOf(key);
    const std::optional<qint32> oldRemoved = removed != 0 ? before.rowOf(removed) : std::nullopt;
    // Without the keys of the whole list, a customer not among the rows read may be anywhere.
    if (!before.keys && (!oldRow || (removed != 0 && !oldRemoved)))
        return std::nullopt;
    if (m_count != before.count + (oldRow ? 0 : 1) - (oldRemoved ? 1 : 0))
        return std::nullopt;
    const CustomerSort sort = sortKey(m_sortColumn);
    const Qt::SortOrder backwards
        = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    const std::optional<QVariantList> values
        = onDirectory([&](CustomerDirectory &d) { return d.sortValues(key, m_filter, sort); });
    if (!values)
        return std::nullopt;
    const QList<qint32> after = onDirectory([&](CustomerDirectory &d) {
        return d.keysAfter(m_filter, sort, m_sortOrder, *values, key, PageSize);
    });
    const QList<qint32> ahead = onDirectory([&](CustomerDirectory &d) {
        return d.keysAfter(m_filter, sort, backwards, *values, key, PageSize);
    });
    const auto rowNow = [&](qint32 neighbour) -> std::optional<qint32> {
        const std::optional<qint32> was = before.rowOf(neighbour);
        if (!was)
            return std::nullopt;
        return *was - ((oldRow && *oldRow < *was) ? 1 : 0)
            - ((oldRemoved && *oldRemoved < *was) ? 1 : 0);
    };
    std::optional<qint32> row;
    if (after.isEmpty())
        row = m_count - 1;
    else
        row = rowNow(after.front());
    if (!row || *row < 0 || *row >= m_count)
        return std::nullopt;
    if (ahead.isEmpty() ? *row != 0 : rowNow(ahead.front()) != *row - 1)
        return std::nullopt;
    if (ahead.size() < std::min(*row, PageSize)
        || after.size() < std::min(m_count - 1 - *row, PageSize))
        return std::nullopt;
    // The page around it, from the keys just read: no read at its position, which would step
    // over every row before it.
    const qint32 number = *row / PageSize;
    const qint32 inPage = *row - number * PageSize;
    QList<qint32> keys = ahead.mid(0, inPage);
    std::reverse(keys.begin(), keys.end());
    keys.append(key);
    keys.append(after.mid(0, PageSize - 1 - inPage));
    PageReply page;
    page.rows = onDirectory([&](CustomerDirectory &d) { return d.rows(keys); });
    m_pages.removeIf([number](const Page &cached) { return cached.number == number; });
    keepPage(number, std::move(page));
    return int(*row);
}

// Only where rows are found in the index: elsewhere the list keeps its keys anyway.
void CustomerListModel::readKeysOfList()
{
    if (!m_loaded || m_fetchFailed || !m_filter.isEmpty() || m_explicitOrder || m_totalPending
        || m_count < KeysOfListFrom || m_keysOfList)
        return;
    // a step under way on the window's thread comes first
    if (DatabaseTask::isRunning()) {
        m_keysOfListDelay->start();
        return;
    }
    try {
        if (!byPosition())
            return;
    } catch (...) {
        // the list's next read meets the fault and says so
        return;
    }
    m_keysOfList
        = std::make_unique<CustomerListKeys>(m_setting, sortKey(m_sortColumn), m_sortOrder, this);
    CustomerListKeys *reading = m_keysOfList.get();
    connect(reading, &CustomerListKeys::finished, this, [this, reading] {
        if (m_keysOfList.get() != reading || !reading->isRead())
            return;
        adoptKeysOfList(*reading);
        Q_EMIT keysOfListRead();
    });
}

// A row placed without counting is off where another program moved customers past it
// meanwhile, and a count taken from the change where it added or deleted some; the list then
// shows each customer where the whole list has it, the selection going with its customer.
void CustomerListModel::adoptKeysOfList(const CustomerListKeys &keys)
{
    const bool agree = keys.count() == m_count
        && std::all_of(m_pages.cbegin(), m_pages.cend(), [&keys](const Page &page) {
               for (qsizetype i = 0; i < page.rows.size(); ++i) {
                   if (page.rows.at(i)
                       && keys.keyAt(page.number * PageSize + qint32(i)) != page.rows.at(i)->id)
                       return false;
               }
               return true;
           });
    if (agree)
        return;
    // a page still read for the rows as they were is dropped when it comes
    ++m_generation;
    const auto shownAt = [this](qint32 row) -> qint32 {
        for (const Page &page : std::as_const(m_pages)) {
            const qint32 inPage = row - page.number * PageSize;
            if (inPage >= 0 && inPage < page.rows.size() && page.rows.at(inPage))
                return page.rows.at(inPage)->id;
        }
        return 0;
    };
    if (keys.count() > m_count) {
        beginInsertRows(QModelIndex(), m_count, keys.count() - 1);
        m_count = keys.count();
        endInsertRows();
    }
    Q_EMIT layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex &index : before) {
        const qint32 key = shownAt(index.row());
        const std::optional<qint32> row = key != 0 ? keys.rowOf(key) : std::nullopt;
        after.append(row ? this->index(*row, index.column()) : QModelIndex());
    }
    m_pages.clear();
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged();
    if (keys.count() < m_count) {
        beginRemoveRows(QModelIndex(), keys.count(), m_count - 1);
        m_count = keys.count();
        endRemoveRows();
    }
    if (m_total != m_count) {
        m_total = m_count;
        Q_EMIT totalChanged();
    }
}

int CustomerListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

int CustomerListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CustomerListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    Q_ASSERT(checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid));
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != IdRole)
        return {};
    const CustomerRow *customer = rowAt(index.row());
    if (!customer)
        return {};
    if (role == IdRole)
        return customer->id;
    if (index.column() >= ColumnCount)
        return {};
    return displayText(*customer, index.column());
}

QString CustomerListModel::displayText(const CustomerRow &customer, int column)
{
    switch (column) {
    case Name:
        return customer.nachname;
    case Vorname:
        return customer.vorname;
    case Strasse:
        return customer.strasse;
    case Plz:
        return customer.plz;
    case Ort:
        return customer.ort;
    case Geburtsdatum:
        return customer.geburtsdatum ? customer.geburtsdatum->toText() : QString();
    case Telefon:
        return customer.telefonnummer;
    case Kundennummer:
        return QString::number(customer.id);
    default:
        return {};
    }
}

QVariant CustomerListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section < 0 || section >= ColumnCount)
        return {};
    return columnTitle(section);
}

QString CustomerListModel::columnTitle(int column)
{
    switch (column) {
    case Name:
        return tr("Name");
    case Vorname:
        return tr("Vorname");
    case Strasse:
        return tr("Straße");
    case Plz:
        return tr("PLZ");
    case Ort:
        return tr("Ort");
    case Geburtsdatum:
        return tr("Geburtsdatum");
    case Telefon:
        return tr("Telefon");
    case Kundennummer:
        return tr("Kd.-Nr.");
    default:
        return {};
    }
}
