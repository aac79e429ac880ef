#pragma once

#include <QLocale>
#include <QStatusBar>

class QLabel;
class QTimer;

// The main window's status bar: today's date, the time of day and a text panel, left to right.
// It keeps date and time current by itself. The text panel has a lasting text (what the window
// works on) and gives it way to a notice for a while. A text longer than the panel is shown
// with "…" in its middle, since the ends of a path or a server's name tell them apart; the
// tooltip has it whole (a notice's own text, the lasting text's as given).
class ClockStatusBar : public QStatusBar
{
    Q_OBJECT

public:
    explicit ClockStatusBar(QWidget *parent = nullptr);

    QLabel *datePanel() const { return m_date; }
    QLabel *timePanel() const { return m_time; }
    QLabel *textPanel() const { return m_text; }

    // How long a notice stays before the lasting text returns.
    static constexpr int NoticeMs = 15'000;

    // Shown at once; a notice on show ends.
    void setLastingText(const QString &text, const QString &toolTip = QString());
    // Shown for a while (NoticeMs unless told), then the lasting text returns.
    void showNotice(const QString &text);
    void setNoticeDuration(int milliseconds);
    // What the text panel shows at its present width.
    QString shownText() const;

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
    QTimer *m_noticeEnd;
    QString m_lastingText;
    QString m_lastingToolTip;
};
