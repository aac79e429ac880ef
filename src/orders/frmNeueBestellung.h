#pragma once

#include "data/ConnectionSetting.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

class ArticleListModel;
class OrderLinesModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

// The modal dialog in which an order for one customer is entered and stored. There is one
// object per program run; its controls are made anew for every use, so every use starts with
// empty lists, while the members carry over.
class frmNeueBestellung : public QDialog
{
    Q_OBJECT

public:
    explicit frmNeueBestellung(const ConnectionSetting &setting, QWidget *parent = nullptr);
    ~frmNeueBestellung() override;

    // Fills a new window for the customer, shows it modally and returns true when it was
    // closed with "OK" (the order stored, or no lines entered), false otherwise.
    bool NeueBestellung(qint32 IDKunde, const QString &KundeDisplay);

    // What NeueBestellung does before the window is shown: for tests that drive the window
    // without a blocking exec(). Fails, showing nothing, when a database step fails.
    void prepare(qint32 IDKunde, const QString &KundeDisplay);

    // The customer of the last use, the one an order is stored for.
    qint32 customerId() const { return AktuelleIDKunde; }
    // How the last use ended: every way of closing the window but a stored "OK" cancels.
    bool wasCancelled() const { return Abgebrochen; }
    // After a use ended with "OK": the number the order was stored under; none when it had no
    // lines and nothing was stored.
    std::optional<qint16> storedNumber() const { return m_storedNumber; }

public Q_SLOTS:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildWindow();
    void dropWindow();
    void fitFontToCaptions();
    void placeSums(bool withOtherRates);
    // The controls at their places for the window's size: the lists and the sums strip take
    // what the window has beyond its first size.
    void placeControls();
    void fitQuantityToFiveDigits();
    QSize growth() const;
    // The number to propose: one above the highest stored order number.
    std::optional<qint16> LetzteBestellungsNr();
    void SpaltenEinrichten();
    void ArtikelLaden();
    void updateSums();
    void addArticle(int row);

    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdZurBestellung_Click();
    void cmdLoeschenAusBestellung_Click();

    const ConnectionSetting m_setting;
    qint32 AktuelleIDKunde = 0;
    bool Abgebrochen = false;
    std::optional<qint16> m_storedNumber;
    // How each control follows the window's size, from its place at the first size.
    enum class Follow { Width, Right, WidthAndUpperHalf, DownHalf, DownHalfWidthAndLowerHalf };
    QList<std::tuple<QWidget *, QRect, Follow>> m_places;
    bool m_withOtherRates = false;
    std::unique_ptr<QWidget> m_form; // the controls of the current use
    ArticleListModel *m_articles = nullptr;
    OrderLinesModel *m_lines = nullptr;

    QLabel *lblBestellungFuer = nullptr;
    QLabel *numberLabel = nullptr;
    QLineEdit *txtBestellungsNr = nullptr;
    QLineEdit *txtArtikelSuche = nullptr; // narrows lvwArtikel while the user types
    QLabel *dateLabel = nullptr;
    QLineEdit *txtBestelldatum = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;
    QLabel *articleListLabel = nullptr;
    QTreeView *lvwArtikel = nullptr;
    QLabel *quantityLabel = nullptr;
    QLineEdit *quantityBox = nullptr;
    QPushButton *cmdZurBestellung = nullptr;
    QPushButton *cmdLoeschenAusBestellung = nullptr;
    QLabel *orderListLabel = nullptr;
    QTreeView *lvwBestellung = nullptr;

    // The sums strip below the order: caption and value per cell.
    struct SumCell
    {
        QLabel *caption = nullptr;
        QLabel *value = nullptr;
    };
    SumCell m_netto;
    SumCell m_mwst7;
    SumCell m_mwst19;
    SumCell m_mwstOther; // shown only when a line has another rate
    SumCell m_brutto;
};
