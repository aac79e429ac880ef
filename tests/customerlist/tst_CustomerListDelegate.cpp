/*
 * Paints one table cell twice, once with QStyledItemDelegate and once with CustomerListDelegate,
 * and requires the two images to be equal pixel for pixel. Each data row gives the text, width,
 * style state, alternate flag, alignment and extent of the selection for one cell. The test puts
 * them into a one-cell model and a style option, and both delegates get the same option and the
 * same background. On a difference it can save both images before it fails.
 */
#include "customerlist/CustomerListDelegate.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The list's delegate must paint every cell exactly as the style's own delegate does; it only
// takes a shorter way to the same pixels.
class tst_CustomerListDelegate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void samePixelsAsTheStyle_data();
    void samePixelsAsTheStyle();
};

void tst_CustomerListDelegate::samePixelsAsTheStyle_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("alternate");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<bool>("wholeCellSelected");
    // The base state for the rows below. Leaving out State_Active gives the colours of an inactive
    // window, and a state of 0 also leaves out State_Enabled, so the cell is painted as disabled.
    const int normal = int(QStyle::State_Enabled | QStyle::State_Active);
    const int left = int(Qt::AlignLeft | Qt::AlignVCenter);
    QTest::newRow("plain") << u"Müller"_s << 120 << normal << false << left << true;
    QTest::newRow("alternate row") << u"Schäfer"_s << 120 << normal << true << left << true;
    QTest::newRow("selected") << u"Öztürk"_s << 120 << (normal | int(QStyle::State_Selected))
                              << false << left << true;
    QTest::newRow("selected, focus")
        << u"Weiß"_s << 120 << (normal | int(QStyle::State_Selected | QStyle::State_HasFocus))
        << false << left << true;
    QTest::newRow("selected, window inactive")
        << u"Lindqvist"_s << 120 << int(QStyle::State_Enabled | QStyle::State_Selected) << false
        << left << true;
    QTest::newRow("window inactive")
        << u"Lindqvist"_s << 120 << int(QStyle::State_Enabled) << false << left << true;
    QTest::newRow("disabled") << u"Becker"_s << 120 << 0 << false << left << true;
    QTest::newRow("too long, elided")
        << u"Bahnhofstraße 117, Hinterhaus links"_s << 90 << normal << false << left << true;
    QTest::newRow("empty") << QString() << 120 << normal << true << left << true;
    QTest::newRow("right aligned") << u"02.01.1980"_s << 120 << normal << false
                                   << int(Qt::AlignRight | Qt::AlignVCenter) << true;
    QTest::newRow("mouse over") << u"Koch"_s << 120 << (normal | int(QStyle::State_MouseOver))
                                << false << left << true;
    QTest::newRow("elided, several words")
        << u"Oberer Schlossgarten 12"_s << 70 << normal << false << left << true;
    QTest::newRow("narrow glyphs at the edges")
        << u"jfl1"_s << 120 << normal << true << left << true;
    // With false in the last column showDecorationSelected is off, so a style may highlight the
    // text area alone instead of the whole cell.
    QTest::newRow("text area of its own")
        << u"Schmidt"_s << 120 << (normal | int(QStyle::State_Selected)) << false << left << false;
    QTest::newRow("text area of its own, elided")
        << u"Großkopf-Wendelstein"_s << 60 << normal << false << left << false;
}

void tst_CustomerListDelegate::samePixelsAsTheStyle()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(int, state);
    QFETCH(bool, alternate);
    QFETCH(int, alignment);
    QFETCH(bool, wholeCellSelected);

    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), text);
    model.setData(model.index(0, 0), alignment, Qt::TextAlignmentRole);
    QTableView view;
    view.setModel(&model);

    QStyleOptionViewItem option;
    // initFrom also sets rect and state from the view, so the values of the data row have to be
    // assigned after it.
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
    // A new QImage holds undefined pixels until it is filled. Each call fills its own copy with
    // the same row colour, so a difference can only come from paint().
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

    if (actual != expected) {
        // The images are written only if the variable names a directory. The test fails in either
        // case.
        const QString shots = qEnvironmentVariable("KUNDORA_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            expected.save(shots + u"/delegate-style.png"_s);
            actual.save(shots + u"/delegate-ours.png"_s);
        }
        QFAIL("the cell looks different from the style's own");
    }
}

// The view and the style need a QApplication, which this macro creates in a widgets program.
QTEST_MAIN(tst_CustomerListDelegate)
#include "tst_CustomerListDelegate.moc"
