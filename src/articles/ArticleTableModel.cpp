/*
 * Feeds a table view from the database one page of 256 rows at a time. read starts a view with its
 * first page, its count and those rows' keys. After that data and articleAt go through rowAt to
 * fetchPage, which takes a page from the cache or reads it by its keys, calling ensureKeys when
 * the known keys run out. The const methods work on mutable members, so looking at a cell can
 * change the store, keys and pages. load and reload throw their failures, a search or sort reports
 * them at once, and a page read reports them through the event loop.
 */
#include "articles/ArticleTableModel.h"

#include "articles/ArticleInput.h"
#include "data/Connection.h"

#include <QLocale>
#include <QMetaObject>

#include <algorithm>

namespace {

struct ColumnInfo
{
    const char16_t *title;
    Qt::Alignment alignment;
    double width;
};

// Indexed by the Column enum, so the order here has to follow it.
constexpr ColumnInfo Columns[ArticleTableModel::ColumnCount] = {
    { u"Artikelnummer", Qt::AlignLeft, 1800 },
    { u"Name", Qt::AlignLeft, 3000 },
    { u"Kategorie", Qt::AlignLeft, 2000 },
    { u"Netto-Preis", Qt::AlignRight, 1300 },
    { u"Mwst.", Qt::AlignRight, 800 },
};

bool known(int column)
{
    return column >= 0 && column < ArticleTableModel::ColumnCount;
}

bool searches(const QString &text)
{
    return !text.trimmed().isEmpty();
}

} // namespace

ArticleTableModel::ArticleTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{ }

ArticleTableModel::~ArticleTableModel()
{
    // The store refers to the connection, so it goes first.
    m_store.reset();
}

void ArticleTableModel::setFailureHandler(std::function<void(std::exception_ptr)> handler)
{
    m_onFailure = std::move(handler);
}

void ArticleTableModel::load(const ConnectionSetting &setting)
{
    if (m_loaded && !(setting == m_setting)) {
        m_store.reset();
        m_connection.reset();
    }
    m_setting = setting;
    // Set before the read, so that reload can try again after a failure.
    m_loaded = true;
    read(true);
}

void ArticleTableModel::reload()
{
    if (m_loaded)
        read(true);
}

// Throws what opening the connection reports.
ArticleStore &ArticleTableModel::store() const
{
    if (m_connection && !m_connection->isOpen()) {
        m_store.reset();
        m_connection.reset();
    }
    if (!m_store) {
        m_connection = std::make_unique<Connection>(m_setting);
        m_store = std::make_unique<ArticleStore>(*m_connection);
    }
    return *m_store;
}

void ArticleTableModel::read(bool withTotal)
{
    beginResetModel();
    m_pages.clear();
    m_fetchFailed = false;
    try {
        const ArticleSort sort = sortKey(m_sortColumn);
        // The first page and the count: the list is on screen before its keys are read.
        QList<ArticleRow> first;
        if (!searches(m_searchText)) {
            first = store().firstRows(sort, m_sortOrder, PageSize);
            // A page that is not full holds the whole table, so 40 rows make a total of 40 without
            // a count. A full one needs the count, unless only the search or the order changed,
            // when the last total stands.
            if (first.size() < PageSize)
                m_total = qint32(first.size());
            else if (withTotal)
                m_total = store().count(QString());
            // Articles added since the last count can make the page longer than the total: 250
            // counted and 256 read give 256 rows.
            m_count = std::max(m_total, qint32(first.size()));
        } else {
            if (withTotal)
                m_total = store().count(QString());
            ArticleStore::Found found
                = store().firstFound(m_searchText, sort, m_sortOrder, PageSize);
            m_count = found.count;
            first = std::move(found.rows);
        }
        Page page { 0, {} };
        m_keys.clear();
        for (ArticleRow &row : first) {
            m_keys.append(row.id);
            page.rows.append(std::move(row));
        }
        // 256 keys of 300 leave the rest to ensureKeys; 40 of 40 are complete.
        m_keysComplete = m_keys.size() >= m_count;
        ++m_pagesFetched;
        m_pages.prepend(std::move(page));
    } catch (...) {
        // The model is emptied and the reset closed before the error goes on, so that the views
        // are not left in the middle of a reset.
        m_store.reset();
        m_connection.reset();
        m_pages.clear();
        m_keys.clear();
        m_count = 0;
        m_total = 0;
        endResetModel();
        throw;
    }
    endResetModel();
}

void ArticleTableModel::readReporting()
{
    try {
        read(false);
    } catch (...) {
        if (m_onFailure)
            m_onFailure(std::current_exception());
    }
}

void ArticleTableModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    // A blank added at the end changes the text kept but not what is found, so nothing is read.
    const bool same = text.trimmed() == m_searchText.trimmed();
    m_searchText = text;
    if (m_loaded && !same)
        readReporting();
}

void ArticleTableModel::sort(int column, Qt::SortOrder order)
{
    if (!known(column) || (column == m_sortColumn && order == m_sortOrder))
        return;
    // Before the first load the order is only kept, and load then reads by it.
    m_sortColumn = column;
    m_sortOrder = order;
    if (m_loaded)
        readReporting();
}

ArticleSort ArticleTableModel::sortKey(int column)
{
    switch (column) {
    case Name:
        return ArticleSort::Name;
    case Kategorie:
        return ArticleSort::Kategorie;
    case NettoPreis:
        return ArticleSort::NettoPreis;
    case Mwst:
        return ArticleSort::Mwst;
    default:
        break;
    }
    return ArticleSort::Nummer;
}

// Throws what the database reports. The count stays as it was: articles added since are not
// shown, articles gone show empty.
void ArticleTableModel::ensureKeys() const
{
    if (m_keysComplete)
        return;
    m_keys = store().keys(m_searchText, sortKey(m_sortColumn), m_sortOrder);
    m_keysComplete = true;
}

// Throws what the database reports.
const ArticleTableModel::Page &ArticleTableModel::fetchPage(qint32 number) const
{
    const auto cached = std::find_if(m_pages.begin(), m_pages.end(),
        [number](const Page &page) { return page.number == number; });
    if (cached != m_pages.end()) {
        // Moves the page found to the front and those before it back by one: with pages 3, 1, 0 a
        // hit on 0 gives 0, 3, 1.
        if (cached != m_pages.begin())
            std::rotate(m_pages.begin(), cached, cached + 1);
        return m_pages.front();
    }
    const qsizetype first = qsizetype(number) * PageSize;
    // Page 2 covers keys 512 to 767, so it needs 768 of them. A short last page asks as well, but
    // ensureKeys returns at once when the list is complete.
    if (first + PageSize > m_keys.size())
        ensureKeys();
    Page page { number, store().rows(m_keys.mid(first, PageSize)) };
    ++m_pagesFetched;
    // The page used longest ago makes room, and only after the new one was read, so a failed read
    // costs the cache nothing. At most 8 pages, 2048 rows, are kept.
    if (m_pages.size() >= CachedPages)
        m_pages.removeLast();
    m_pages.prepend(std::move(page));
    return m_pages.front();
}

// The pointer leads into the page cache and may end with the next page fetched or the next reset,
// so callers use or copy it at once.
const ArticleRow *ArticleTableModel::rowAt(int row) const
{
    // After a failure no row is read until the queued fail has emptied the model; otherwise each
    // cell painted could ask the database again.
    if (row < 0 || row >= m_count || m_fetchFailed)
        return nullptr;
    const qint32 number = row / PageSize;
    const Page *page = nullptr;
    try {
        page = &fetchPage(number);
    } catch (...) {
        failLater(std::current_exception());
        return nullptr;
    }
    // Row 600 is in page 2 at place 600 - 512 = 88. That place can be missing or empty when the
    // article is gone.
    const qsizetype inPage = row - qsizetype(number) * PageSize;
    if (inPage >= page->rows.size() || !page->rows.at(inPage))
        return nullptr;
    return &*page->rows.at(inPage);
}

void ArticleTableModel::clear()
{
    beginResetModel();
    m_store.reset();
    m_connection.reset();
    m_pages.clear();
    m_keys.clear();
    m_keysComplete = true;
    m_count = 0;
    m_total = 0;
    m_fetchFailed = false;
    endResetModel();
}

// Views ask for many cells in a row, and a reset may be under way: emptying the model now
// would pull the rows from under them.
void ArticleTableModel::failLater(const std::exception_ptr &error) const
{
    m_fetchFailed = true;
    auto *self = const_cast<ArticleTableModel *>(this);
    // The model is the context object, so the call is dropped if the model is destroyed first; the
    // captured pointer keeps the exception alive until then.
    QMetaObject::invokeMethod(
        self, [self, error] { self->fail(error); }, Qt::QueuedConnection);
}

// A connection that failed once is not trusted again; the next load opens a new one.
void ArticleTableModel::fail(const std::exception_ptr &error)
{
    // Emptied before the handler runs, since a message box there lets the views paint again.
    clear();
    if (m_onFailure)
        m_onFailure(error);
}

std::optional<ArticleRow> ArticleTableModel::articleAt(int row) const
{
    if (const ArticleRow *article = rowAt(row))
        return *article;
    return std::nullopt;
}

int ArticleTableModel::rowOfId(qint32 id, Lookup lookup)
{
    if (m_count == 0 || m_fetchFailed)
        return -1;
    qsizetype row = m_keys.indexOf(id);
    // With KeysRead an article beyond the keys at hand counts as not found, which saves reading
    // them all.
    if (row < 0 && !m_keysComplete && lookup == Lookup::ReadKeys) {
        try {
            ensureKeys();
        } catch (...) {
            failLater(std::current_exception());
            return -1;
        }
        row = m_keys.indexOf(id);
    }
    // Keys read later than the count can outnumber the rows shown: with 300 rows, a key at place
    // 300 has no row.
    return row >= 0 && row < m_count ? int(row) : -1;
}

int ArticleTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

int ArticleTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ArticleTableModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(alignment(index.column()) | Qt::AlignVCenter);
    // Other roles leave before rowAt, so that asking for a font or a tooltip does not fetch a
    // page.
    if (role != Qt::DisplayRole && role != IdRole)
        return QVariant();
    const ArticleRow *article = rowAt(index.row());
    if (!article)
        return QVariant();
    if (role == IdRole)
        return article->id;
    switch (index.column()) {
    case Nummer:
        return article->nummer;
    case Name:
        return article->name;
    case Kategorie:
        return article->kategorie;
    case NettoPreis:
        return article->nettoPreis ? ArticleInput::priceText(*article->nettoPreis, QLocale())
                                   : QString();
    default:
        break;
    }
    return article->mwst ? QStringLiteral("%1 %").arg(QLocale().toString(*article->mwst))
                         : QString();
}

QVariant ArticleTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || !known(section))
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return title(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(alignment(section) | Qt::AlignVCenter);
    return QVariant();
}

QString ArticleTableModel::title(int column)
{
    return known(column) ? QString::fromUtf16(Columns[column].title) : QString();
}

Qt::Alignment ArticleTableModel::alignment(int column)
{
    return known(column) ? Columns[column].alignment : Qt::AlignLeft;
}

double ArticleTableModel::width(int column)
{
    return known(column) ? Columns[column].width : 0;
}
