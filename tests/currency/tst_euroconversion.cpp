/*
 * Checks the conversion between the euro and the national currencies without any window. Amounts
 * are Currency values counted in ten-thousandths, and convert() returns nothing when a code is
 * unknown or a result does not fit. The tests pin the rounding of each step, the behaviour at both
 * ends of the 64-bit range, the published rates with their German spelling, and the list of
 * currencies with their display names.
 */
#include "currency/EuroConversion.h"

#include "data/Currency.h"

#include <QLocale>
#include <QTest>

#include <algorithm>
#include <limits>

// Data-driven tests for results and refusals, the rates in one row each, and a single check of the
// currency list.
class tst_EuroConversion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void convert_data();
    void convert();
    void rejected_data();
    void rejected();
    void officialRates_data();
    void officialRates();
    void everyCurrencyOnceWithItsName();
};

namespace {

// Takes the raw count, so units(10000) is 1 and tests can reach the exact ends of the range.
Currency units(qint64 tenThousandths)
{
    return Currency::fromTenThousandths(tenThousandths);
}

// As an amount this is 922337203685477.5807, the text that convert_data uses as its largest value.
constexpr qint64 Largest = std::numeric_limits<qint64>::max();
constexpr qint64 Smallest = std::numeric_limits<qint64>::min();

} // namespace

// clang-format off
void tst_EuroConversion::convert_data()
{
    // plain decimal text, as Currency::fromDecimalText reads it
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // May leave out trailing zeros, because convert() brings both sides into the same form.
    QTest::addColumn<QString>("expected");

    const QString largest = QStringLiteral("922337203685477.5807");
    QTest::newRow("100 DEM to EUR")      << "100"     << "DEM" << "EUR" << "51.1292";
    QTest::newRow("1 EUR to DEM")        << "1"       << "EUR" << "DEM" << "1.9558";
    QTest::newRow("1 EUR to ITL")        << "1"       << "EUR" << "ITL" << "1936.27";
    QTest::newRow("1000 ITL to EUR")     << "1000"    << "ITL" << "EUR" << "0.5165";
    // a direct cross rate would give 335.3855; the euro step rounds to 51.1292 first
    QTest::newRow("DEM to FRF via euro") << "100"     << "DEM" << "FRF" << "335.3856";
    // DEM and BGN have the same rate, so the rounding on the way has to cancel: 51.1292 times
    // 1.95583 is about 100.00002, which rounds back to 100.
    QTest::newRow("equal rates")         << "100"     << "DEM" << "BGN" << "100";
    // Equal codes must skip the euro step. By way of the euro, 12.3457 ITL would become 0.0064 EUR
    // and come back as 12.3921 ITL.
    QTest::newRow("same currency")       << "12.3457" << "ITL" << "ITL" << "12.3457";
    QTest::newRow("zero")                << "0"       << "EUR" << "ITL" << "0";
    QTest::newRow("zero via euro")       << "0"       << "ATS" << "PTE" << "0";
    QTest::newRow("negative to EUR")     << "-100"    << "DEM" << "EUR" << "-51.1292";
    QTest::newRow("negative via euro")   << "-100"    << "DEM" << "FRF" << "-335.3856";
    // 15 EUR are exactly 29.337450 DEM: halves go away from zero, not to the even neighbour
    QTest::newRow("half rounds up")      << "15"      << "EUR" << "DEM" << "29.3375";
    QTest::newRow("negative half down")  << "-15"     << "EUR" << "DEM" << "-29.3375";
    // 0.0001 divided by 1936.27 is far below half a ten-thousandth. The outcome is a valid zero,
    // not a refusal.
    QTest::newRow("tiny amount to EUR")  << "0.0001"  << "ITL" << "EUR" << "0";
    QTest::newRow("largest to EUR")      << largest   << "ITL" << "EUR" << "476347412130.2698";
    QTest::newRow("largest stays")       << largest   << "EUR" << "EUR" << largest;
    // The last euro amount whose DEM value still fits. One ten-thousandth more is the row "just
    // too large for DEM" in rejected_data.
    QTest::newRow("fits DEM exactly")    << "471583523969607.5736" << "EUR" << "DEM" << largest;
    // The Maltese rate is below one, so the largest amount shrinks and the result fits. An
    // overflow in an intermediate product must not turn this into a refusal.
    QTest::newRow("largest to MTL")      << largest   << "EUR" << "MTL" << "395959361542175.5254";
    QTest::newRow("most negative to MTL")
        << "-922337203685477.5807" << "EUR" << "MTL" << "-395959361542175.5254";
}
// clang-format on

void tst_EuroConversion::convert()
{
    QFETCH(QString, amount);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, expected);

    const std::optional<Currency> value = Currency::fromDecimalText(amount);
    // Guards the dereference below; it also shows up a row whose amount text cannot be read.
    QVERIFY(value.has_value());
    const std::optional<Currency> result = EuroConversion::convert(*value, from, to);
    QVERIFY(result.has_value());
    // Parsing the expected text and writing it again evens out the places: 1936.27 becomes
    // 1936.2700, as toDecimalText writes it.
    QCOMPARE(result->toDecimalText(), Currency::fromDecimalText(expected)->toDecimalText());
}

// clang-format off
void tst_EuroConversion::rejected_data()
{
    // Raw ten-thousandths instead of text, so that the rows can use the limits of qint64 directly.
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");

    QTest::newRow("largest amount to ITL overflows") << Largest << "EUR" << "ITL";
    QTest::newRow("smallest amount to ITL overflows") << Smallest << "EUR" << "ITL";
    QTest::newRow("just too large for DEM") << qint64(4715835239696075737) << "EUR" << "DEM";
    // About 461 trillion DEM are about 236 trillion EUR, which fits. Only the second step, times
    // 1936.27, goes over the limit, so each step needs its own check.
    QTest::newRow("overflow in the second step") << Largest / 2 << "DEM" << "ITL";
    QTest::newRow("unknown source") << qint64(10000) << "USD" << "EUR";
    QTest::newRow("unknown target") << qint64(10000) << "EUR" << "";
    // Codes are compared with regard to case: "dem" is not DEM.
    QTest::newRow("code in lower case") << qint64(10000) << "dem" << "EUR";
}
// clang-format on

void tst_EuroConversion::rejected()
{
    QFETCH(qint64, amount);
    QFETCH(QString, from);
    QFETCH(QString, to);

    // Overflow and unknown codes give the same empty result; the caller cannot tell them apart
    // from it.
    QCOMPARE(EuroConversion::convert(units(amount), from, to), std::nullopt);
}

// clang-format off
void tst_EuroConversion::officialRates_data()
{
    QTest::addColumn<QString>("code");
    // Trailing zeros belong to the text, as in 340,750, and rateText has to keep them. The euro
    // has no row because the rates are stated per euro.
    QTest::addColumn<QString>("officialRate"); // as published, in German notation

    QTest::newRow("BEF") << "BEF" << "40,3399";
    QTest::newRow("DEM") << "DEM" << "1,95583";
    QTest::newRow("EEK") << "EEK" << "15,6466";
    QTest::newRow("IEP") << "IEP" << "0,787564";
    QTest::newRow("GRD") << "GRD" << "340,750";
    QTest::newRow("ESP") << "ESP" << "166,386";
    QTest::newRow("FRF") << "FRF" << "6,55957";
    QTest::newRow("HRK") << "HRK" << "7,53450";
    QTest::newRow("ITL") << "ITL" << "1.936,27";
    QTest::newRow("CYP") << "CYP" << "0,585274";
    QTest::newRow("LVL") << "LVL" << "0,702804";
    QTest::newRow("LTL") << "LTL" << "3,45280";
    QTest::newRow("LUF") << "LUF" << "40,3399";
    QTest::newRow("MTL") << "MTL" << "0,429300";
    QTest::newRow("NLG") << "NLG" << "2,20371";
    QTest::newRow("ATS") << "ATS" << "13,7603";
    QTest::newRow("PTE") << "PTE" << "200,482";
    QTest::newRow("SIT") << "SIT" << "239,640";
    QTest::newRow("SKK") << "SKK" << "30,1260";
    QTest::newRow("FIM") << "FIM" << "5,94573";
    QTest::newRow("BGN") << "BGN" << "1,95583";
}
// clang-format on

namespace {

// The published rate times 10^7, read digit by digit: 1000 EUR in ten-thousandths.
qint64 thousandEuroIn(const QString &germanRate)
{
    // Works on a copy, since remove() changes the string. For "1.936,27" it leaves "1936,27",
    // split into "1936" and "27".
    const QStringList parts = QString(germanRate).remove(u'.').split(u',');
    const QString places = parts.value(1);
    // Joining the digits gives the rate without its comma, and the loop pads it to seven places.
    // For 1,95583 that is 195583 with five places, then twice times ten: 19558300, or 1955.8300
    // DEM. No floating point is involved, so the comparison is exact.
    qint64 value = (parts.value(0) + places).toLongLong();
    for (qsizetype i = places.size(); i < 7; ++i)
        value *= 10;
    return value;
}

} // namespace

// 1000 EUR need at most three places in any of these currencies, so the conversion is exact
// and shows the rate itself; the rate text must read as published.
void tst_EuroConversion::officialRates()
{
    QFETCH(QString, code);
    QFETCH(QString, officialRate);

    // The argument is 1000 EUR in ten-thousandths.
    const std::optional<Currency> thousandEuro
        = EuroConversion::convert(units(10000000), u"EUR", code);
    QVERIFY(thousandEuro.has_value());
    QCOMPARE(thousandEuro->tenThousandths(), thousandEuroIn(officialRate));
    // The locale is given explicitly, so the comma and the group point do not depend on the
    // machine's settings.
    QCOMPARE(
        EuroConversion::rateText(code, QLocale(QLocale::German, QLocale::Germany)), officialRate);
}

// Compares sorted codes as whole lists, so a missing, an additional and a doubled currency each
// make it fail.
void tst_EuroConversion::everyCurrencyOnceWithItsName()
{
    QStringList codes;
    for (const EuroConversion::EuroCurrency &currency : EuroConversion::currencies())
        codes << currency.code.toString();
    // Has to come before the sort: the euro leads the list, but not the alphabet.
    QCOMPARE(codes.first(), QStringLiteral("EUR"));
    codes.sort();
    // Already in sorted order. The literals are joined without a gap, so the blank after LTL keeps
    // it apart from LUF.
    const QStringList expected
        = QStringLiteral("ATS BEF BGN CYP DEM EEK ESP EUR FIM FRF GRD HRK IEP ITL LTL "
                         "LUF LVL MTL NLG PTE SIT SKK")
              .split(u' ');
    QCOMPARE(codes, expected);

    QCOMPARE(EuroConversion::displayName(u"EUR"), QStringLiteral("Euro (EUR)"));
    QCOMPARE(EuroConversion::displayName(u"DEM"), QStringLiteral("Deutsche Mark (DEM)"));
    QCOMPARE(
        EuroConversion::displayName(u"ATS"), QStringLiteral("Österreichischer Schilling (ATS)"));
    QCOMPARE(EuroConversion::displayName(u"FRF"), QStringLiteral("Französischer Franc (FRF)"));
    QCOMPARE(EuroConversion::displayName(u"ITL"), QStringLiteral("Italienische Lira (ITL)"));
    // An unknown code gives an empty name.
    QCOMPARE(EuroConversion::displayName(u"XYZ"), QString());
}

// A core application is enough here, as nothing uses widgets.
QTEST_GUILESS_MAIN(tst_EuroConversion)
#include "tst_euroconversion.moc"
