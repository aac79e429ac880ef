#include "TestSupport.h"

#include "data/Currency.h"
#include "data/KundoraError.h"
#include "orders/OrderSums.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

struct SumsLine
{
    const char *price; // decimal text, up to four places
    qint32 quantity;
    qint16 rate;
};
Q_DECLARE_METATYPE(QList<SumsLine>)

namespace {

QString cents(Currency amount)
{
    return amount.toString(QLocale(), 2);
}

// "7: 1,50 / 0,11; 19: …": each rate's base and tax, so one column shows the whole split.
QString ratesText(const OrderSums &sums)
{
    QStringList parts;
    for (const OrderSums::Rate &rate : sums.rates)
        parts << u"%1: %2 / %3"_s.arg(rate.rate).arg(cents(rate.netto), cents(rate.steuer));
    return parts.join(u"; "_s);
}

} // namespace

class tst_OrderSums : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void sums_data();
    void sums();
    void toCents_data();
    void toCents();
    void overflow();
};

void tst_OrderSums::sums_data()
{
    QTest::addColumn<QList<SumsLine>>("lines");
    QTest::addColumn<QString>("rates");
    QTest::addColumn<QString>("netto");
    QTest::addColumn<QString>("brutto");

    QTest::newRow("no lines") << QList<SumsLine>() << QString() << u"0,00"_s << u"0,00"_s;
    // Tax of the rate's sum: 19 % of 0,09 is 0,0171. Line by line it would be 3 × 0,01.
    QTest::newRow("tax once per rate")
        << QList<SumsLine> { { "0.03", 1, 19 }, { "0.03", 1, 19 }, { "0.03", 1, 19 } }
        << u"19: 0,09 / 0,02"_s << u"0,09"_s << u"0,11"_s;
    // 7 % of 1,50 is 0,105: away from zero 0,11, to even it would be 0,10.
    QTest::newRow("tax half cent away from zero")
        << QList<SumsLine> { { "1.50", 1, 7 } } << u"7: 1,50 / 0,11"_s << u"1,50"_s << u"1,61"_s;
    // Each line to the cent first: 0,015 is 0,02 three times; the unrounded sum 0,045 would be
    // 0,05 (or 0,04 to even).
    QTest::newRow("four places, each line rounded")
        << QList<SumsLine> { { "0.0150", 1, 19 }, { "0.0150", 1, 19 }, { "0.0150", 1, 19 } }
        << u"19: 0,06 / 0,01"_s << u"0,06"_s << u"0,07"_s;
    // 1,2345 × 3 = 3,7035 is 3,70; 0,125 is 0,13 away from zero, 0,12 to even.
    QTest::newRow("four places times quantity")
        << QList<SumsLine> { { "1.2345", 3, 7 }, { "0.1250", 1, 7 } } << u"7: 3,83 / 0,27"_s
        << u"3,83"_s << u"4,10"_s;
    // 7 % of 23,70 is 1,659; 19 % of 1.234,50 is 234,555.
    QTest::newRow("7 and 19 together")
        << QList<SumsLine> { { "7.9", 3, 7 }, { "1234.5", 1, 19 } }
        << u"7: 23,70 / 1,66; 19: 1.234,50 / 234,56"_s << u"1.258,20"_s << u"1.494,42"_s;
    // The same rate on lines apart in the order is one base.
    QTest::newRow("rates interleaved")
        << QList<SumsLine> { { "0.50", 1, 7 }, { "10.00", 2, 19 }, { "1.00", 1, 7 } }
        << u"7: 1,50 / 0,11; 19: 20,00 / 3,80"_s << u"21,50"_s << u"25,41"_s;
    QTest::newRow("a rate of its own")
        << QList<SumsLine> { { "100", 1, 16 }, { "5", 1, 0 } }
        << u"0: 5,00 / 0,00; 16: 100,00 / 16,00"_s << u"105,00"_s << u"121,00"_s;
    QTest::newRow("largest quantity")
        << QList<SumsLine> { { "99.99", 32767, 7 } } << u"7: 3.276.372,33 / 229.346,06"_s
        << u"3.276.372,33"_s << u"3.505.718,39"_s;
}

void tst_OrderSums::sums()
{
    QFETCH(QList<SumsLine>, lines);
    QFETCH(QString, rates);
    QFETCH(QString, netto);
    QFETCH(QString, brutto);

    QList<PricedLine> priced;
    for (const SumsLine &line : lines) {
        const std::optional<Currency> price
            = Currency::fromDecimalText(QString::fromLatin1(line.price));
        QVERIFY(price);
        priced.append({ *price, line.quantity, line.rate });
    }
    const OrderSums sums = OrderSums::of(priced);
    QCOMPARE(ratesText(sums), rates);
    QCOMPARE(cents(sums.netto), netto);
    QCOMPARE(cents(sums.brutto), brutto);
    // Every figure is whole cents, and the totals are the sums of the parts.
    Currency steuer;
    for (const OrderSums::Rate &rate : sums.rates) {
        QCOMPARE(rate.netto.tenThousandths() % 100, 0);
        QCOMPARE(rate.steuer.tenThousandths() % 100, 0);
        steuer += rate.steuer;
    }
    QCOMPARE(sums.steuer, steuer);
    QCOMPARE(sums.brutto, sums.netto + steuer);
}

void tst_OrderSums::toCents_data()
{
    QTest::addColumn<qint64>("units");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("half up") << qint64(1050) << qint64(1100);
    QTest::newRow("half from an odd cent") << qint64(1150) << qint64(1200);
    QTest::newRow("below half") << qint64(1049) << qint64(1000);
    QTest::newRow("negative half") << qint64(-1050) << qint64(-1100);
    QTest::newRow("negative below half") << qint64(-1049) << qint64(-1000);
    QTest::newRow("whole") << qint64(2300) << qint64(2300);
}

void tst_OrderSums::toCents()
{
    QFETCH(qint64, units);
    QFETCH(qint64, expected);
    QCOMPARE(OrderSums::toCents(Currency::fromTenThousandths(units)).tenThousandths(), expected);
}

void tst_OrderSums::overflow()
{
    const Currency huge = Currency::fromTenThousandths(std::numeric_limits<qint64>::max() / 2);
    KUNDORA_EXPECT_ERROR(OrderSums::of({ { huge, 3, 19 } }), KundoraError::Overflow);
    KUNDORA_EXPECT_ERROR(OrderSums::of({ { huge, 1, 19 }, { huge, 1, 19 }, { huge, 1, 19 } }),
        KundoraError::Overflow);
}

QTEST_GUILESS_MAIN(tst_OrderSums)
#include "tst_ordersums.moc"
