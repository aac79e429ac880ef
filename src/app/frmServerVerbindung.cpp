/*
 * Lets the user enter the server, port, database and user of a database server, and hands the
 * result back only after a login with it has worked. The constructor fills the fields from a given
 * setting, typedSetting turns them back into one, and testConnection tries that setting on a
 * worker thread while a local event loop keeps the window painted. OK runs the same test as the
 * test button and closes the dialog only on success. The busy flag ties these together: while an
 * attempt runs, neither a second test nor closing gets through. The password row stays hidden
 * until it is needed, and its visibility decides whether a password is part of the setting.
 */
#include "app/frmServerVerbindung.h"

#include "data/Connection.h"
#include "data/ConnectionLimits.h"
#include "data/KundoraError.h"

#include <QBoxLayout>
#include <QEventLoop>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>

namespace {

// Enough of the driver's words to tell the cause; the label is no place for more.
constexpr int DetailsLength = 300;
// A port has five digits at the most.
constexpr qsizetype PortLength = 5;

} // namespace

frmServerVerbindung::frmServerVerbindung(const ConnectionSetting &setting, QWidget *parent)
    : QDialog(parent)
    , txtServer(new QLineEdit(this))
    , txtPort(new QLineEdit(this))
    , txtDatenbank(new QLineEdit(this))
    , txtBenutzer(new QLineEdit(this))
    , lblPasswort(new QLabel(tr("Pass&wort:"), this))
    , txtPasswort(new QLineEdit(this))
    , lblErgebnis(new QLabel(this))
    , cmdTesten(new QPushButton(tr("Verbindung &testen"), this))
    , cmdOK(new QPushButton(tr("OK"), this))
    , cmdAbbrechen(new QPushButton(tr("Abbrechen"), this))
{
    setObjectName(QStringLiteral("frmServerVerbindung"));
    setWindowTitle(tr("Verbindung zum Server"));
    txtServer->setObjectName(QStringLiteral("txtServer"));
    txtServer->setPlaceholderText(tr("Rechnername oder Socket-Ordner, z. B. /run/postgresql"));
    txtPort->setObjectName(QStringLiteral("txtPort"));
    txtPort->setPlaceholderText(QStringLiteral("5432"));
    // Qt's own limit (setMaxLength) would cut a character in half.
    connect(txtPort, &QLineEdit::textChanged, this, [this](const QString &text) {
        const QString kept = KundoraError::wholeCharacters(text, PortLength);
        // The setText below emits textChanged again; that nested call finds nothing left to cut
        // and returns here, which ends the recursion.
        if (kept.size() == text.size())
            return;
        // Read before setText, which moves the cursor to the end. After a sixth digit typed at the
        // end the cursor stands at 6 and is brought back to 5.
        const qsizetype cursor = std::min<qsizetype>(txtPort->cursorPosition(), kept.size());
        txtPort->setText(kept);
        txtPort->setCursorPosition(int(cursor));
    });
    txtDatenbank->setObjectName(QStringLiteral("txtDatenbank"));
    txtDatenbank->setPlaceholderText(ConnectionSetting::Catalog);
    txtBenutzer->setObjectName(QStringLiteral("txtBenutzer"));
    txtBenutzer->setPlaceholderText(ConnectionSetting().userName());
    lblPasswort->setObjectName(QStringLiteral("lblPasswort"));
    txtPasswort->setObjectName(QStringLiteral("txtPasswort"));
    txtPasswort->setEchoMode(QLineEdit::Password);
    lblPasswort->setBuddy(txtPasswort);
    lblErgebnis->setObjectName(QStringLiteral("lblErgebnis"));
    lblErgebnis->setWordWrap(true);
    // Server and driver texts may contain angle brackets, which automatic format detection could
    // take for markup.
    lblErgebnis->setTextFormat(Qt::PlainText);
    lblErgebnis->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cmdTesten->setObjectName(QStringLiteral("cmdTesten"));
    // Buttons in a dialog are auto-default unless told otherwise; without this, Enter would press
    // this button instead of OK while it has the focus.
    cmdTesten->setAutoDefault(false);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdAbbrechen->setObjectName(QStringLiteral("cmdAbbrechen"));
    cmdAbbrechen->setAutoDefault(false);

    // An embedded setting has no server to show, so the fields stay empty and their placeholders
    // tell what applies.
    if (!setting.isEmbedded()) {
        txtServer->setText(setting.host);
        if (setting.port > 0)
            txtPort->setText(QString::number(setting.port));
        txtDatenbank->setText(setting.catalog);
        txtBenutzer->setText(setting.user);
        txtPasswort->setText(setting.password);
    }

    auto *form = new QFormLayout;
    form->addRow(tr("&Server:"), txtServer);
    form->addRow(tr("&Port:"), txtPort);
    form->addRow(tr("&Datenbank:"), txtDatenbank);
    form->addRow(tr("&Benutzer:"), txtBenutzer);
    form->addRow(lblPasswort, txtPasswort);
    auto *hint = new QLabel(tr("Kundora speichert kein Passwort. Der Server kann Sie ohne "
                               "Passwort anmelden oder es aus Ihrer Datei ~/.pgpass nehmen; "
                               "sonst fragt Kundora danach und behält es bis zum Programmende."),
        this);
    hint->setObjectName(QStringLiteral("lblHinweis"));
    hint->setWordWrap(true);
    hint->setForegroundRole(QPalette::PlaceholderText);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdTesten);
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdAbbrechen);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addWidget(lblErgebnis);
    layout->addStretch();
    layout->addLayout(buttons);
    // The row is shown from the start only when the setting brings a password along. Otherwise it
    // appears once a server asks for one, see testConnection.
    const bool password = !txtPasswort->text().isEmpty();
    lblPasswort->setVisible(password);
    txtPasswort->setVisible(password);
    lblErgebnis->hide();
    setMinimumWidth(fontMetrics().averageCharWidth() * 64);

    connect(cmdTesten, &QPushButton::clicked, this, [this] { testConnection(); });
    connect(cmdOK, &QPushButton::clicked, this, &frmServerVerbindung::accept);
    connect(cmdAbbrechen, &QPushButton::clicked, this, &frmServerVerbindung::reject);
}

std::optional<ConnectionSetting> frmServerVerbindung::VerbindungWaehlen()
{
    // The dialog can be run again; without the reset, cancelling would return the choice of an
    // earlier run.
    m_chosen.reset();
    exec();
    return m_chosen;
}

// Reads the fields without changing anything. On wrong input it returns nothing and puts the
// reason into problem, which may be null when the caller has no use for it.
std::optional<ConnectionSetting> frmServerVerbindung::typedSetting(QString *problem) const
{
    const auto fail = [problem](const QString &text) {
        if (problem)
            *problem = text;
        return std::nullopt;
    };
    ConnectionSetting setting;
    setting.host = txtServer->text().trimmed();
    if (setting.host.isEmpty())
        return fail(
            tr("Bitte geben Sie den Namen des Servers oder den Ordner seines Sockets ein."));
    const QString port = txtPort->text();
    // A port of blanks counts as left empty, and the setting keeps its initial port.
    if (!port.trimmed().isEmpty()) {
        const auto number = ConnectionSetting::portFromText(port);
        if (!number)
            return fail(tr("Ungültige Portnummer „%1“: erlaubt sind 1 bis 65535.")
                            .arg(KundoraError::echo(port)));
        setting.port = *number;
    }
    setting.catalog = txtDatenbank->text().trimmed();
    // Typing the default name and leaving the field empty give the same setting.
    if (setting.catalog == ConnectionSetting::Catalog)
        setting.catalog.clear();
    setting.user = txtBenutzer->text().trimmed();
    // Asks isHidden rather than isVisible, since the latter is also false as long as the dialog
    // itself is not on screen. The password is not trimmed, as blanks may belong to it.
    if (!txtPasswort->isHidden())
        setting.password = txtPasswort->text();
    return setting;
}

// Returns true when the login worked, even if the tables are not there yet. Wrong input and failed
// logins are told in the result label and return false.
bool frmServerVerbindung::testConnection()
{
    if (m_busy)
        return false;
    QString problem;
    const auto setting = typedSetting(&problem);
    if (!setting) {
        showResult(problem, false);
        return false;
    }
    showResult(tr("Verbinde mit %1 … (höchstens %2 Sekunden)")
                   .arg(setting->serverDescription())
                   .arg(ConnectionLimits::current().connectSeconds),
        true);

    // The dialog stays painted while a server takes its time; the attempt ends within the
    // connection time limit.
    m_busy = true;
    setEnabled(false);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Undoes the three steps above on every way out of the function.
    const auto done = qScopeGuard([this] {
        QGuiApplication::restoreOverrideCursor();
        setEnabled(true);
        m_busy = false;
    });
    Connection::Access access = Connection::Access::Ready;
    std::exception_ptr error;
    QEventLoop loop;
    // Set as the worker's last step and read here before wait(), hence atomic.
    std::atomic<bool> attempted = false;
    const std::unique_ptr<QThread> attempt(QThread::create([&] {
        try {
            access = Connection::checkServer(*setting);
        } catch (...) {
            // An exception leaving the thread's function would end the program, so it is carried
            // over and rethrown on this thread.
            error = std::current_exception();
        }
        attempted = true;
    }));
    // Connected before the start so that the signal cannot be missed. The loop belongs to this
    // thread, so the quit is queued and still arrives if the worker ends before exec begins.
    connect(attempt.get(), &QThread::finished, &loop, &QEventLoop::quit);
    attempt->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Every loop was told to end: the program quits, and does not wait for the login.
    if (!attempted)
        Connection::endLogins();
    // The worker writes to locals of this function, so it must have ended before they are read or
    // destroyed.
    attempt->wait();

    const QString server = setting->description();
    if (!error) {
        showResult(access == Connection::Access::Ready
                ? tr("Verbindung hergestellt: %1 ist erreichbar, die Anmeldung klappt und die "
                     "Tabellen von Kundora sind da.")
                      .arg(server)
                : tr("Verbindung hergestellt: %1 ist erreichbar und die Anmeldung klappt; "
                     "Kundora legt seine Tabellen beim ersten Öffnen an.")
                      .arg(server),
            true);
        return true;
    }
    try {
        std::rethrow_exception(error);
    } catch (const KundoraError &failure) {
        QString text = failure.message();
        // The driver's text repeats a typed name whole, however long.
        if (!failure.details().isEmpty())
            text += QStringLiteral("\n\n") + KundoraError::echo(failure.details(), DetailsLength);
        showResult(text, false);
        if (failure.number() == KundoraError::PasswordNeeded) {
            // From now on typedSetting includes the password, so the next test or OK uses what is
            // typed here.
            lblPasswort->show();
            txtPasswort->show();
            txtPasswort->setFocus();
        }
    } catch (const std::exception &failure) {
        showResult(QString::fromLocal8Bit(failure.what()), false);
    }
    return false;
}

void frmServerVerbindung::showResult(const QString &text, bool good)
{
    lblErgebnis->setText(text);
    // The empty style sheet removes the red of an earlier failure.
    lblErgebnis->setStyleSheet(good ? QString() : QStringLiteral("color: #a00000;"));
    lblErgebnis->show();
    // A longer answer makes the dialog taller; it keeps the width the user gave it.
    layout()->activate();
    // The wrapped label needs more height the narrower the dialog is, so the height is asked for
    // the present width. The dialog only grows; a shorter answer does not shrink it.
    const int needed = layout()->totalHeightForWidth(width());
    if (needed > height())
        resize(width(), needed);
}

QString frmServerVerbindung::resultText() const
{
    return lblErgebnis->isHidden() ? QString() : lblErgebnis->text();
}

bool frmServerVerbindung::asksForPassword() const
{
    return !txtPasswort->isHidden();
}

void frmServerVerbindung::accept()
{
    if (m_busy || !testConnection())
        return;
    // The fields were disabled during the test, so this reads the same setting that has just
    // passed.
    m_chosen = typedSetting();
    QDialog::accept();
}

// Escape and the window's close button end up here as well as the cancel button. m_chosen stays
// empty, so the caller gets no setting.
void frmServerVerbindung::reject()
{
    // Not while an attempt runs: its answer is waited for, within the time limit.
    if (m_busy)
        return;
    QDialog::reject();
}
