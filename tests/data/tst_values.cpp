/*
 * Exercises the value layer of the program with tables of inputs and exact expected results:
 * checked integer arithmetic, a four-decimal currency, dates counted in days, a field that
 * converts between these kinds, random draws, error numbers and the port read from settings. Most
 * tests come in pairs, where a data function fills named columns and its partner fetches one row
 * and checks it. Failing conversions are listed next to the last value that still works, so both
 * sides of a limit are pinned. The tests keep no state in the class, but randomOverride draws from
 * the process-wide random source and relies on being the first to do so.
 */
#include "ScriptedRandomSource.h"
#include "TestSupport.h"

#include "data/Currency.h"
#include "data/DateValue.h"
#include "data/FieldValue.h"
#include "data/Int16.h"
#include "data/KundoraError.h"
#include "data/RandomSource.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <limits>

using Operation = std::function<qint64()>;
// Qt Test moves table cells through Qt's meta-type system, so column types that Qt does not define
// itself are registered here. An Operation returns qint64, which lets 16-bit and 32-bit results
// share one "expected" column.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(FieldValue)
Q_DECLARE_METATYPE(Currency)

class tst_values : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls a slot ending in _data before the slot of the same name without the ending,
    // then runs that one once per row. Both names must change together, or the test loses its
    // table.
    void settingsPort_data();
    void settingsPort();
    void int16Arithmetic_data();
    void int16Arithmetic();
    void currencyFromDouble_data();
    void currencyFromDouble();
    void currencyArithmetic();
    void currencyText_data();
    void currencyText();
    void dateComposition_data();
    void dateComposition();
    void dateRange_data();
    void dateRange();
    void dateText_data();
    void dateText();
    void dateFromText_data();
    void dateFromText();
    void fieldToInt16_data();
    void fieldToInt16();
    void fieldToInt32_data();
    void fieldToInt32();
    void fieldToText_data();
    void fieldToText();
    void fieldToDate_data();
    void fieldToDate();
    void defaultRandomSequence();
    void randomOverride();
    void errorNumbers_data();
    void errorNumbers();
};

// A result of -1 in "error" means: no error expected.
void tst_values::int16Arithmetic_data()
{
    // A row stores the call unevaluated. It runs later inside the check of int16Arithmetic, so an
    // overflow is caught there and does not break off the building of the table.
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<int>("error");

    QTest::newRow("add in range") << Operation([] { return Int16::add(32766, 1); }) << qint64(32767)
                                  << -1;
    QTest::newRow("add overflows") << Operation([] { return Int16::add(32767, 1); }) << qint64(0)
                                   << int(KundoraError::Overflow);
    QTest::newRow("subtract to minimum")
        << Operation([] { return Int16::subtract(-32767, 1); }) << qint64(-32768) << -1;
    QTest::newRow("subtract overflows") << Operation([] { return Int16::subtract(-32768, 1); })
                                        << qint64(0) << int(KundoraError::Overflow);
    // The range is not symmetric: 16384 × 2 = 32768 is one too many, while -16384 × 2 = -32768 in
    // the next row is exactly the minimum and must pass.
    QTest::newRow("multiply overflows") << Operation([] { return Int16::multiply(16384, 2); })
                                        << qint64(0) << int(KundoraError::Overflow);
    QTest::newRow("multiply negative")
        << Operation([] { return Int16::multiply(-16384, 2); }) << qint64(-32768) << -1;
    // The one quotient of two 16-bit numbers that leaves the range: -32768 / -1 = 32768.
    QTest::newRow("divide minimum by -1") << Operation([] { return Int16::divide(-32768, -1); })
                                          << qint64(0) << int(KundoraError::Overflow);
    QTest::newRow("divide by zero") << Operation([] { return Int16::divide(1, 0); }) << qint64(0)
                                    << int(KundoraError::DivisionByZero);
    QTest::newRow("wide 32768") << Operation([] { return Int16::fromWide(32768); }) << qint64(0)
                                << int(KundoraError::Overflow);
    // Ties go to the even neighbour: 2.5 becomes 2, 3.5 becomes 4 and -2.5 becomes -2. Rounding
    // halves away from zero would give 3, 4 and -3, so the first and last of these rows tell the
    // two rules apart.
    QTest::newRow("double 2.5 to even")
        << Operation([] { return Int16::fromDouble(2.5); }) << qint64(2) << -1;
    QTest::newRow("double 3.5 to even")
        << Operation([] { return Int16::fromDouble(3.5); }) << qint64(4) << -1;
    QTest::newRow("double -2.5 to even")
        << Operation([] { return Int16::fromDouble(-2.5); }) << qint64(-2) << -1;
    // The range applies to the rounded value. 32767.4 lies above the maximum but rounds to 32767
    // and passes; 32767.5 is a tie whose even neighbour is 32768, so it overflows.
    QTest::newRow("double 32767.4")
        << Operation([] { return Int16::fromDouble(32767.4); }) << qint64(32767) << -1;
    QTest::newRow("double 32767.5 rounds out")
        << Operation([] { return Int16::fromDouble(32767.5); }) << qint64(0)
        << int(KundoraError::Overflow);
    // NaN counts as Overflow. Both value < minimum and value > maximum are false for NaN, so a
    // range check built from those two comparisons alone would let it through.
    QTest::newRow("double nan") << Operation([] { return Int16::fromDouble(std::nan("")); })
                                << qint64(0) << int(KundoraError::Overflow);
    // 2^31 = 2147483648 is one above the largest qint32. The 1 is widened before the shift because
    // the result does not fit in an int.
    QTest::newRow("int32 2^31") << Operation([] { return Int32::fromWide(qint64(1) << 31); })
                                << qint64(0) << int(KundoraError::Overflow);
}

void tst_values::int16Arithmetic()
{
    QFETCH(Operation, operation);
    QFETCH(qint64, expected);
    QFETCH(int, error);
    // In rows that expect an error, the value in "expected" is a filler that is fetched but not
    // compared.
    if (error < 0) {
        KUNDORA_TRY(QCOMPARE(operation(), expected));
    } else {
        KUNDORA_EXPECT_ERROR(operation(), error);
    }
}

// Units are ten-thousandths, so the fifth decimal decides the rounding: 1.23444 is 12344.4 units
// and becomes 12344, while 1.23446 is 12344.6 units and becomes 12345.
void tst_values::currencyFromDouble_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("units");

    QTest::newRow("7.9 exact") << 7.9 << qint64(79000);
    QTest::newRow("rounds down") << 1.23444 << qint64(12344);
    QTest::newRow("rounds up") << 1.23446 << qint64(12345);
    // -0.00006 is -0.6 units and goes to the nearest unit, -1; cutting off the fraction would give
    // 0.
    QTest::newRow("negative") << -0.00006 << qint64(-1);
    // 48.99996 is 489999.6 units and reaches the whole 49, while 48.99994 stays at 489999. The
    // article prices in the demo data depend on this edge, because there the amount is rounded to
    // four places before it is cut down to a whole number.
    QTest::newRow("near the top of a price range") << 48.99996 << qint64(490000);
    QTest::newRow("just below it") << 48.99994 << qint64(489999);
    QTest::newRow("zero") << 0.0 << qint64(0);
}

void tst_values::currencyFromDouble()
{
    QFETCH(double, value);
    QFETCH(qint64, units);
    QCOMPARE(Currency::fromDouble(value).tenThousandths(), units);
}

void tst_values::currencyArithmetic()
{
    // The amounts are held as whole units, here 1000 and 2000, so their sum is exact. The same sum
    // in double gives 0.30000000000000004.
    const Currency a = Currency::fromDouble(0.1);
    const Currency b = Currency::fromDouble(0.2);
    QCOMPARE((a + b).tenThousandths(), qint64(3000)); // no binary residue
    // 489999 + 200000 = 689999 units, that is 68.9999, and floor drops the fraction instead of
    // rounding to 69.
    QCOMPARE(
        (Currency::fromDouble(48.9999) + Currency::fromWhole(20)).floor(), Currency::fromWhole(68));
    // floor goes towards minus infinity, so -0.5 becomes -1 and not 0.
    QCOMPARE(Currency::fromDouble(-0.5).floor(), Currency::fromWhole(-1));
    QCOMPARE(Currency::fromWhole(3).floor(), Currency::fromWhole(3));
    // One unit above the largest qint64 has to be reported. Signed overflow is undefined in C++,
    // so the addition must detect it rather than look at a wrapped result.
    KUNDORA_EXPECT_ERROR(Currency::fromTenThousandths(std::numeric_limits<qint64>::max())
            + Currency::fromTenThousandths(1),
        KundoraError::Overflow);
    // 1e300 is far beyond a qint64. Converting such a double to an integer is undefined in C++, so
    // the range has to be tested before the conversion.
    KUNDORA_EXPECT_ERROR(Currency::fromDouble(1e300), KundoraError::Overflow);
}

// "decimal" keeps all four places with a point and no grouping; "german" has two places, a decimal
// comma and points between groups of three digits.
void tst_values::currencyText_data()
{
    QTest::addColumn<qint64>("units");
    QTest::addColumn<QString>("decimal");
    QTest::addColumn<QString>("german");

    QTest::newRow("zero") << qint64(0) << QStringLiteral("0.0000") << QStringLiteral("0,00");
    QTest::newRow("7.9") << qint64(79000) << QStringLiteral("7.9000") << QStringLiteral("7,90");
    QTest::newRow("grouping") << qint64(12345000) << QStringLiteral("1234.5000")
                              << QStringLiteral("1.234,50");
    // 50 units are 0.0050, shown as 0,01. Display rounds a half away from zero, unlike the
    // conversions to integers, where a half goes to the even neighbour.
    QTest::newRow("half rounds away")
        << qint64(50) << QStringLiteral("0.0050") << QStringLiteral("0,01");
    QTest::newRow("negative") << qint64(-12345) << QStringLiteral("-1.2345")
                              << QStringLiteral("-1,23");
    QTest::newRow("millions") << qint64(12345678900000) << QStringLiteral("1234567890.0000")
                              << QStringLiteral("1.234.567.890,00");
}

// The locale text drops two decimals, so an amount such as 1.2345 cannot be recovered from it. The
// way back is therefore tested with the decimal text, which must return exactly the same amount.
void tst_values::currencyText()
{
    QFETCH(qint64, units);
    QFETCH(QString, decimal);
    QFETCH(QString, german);
    const Currency amount = Currency::fromTenThousandths(units);
    QCOMPARE(amount.toDecimalText(), decimal);
    QCOMPARE(amount.toString(QLocale(QLocale::German, QLocale::Germany)), german);
    // Comparing optionals makes unreadable text an ordinary mismatch, without dereferencing an
    // empty result.
    QCOMPARE(Currency::fromDecimalText(decimal), std::optional<Currency>(amount));
}

// Months and days outside the calendar are accepted and carried over. The month is resolved into a
// year and month first, then the day is counted from there, so 30 February 2008 is one day past
// the 29th: 1 March.
void tst_values::dateComposition_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<QDate>("expected");

    QTest::newRow("plain") << 2008 << 4 << 9 << QDate(2008, 4, 9);
    QTest::newRow("day 0 is the last of the month before") << 2008 << 4 << 0 << QDate(2008, 3, 31);
    QTest::newRow("29 February, leap year") << 2008 << 2 << 29 << QDate(2008, 2, 29);
    QTest::newRow("30 February, leap year") << 2008 << 2 << 30 << QDate(2008, 3, 1);
    QTest::newRow("29 February, common year") << 2007 << 2 << 29 << QDate(2007, 3, 1);
    QTest::newRow("30 February, common year") << 2007 << 2 << 30 << QDate(2007, 3, 2);
    QTest::newRow("month 0 is December before") << 2008 << 0 << 15 << QDate(2007, 12, 15);
    // Month 0 of 2008 is December 2007, and counting on down makes -11 January 2007. Month -12
    // crosses one more year boundary into December 2006, where a plain division by 12 easily goes
    // wrong.
    QTest::newRow("month -11 is January before") << 2008 << -11 << 1 << QDate(2007, 1, 1);
    QTest::newRow("month -12 is December two years before")
        << 2008 << -12 << 1 << QDate(2006, 12, 1);
    QTest::newRow("month 13") << 2008 << 13 << 1 << QDate(2009, 1, 1);
    // Both carries together: month 0 gives December 2007, and its day 0 is the last day of
    // November.
    QTest::newRow("month 0 day 0") << 2008 << 0 << 0 << QDate(2007, 11, 30);
}

void tst_values::dateComposition()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(QDate, expected);
    const DateValue value = DateValue::fromYmd(year, month, day);
    QCOMPARE(value.date(), expected);
    QVERIFY(!value.hasTime());
}

// Dates run from year 100 to year 9999, and the limit applies after the carry. Year 100 with month
// 0 has a permitted year argument but lands in December of 99, so it overflows.
void tst_values::dateRange_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<bool>("valid");

    QTest::newRow("first day of year 100") << 100 << 1 << true;
    QTest::newRow("rolled back into year 99") << 100 << 0 << false;
    QTest::newRow("last month of 9999") << 9999 << 12 << true;
    QTest::newRow("rolled into 10000") << 9999 << 13 << false;
}

void tst_values::dateRange()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(bool, valid);
    // A valid row asks just that the call succeeds. The unbraced if and else need KUNDORA_TRY to
    // expand to a single statement that takes the semicolon after it; a bare block there would cut
    // off the else.
    if (valid)
        KUNDORA_TRY(DateValue::fromYmd(year, month, 1));
    else
        KUNDORA_EXPECT_ERROR(DateValue::fromYmd(year, month, 1), KundoraError::Overflow);
}

// A date is a count of days from 30 December 1899, with the time of day as the fraction: 0.5 is
// 12:00. At midnight the text has no time part.
void tst_values::dateText_data()
{
    QTest::addColumn<double>("days");
    QTest::addColumn<QString>("text");

    QTest::newRow("four-digit year")
        << double(DateValue::fromDate(QDate(1990, 12, 1)).days()) << QStringLiteral("01.12.1990");
    QTest::newRow("with time") << DateValue::fromDate(QDate(1990, 12, 1)).days() + 0.5
                               << QStringLiteral("01.12.1990 12:00:00");
    // Day 0 shows no date at all: 0.25 × 24 hours is 06:00:00.
    QTest::newRow("epoch: time alone") << 0.25 << QStringLiteral("06:00:00");
    // Before the epoch the whole part and the fraction are read separately. -1.25 is day -1, 29
    // December 1899, plus 0.25 of a day forwards, so 06:00; treating the number as one continuous
    // axis would give 18:00 on the 28th.
    QTest::newRow("before the epoch") << -1.25 << QStringLiteral("29.12.1899 06:00:00");
    QTest::newRow("OLE day 2: 1 January 1900") << 2.0 << QStringLiteral("01.01.1900");
}

void tst_values::dateText()
{
    QFETCH(double, days);
    QFETCH(QString, text);
    const QLocale german(QLocale::German, QLocale::Germany);
    QCOMPARE(DateValue::fromDays(days).toText(german), text);
}

// An invalid QDate in "expected" means that the text must be refused.
void tst_values::dateFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected");

    QTest::newRow("four-digit year") << QStringLiteral("24.12.1970") << QDate(1970, 12, 24);
    QTest::newRow("single digits") << QStringLiteral("1.2.1970") << QDate(1970, 2, 1);
    QTest::newRow("two-digit year, last century")
        << QStringLiteral("24.12.70") << QDate(1970, 12, 24);
    QTest::newRow("two-digit year, this century")
        << QStringLiteral("24.12.08") << QDate(2008, 12, 24);
    // Two-digit years split between 29 and 30: up to 29 they belong to 2000, from 30 on to 1900.
    // The century must be settled before the day is validated, since 29.02.00 exists in 2000
    // alone.
    QTest::newRow("two-digit year 29 is 2029") << QStringLiteral("31.12.29") << QDate(2029, 12, 31);
    QTest::newRow("two-digit year 30 is 1930") << QStringLiteral("1.1.30") << QDate(1930, 1, 1);
    // 1900 had no leap day, 2000 had one
    QTest::newRow("leap day of 2000, two-digit year")
        << QStringLiteral("29.02.00") << QDate(2000, 2, 29);
    QTest::newRow("leap day of 2000, single digits")
        << QStringLiteral("29.2.00") << QDate(2000, 2, 29);
    QTest::newRow("no leap day in 2001") << QStringLiteral("29.02.01") << QDate();
    QTest::newRow("ISO") << QStringLiteral("1970-12-24") << QDate(1970, 12, 24);
    QTest::newRow("blanks around") << QStringLiteral(" 24.12.1970 ") << QDate(1970, 12, 24);
    QTest::newRow("30 February") << QStringLiteral("30.02.1970") << QDate();
    // Four digits are taken literally, so 0099 is year 99 and not 1999. That lies below the first
    // permitted year, 100, and the text yields no date.
    QTest::newRow("year 99, four digits") << QStringLiteral("31.12.0099") << QDate();
    QTest::newRow("year 99, ISO") << QStringLiteral("0099-12-31") << QDate();
    QTest::newRow("year 100") << QStringLiteral("01.01.0100") << QDate(100, 1, 1);
    QTest::newRow("no date") << QStringLiteral("gestern") << QDate();
    QTest::newRow("empty") << QString() << QDate();
}

void tst_values::dateFromText()
{
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    const auto value = DateValue::fromText(text, QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(value.has_value(), expected.isValid());
    // The first reading names the German locale, while the way back calls toText and fromText
    // without one. Their defaults must therefore agree with each other and keep the full year, or
    // 1.1.30 and 01.01.0100 would not survive.
    if (value) {
        QCOMPARE(value->date(), expected);
        // shown for editing and stored back, the date stays the same
        QCOMPARE(DateValue::fromText(value->toText())->date(), expected);
    }
}

void tst_values::fieldToInt16_data()
{
    QTest::addColumn<FieldValue>("value");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("error");

    QTest::newRow("int32 in range") << FieldValue(qint32(32767)) << 32767 << -1;
    QTest::newRow("int32 32768") << FieldValue(qint32(32768)) << 0 << int(KundoraError::Overflow);
    QTest::newRow("int32 -32769") << FieldValue(qint32(-32769)) << 0 << int(KundoraError::Overflow);
    QTest::newRow("text digits") << FieldValue(QStringLiteral("123")) << 123 << -1;
    QTest::newRow("text 32768") << FieldValue(QStringLiteral("32768")) << 0
                                << int(KundoraError::Overflow);
    QTest::newRow("text abc") << FieldValue(QStringLiteral("abc")) << 0
                              << int(KundoraError::TypeMismatch);
    // Text is read with a decimal comma and then rounded like a number, so "2,5" gives 2.
    QTest::newRow("text 2,5 to even") << FieldValue(QStringLiteral("2,5")) << 2 << -1;
    QTest::newRow("single 3.5 to even") << FieldValue(3.5f) << 4 << -1;
    QTest::newRow("currency 2.5 to even") << FieldValue(Currency::fromDouble(2.5)) << 2 << -1;
    // 2.5001 is just past the tie and goes up to 3. The rounding has to look at all four decimals;
    // one that checked the first decimal alone would see a half and return 2.
    QTest::newRow("currency 2.5001 up") << FieldValue(Currency::fromDouble(2.5001)) << 3 << -1;
    QTest::newRow("currency -3.5 to even") << FieldValue(Currency::fromDouble(-3.5)) << -4 << -1;
    // Day 5 would fit in an Int16, yet a date is not turned into a number. The opposite direction
    // is allowed, as fieldToDate shows.
    QTest::newRow("date") << FieldValue(DateValue::fromDays(5)) << 0
                          << int(KundoraError::TypeMismatch);
    QTest::newRow("null") << FieldValue() << 0 << int(KundoraError::InvalidUseOfNull);
}

void tst_values::fieldToInt16()
{
    QFETCH(FieldValue, value);
    QFETCH(int, expected);
    QFETCH(int, error);
    if (error < 0) {
        // QCOMPARE wants both sides to have the same type, hence the cast to the int of the
        // column.
        KUNDORA_TRY(QCOMPARE(int(value.toInt16()), expected));
    } else {
        KUNDORA_EXPECT_ERROR(value.toInt16(), error);
    }
}

void tst_values::fieldToInt32_data()
{
    QTest::addColumn<FieldValue>("value");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<int>("error");

    QTest::newRow("int16") << FieldValue(qint16(-5)) << qint64(-5) << -1;
    QTest::newRow("text 2147483647")
        << FieldValue(QStringLiteral("2147483647")) << qint64(2147483647) << -1;
    QTest::newRow("text 2147483648")
        << FieldValue(QStringLiteral("2147483648")) << qint64(0) << int(KundoraError::Overflow);
    QTest::newRow("text abc") << FieldValue(QStringLiteral("abc")) << qint64(0)
                              << int(KundoraError::TypeMismatch);
    // 3e9 exceeds 2147483647, so the single is refused rather than clamped to the maximum.
    QTest::newRow("single too large")
        << FieldValue(3e9f) << qint64(0) << int(KundoraError::Overflow);
    QTest::newRow("null") << FieldValue() << qint64(0) << int(KundoraError::InvalidUseOfNull);
}

void tst_values::fieldToInt32()
{
    QFETCH(FieldValue, value);
    QFETCH(qint64, expected);
    QFETCH(int, error);
    if (error < 0) {
        KUNDORA_TRY(QCOMPARE(qint64(value.toInt32()), expected));
    } else {
        KUNDORA_EXPECT_ERROR(value.toInt32(), error);
    }
}

void tst_values::fieldToText_data()
{
    QTest::addColumn<FieldValue>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("int16") << FieldValue(qint16(-32768)) << QStringLiteral("-32768");
    QTest::newRow("int32") << FieldValue(qint32(100000)) << QStringLiteral("100000");
    QTest::newRow("whole single: no decimal point")
        << FieldValue(12345.0f) << QStringLiteral("12345");
    QTest::newRow("fractional single") << FieldValue(2.5f) << QStringLiteral("2,5");
    // 0.1f really holds about 0.10000000149. The text has the fewest digits that still identify
    // the same single.
    QTest::newRow("single: shortest digits") << FieldValue(0.1f) << QStringLiteral("0,1");
    // the single nearest to 1.5e20, digit for digit
    QTest::newRow("large single: digits, no exponent, no grouping")
        << FieldValue(1.5e20f) << QStringLiteral("150000003006131601408");
    QTest::newRow("small single") << FieldValue(-1.25e-6f) << QStringLiteral("-0,00000125");
    // A currency field drops trailing zeros and gives "7,9", while Currency::toString shows "7,90"
    // for the same amount.
    QTest::newRow("currency") << FieldValue(Currency::fromDouble(7.9)) << QStringLiteral("7,9");
    QTest::newRow("date") << FieldValue(DateValue::fromDate(QDate(2008, 4, 9)))
                          << QStringLiteral("09.04.2008");
    QTest::newRow("text") << FieldValue(QStringLiteral("Düsseldorf"))
                          << QStringLiteral("Düsseldorf");
}

void tst_values::fieldToText()
{
    QFETCH(FieldValue, value);
    QFETCH(QString, expected);
    QCOMPARE(value.toText(), expected);
}

void tst_values::fieldToDate_data()
{
    QTest::addColumn<FieldValue>("value");
    QTest::addColumn<QDateTime>("expected");
    QTest::addColumn<int>("error");

    const auto at
        = [](int y, int m, int d, int h = 0) { return QDateTime(QDate(y, m, d), QTime(h, 0)); };
    // Qt Test checks the type of a streamed value against its column, and "error" is an int
    // column.
    const int overflow = KundoraError::Overflow;
    QTest::newRow("int16: a count of days") << FieldValue(qint16(2)) << at(1900, 1, 1) << -1;
    QTest::newRow("int16 -1") << FieldValue(qint16(-1)) << at(1899, 12, 29) << -1;
    // Day 36526 is 1 January 2000, and the half day becomes 12:00, so the decimals of a currency
    // are kept as a time.
    QTest::newRow("currency with a time of day")
        << FieldValue(Currency::fromDouble(36526.5)) << at(2000, 1, 1, 12) << -1;
    // 2958465 and -657434 are the last and the first day a date can hold; the rows beside them go
    // one day further and must overflow.
    QTest::newRow("int32: 31.12.9999") << FieldValue(qint32(2958465)) << at(9999, 12, 31) << -1;
    QTest::newRow("int32: the year 10000")
        << FieldValue(qint32(2958466)) << QDateTime() << overflow;
    QTest::newRow("int32: 1.1.100") << FieldValue(qint32(-657434)) << at(100, 1, 1) << -1;
    QTest::newRow("int32: the year 99") << FieldValue(qint32(-657435)) << QDateTime() << overflow;
    QTest::newRow("single beyond every date") << FieldValue(1e30f) << QDateTime() << overflow;
    // NaN and infinities have no day number. They are reported as Overflow like other numbers out
    // of range, not as a type mismatch.
    QTest::newRow("single nan") << FieldValue(std::numeric_limits<float>::quiet_NaN())
                                << QDateTime() << overflow;
    QTest::newRow("single infinite")
        << FieldValue(-std::numeric_limits<float>::infinity()) << QDateTime() << overflow;
    QTest::newRow("text") << FieldValue(QStringLiteral("29.02.00")) << at(2000, 2, 29) << -1;
    QTest::newRow("text no date") << FieldValue(QStringLiteral("gestern")) << QDateTime()
                                  << int(KundoraError::TypeMismatch);
    QTest::newRow("null") << FieldValue() << QDateTime() << int(KundoraError::InvalidUseOfNull);
}

// A number outside the dates the program holds is refused, so that it is never shown or stored
// as a date.
void tst_values::fieldToDate()
{
    QFETCH(FieldValue, value);
    QFETCH(QDateTime, expected);
    QFETCH(int, error);
    if (error < 0) {
        KUNDORA_TRY(const DateValue date = value.toDate();
                    QCOMPARE(QDateTime(date.date(), date.time()), expected));
    } else {
        KUNDORA_EXPECT_ERROR(value.toDate(), error);
    }
}

void tst_values::defaultRandomSequence()
{
    // The same sequence on every machine and at every start.
    DefaultRandomSource source;
    // The start of the sequence is fixed to these values. The demo data is built from such draws,
    // so another generator or seed would change it. The draws are narrowed to float because the
    // expected values are given in single precision.
    QCOMPARE(float(source.next()), 0.7055475f);
    QCOMPARE(float(source.next()), 0.5334240f);
    QCOMPARE(float(source.next()), 0.5795186f);
    // The two limits start at the opposite ends, so that draws between 0 and 1 pull them in. A
    // draw of exactly 1 must not occur: Int(r × span) would then give span, one past the last
    // slot.
    double lowest = 1;
    double highest = 0;
    for (int i = 0; i < 100000; ++i) {
        const double r = source.next();
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
    }
    QVERIFY(lowest >= 0);
    QVERIFY(highest < 1);
}

void tst_values::randomOverride()
{
    // Must be the first draw from the process-wide source, since it is compared below with the
    // first draw of a fresh one. defaultRandomSequence does not disturb this, because it uses a
    // source of its own.
    const double first = RandomSource::instance().next();
    {
        ScriptedRandomSource scripted({ 0.25, 0.5 });
        // Redirects RandomSource::instance() until the end of the block. The scripted source is
        // declared first and so is destroyed after the override that refers to it.
        RandomSource::Override use(scripted);
        QCOMPARE(RandomSource::instance().next(), 0.25);
        QCOMPARE(RandomSource::instance().next(), 0.5);
        QCOMPARE(scripted.drawn(), 2);
        // With both values used up, a further draw is an error. Other tests build on this to prove
        // that code does not draw too often.
        KUNDORA_EXPECT_ERROR(RandomSource::instance().next(), KundoraError::ProgramError);
    }
    // the process-wide source continues where it was
    DefaultRandomSource reference;
    QCOMPARE(first, reference.next());
    QCOMPARE(RandomSource::instance().next(), reference.next());
}

void tst_values::errorNumbers_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("message");

    // The numbers are written out as literals, so renumbering an error in KundoraError shows up
    // here.
    QTest::newRow("overflow") << KundoraError::overflow().number() << 6
                              << KundoraError::overflow().message();
    QTest::newRow("subscript") << KundoraError::subscriptOutOfRange().number() << 9
                               << KundoraError::subscriptOutOfRange().message();
    QTest::newRow("type mismatch")
        << KundoraError::typeMismatch().number() << 13 << KundoraError::typeMismatch().message();
    QTest::newRow("program") << KundoraError::program(QStringLiteral("x")).number() << 65000
                             << QStringLiteral("x");
    QTest::newRow("data access keeps the database's text")
        << KundoraError::dataAccess(QStringLiteral("no such table: Kunden")).number() << 3000
        << QStringLiteral("no such table: Kunden");
}

void tst_values::errorNumbers()
{
    QFETCH(int, number);
    QFETCH(int, expected);
    QFETCH(QString, message);
    QCOMPARE(number, expected);
    QVERIFY(!message.isEmpty());
}

void tst_values::settingsPort_data()
{
    QTest::addColumn<QByteArray>("line"); // as written in the settings file
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("problem"); // found in the message; empty: none
    // Port 0 stands for "not set". A missing line and an empty value both give it without a
    // complaint.
    QTest::newRow("none") << QByteArray() << 0 << QString();
    QTest::newRow("empty") << QByteArray("port=") << 0 << QString();
    QTest::newRow("number") << QByteArray("port=5433") << 5433 << QString();
    // The quotes make QSettings keep the blanks, so the trimming has to happen when the port is
    // read.
    QTest::newRow("blanks") << QByteArray("port=\" 6543 \"") << 6543 << QString();
    QTest::newRow("highest") << QByteArray("port=65535") << 65535 << QString();
    QTest::newRow("text") << QByteArray("port=abc") << 0 << QStringLiteral("(„abc“)");
    QTest::newRow("too large") << QByteArray("port=70000") << 0 << QStringLiteral("(„70000“)");
    // An explicit 0 gives the same port as a missing line but is reported, because the permitted
    // numbers start at 1.
    QTest::newRow("zero") << QByteArray("port=0") << 0 << QStringLiteral("(„0“)");
    QTest::newRow("negative") << QByteArray("port=-5") << 0 << QStringLiteral("(„-5“)");
    QTest::newRow("trailing text") << QByteArray("port=5432x") << 0 << QStringLiteral("(„5432x“)");
    // QSettings splits an unquoted value at commas into a string list. The message still has to
    // show the value as it was written.
    QTest::newRow("list") << QByteArray("port=1,2") << 0 << QStringLiteral("(„1,2“)");
    // A very long value is cut in the message: the ellipsis must follow directly after nines, with
    // the 500 digits not shown in full.
    QTest::newRow("long") << QByteArray("port=") + QByteArray(500, '9') << 0
                          << QString(40, QLatin1Char('9')) + QStringLiteral("…“)");
}

void tst_values::settingsPort()
{
    QFETCH(QByteArray, line);
    QFETCH(int, port);
    QFETCH(QString, problem);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("Kundora.conf"));
    {
        // The inner block closes the file before QSettings opens it, so that the buffered text has
        // reached the disk.
        QFile ini(file);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[database]\nhost=dbserver\n" + line + "\n");
    }
    const QSettings settings(file, QSettings::IniFormat);
    QString message;
    const ConnectionSetting setting = ConnectionSetting::fromSettings(settings, &message);
    // Checked for rows with a bad port too: a refused port must not cost the host.
    QCOMPARE(setting.host, QStringLiteral("dbserver"));
    QCOMPARE(setting.port, port);
    if (problem.isEmpty()) {
        QCOMPARE(message, QString());
    } else {
        QVERIFY2(message.startsWith(
                     QStringLiteral("Die Einstellung „port“ in „%1“ ist keine gültige Portnummer ")
                         .arg(file)),
            qPrintable(message));
        QVERIFY2(message.contains(problem), qPrintable(message));
        QVERIFY(message.endsWith(QStringLiteral(
            "bitte tragen Sie eine Zahl von 1 bis 65535 ein oder lassen Sie die Zeile weg.")));
    }
}

QTEST_GUILESS_MAIN(tst_values)
#include "tst_values.moc"
