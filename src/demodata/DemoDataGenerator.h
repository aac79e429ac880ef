#pragma once

#include "demodata/RowSink.h"

#include <QDate>
#include <QList>
#include <QtGlobal>

#include <functional>

class Recordset;

// The three generators of random demonstration data. Every value comes from
// RandomSource::instance() in a fixed order of draws, so a run can be repeated exactly.
class DemoDataGenerator
{
public:
    // Customers: ten draws each; none when Anzahl is below 1.
    static void ZufallsKundenGenerieren(Recordset &rsKunden, qint16 Anzahl);
    // Articles: three draws each; none when Anzahl is below 1.
    static void ZufallsArtikelGenerieren(Recordset &rsArtikel, qint16 Anzahl);
    // Order lines for the MonateDaten months before the current one, for the customers and
    // articles that the record set's connection finds.
    static void ZufallsbestellungenGenerieren(Recordset &rsBestellungen,
        qint16 BestellungenProMonat, qint16 MonateDaten, qint16 AnzahlArtikelProBestellung);

    // The same generators writing into any sink; the order generator with the keys given.
    static void generateCustomers(RowSink &rows, qint16 count);
    static void generateArticles(RowSink &rows, qint16 count);
    static void generateOrders(RowSink &rows, const QList<qint32> &customerKeys,
        const QList<qint32> &articleKeys, qint16 ordersPerMonth, qint16 months,
        qint16 linesPerOrder);

    // The keys of Kunden and Artikel as the connection of the record set returns them, never
    // more than the tables' counts said.
    static QList<qint32> customerKeys(Recordset &recordset);
    static QList<qint32> articleKeys(Recordset &recordset);

    // The order dates hang on the current month; tests fix it.
    using Clock = std::function<QDate()>;
    static QDate currentDate();

    class ClockOverride
    {
    public:
        explicit ClockOverride(Clock clock);
        ~ClockOverride();
        ClockOverride(const ClockOverride &) = delete;
        ClockOverride &operator=(const ClockOverride &) = delete;

    private:
        Clock m_previous;
    };

    // A test seam: the key lists of ZufallsbestellungenGenerieren pass through it as read, so
    // a test can make an order line point at a key the tables do not hold.
    using KeyFilter = std::function<void(QList<qint32> &customerKeys, QList<qint32> &articleKeys)>;

    class KeyFilterOverride
    {
    public:
        explicit KeyFilterOverride(KeyFilter filter);
        ~KeyFilterOverride();
        KeyFilterOverride(const KeyFilterOverride &) = delete;
        KeyFilterOverride &operator=(const KeyFilterOverride &) = delete;

    private:
        KeyFilter m_previous;
    };
};
