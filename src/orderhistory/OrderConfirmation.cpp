#include "orderhistory/OrderConfirmation.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

namespace {

constexpr qreal FontPoints = 10;
const QMarginsF PageMargins(20, 15, 15, 15); // millimetres: left, top, right, bottom

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

QString cell(const QString &text, bool right = false)
{
    return right ? QStringLiteral("<td align=\"right\">%1</td>").arg(text)
                 : QStringLiteral("<td>%1</td>").arg(text);
}

} // namespace

OrderConfirmation::OrderConfirmation(StoredOrder order)
    : m_order(std::move(order))
{ }

OrderConfirmation::~OrderConfirmation() = default;

QString OrderConfirmation::proposedFileName(qint16 bestellungsNr)
{
    return QStringLiteral("Bestellung-%1.pdf").arg(bestellungsNr);
}

QString OrderConfirmation::html() const
{
    const QLocale locale;
    const auto amount = [&locale](Currency value) { return value.toString(locale, 2); };
    const ArchivedLine first = m_order.lines.isEmpty() ? ArchivedLine() : m_order.lines.first();

    QString html = QStringLiteral("<html><body>");
    html += QStringLiteral("<h1>Auftragsbestätigung</h1>");

    QStringList address;
    const QString name = (first.vorname + u' ' + first.nachname).trimmed();
    for (const QString &part : { name, first.strasse, (first.plz + u' ' + first.ort).trimmed() }) {
        if (!part.isEmpty())
            address << escaped(part);
    }
    // A blank line between the address and the order's number and date.
    html += QStringLiteral("<p>%1</p><p>&nbsp;</p>").arg(address.join(QStringLiteral("<br>")));

    html += QStringLiteral("<table cellpadding=\"1\" cellspacing=\"0\">");
    html += QStringLiteral("<tr><td>Bestellungs-Nr:</td><td>&nbsp;%1</td></tr>")
                .arg(m_order.bestellungsNr);
    html += QStringLiteral("<tr><td>Bestelldatum:</td><td>&nbsp;%1</td></tr>")
                .arg(m_order.bestellDatum.toString(QStringLiteral("dd.MM.yyyy")));
    if (m_order.idKunde > 0)
        html
            += QStringLiteral("<tr><td>Kunden-Nr:</td><td>&nbsp;%1</td></tr>").arg(m_order.idKunde);
    html += QStringLiteral("</table><p></p>");

    // thead: the text document repeats the header row at the top of every page.
    html += QStringLiteral(
        "<table width=\"100%\" cellpadding=\"3\" cellspacing=\"0\" border=\"1\" "
        "style=\"border-collapse: collapse; border-color: #a0a0a0;\">"
        "<thead><tr bgcolor=\"#e4e4e4\">"
        "<th align=\"right\">Pos</th><th align=\"right\">Stück</th>"
        "<th align=\"left\">Artikelnummer</th><th align=\"left\">Artikelname</th>"
        "<th align=\"right\">Einzelpreis netto</th><th align=\"right\">Gesamt netto</th>"
        "</tr></thead><tbody>");
    for (qsizetype i = 0; i < m_order.lines.size(); ++i) {
        const ArchivedLine &line = m_order.lines.at(i);
        const std::optional<Currency> price = StoredOrder::einzelpreis(line);
        QString priceText = price ? StoredOrder::unitPriceText(*price, locale) : QString();
        if (StoredOrder::usesArticlePrice(line))
            priceText += QStringLiteral("&nbsp;*");
        html += QStringLiteral("<tr>") + cell(locale.toString(i + 1), true)
            + cell(locale.toString(line.stueck), true) + cell(escaped(line.artikelnummer))
            + cell(escaped(line.artikelname)) + cell(priceText, true)
            + cell(amount(StoredOrder::priced(line).netto()), true) + QStringLiteral("</tr>");
    }
    html += QStringLiteral("</tbody></table><p></p>");

    html += QStringLiteral("<table width=\"100%\" cellpadding=\"2\" cellspacing=\"0\">");
    const auto totalRow = [&](const QString &caption, const QString &value, bool bold) {
        const QString open = bold ? QStringLiteral("<b>") : QString();
        const QString close = bold ? QStringLiteral("</b>") : QString();
        html += QStringLiteral("<tr><td width=\"70%\" align=\"right\">%1%2%3</td>"
                               "<td align=\"right\">%1%4%3</td></tr>")
                    .arg(open, caption, close, value);
    };
    totalRow(QStringLiteral("Summe netto"), amount(m_order.sums.netto), false);
    for (const OrderSums::Rate &rate : m_order.sums.rates)
        totalRow(QStringLiteral("Mwst. %1 % auf %2").arg(rate.rate).arg(amount(rate.netto)),
            amount(rate.steuer), false);
    totalRow(QStringLiteral("Gesamtbetrag brutto"), amount(m_order.sums.brutto), true);
    html += QStringLiteral("</table>");

    if (m_order.priceFromArticle)
        html += QStringLiteral("<p>* %1</p>")
                    .arg(QStringLiteral("Preis aus dem aktuellen Artikelstamm"));
    html += QStringLiteral("<p>Alle Beträge in Euro.</p></body></html>");
    return html;
}

int OrderConfirmation::render(QPagedPaintDevice &device) const
{
    device.setPageLayout(QPageLayout(
        QPageSize(QPageSize::A4), QPageLayout::Portrait, PageMargins, QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&device))
        return 0;

    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(FontPoints);
    QTextDocument document;
    document.documentLayout()->setPaintDevice(&device);
    document.setDefaultFont(font);
    document.setHtml(html());

    // The foot of each page keeps one line and a gap for "Seite n von m".
    const QRectF body = device.pageLayout().paintRectPixels(device.logicalDpiX());
    const QFontMetricsF metrics(font, &device);
    const qreal footHeight = metrics.height() * 2;
    const QSizeF pageSize(body.width(), body.height() - footHeight);
    document.setPageSize(pageSize);
    const int pages = document.pageCount();

    painter.setFont(font);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            device.newPage();
        painter.save();
        const QRectF visible(0, page * pageSize.height(), pageSize.width(), pageSize.height());
        painter.translate(0, -visible.top());
        document.drawContents(&painter, visible);
        painter.restore();
        const QRectF foot(0, body.height() - metrics.height(), body.width(), metrics.height());
        painter.drawText(foot, Qt::AlignRight | Qt::AlignBottom,
            QStringLiteral("Seite %1 von %2").arg(page + 1).arg(pages));
    }
    painter.end();
    return pages;
}

bool OrderConfirmation::writePdf(const QString &path, QString *problem) const
{
    // Into the file only when the whole document has been painted.
    const QString partial = path + QStringLiteral(".teil");
    int pages = 0;
    {
        QPdfWriter writer(partial);
        writer.setCreator(QStringLiteral("Kundora"));
        writer.setTitle(QStringLiteral("Auftragsbestätigung %1").arg(m_order.bestellungsNr));
        writer.setResolution(300);
        pages = render(writer);
    }
    bool written = false;
    if (pages > 0) {
        QFile::remove(path);
        written = QFile::rename(partial, path);
    }
    if (!written) {
        QFile::remove(partial);
        if (problem)
            *problem = QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden. Bitte "
                                      "wählen Sie einen Ordner, in dem Sie schreiben dürfen.")
                           .arg(QFileInfo(path).absoluteFilePath());
        return false;
    }
    return true;
}
