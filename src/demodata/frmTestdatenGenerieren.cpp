#include "demodata/frmTestdatenGenerieren.h"

#include "data/Connection.h"
#include "data/DatabaseBackup.h"
#include "data/DatabaseTask.h"
#include "demodata/DemoDataGenerator.h"
#include "ui/DialogPlacement.h"
#include "ui/ErrorReport.h"
#include "ui/FixedDialogFrame.h"
#include "ui/MessageBox.h"
#include "ui/Twips.h"
#include "ui/WaitNotice.h"
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>

#include <array>
#include <limits>
#include <memory>

namespace {

constexpr std::array<DemoDataRun::Input, 5> AllInputs {
    DemoDataRun::Input::Kundendaten,
    DemoDataRun::Input::Artikeldaten,
    DemoDataRun::Input::BestellungenProMonat,
    DemoDataRun::Input::TestdatenMonate,
    DemoDataRun::Input::ArtikelProBestellung,
};

// The wait pointer for as long as the run lasts, however it ends.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { restore(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

    void restore()
    {
        if (std::exchange(m_active, false))
            QApplication::restoreOverrideCursor();
    }

private:
    bool m_active = true;
};

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, QRect geometry)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QLineEdit *makeText(QWidget *parent, const char *name, const QString &text, QRect geometry)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(geometry);
    return edit;
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &text, QRect geometry)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    return button;
}

QString stageText(DemoDataRun::Stage stage)
{
    switch (stage) {
    case DemoDataRun::Stage::DeleteAll:
        return QStringLiteral("Vorhandene Daten in Datenbank löschen:");
    case DemoDataRun::Stage::Customers:
        return QStringLiteral("Fiktive Kunden anlegen:");
    case DemoDataRun::Stage::Articles:
        return QStringLiteral("Testartikel anlegen:");
    case DemoDataRun::Stage::Orders:
        return QStringLiteral("Testbestellungen generieren:");
    }
    return QString();
}

const QString FailedStatus = QStringLiteral("Fehler – nichts wurde geändert.");

QString failureText(const QString &error)
{
    return QStringLiteral("Die Testdaten konnten nicht erstellt werden. Die Datenbank enthält "
                          "weiter ihre bisherigen Daten.\n\n")
        + error;
}

} // namespace

frmTestdatenGenerieren::frmTestdatenGenerieren(const ConnectionSetting &setting, QWidget *parent)
    : QDialog(parent)
    , m_setting(setting)
{
    setObjectName(QStringLiteral("frmTestdatenGenerieren"));
    WaitNotice::install();
    setWindowTitle(QStringLiteral("Testdaten erstellen"));
    // A title bar without system menu, close, minimize or maximize button.
    setWindowFlags(FixedDialogFrame::flags());
    setFixedSize(Twips::size(4125, 3570));

    customerCountLabel = makeLabel(this, "Label1",
        QStringLiteral("Anzahl Kundendaten in Datenbank:"), Twips::rect(120, 240, 2655, 255));
    txtAnzahlKundendaten = makeText(
        this, "txtAnzahlKundendaten", QStringLiteral("100"), Twips::rect(3360, 240, 495, 285));
    articleCountLabel = makeLabel(this, "Label5", QStringLiteral("Anzahl Artikel in Datenbank"),
        Twips::rect(120, 600, 2655, 255));
    txtAnzahlArtikeldaten = makeText(
        this, "txtAnzahlArtikeldaten", QStringLiteral("100"), Twips::rect(3360, 600, 495, 285));
    ordersPerMonthLabel = makeLabel(this, "Label2",
        QStringLiteral("Anzahl Bestellungen im Monat (max):"), Twips::rect(120, 960, 3135, 255));
    txtBestellungenProMonat = makeText(
        this, "txtBestellungenProMonat", QStringLiteral("30"), Twips::rect(3360, 960, 495, 285));
    monthsLabel = makeLabel(this, "Label3", QStringLiteral("Testdaten für Anzahl Monate:"),
        Twips::rect(120, 1320, 2655, 255));
    txtTestdatenMonate = makeText(
        this, "txtTestdatenMonate", QStringLiteral("12"), Twips::rect(3360, 1320, 495, 285));
    articlesPerOrderLabel = makeLabel(this, "Label4",
        QStringLiteral("Anzahl Artikel pro Bestellung (max):"), Twips::rect(120, 1680, 3135, 255));
    txtAnzahlArtikelProBestellung = makeText(this, "txtAnzahlArtikelProBestellung",
        QStringLiteral("10"), Twips::rect(3360, 1680, 495, 285));
    cmdJetztErstellen = makeButton(this, "cmdJetztErstellen", QStringLiteral("Jetzt erstellen!"),
        Twips::rect(240, 2280, 2175, 375));
    cmdOK = makeButton(this, "cmdOK", QStringLiteral("OK"), Twips::rect(2760, 2280, 1095, 375));
    cmdOK->setDefault(true);
    lblStatus
        = makeLabel(this, "lblStatus", QStringLiteral("Status"), Twips::rect(120, 2880, 3855, 255));
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("ProgressBar1"));
    progressBar->setGeometry(Twips::rect(120, 3120, 3855, 285));
    progressBar->setTextVisible(false);
    progressBar->setValue(0);

    fitFontToCaptions();
    fitBoxesToFiveDigits();

    connect(cmdJetztErstellen, &QPushButton::clicked, this,
        &frmTestdatenGenerieren::cmdJetztErstellenClicked);
    connect(cmdOK, &QPushButton::clicked, this, &frmTestdatenGenerieren::cmdOKClicked);
}

frmTestdatenGenerieren::~frmTestdatenGenerieren() = default;

void frmTestdatenGenerieren::TestdatenGenerieren()
{
    exec();
}

void frmTestdatenGenerieren::ZufallsKundenGenerieren(Recordset &rsKunden, qint16 Anzahl)
{
    DemoDataGenerator::ZufallsKundenGenerieren(rsKunden, Anzahl);
}

void frmTestdatenGenerieren::ZufallsArtikelGenerieren(Recordset &rsArtikel, qint16 Anzahl)
{
    DemoDataGenerator::ZufallsArtikelGenerieren(rsArtikel, Anzahl);
}

void frmTestdatenGenerieren::ZufallsbestellungenGenerieren(Recordset &rsBestellungen,
    qint16 BestellungenProMonat, qint16 MonateDaten, qint16 AnzahlArtikelProBestellung)
{
    DemoDataGenerator::ZufallsbestellungenGenerieren(
        rsBestellungen, BestellungenProMonat, MonateDaten, AnzahlArtikelProBestellung);
}

void frmTestdatenGenerieren::keyPressEvent(QKeyEvent *event)
{
    // There is no cancel button: Escape neither closes the dialog nor stops a run.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmTestdatenGenerieren::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        m_closeRequested = true;
        event->ignore();
        return;
    }
    // The close asked for during the run, now carried out: closed rather than hidden, so that
    // a program told to end while the dialog ran ends once it is gone.
    if (std::exchange(m_closeRequested, false)) {
        accept();
        event->accept();
        return;
    }
    QDialog::closeEvent(event);
}

void frmTestdatenGenerieren::cmdOKClicked()
{
    // During a run the dialog must outlive it: the run stops at its next stage and closes it.
    if (m_running) {
        m_closeRequested = true;
        return;
    }
    accept();
}

void frmTestdatenGenerieren::cmdJetztErstellenClicked()
{
    if (m_running)
        return;

    // The database work runs on the database thread, a stage at a time, so the window keeps
    // painting and answering while the server works or stops answering; the connection and the
    // run live there and are let go there.
    std::unique_ptr<Connection> connection;
    std::unique_ptr<DemoDataRun> run;
    const auto release = [&] {
        try {
            DatabaseTask::run([&] {
                run.reset();
                connection.reset();
            });
        } catch (...) {
            // Rolling back and closing never throw; a cancel of them is no failure.
        }
    };

    // The connection comes first, so an unreachable database is reported before the question.
    try {
        connection = DatabaseTask::run([this] { return std::make_unique<Connection>(m_setting); });
    } catch (...) {
        ErrorReport::show(this, std::current_exception());
        return;
    }

    // Every count is checked before anything is wiped.
    for (const DemoDataRun::Input input : AllInputs) {
        QLineEdit *edit = textFor(input);
        if (!DemoDataRun::parseCount(edit->text())) {
            release();
            MessageBox::information(this, DemoDataRun::invalidCountMessage(input, edit->text()),
                QString(), QMessageBox::Warning);
            edit->setFocus();
            edit->selectAll();
            return;
        }
    }

    const bool embedded = connection->setting().isEmbedded();
    QString question = QStringLiteral("Möchten Sie alle vorhandenen Daten löschen und durch "
                                      "neue Demodaten ersetzen?");
    if (!embedded)
        question += QStringLiteral("\nAuf dem Datenbankserver wird vorher keine Sicherungskopie "
                                   "angelegt.");
    if (MessageBox::question(this, question) != QMessageBox::Yes) {
        release();
        return;
    }

    WaitCursor waitCursor;
    cmdJetztErstellen->setEnabled(false);
    m_running = true;
    m_closeRequested = false;

    // A step the user cancelled stops the run, also when it got through; so does a close
    // request taken at a stage's beginning.
    struct Stopped
    {
    };
    const auto step = [](auto &&work) {
        DatabaseTask::run(work);
        if (DatabaseTask::lastStepCancelled())
            throw DatabaseTask::cancelledError();
    };
    const auto begin = [this](DemoDataRun::Stage stage) {
        if (!beginStage(stage))
            throw Stopped();
    };
    DemoDataRun::Outcome outcome = DemoDataRun::Outcome::Stopped;
    QString safetyCopy;
    QString failure;
    QString failureDetails;
    try {
        // What makes a hasty Enter on the question recoverable: the old data, kept in the data
        // folder before anything is deleted.
        step([&] {
            if (embedded && DemoDataRun::hasData(*connection))
                safetyCopy
                    = DatabaseBackup::saveSafetyCopy(*connection, QDateTime::currentDateTime());
            run = std::make_unique<DemoDataRun>(*connection);
        });
        begin(DemoDataRun::Stage::DeleteAll);
        step([&] { run->deleteAll(); });
        begin(DemoDataRun::Stage::Customers);
        const qint16 kunden = readCount(DemoDataRun::Input::Kundendaten);
        step([&] { run->addCustomers(kunden); });
        begin(DemoDataRun::Stage::Articles);
        const qint16 artikel = readCount(DemoDataRun::Input::Artikeldaten);
        step([&] { run->addArticles(artikel); });
        begin(DemoDataRun::Stage::Orders);
        const qint16 artikelProBestellung = readCount(DemoDataRun::Input::ArtikelProBestellung);
        const qint16 monate = readCount(DemoDataRun::Input::TestdatenMonate);
        const qint16 bestellungenProMonat = readCount(DemoDataRun::Input::BestellungenProMonat);
        step([&] { run->addOrders(bestellungenProMonat, monate, artikelProBestellung); });
        // A commit that got through in spite of a cancel is done, and said so.
        DatabaseTask::run([&] {
            run->commit();
            connection->close();
        });
        outcome = DemoDataRun::Outcome::Done;
    } catch (const Stopped &) {
        // Not done: the release below rolls back, and the dialog closes.
    } catch (...) {
        failure = failureText(ErrorReport::text(std::current_exception()));
        failureDetails = ErrorReport::details(std::current_exception());
    }
    release();
    // A close asked for during a step (the program ending, say) cancelled it and comes now; it
    // is taken as asked for during the run, so the dialog closes without a box to answer.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);

    m_running = false;
    waitCursor.restore();
    cmdJetztErstellen->setEnabled(true);

    if (!failure.isEmpty()) {
        lblStatus->setText(FailedStatus);
        progressBar->setValue(progressBar->minimum());
        if (!m_closeRequested)
            MessageBox::error(this, failure, QString(), failureDetails);
    } else if (outcome == DemoDataRun::Outcome::Done) {
        lblStatus->setText(safetyCopy.isEmpty()
                ? QStringLiteral("Fertig!")
                : QStringLiteral("Fertig! Alte Daten: %1").arg(QFileInfo(safetyCopy).fileName()));
        lblStatus->setToolTip(QDir::toNativeSeparators(safetyCopy));
    }
    if (m_closeRequested)
        close();
}

void frmTestdatenGenerieren::fitFontToCaptions()
{
    // The places are fixed in twips for a narrow 8-point font; where the platform's font is
    // wider, a smaller size keeps every caption whole instead of cutting it off.
    QFont captionFont = font();
    if (captionFont.pointSizeF() <= 0)
        return;
    const QList<QLabel *> labels { customerCountLabel, articleCountLabel, ordersPerMonthLabel,
        monthsLabel, articlesPerOrderLabel, lblStatus };
    const auto fits = [&](const QFont &candidate) {
        const QFontMetrics metrics(candidate);
        for (const QLabel *label : labels) {
            if (metrics.horizontalAdvance(label->text()) > label->width())
                return false;
        }
        for (const DemoDataRun::Stage stage :
            { DemoDataRun::Stage::DeleteAll, DemoDataRun::Stage::Orders }) {
            if (metrics.horizontalAdvance(stageText(stage)) > lblStatus->width())
                return false;
        }
        return metrics.horizontalAdvance(FailedStatus) <= lblStatus->width();
    };
    while (!fits(captionFont) && captionFont.pointSizeF() > 6.0)
        captionFont.setPointSizeF(captionFont.pointSizeF() - 0.5);
    setFont(captionFont);
}

void frmTestdatenGenerieren::fitBoxesToFiveDigits()
{
    // The boxes keep their narrow width; a line edit keeps 2 pixels of its own inside its frame
    // on either side, which the negative margins give back, and where the digits are still too
    // wide for the room left, a smaller size is taken for the boxes alone.
    const QString widest = QString::number(std::numeric_limits<qint16>::max());
    QFont boxFont = font();
    for (const DemoDataRun::Input input : AllInputs)
        textFor(input)->setTextMargins(-2, 0, -2, 0);
    const auto fits = [&](const QFont &candidate) {
        return QFontMetrics(candidate).horizontalAdvance(widest) + 1
            <= textRoom(txtAnzahlKundendaten);
    };
    while (!fits(boxFont) && boxFont.pointSizeF() > 6.0)
        boxFont.setPointSizeF(boxFont.pointSizeF() - 0.5);
    for (const DemoDataRun::Input input : AllInputs)
        textFor(input)->setFont(boxFont);
}

int frmTestdatenGenerieren::textRoom(const QLineEdit *edit)
{
    // The frame's width as the style gives it, the text margins, and the line edit's own 2
    // pixels on either side; one pixel of it is the text cursor's.
    const int frame = edit->hasFrame()
        ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit)
        : 0;
    const QMargins margins = edit->textMargins();
    return edit->width() - 2 * frame - margins.left() - margins.right() - 2 * 2;
}

void frmTestdatenGenerieren::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FixedDialogFrame::applyHints(this);
    DialogPlacement::centreOnOwner(this);
}

bool frmTestdatenGenerieren::beginStage(DemoDataRun::Stage stage)
{
    lblStatus->setText(stageText(stage));
    if (stage == DemoDataRun::Stage::DeleteAll) {
        progressBar->setMaximum(DemoDataRun::StageCount);
        progressBar->setMinimum(0);
    }
    progressBar->setValue(int(stage));
    // The only moments in a run where the dialog takes input.
    QCoreApplication::processEvents();
    return !m_closeRequested;
}

qint16 frmTestdatenGenerieren::readCount(DemoDataRun::Input input) const
{
    return DemoDataRun::toCount(input, textFor(input)->text());
}

QLineEdit *frmTestdatenGenerieren::textFor(DemoDataRun::Input input) const
{
    switch (input) {
    case DemoDataRun::Input::Kundendaten:
        return txtAnzahlKundendaten;
    case DemoDataRun::Input::Artikeldaten:
        return txtAnzahlArtikeldaten;
    case DemoDataRun::Input::BestellungenProMonat:
        return txtBestellungenProMonat;
    case DemoDataRun::Input::TestdatenMonate:
        return txtTestdatenMonate;
    case DemoDataRun::Input::ArtikelProBestellung:
        return txtAnzahlArtikelProBestellung;
    }
    return txtAnzahlKundendaten;
}
