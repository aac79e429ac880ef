#pragma once

#include "data/ConnectionSetting.h"
#include "demodata/DemoDataRun.h"

#include <QDialog>
#include <QtGlobal>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class Recordset;

// Replaces the whole database content with random demonstration data. The run is driven by
// the buttons, so tests can click them on a dialog that is merely shown.
class frmTestdatenGenerieren : public QDialog
{
    Q_OBJECT

public:
    explicit frmTestdatenGenerieren(const ConnectionSetting &setting, QWidget *parent = nullptr);
    ~frmTestdatenGenerieren() override;

    // Shows the dialog modally and returns once it has been closed.
    void TestdatenGenerieren();

    void ZufallsKundenGenerieren(Recordset &rsKunden, qint16 Anzahl);
    void ZufallsArtikelGenerieren(Recordset &rsArtikel, qint16 Anzahl);
    void ZufallsbestellungenGenerieren(Recordset &rsBestellungen, qint16 BestellungenProMonat,
        qint16 MonateDaten, qint16 AnzahlArtikelProBestellung);

    bool isRunning() const { return m_running; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void cmdJetztErstellenClicked();
    void cmdOKClicked();
    void fitFontToCaptions();
    void fitBoxesToFiveDigits();
    static int textRoom(const QLineEdit *edit);
    bool beginStage(DemoDataRun::Stage stage);
    qint16 readCount(DemoDataRun::Input input) const;
    QLineEdit *textFor(DemoDataRun::Input input) const;

    QLabel *customerCountLabel;
    QLineEdit *txtAnzahlKundendaten;
    QLabel *articleCountLabel;
    QLineEdit *txtAnzahlArtikeldaten;
    QLabel *ordersPerMonthLabel;
    QLineEdit *txtBestellungenProMonat;
    QLabel *monthsLabel;
    QLineEdit *txtTestdatenMonate;
    QLabel *articlesPerOrderLabel;
    QLineEdit *txtAnzahlArtikelProBestellung;
    QPushButton *cmdJetztErstellen;
    QPushButton *cmdOK;
    QLabel *lblStatus;
    QProgressBar *progressBar;

    const ConnectionSetting m_setting;
    bool m_running = false;
    // OK or a close request during a run: it stops at the next stage and the dialog closes.
    bool m_closeRequested = false;
};
