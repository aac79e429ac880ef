#pragma once

#include "data/ArticleStore.h"
#include "data/ConnectionSetting.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class Connection;

// The articles of the article window as a table that reads only the pages a view asks for,
// on a connection of its own, so that the window opens at once whatever the table's size. A
// view, unfiltered or searched, starts from its first page and its count; the keys of the
// whole view are read the first time a row beyond that page is needed, and each further page
// by its keys. Database trouble in a page read by the view empties the model and is reported
// to the failure handler, later, never from the middle of a paint.
class ArticleTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Nummer, Name, Kategorie, NettoPreis, Mwst, ColumnCount };
    static constexpr int IdRole = Qt::UserRole;
    static constexpr qint32 PageSize = 256;
    static constexpr int CachedPages = 8;

    explicit ArticleTableModel(QObject *parent = nullptr);
    ~ArticleTableModel() override;

    // Opens the connection when there is none and reads the view anew, with the search text
    // and the order kept; throws what the database reports, leaving the model empty.
    void load(const ConnectionSetting &setting);
    void reload();
    // Called with what went wrong in a search, a sort or a page read.
    void setFailureHandler(std::function<void(std::exception_ptr)> handler);

    // Keeps the order; blanks around the text do not count.
    void setSearchText(const QString &text);
    QString searchText() const { return m_searchText; }
    // All articles, whatever the search, as counted at the last load.
    qint32 totalCount() const { return m_total; }
    // How many pages the database was asked for since the model was made.
    int pagesFetched() const { return m_pagesFetched; }

    // None where the row is gone meanwhile or cannot be read.
    std::optional<ArticleRow> articleAt(int row) const;
    // The row that shows the article, -1 when the search hides it or there is none. Where
    // only the first page's keys are read, Lookup::ReadKeys reads the others to find it.
    enum class Lookup { ReadKeys, KeysRead };
    int rowOfId(qint32 id, Lookup lookup = Lookup::ReadKeys);
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Ties in the order of the keys, in both directions of the column.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    static ArticleSort sortKey(int column);
    static QString title(int column);
    static Qt::Alignment alignment(int column);
    static double width(int column); // twips

private:
    struct Page
    {
        qint32 number;
        QList<std::optional<ArticleRow>> rows;
    };

    ArticleStore &store() const;
    // Reads the view anew; throws, leaving the model empty.
    void read(bool withTotal);
    // read() for a search or a sort: reports a failure instead of throwing.
    void readReporting();
    void ensureKeys() const;
    const Page &fetchPage(qint32 number) const;
    const ArticleRow *rowAt(int row) const;
    void clear();
    void failLater(const std::exception_ptr &error) const;
    void fail(const std::exception_ptr &error);

    ConnectionSetting m_setting;
    bool m_loaded = false;
    mutable std::unique_ptr<Connection> m_connection;
    mutable std::unique_ptr<ArticleStore> m_store;
    std::function<void(std::exception_ptr)> m_onFailure;
    QString m_searchText;
    int m_sortColumn = Nummer;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    qint32 m_count = 0;
    qint32 m_total = 0;
    // The keys of the view in its order; only those of the first page until more are needed.
    mutable QList<qint32> m_keys;
    mutable bool m_keysComplete = true;
    // data() is const, yet reading a page is what makes the model lazy.
    mutable QList<Page> m_pages; // most recently used first
    mutable int m_pagesFetched = 0;
    mutable bool m_fetchFailed = false;
};
