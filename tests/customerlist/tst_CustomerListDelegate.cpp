#include "customerlist/CustomerListDelegate.h"
#include "customerlist/CustomerListTextAhead.h"

#include <QApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Drawn ahead for the place the delegate gives the text: the whole cell less the margins.
CustomerListTextAhead::Look lookOf(const QStyleOptionViewItem &option, const QPaintDevice &device)
{
    CustomerListTextAhead::Look look;
    look.font = option.font;
    look.text = option.palette.color(QPalette::Active, QPalette::Text);
    look.base = option.palette.color(QPalette::Active, QPalette::Base);
    look.alternateBase = option.palette.color(QPalette::Active, QPalette::AlternateBase);
    look.selectedRow = 0;
    look.highlight = option.palette.color(QPalette::Active, QPalette::Highlight);
    look.highlightedText = option.palette.color(QPalette::Active, QPalette::HighlightedText);
    look.rowHeight = option.rect.height();
    look.margin
        = option.widget->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget)
        + 1;
    look.textWidths = { option.rect.width() - 2 * look.margin };
    look.dpiX = device.logicalDpiX();
    look.dpiY = device.logicalDpiY();
    return look;
}

} // namespace

// The list's delegate must paint every cell exactly as the style's own delegate does; it only
// takes a shorter way to the same pixels, also where it copies a text drawn ahead.
class tst_CustomerListDelegate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void samePixelsAsTheStyle_data();
    void samePixelsAsTheStyle();
    void noCopiesOnAPatternedBackground();
    void textAheadStopsWithoutRows();
};

void tst_CustomerListDelegate::samePixelsAsTheStyle_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("alternate");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<bool>("wholeCellSelected");
    // Whether the text drawn ahead is copied: only onto a plain background, in the pen and the
    // width it was drawn for.
    QTest::addColumn<bool>("copied");
    const int normal = int(QStyle::State_Enabled | QStyle::State_Active);
    const int left = int(Qt::AlignLeft | Qt::AlignVCenter);
    QTest::newRow("plain") << u"Müller"_s << 120 << normal << false << left << true << true;
    QTest::newRow("alternate row") << u"Schäfer"_s << 120 << normal << true << left << true << true;
    QTest::newRow("selected") << u"Öztürk"_s << 120 << (normal | int(QStyle::State_Selected))
                              << false << left << true << true;
    QTest::newRow("selected, focus")
        << u"Weiß"_s << 120 << (normal | int(QStyle::State_Selected | QStyle::State_HasFocus))
        << false << left << true << true;
    QTest::newRow("selected, window inactive")
        << u"Lindqvist"_s << 120 << int(QStyle::State_Enabled | QStyle::State_Selected) << false
        << left << true << true;
    QTest::newRow("window inactive")
        << u"Lindqvist"_s << 120 << int(QStyle::State_Enabled) << false << left << true << true;
    QTest::newRow("disabled") << u"Becker"_s << 120 << 0 << false << left << true << false;
    QTest::newRow("too long, elided") << u"Bahnhofstraße 117, Hinterhaus links"_s << 90 << normal
                                      << false << left << true << true;
    QTest::newRow("empty") << QString() << 120 << normal << true << left << true << false;
    QTest::newRow("right aligned") << u"02.01.1980"_s << 120 << normal << false
                                   << int(Qt::AlignRight | Qt::AlignVCenter) << true << false;
    QTest::newRow("mouse over") << u"Koch"_s << 120 << (normal | int(QStyle::State_MouseOver))
                                << false << left << true << false;
    QTest::newRow("elided, several words")
        << u"Oberer Schlossgarten 12"_s << 70 << normal << false << left << true << true;
    QTest::newRow("narrow glyphs at the edges")
        << u"jfl1"_s << 120 << normal << true << left << true << true;
    QTest::newRow("text area of its own")
        << u"Schmidt"_s << 120 << (normal | int(QStyle::State_Selected)) << false << left << false
        << false;
    QTest::newRow("text area of its own, elided")
        << u"Großkopf-Wendelstein"_s << 60 << normal << false << left << false << false;
}

void tst_CustomerListDelegate::samePixelsAsTheStyle()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(int, state);
    QFETCH(bool, alternate);
    QFETCH(int, alignment);
    QFETCH(bool, wholeCellSelected);
    QFETCH(bool, copied);

    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), text);
    model.setData(model.index(0, 0), alignment, Qt::TextAlignmentRole);
    QTableView view;
    view.setModel(&model);

    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.widget = &view;
    option.rect = QRect(0, 0, width, view.fontMetrics().height() + 6);
    option.state = QStyle::State(state);
    option.showDecorationSelected = wholeCellSelected;
    option.textElideMode = Qt::ElideRight;
    if (alternate)
        option.features |= QStyleOptionViewItem::Alternate;

    // Onto the row's background, as the view paints it before the cell.
    QImage device(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    const auto render = [&](const QStyledItemDelegate &delegate) {
        QImage image = device;
        image.fill(option.palette.color(alternate ? QPalette::AlternateBase : QPalette::Base));
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(0, 0));
        return image;
    };
    const QStyledItemDelegate styles;
    const CustomerListDelegate ours;
    const QImage expected = render(styles);
    const QImage actual = render(ours);

    CustomerRow row;
    row.nachname = text;
    const auto textAhead = std::make_shared<CustomerListTextAhead>(lookOf(option, device), 2);
    textAhead->draw({ row, row }); // the second on the other background
    textAhead->waitUntilDone();
    QVERIFY(text.isEmpty() || textAhead->isReady());
    CustomerListDelegate copying;
    copying.setTextAhead(textAhead);
    const QImage copy = render(copying);

    if (actual != expected || copy != expected) {
        const QString shots = qEnvironmentVariable("KUNDORA_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            expected.save(shots + u"/delegate-style.png"_s);
            actual.save(shots + u"/delegate-ours.png"_s);
            copy.save(shots + u"/delegate-copy.png"_s);
        }
        QVERIFY2(actual == expected, "the cell looks different from the style's own");
        QVERIFY2(copy == expected, "the cell copied from the text drawn ahead looks different");
    }
    QCOMPARE(textAhead->copies(), copied ? 1 : 0);
}

// Under the text lies what the view paints: where that is no plain colour, a copy drawn on
// one would show as a box.
void tst_CustomerListDelegate::noCopiesOnAPatternedBackground()
{
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), u"Müller"_s);
    QTableView view;
    QPalette palette = view.palette();
    QLinearGradient gradient(0, 0, 0, 20);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, QColor(200, 220, 255));
    palette.setBrush(QPalette::Base, gradient);
    view.setPalette(palette);
    view.setModel(&model);
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.widget = &view;
    option.rect = QRect(0, 0, 120, view.fontMetrics().height() + 6);
    option.state = QStyle::State_Enabled | QStyle::State_Active;

    QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    CustomerRow row;
    row.nachname = u"Müller"_s;
    const auto textAhead = std::make_shared<CustomerListTextAhead>(lookOf(option, image), 1);
    textAhead->draw({ row });
    textAhead->waitUntilDone();
    QVERIFY(textAhead->isReady());
    CustomerListDelegate delegate;
    delegate.setTextAhead(textAhead);
    QPainter painter(&image);
    painter.fillRect(option.rect, palette.brush(QPalette::Base));
    delegate.paint(&painter, option, model.index(0, 0));
    QCOMPARE(textAhead->copies(), 0);
}

void tst_CustomerListDelegate::textAheadStopsWithoutRows()
{
    // The rows may never come, when the database fails: letting go must not wait for them.
    CustomerListTextAhead::Look look;
    look.rowHeight = 20;
    look.textWidths = { 100 };
    {
        const CustomerListTextAhead waiting(look, 10);
    }
    CustomerListTextAhead none(look, 10);
    none.draw({});
    none.waitUntilDone();
    QVERIFY(!none.isReady());
}

QTEST_MAIN(tst_CustomerListDelegate)
#include "tst_CustomerListDelegate.moc"
