#pragma once

#include <QLocale>
#include <QStatusBar>

class QLabel;
class QTimer;

// The main window's status bar: today's date, the time of day and an empty text panel, left
// to right. It keeps date and time current by itself.
class ClockStatusBar : public QStatusBar
{
    Q_OBJECT

public:
    explicit ClockStatusBar(QWidget *parent = nullptr);

    QLabel *datePanel() const { return m_date; }
    QLabel *timePanel() const { return m_time; }
    QLabel *textPanel() const { return m_text; }

    static QString dateText(const QDateTime &moment);
    // Hours and minutes in the locale's short form; seconds are left out where a locale's
    // short form has them, since the panel is refreshed once a minute.
    static QString timeText(const QDateTime &moment, const QLocale &locale = QLocale());

private:
    void refresh();

    QLabel *m_date;
    QLabel *m_time;
    QLabel *m_text;
    QTimer *m_tick;
};
