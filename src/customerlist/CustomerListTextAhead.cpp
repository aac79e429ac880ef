#include "customerlist/CustomerListTextAhead.h"

#include "customerlist/CustomerListModel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

constexpr int AtlasWidth = 1024;

// An image with the screen's logical resolution, which sets the font's size in pixels.
QImage imageFor(const CustomerListTextAhead::Look &look, QSize size)
{
    constexpr double InchesPerMeter = 1 / 0.0254;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(qRound(look.dpiX * InchesPerMeter));
    image.setDotsPerMeterY(qRound(look.dpiY * InchesPerMeter));
    return image;
}

} // namespace

CustomerListTextAhead::CustomerListTextAhead(const Look &look, int maxRows)
    : m_look(look)
    , m_maxRows(maxRows)
{
    m_thread.reset(QThread::create([this] { run(); }));
    m_thread->start();
}

CustomerListTextAhead::~CustomerListTextAhead()
{
    {
        const QMutexLocker locker(&m_mutex);
        m_stopped = true;
    }
    m_wake.wakeAll();
    // The drawing stops at the next text, so this never keeps the window waiting long.
    m_thread->wait();
}

void CustomerListTextAhead::draw(const QList<CustomerRow> &rows)
{
    {
        const QMutexLocker locker(&m_mutex);
        if (m_rows)
            return;
        m_rows = rows;
    }
    m_wake.wakeAll();
}

void CustomerListTextAhead::waitUntilDone()
{
    QMutexLocker locker(&m_mutex);
    while (!m_done && !m_stopped)
        m_wake.wait(&m_mutex);
}

void CustomerListTextAhead::run()
{
    QList<CustomerRow> rows;
    {
        QMutexLocker locker(&m_mutex);
        while (!m_rows && !m_stopped)
            m_wake.wait(&m_mutex);
        if (m_rows)
            rows = *m_rows;
    }
    if (!rows.isEmpty())
        render(rows.first(std::min<qsizetype>(rows.size(), m_maxRows)));
    {
        const QMutexLocker locker(&m_mutex);
        m_done = true;
    }
    m_wake.wakeAll();
}

void CustomerListTextAhead::render(const QList<CustomerRow> &rows)
{
    const QImage device = imageFor(m_look, QSize(1, 1));
    const QFontMetricsF metrics(m_look.font, &device);
    // The delegate centres the line in the row's height, baseline at a fraction of a pixel.
    const qreal baseline
        = (m_look.rowHeight - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();

    // Where each text goes: in lines of the row's height, one after the other.
    struct Placed
    {
        QRect rect;
        QString shown;
        QColor pen;
        QColor background;
    };
    QList<Placed> placed;
    QHash<Key, Drawn> drawn;
    QPoint next(0, 0);
    const int columns
        = int(std::min<qsizetype>(m_look.textWidths.size(), CustomerListModel::ColumnCount));
    const auto place = [&](const CustomerRow &row, const QColor &pen, const QColor &background) {
        for (int column = 0; column < columns; ++column) {
            const QString text = CustomerListModel::displayText(row, column);
            const Key key { text, pen.rgba(), background.rgba() };
            if (text.isEmpty() || drawn.contains(key))
                continue;
            const int width = m_look.textWidths.at(column);
            const QString shown = metrics.elidedText(text, m_look.elideMode, width);
            // The margins are part of the copy, for glyphs that reach beyond their advance.
            const int extent = int(std::ceil(metrics.horizontalAdvance(shown))) + 2 * m_look.margin;
            if (extent > AtlasWidth)
                continue;
            if (next.x() + extent > AtlasWidth)
                next = QPoint(0, next.y() + m_look.rowHeight);
            const QRect rect(next, QSize(extent, m_look.rowHeight));
            drawn.insert(key, Drawn { rect, width, shown != text });
            placed.append(Placed { rect, shown, pen, background });
            next.rx() += extent;
        }
    };
    for (qsizetype row = 0; row < rows.size(); ++row) {
        if (m_stopped)
            return;
        if (row == m_look.selectedRow)
            place(rows.at(row), m_look.highlightedText, m_look.highlight);
        place(rows.at(row), m_look.text, row % 2 ? m_look.alternateBase : m_look.base);
    }
    if (drawn.isEmpty())
        return;

    QImage atlas = imageFor(m_look, QSize(AtlasWidth, next.y() + m_look.rowHeight));
    QPainter painter(&atlas);
    painter.setFont(m_look.font);
    for (const Placed &text : std::as_const(placed)) {
        if (m_stopped)
            return;
        painter.fillRect(text.rect, text.background);
        painter.setPen(text.pen);
        painter.drawText(
            QPointF(text.rect.left() + m_look.margin, text.rect.top() + baseline), text.shown);
    }
    painter.end();

    m_atlas = std::move(atlas);
    m_drawn = std::move(drawn);
    m_ready.store(true, std::memory_order_release);
}

bool CustomerListTextAhead::paint(QPainter *painter, const QRect &textArea, int margin,
    const QString &text, const QFont &font, const QColor &pen, const QColor &background) const
{
    if (!isReady() || margin != m_look.margin || textArea.height() != m_look.rowHeight)
        return false;
    // One pixel of the copy is one pixel of the device only at a device pixel ratio of 1.
    const QPaintDevice *device = painter->device();
    if (!device || device->devicePixelRatio() != 1 || device->logicalDpiX() != m_look.dpiX
        || device->logicalDpiY() != m_look.dpiY)
        return false;
    // Only a shift by whole pixels keeps the copy the same as the drawing.
    const QTransform transform = painter->deviceTransform();
    if (transform.type() > QTransform::TxTranslate || transform.dx() != std::round(transform.dx())
        || transform.dy() != std::round(transform.dy()) || painter->opacity() != 1.0
        || painter->compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    if (font != m_look.font)
        return false;
    const auto found = m_drawn.constFind(Key { text, pen.rgba(), background.rgba() });
    if (found == m_drawn.cend())
        return false;
    // A text shortened for one width is right for that width only; a whole one for any wider.
    if (found->elided ? textArea.width() != found->width : textArea.width() < found->width)
        return false;
    painter->drawImage(QPoint(textArea.left() - margin, textArea.top()), m_atlas, found->source);
    m_copies.fetch_add(1, std::memory_order_relaxed);
    return true;
}
