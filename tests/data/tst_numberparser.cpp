/*
 * Checks the number parser from two sides: by direct calls that pass a locale, and through the
 * conversions of a FieldValue holding text, which follow the default locale. One table gives each
 * text its expected outcome as a 16-bit integer, a 32-bit integer and an amount, the amount with
 * exact and with rounded places. conversions() matches the parser with the row, then sets the
 * default locale and expects the field to give the same value or raise the error that belongs to
 * the refusal. Smaller tests cover doubles, and floats that go out as text and back.
 */
#include "TestSupport.h"

#include "data/Currency.h"
#include "data/FieldValue.h"
#include "data/KundoraError.h"
#include "data/NumberParser.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <optional>

using NumberParser::Refusal;
using namespace Qt::Literals::StringLiterals;

// What one conversion gives: a value, or the reason why not.
struct Outcome
{
    std::optional<qint64> value;
    // Means something only while value is empty: is() puts NotANumber here as a filler, so look at
    // value first.
    Refusal refusal = Refusal::NotANumber;
};
// The macro specialises a Qt template, so it has to stand outside any namespace.
Q_DECLARE_METATYPE(Outcome)

namespace {

Outcome is(qint64 value)
{
    return { value, Refusal::NotANumber };
}

Outcome refused(Refusal refusal)
{
    return { std::nullopt, refusal };
}

// Named like the refusals but whole outcomes, so a table cell can hold one of these or is(n).
const Outcome Empty = refused(Refusal::Empty);
const Outcome NotANumber = refused(Refusal::NotANumber);
const Outcome TooManyPlaces = refused(Refusal::TooManyPlaces);
const Outcome OutOfRange = refused(Refusal::OutOfRange);

// Brings results to one type, so one comparison serves the integers and the amount: a Currency of
// 1234.56 becomes 12345600. A double would lose its places in the cast, which is why
// nearestDouble() compares its result directly.
template <typename T> Outcome outcomeOf(const NumberParser::Result<T> &result)
{
    if (!result)
        return refused(result.refusal());
    if constexpr (std::is_same_v<T, Currency>)
        return is(result.value().tenThousandths());
    else
        return is(qint64(result.value()));
}

// Turns an outcome into text for QCOMPARE, so a failed row prints "refused: out of range" against
// "32768". The filler refusal of a success plays no part in the comparison.
QString describe(const Outcome &outcome)
{
    if (outcome.value)
        return QString::number(*outcome.value);
    switch (outcome.refusal) {
    case Refusal::Empty:
        return QStringLiteral("refused: empty");
    case Refusal::NotANumber:
        return QStringLiteral("refused: not a number");
    case Refusal::TooManyPlaces:
        return QStringLiteral("refused: too many places");
    case Refusal::OutOfRange:
        return QStringLiteral("refused: out of range");
    }
    return QString();
}

// The error a field conversion raises for a refusal, or -1 when it gives a value.
int errorFor(const Outcome &outcome)
{
    if (outcome.value)
        return -1;
    // Only a number too large for its target is an overflow; empty texts and texts that are no
    // number count as a type mismatch.
    return outcome.refusal == Refusal::OutOfRange ? KundoraError::Overflow
                                                  : KundoraError::TypeMismatch;
}

const QLocale German(QLocale::German, QLocale::Germany);

} // namespace

// A macro because QCOMPARE returns from the function it stands in: inside a helper it would leave
// only the helper, and the test would go on.
#define COMPARE_OUTCOME(actual, expected) QCOMPARE(describe(actual), describe(expected))

class tst_NumberParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void conversions_data();
    void conversions();
    void nearestDouble_data();
    void nearestDouble();
    void singleTextReadsBack_data();
    void singleTextReadsBack();
};

void tst_NumberParser::cleanup()
{
    // conversions() changes the default locale of the whole process and returns early when a check
    // fails, so the reset stands here, where QTest runs it after each row, failed or not.
    QLocale::setDefault(German);
}

// clang-format off
void tst_NumberParser::conversions_data()
{
    // The four outcome columns share one type, so two of them swapped in a row would not be
    // noticed as such; keep to this order.
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Outcome>("int16");
    QTest::addColumn<Outcome>("int32");
    QTest::addColumn<Outcome>("amount");        // in ten-thousandths, exact places
    QTest::addColumn<Outcome>("roundedAmount"); // places rounded to four

    // Short form for German texts on which both integer types agree. Without a rounded outcome the
    // exact amount stands for both, so the last argument is needed only where more than four
    // places count.
    const auto row = [](const char *name, const QString &text, Outcome whole, Outcome amount,
                         std::optional<Outcome> rounded = std::nullopt) {
        QTest::newRow(name) << German << text << whole << whole << amount << rounded.value_or(amount);
    };

    // a point is the German group separator: only before groups of three digits
    row("1.5",             QStringLiteral("1.5"),          NotANumber, NotANumber);
    row("7.9",             QStringLiteral("7.9"),          NotANumber, NotANumber);
    row("12.34",           QStringLiteral("12.34"),        NotANumber, NotANumber);
    // 1234,56 rounds up to 1235 as a whole number and stays exact as 12345600 ten-thousandths.
    row("1.234,56",        QStringLiteral("1.234,56"),     is(1235),   is(12345600));
    row("1.23,4",          QStringLiteral("1.23,4"),       NotANumber, NotANumber);
    // Exactly between 1234 and 1235, so the even neighbour wins; further down 2,5 gives 2 and 3,5
    // gives 4.
    row("1234,5: to even", QStringLiteral("1234,5"),       is(1234),   is(12345000));
    // Blanks at the ends are dropped, while the blank inside "1 234" below makes that text no
    // number in German.
    row("blanks around",   QStringLiteral(" 12 "),         is(12),     is(120000));
    row("empty",           QString(),                      Empty,      Empty);
    row("only blanks",     QStringLiteral(" \t "),         Empty,      Empty);
    row("-0",              QStringLiteral("-0"),           is(0),      is(0));
    // Exponents, inf and nan, which C's strtod would read, are refused.
    row("1e3",             QStringLiteral("1e3"),          NotANumber, NotANumber);
    row("1E3",             QStringLiteral("1E3"),          NotANumber, NotANumber);
    row("inf",             QStringLiteral("inf"),          NotANumber, NotANumber);
    row("nan",             QStringLiteral("nan"),          NotANumber, NotANumber);
    row("letters",         QStringLiteral("12a"),          NotANumber, NotANumber);
    row("sign alone",      QStringLiteral("-"),            NotANumber, NotANumber);
    row("sign at the end", QStringLiteral("5-"),           NotANumber, NotANumber);
    row("two commas",      QStringLiteral("1,2,3"),        NotANumber, NotANumber);
    row("trailing group",  QStringLiteral("1."),           NotANumber, NotANumber);
    row("group after comma", QStringLiteral("1,234.5"),    NotANumber, NotANumber);
    row("first group of four", QStringLiteral("1234.567"), NotANumber, NotANumber);
    row("blank as group",  QStringLiteral("1 234"),        NotANumber, NotANumber);
    row("1.000",           QStringLiteral("1.000"),        is(1000),   is(10000000));
    row("plus sign",       QStringLiteral("+5"),           is(5),      is(50000));
    row("no whole digits", QStringLiteral(",5"),           is(0),      is(5000));
    row("leading zeros",   QStringLiteral("007"),          is(7),      is(70000));
    row("2,5 to even",     QStringLiteral("2,5"),          is(2),      is(25000));
    row("3,5 to even",     QStringLiteral("3,5"),          is(4),      is(35000));
    row("-2,5 to even",    QStringLiteral("-2,5"),         is(-2),     is(-25000));
    row("-3,5 to even",    QStringLiteral("-3,5"),         is(-4),     is(-35000));
    row("2,6 up",          QStringLiteral("2,6"),          is(3),      is(26000));
    // a double would make these 2.5 and 0.5, and round them down
    row("just above a half", QStringLiteral("2,50000000000000000001"), is(3), TooManyPlaces, is(25000));
    row("tiny",            QStringLiteral("0,5000000000000000000001"), is(1), TooManyPlaces, is(5000));
    // Zeros at the end do not count as places: four remain, so the exact amount takes the text
    // too.
    row("trailing zeros are no places", QStringLiteral("1,234500000"), is(1), is(12345));
    // In ten-thousandths 1,00005 is 10000.5 and goes to the even 10000; 1,00015 is 10001.5 and
    // goes to 10002; 1,000051 is 10000.51, above the half, and goes to 10001.
    row("five places half to even", QStringLiteral("1,00005"), is(1), TooManyPlaces, is(10000));
    row("five places half up to even", QStringLiteral("1,00015"), is(1), TooManyPlaces, is(10002));
    row("five places above half", QStringLiteral("1,000051"), is(1), TooManyPlaces, is(10001));
    // The only digit other than zero is the 401st place: too small to change a rounded value, yet
    // the exact amount has to notice it.
    row("far beyond a double's places", u"0,"_s + QString(400, u'0') + u'6', is(0), TooManyPlaces, is(0));
    row("negative places", QStringLiteral("-0,00005"),     is(0),      TooManyPlaces, is(0));

    // ranges
    QTest::newRow("int16 highest") << German << QStringLiteral("32.767") << is(32767) << is(32767) << is(327670000) << is(327670000);
    // The range is judged after rounding: 32767,4 becomes 32767 and fits, 32767,5 becomes 32768
    // and does not.
    QTest::newRow("int16 rounds into range") << German << QStringLiteral("32767,4") << is(32767) << is(32767) << is(327674000) << is(327674000);
    QTest::newRow("int16 rounds out of range") << German << QStringLiteral("32767,5") << OutOfRange << is(32768) << is(327675000) << is(327675000);
    // The lowest value is even, so the half below it rounds back into the range, whereas the half
    // above the odd highest value rounds out of it.
    QTest::newRow("int16 lowest, half to even") << German << QStringLiteral("-32768,5") << is(-32768) << is(-32768) << is(-327685000) << is(-327685000);
    QTest::newRow("int16 one below") << German << QStringLiteral("-32769") << OutOfRange << is(-32769) << is(-327690000) << is(-327690000);
    QTest::newRow("int32 highest") << German << QStringLiteral("2.147.483.647") << OutOfRange << is(2147483647) << is(21474836470000) << is(21474836470000);
    QTest::newRow("int32 rounds out of range") << German << QStringLiteral("2147483647,5") << OutOfRange << OutOfRange << is(21474836475000) << is(21474836475000);
    QTest::newRow("int32 lowest") << German << QStringLiteral("-2147483648") << OutOfRange << is(-2147483648LL) << is(-21474836480000) << is(-21474836480000);
    // The limits of an amount are those of qint64 counted in ten-thousandths, so the negative side
    // reaches one step further.
    QTest::newRow("amount highest") << German << QStringLiteral("922.337.203.685.477,5807") << OutOfRange << OutOfRange << is(std::numeric_limits<qint64>::max()) << is(std::numeric_limits<qint64>::max());
    QTest::newRow("amount lowest") << German << QStringLiteral("-922.337.203.685.477,5808") << OutOfRange << OutOfRange << is(std::numeric_limits<qint64>::min()) << is(std::numeric_limits<qint64>::min());
    QTest::newRow("amount one above") << German << QStringLiteral("922.337.203.685.477,5808") << OutOfRange << OutOfRange << OutOfRange << OutOfRange;
    // With exact places the fifth place is the reason for the refusal. Rounded, it is
    // 9223372036854775807.5 ten-thousandths, which goes to the even ...808, one above the highest.
    QTest::newRow("amount rounds out of range") << German << QStringLiteral("922337203685477,58075") << OutOfRange << OutOfRange << TooManyPlaces << OutOfRange;
    // 10^15 is 10^19 ten-thousandths, above the limit of about 9.22 * 10^18.
    QTest::newRow("sixteen whole digits") << German << QStringLiteral("1.000.000.000.000.000") << OutOfRange << OutOfRange << OutOfRange << OutOfRange;
    QTest::newRow("twenty digits") << German << QStringLiteral("99999999999999999999") << OutOfRange << OutOfRange << OutOfRange << OutOfRange;
    QTest::newRow("beyond a double") << German << QString(400, u'9') << OutOfRange << OutOfRange << OutOfRange << OutOfRange;
    QTest::newRow("beyond a double, negative") << German << u'-' + QString(400, u'9') << OutOfRange << OutOfRange << OutOfRange << OutOfRange;

    // other locales: their own separators and grouping
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("en: 1.5") << english << QStringLiteral("1.5") << is(2) << is(2) << is(15000) << is(15000);
    QTest::newRow("en: 1,234.56") << english << QStringLiteral("1,234.56") << is(1235) << is(1235) << is(12345600) << is(12345600);
    // The comma groups digits here and needs three of them after it, just as the point does in
    // German.
    QTest::newRow("en: 1,5") << english << QStringLiteral("1,5") << NotANumber << NotANumber << NotANumber << NotANumber;
    QTest::newRow("en: 1.234,56") << english << QStringLiteral("1.234,56") << NotANumber << NotANumber << NotANumber << NotANumber;
    QTest::newRow("fr: blank as group") << QLocale(QLocale::French, QLocale::France) << QStringLiteral("1 234,5") << is(1234) << is(1234) << is(12345000) << is(12345000);
    QTest::newRow("de-CH: apostrophe and point") << QLocale(QLocale::German, QLocale::Switzerland) << QStringLiteral("1’234.5") << is(1234) << is(1234) << is(12345000) << is(12345000);
    QTest::newRow("en-IN: groups of two above the first three") << QLocale(QLocale::English, QLocale::India) << QStringLiteral("1,23,456") << OutOfRange << is(123456) << is(1234560000) << is(1234560000);
    // Above the last three digits Indian groups hold two, so a first group of three is refused.
    QTest::newRow("en-IN: groups of three") << QLocale(QLocale::English, QLocale::India) << QStringLiteral("123,456") << NotANumber << NotANumber << NotANumber << NotANumber;
    const QLocale arabic(QLocale::Arabic, QLocale::Egypt);
    // The locale writes the text itself, so the row holds the digits and separators that the Qt in
    // use has for it.
    QTest::newRow("ar-EG: own digits") << arabic << arabic.toString(1234.5, 'f', 1) << is(1234) << is(1234) << is(12345000) << is(12345000);
    // written right to left: the sign as the locale shows it carries a direction mark
    QTest::newRow("ar-EG: negative as shown") << arabic << arabic.toString(-12.5, 'f', 1) << is(-12) << is(-12) << is(-125000) << is(-125000);
    const QLocale hebrew(QLocale::Hebrew, QLocale::Israel);
    QTest::newRow("he-IL: negative as shown") << hebrew << hebrew.toString(-1234) << is(-1234) << is(-1234) << is(-12340000) << is(-12340000);
    // U+200E is the left-to-right mark. Alone it leaves nothing to read, which is Empty and not
    // NotANumber.
    QTest::newRow("he-IL: the mark alone") << hebrew << QStringLiteral("\u200E") << Empty << Empty << Empty << Empty;
}
// clang-format on

// The parser, and a text in a column: it converts exactly as the parser reads it in the user's
// locale, and the conversions to a whole number, an amount and a double take and refuse the
// same texts.
void tst_NumberParser::conversions()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QFETCH(Outcome, int16);
    QFETCH(Outcome, int32);
    QFETCH(Outcome, amount);
    QFETCH(Outcome, roundedAmount);

    COMPARE_OUTCOME(outcomeOf(NumberParser::toInt16(text, locale)), int16);
    COMPARE_OUTCOME(outcomeOf(NumberParser::toInt32(text, locale)), int32);
    COMPARE_OUTCOME(outcomeOf(NumberParser::toCurrency(text, locale)), amount);
    COMPARE_OUTCOME(
        outcomeOf(NumberParser::toCurrency(text, locale, NumberParser::Places::Rounded)),
        roundedAmount);

    // The field's conversions take no locale, so the row's locale reaches them only through the
    // default.
    QLocale::setDefault(locale);
    const FieldValue field(text);
    if (int16.value) {
        KUNDORA_TRY(QCOMPARE(qint64(field.toInt16()), *int16.value));
    } else {
        KUNDORA_EXPECT_ERROR(field.toInt16(), errorFor(int16));
    }
    if (int32.value) {
        KUNDORA_TRY(QCOMPARE(qint64(field.toInt32()), *int32.value));
    } else {
        KUNDORA_EXPECT_ERROR(field.toInt32(), errorFor(int32));
    }
    // The field rounds: for 1,00005 it gives 10000 ten-thousandths, where the exact amount is
    // refused.
    if (roundedAmount.value) {
        KUNDORA_TRY(QCOMPARE(field.toCurrency().tenThousandths(), *roundedAmount.value));
    } else {
        KUNDORA_EXPECT_ERROR(field.toCurrency(), errorFor(roundedAmount));
    }

    // A text is a number if it converts or is merely too large. These checks hold the table's
    // columns to each other; the exact amount is left out because it may refuse a good number for
    // its places.
    const bool isNumber = int16.value || int16.refusal == Refusal::OutOfRange;
    QCOMPARE(bool(int32.value || int32.refusal == Refusal::OutOfRange), isNumber);
    QCOMPARE(bool(roundedAmount.value || roundedAmount.refusal == Refusal::OutOfRange), isNumber);
    // A text of fewer than 300 characters cannot exceed a double, as exponents are refused. The
    // int32 condition lets through the long text of zeros ending in 6, which has 403 characters
    // but a tiny value.
    if (!isNumber) {
        KUNDORA_EXPECT_ERROR(field.toDouble(), KundoraError::TypeMismatch);
    } else if (int32.value || text.size() < 300) {
        KUNDORA_TRY(QVERIFY(std::isfinite(field.toDouble())));
    } else {
        KUNDORA_EXPECT_ERROR(field.toDouble(), KundoraError::Overflow);
    }
}

void tst_NumberParser::nearestDouble_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");

    // The expected values are literals, so the compiler's own conversion is the reference for the
    // parser's.
    QTest::newRow("grouped") << QStringLiteral("1.234,56") << 1234.56;
    QTest::newRow("tenth") << QStringLiteral("0,1") << 0.1;
    QTest::newRow("many places") << QStringLiteral("3,14159265358979323846")
                                 << 3.14159265358979323846;
    QTest::newRow("negative zero") << QStringLiteral("-0") << -0.0;
    // -1e-401 is nearer to zero than the smallest double, about 4.9e-324. It becomes zero, is not
    // refused, and keeps its sign.
    QTest::newRow("too small for a double") << u"-0,"_s + QString(400, u'0') + u'1' << -0.0;
    QTest::newRow("large") << QStringLiteral("123.456.789.012.345.678.901")
                           << 123456789012345678901.0;
}

void tst_NumberParser::nearestDouble()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    const NumberParser::Result<double> number = NumberParser::toDouble(text, German);
    QVERIFY(number.ok());
    QCOMPARE(number.value(), expected);
    // -0.0 and 0.0 compare equal, so the sign needs a check of its own.
    QCOMPARE(std::signbit(number.value()), std::signbit(expected));
}

void tst_NumberParser::singleTextReadsBack_data()
{
    QTest::addColumn<float>("value");
    QTest::newRow("whole") << 12345.0f;
    QTest::newRow("fraction") << 0.1f;
    QTest::newRow("negative") << -2.75f;
    // Near the ends of float: the highest is about 3.4e38, and 1.0e-40 lies below the smallest
    // normal value, about 1.2e-38.
    QTest::newRow("large") << 3.0e38f;
    QTest::newRow("tiny") << 1.0e-40f;
}

// A column's number shown as text is a number again, with the same value.
void tst_NumberParser::singleTextReadsBack()
{
    QFETCH(float, value);
    const QString text = FieldValue(value).toText();
    double back = 0;
    KUNDORA_TRY(back = FieldValue(text).toDouble());
    // Compared as float, because the double read from a text for 0.1 is not the double that 0.1f
    // widens to.
    QCOMPARE(float(back), value);
}

QTEST_GUILESS_MAIN(tst_NumberParser)
#include "tst_numberparser.moc"
