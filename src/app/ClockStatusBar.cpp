#include "app/ClockStatusBar.h"

#include "data/DateValue.h"
#include "ui/Twips.h"

#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QTimer>

namespace {

// Where a panel's text goes: inside its frame, the indent kept on both sides.
QRect textRect(const QLabel *panel)
{
    return panel->contentsRect().adjusted(panel->indent(), 0, -panel->indent(), 0);
}

// The panel's text as it fits, with "…" in its middle when it is wider.
QString fittingText(const QLabel *panel)
{
    return panel->fontMetrics().elidedText(panel->text(), Qt::ElideMiddle, textRect(panel).width());
}

// A panel that paints its text as it fits; its text() stays whole.
class ElidingPanel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent * /*event*/) override
    {
        QPainter painter(this);
        drawFrame(&painter);
        style()->drawItemText(&painter, textRect(this), int(alignment()), palette(), isEnabled(),
            fittingText(this), foregroundRole());
    }
};

template <class Panel = QLabel> QLabel *newPanel(const QString &name, QWidget *parent)
{
    auto *panel = new Panel(parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    panel->setIndent(4);
    return panel;
}

} // namespace

ClockStatusBar::ClockStatusBar(QWidget *parent)
    : QStatusBar(parent)
    , m_date(newPanel(QStringLiteral("pnlDatum"), this))
    , m_time(newPanel(QStringLiteral("pnlZeit"), this))
    , m_text(newPanel<ElidingPanel>(QStringLiteral("pnlText"), this))
    , m_tick(new QTimer(this))
    , m_noticeEnd(new QTimer(this))
{
    setFixedHeight(Twips::toPixels(375));
    // The window resizes from its border. Where a grip would be, a little room is left, so
    // the text panel keeps its width of 6825 twips at the window's first size.
    setSizeGripEnabled(false);
    setContentsMargins(0, 0, 8, 0);
    m_date->setFixedWidth(Twips::toPixels(1440));
    m_time->setFixedWidth(Twips::toPixels(1440));
    m_date->setAlignment(Qt::AlignCenter);
    m_time->setAlignment(Qt::AlignCenter);
    // Permanent, so that a status tip shown by the window never hides the panels.
    addPermanentWidget(m_date);
    addPermanentWidget(m_time);
    addPermanentWidget(m_text, 1);

    m_tick->setObjectName(QStringLiteral("tmrUhr"));
    m_tick->setSingleShot(true);
    m_tick->setTimerType(Qt::PreciseTimer);
    connect(m_tick, &QTimer::timeout, this, &ClockStatusBar::refresh);
    refresh();

    m_noticeEnd->setObjectName(QStringLiteral("tmrMeldung"));
    m_noticeEnd->setSingleShot(true);
    m_noticeEnd->setInterval(NoticeMs);
    connect(m_noticeEnd, &QTimer::timeout, this, [this] {
        m_text->setText(m_lastingText);
        m_text->setToolTip(m_lastingToolTip);
    });
}

void ClockStatusBar::setLastingText(const QString &text, const QString &toolTip)
{
    m_noticeEnd->stop();
    m_lastingText = text;
    m_lastingToolTip = toolTip;
    m_text->setText(text);
    m_text->setToolTip(m_lastingToolTip);
}

void ClockStatusBar::showNotice(const QString &text)
{
    m_text->setText(text);
    m_text->setToolTip(text);
    m_noticeEnd->start();
}

QString ClockStatusBar::shownText() const
{
    return fittingText(m_text);
}

void ClockStatusBar::setNoticeDuration(int milliseconds)
{
    m_noticeEnd->setInterval(milliseconds);
}

QString ClockStatusBar::dateText(const QDateTime &moment)
{
    return DateValue::fromDate(moment.date()).toText();
}

QString ClockStatusBar::timeText(const QDateTime &moment, const QLocale &locale)
{
    // Seconds with the separator before them and fractions after them ("HH:mm:ss.zzz"), but
    // only outside quoted literal text: the pieces at odd places are quoted.
    static const QRegularExpression seconds(QStringLiteral("[:.]?s{1,2}(?:[.,]z{1,3})?"));
    QStringList pieces = locale.timeFormat(QLocale::ShortFormat).split(u'\'');
    for (qsizetype i = 0; i < pieces.size(); i += 2)
        pieces[i].remove(seconds);
    return locale.toString(moment.time(), pieces.join(u'\''));
}

void ClockStatusBar::refresh()
{
    const QDateTime now = QDateTime::currentDateTime();
    m_date->setText(dateText(now));
    m_time->setText(timeText(now));
    // Wake just past the next full minute: the time panel shows no seconds, and the date
    // changes only at midnight, which is a full minute too.
    const QTime time = now.time();
    const int untilNextMinute = 60'000 - (time.second() * 1000 + time.msec());
    m_tick->start(untilNextMinute + 20);
}
