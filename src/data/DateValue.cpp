#include "data/DateValue.h"

#include "data/KundoraError.h"

#include <QRegularExpression>

#include <cmath>

namespace {

const QDate &epoch()
{
    static const QDate date(1899, 12, 30);
    return date;
}

constexpr double SecondsPerDay = 86400.0;

// OLE dates before the epoch count the fraction forwards from the negative whole day.
void split(double days, qint64 &wholeDays, double &fraction)
{
    const double whole = std::trunc(days);
    wholeDays = qint64(whole);
    fraction = std::fabs(days - whole);
}

// A two-digit year means the years 1930 to 2029, as most office programs read it.
int fullYear(int twoDigits)
{
    return twoDigits < 30 ? 2000 + twoDigits : 1900 + twoDigits;
}

// Qt reads a two-digit year as 19yy and checks the day in that year, so "29.02.00", the leap
// day of 2000, is no date to it. A format of day, month and two-digit year numbers alone is
// read here instead, field by field; any other format gives nothing.
std::optional<QDate> fromTwoDigitYearText(const QString &text, const QString &format)
{
    QString pattern = QStringLiteral("^");
    QString fields;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run) == c)
            ++run;
        i += run;
        if ((c == u'd' || c == u'M') && run <= 2) {
            pattern += QStringLiteral("([0-9]{1,2})");
            fields += c;
        } else if (c == u'y' && run == 2) {
            pattern += QStringLiteral("([0-9]{2})");
            fields += c;
        } else if (c.isLetter() || c == u'\'') {
            return std::nullopt;
        } else {
            pattern += QRegularExpression::escape(QString(run, c));
        }
    }
    if (fields.size() != 3 || !fields.contains(u'd') || !fields.contains(u'M')
        || !fields.contains(u'y'))
        return std::nullopt;
    const QRegularExpressionMatch match = QRegularExpression(pattern + u'$').match(text);
    if (!match.hasMatch())
        return std::nullopt;
    int day = 0, month = 0, year = 0;
    for (qsizetype f = 0; f < fields.size(); ++f) {
        const int value = match.captured(int(f + 1)).toInt();
        (fields.at(f) == u'd' ? day : fields.at(f) == u'M' ? month : year) = value;
    }
    const QDate date(fullYear(year), month, day);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

} // namespace

DateValue DateValue::fromYmd(int year, int month, int day)
{
    // Month m denotes month ((m - 1) mod 12) + 1 of year Y + floor((m - 1) / 12).
    const int zeroBased = month - 1;
    int yearShift = zeroBased / 12;
    int monthIndex = zeroBased % 12;
    if (monthIndex < 0) {
        monthIndex += 12;
        --yearShift;
    }
    const QDate first(year + yearShift, monthIndex + 1, 1);
    if (!first.isValid())
        throw KundoraError::overflow();
    return fromDate(first.addDays(qint64(day) - 1));
}

DateValue DateValue::fromDate(QDate date)
{
    if (!date.isValid())
        throw KundoraError::typeMismatch(QStringLiteral("ungültiges Datum"));
    // the range of the date type; both databases store these years alike
    if (date < QDate(100, 1, 1) || date > QDate(9999, 12, 31))
        throw KundoraError::overflow();
    return DateValue(double(epoch().daysTo(date)));
}

DateValue DateValue::fromDateTime(const QDateTime &dateTime)
{
    const double days = fromDate(dateTime.date()).days();
    const double fraction = dateTime.time().msecsSinceStartOfDay() / (SecondsPerDay * 1000.0);
    return DateValue(days >= 0 ? days + fraction : days - fraction);
}

DateValue DateValue::fromNumber(double days)
{
    static const double first = fromDate(QDate(100, 1, 1)).days();
    static const double last = fromDate(QDate(9999, 12, 31)).days();
    if (!std::isfinite(days) || std::trunc(days) < first || std::trunc(days) > last)
        throw KundoraError::overflow();
    return DateValue(days);
}

DateValue DateValue::today()
{
    return fromDate(QDate::currentDate());
}

std::optional<DateValue> DateValue::fromText(const QString &text, const QLocale &locale)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Years outside 100 to 9999 are no date of ours, and typed text must not raise overflow.
    const auto inRange = [](QDate date) { return date.year() >= 100 && date.year() <= 9999; };
    QDate date = QDate::fromString(trimmed, Qt::ISODate);
    if (date.isValid())
        return inRange(date) ? std::optional(fromDate(date)) : std::nullopt;
    QStringList formats = {
        shortDateFormat(locale),
        locale.dateFormat(QLocale::ShortFormat),
        locale.dateFormat(QLocale::LongFormat),
    };
    // People type "1.2.1970" as often as "01.02.1970".
    for (qsizetype i = 0, n = formats.size(); i < n; ++i) {
        QString loose = formats.at(i);
        loose.replace(QStringLiteral("dd"), QStringLiteral("d"))
            .replace(QStringLiteral("MM"), QStringLiteral("M"));
        if (!formats.contains(loose))
            formats << loose;
    }
    for (const QString &format : formats) {
        const bool twoDigitYear
            = !format.contains(QStringLiteral("yyyy")) && format.contains(QStringLiteral("yy"));
        date = locale.toDate(trimmed, format);
        if (date.isValid() && twoDigitYear)
            date = QDate(fullYear(date.year() % 100), date.month(), date.day());
        else if (!date.isValid() && twoDigitYear)
            date = fromTwoDigitYearText(trimmed, format).value_or(QDate());
        if (!inRange(date))
            continue;
        return fromDate(date);
    }
    return std::nullopt;
}

double DateValue::moment() const
{
    const double whole = std::trunc(m_days);
    return whole + std::fabs(m_days - whole);
}

QDate DateValue::date() const
{
    qint64 wholeDays = 0;
    double fraction = 0;
    split(m_days, wholeDays, fraction);
    return epoch().addDays(wholeDays);
}

QTime DateValue::time() const
{
    qint64 wholeDays = 0;
    double fraction = 0;
    split(m_days, wholeDays, fraction);
    const qint64 msecs = std::llround(fraction * SecondsPerDay * 1000.0);
    // round to whole seconds, as the date type holds no milliseconds
    const int seconds = int(std::min<qint64>((msecs + 500) / 1000, qint64(SecondsPerDay) - 1));
    return QTime(0, 0).addSecs(seconds);
}

bool DateValue::hasTime() const
{
    return time() != QTime(0, 0);
}

QString DateValue::shortDateFormat(const QLocale &locale)
{
    static const QRegularExpression year(QStringLiteral("y+"));
    QString format = locale.dateFormat(QLocale::ShortFormat);
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(year, QStringLiteral("yyyy"));
    return format;
}

QString DateValue::longTimeFormat(const QLocale &locale)
{
    // Qt's long form names the time zone; a stored time of day has none.
    QString format = locale.timeFormat(QLocale::LongFormat);
    // Compiled once: a list paints a date in every row.
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b\\s*"));
    format.remove(zone);
    return format.trimmed();
}

QString DateValue::toText(const QLocale &locale) const
{
    qint64 wholeDays = 0;
    double fraction = 0;
    split(m_days, wholeDays, fraction);
    const auto timeText = [&] { return locale.toString(time(), longTimeFormat(locale)); };
    if (wholeDays == 0)
        return timeText();
    const QString dateText = locale.toString(date(), shortDateFormat(locale));
    return hasTime() ? dateText + u' ' + timeText() : dateText;
}
