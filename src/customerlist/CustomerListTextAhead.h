#pragma once

#include "data/CustomerDirectory.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QWaitCondition>

#include <atomic>
#include <memory>
#include <optional>

class QPainter;
class QThread;

// The texts of the list's first rows, drawn on a thread of its own while the window is still
// being built. Turning the text of a screenful of rows into glyphs is most of the first paint
// of a full list, and the window's thread has no time to spare then; copying pixels is cheap.
//
// Each text is drawn onto the plain background of its row, with the font, colour and place
// the list is expected to use, so a copy has the very pixels the list would draw there. The
// list takes a text only where all of these match, and where its style paints that plain
// background under the text, and draws it itself otherwise.
class CustomerListTextAhead
{
public:
    struct Look
    {
        QFont font;
        QColor text;
        // The backgrounds of the first row and of every other row after it.
        QColor base;
        QColor alternateBase;
        // The row that is selected, drawn in these colours as well; -1 for none.
        int selectedRow = -1;
        QColor highlight;
        QColor highlightedText;
        // The height of a row, which is the height of its text's area.
        int rowHeight = 0;
        // The room for the text in each column: a longer text is shortened to it.
        QList<int> textWidths;
        Qt::TextElideMode elideMode = Qt::ElideRight;
        // The free room left and right of the text, into which a glyph may reach.
        int margin = 0;
        // The screen's logical resolution.
        int dpiX = 96;
        int dpiY = 96;
    };

    // Waits on its thread for the rows; draws at most maxRows of them.
    CustomerListTextAhead(const Look &look, int maxRows);
    // Stops waiting, or waits until the drawing is done.
    ~CustomerListTextAhead();
    CustomerListTextAhead(const CustomerListTextAhead &) = delete;
    CustomerListTextAhead &operator=(const CustomerListTextAhead &) = delete;

    const Look &look() const { return m_look; }

    // From any thread; only the first rows handed over are drawn.
    void draw(const QList<CustomerRow> &rows);
    // Whether the drawing is done; the texts are not used before.
    bool isReady() const { return m_ready.load(std::memory_order_acquire); }
    // Blocks until the drawing is done or will not happen; for tests.
    void waitUntilDone();

    // Copies the text as drawn ahead to its area, when it was drawn for this area, font, pen,
    // margin and background and the painter copies pixels one to one. False when it was not:
    // the caller draws the text itself then.
    bool paint(QPainter *painter, const QRect &textArea, int margin, const QString &text,
        const QFont &font, const QColor &pen, const QColor &background) const;
    // How many texts paint() copied.
    int copies() const { return m_copies.load(std::memory_order_relaxed); }

private:
    struct Key
    {
        QString text;
        QRgb pen;
        QRgb background;
        friend bool operator==(const Key &, const Key &) = default;
        friend size_t qHash(const Key &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.text, key.pen, key.background);
        }
    };
    struct Drawn
    {
        QRect source;
        // Shortened to fit this width, or drawn whole as it fits it.
        int width = 0;
        bool elided = false;
    };

    void run();
    void render(const QList<CustomerRow> &rows);

    const Look m_look;
    const int m_maxRows;
    QMutex m_mutex;
    QWaitCondition m_wake;
    std::optional<QList<CustomerRow>> m_rows;
    std::atomic<bool> m_stopped = false;
    bool m_done = false;
    // Written by the thread before m_ready is set, only read after.
    QImage m_atlas;
    QHash<Key, Drawn> m_drawn;
    std::atomic<bool> m_ready = false;
    mutable std::atomic<int> m_copies = 0;
    std::unique_ptr<QThread> m_thread;
};
