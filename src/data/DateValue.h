#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <compare>
#include <optional>

// A date with a time of day: days since 30 December 1899, the time of day as the fraction.
class DateValue
{
public:
    constexpr DateValue() = default;
    static constexpr DateValue fromDays(double days) { return DateValue(days); }
    // Months and days outside their range roll over into the neighbouring months and years:
    // month 0 is December of the year before, day 0 the last day of the month before.
    static DateValue fromYmd(int year, int month, int day);
    static DateValue fromDate(QDate date);
    static DateValue fromDateTime(const QDateTime &dateTime);
    static DateValue today();
    // A number taken as a count of days: not finite or outside the years 100 to 9999, it fails
    // with overflow, as a date the program could not show or store.
    static DateValue fromNumber(double days);

    // A date as the user types it: the locale's short or long format, with two- or four-digit
    // year, or ISO 8601. No text that is not a real calendar date of the years 100 to 9999 is
    // accepted: such a text gives no date.
    static std::optional<DateValue> fromText(
        const QString &text, const QLocale &locale = QLocale());

    constexpr double days() const { return m_days; }
    // The days as a point in time, for ordering: before the epoch the fraction counts forwards
    // from the negative whole day, so -1.25 (29.12.1899, 06:00) comes before -1.75 (18:00).
    double moment() const;
    QDate date() const;
    QTime time() const;
    bool hasTime() const;

    // The short date form with a four-digit year, so that a date shown for editing reads back
    // unchanged; with the long time form after a blank when the time is not midnight, and the
    // time alone when the whole-day part is zero.
    QString toText(const QLocale &locale = QLocale()) const;
    static QString shortDateFormat(const QLocale &locale = QLocale());
    static QString longTimeFormat(const QLocale &locale = QLocale());

    friend std::partial_ordering operator<=>(DateValue a, DateValue b)
    {
        return a.moment() <=> b.moment();
    }
    friend constexpr bool operator==(DateValue, DateValue) = default;

private:
    constexpr explicit DateValue(double days)
        : m_days(days)
    { }
    double m_days = 0.0;
};
