#pragma once

#include "orderhistory/StoredOrder.h"

#include <QString>

#include <memory>

class QPagedPaintDevice;
class QTextDocument;

// The order confirmation ("Auftragsbestätigung") of a stored order on A4, laid out by Qt's
// text document: the address, number and date, a table of the lines whose header row repeats
// on every page, the net total, the tax of each rate with its base, the gross total, and
// "Seite n von m" at the foot of every page.
class OrderConfirmation
{
public:
    explicit OrderConfirmation(StoredOrder order);
    ~OrderConfirmation();
    OrderConfirmation(const OrderConfirmation &) = delete;
    OrderConfirmation &operator=(const OrderConfirmation &) = delete;

    // The document's text as HTML, before it is laid out on a device.
    QString html() const;

    // Sets A4 and the margins, lays the document out on the device's pages and paints them.
    // Returns the number of pages, 0 when the device cannot be painted on.
    int render(QPagedPaintDevice &device) const;
    // A PDF file; false with a German reason when it cannot be written.
    bool writePdf(const QString &path, QString *problem = nullptr) const;

    // The file name proposed for saving: "Bestellung-<Nr>.pdf".
    static QString proposedFileName(qint16 bestellungsNr);

private:
    StoredOrder m_order;
};
