#pragma once

#include <QLocale>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

class BulkLoad;
class Connection;

// The database work of one demo-data run, without any window: empties Bestellungen, Artikel
// and Kunden and fills them again stage by stage, all in one transaction, so a run that fails
// or is stopped leaves the tables as they were.
class DemoDataRun
{
public:
    enum class Stage { DeleteAll = 1, Customers, Articles, Orders };
    static constexpr int StageCount = 4;

    // The five counts the user enters.
    enum class Input {
        Kundendaten,
        Artikeldaten,
        BestellungenProMonat,
        TestdatenMonate,
        ArtikelProBestellung
    };

    struct Counts
    {
        qint16 kundendaten = 100;
        qint16 artikeldaten = 100;
        qint16 bestellungenProMonat = 30;
        qint16 testdatenMonate = 12;
        qint16 artikelProBestellung = 10;

        qint16 value(Input input) const;
    };

    enum class Outcome { Done, Stopped };

    // Asked for a count when the stage that needs it begins, so an edit made during the run
    // still counts. May throw, which fails the run.
    using CountSource = std::function<qint16(Input)>;
    // Told as each stage begins, before its work; answering false stops the run.
    using StageHook = std::function<bool(Stage)>;

    // One run taken stage by stage, for a caller that hands each stage to the database thread
    // and does its own work in between. The transaction begins here; it is rolled back unless
    // commit() gets through.
    explicit DemoDataRun(Connection &connection);
    ~DemoDataRun();
    DemoDataRun(const DemoDataRun &) = delete;
    DemoDataRun &operator=(const DemoDataRun &) = delete;

    void deleteAll();
    void addCustomers(qint16 anzahl);
    void addArticles(qint16 anzahl);
    void addOrders(qint16 bestellungenProMonat, qint16 monate, qint16 artikelProBestellung);
    void commit();

    // Rolls everything back and rethrows when a stage fails.
    static Outcome run(
        Connection &connection, const CountSource &counts, const StageHook &onStage = {});
    static Outcome run(Connection &connection, const Counts &counts);
    // Whether a run would delete anything.
    static bool hasData(Connection &connection);

    // A text typed in the given locale as a 16-bit count, a fraction rounded halves to even;
    // empty when it is no number or out of range.
    static std::optional<qint16> parseCount(const QString &text, const QLocale &locale = QLocale());
    // The same, failing with a message that names the field (type mismatch or overflow).
    static qint16 toCount(Input input, const QString &text, const QLocale &locale = QLocale());
    static QString fieldName(Input input);
    static QString invalidCountMessage(Input input, const QString &text);

private:
    Connection &m_connection;
    std::unique_ptr<BulkLoad> m_load;
};
