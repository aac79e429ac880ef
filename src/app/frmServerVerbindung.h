#pragma once

#include "data/ConnectionSetting.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for a PostgreSQL server to work with: server (host or socket folder), port, database
// and user. "Verbindung testen" tries it and says what happened; OK tries it too and closes
// only when the server was reached. When the server asks for a password, the dialog asks for
// it; the password stays in the setting it returns, for this program run only.
class frmServerVerbindung : public QDialog
{
    Q_OBJECT

public:
    // Filled from the setting when it names a server; otherwise the defaults.
    explicit frmServerVerbindung(const ConnectionSetting &setting, QWidget *parent = nullptr);

    // Shows the dialog modally; the server chosen with OK, nothing when cancelled.
    std::optional<ConnectionSetting> VerbindungWaehlen();

    // The steps of the dialog without exec(), for tests and for the buttons.
    // The setting as typed, or nothing with a German sentence on what to mend.
    std::optional<ConnectionSetting> typedSetting(QString *problem = nullptr) const;
    // Tries the server and shows the outcome below the fields; true when it was reached and
    // the login may work with the tables.
    bool testConnection();
    QString resultText() const;
    bool asksForPassword() const;

    void accept() override;
    void reject() override;

private:
    void showResult(const QString &text, bool good);

    QLineEdit *txtServer;
    QLineEdit *txtPort;
    QLineEdit *txtDatenbank;
    QLineEdit *txtBenutzer;
    QLabel *lblPasswort;
    QLineEdit *txtPasswort;
    QLabel *lblErgebnis;
    QPushButton *cmdTesten;
    QPushButton *cmdOK;
    QPushButton *cmdAbbrechen;
    bool m_busy = false;
    std::optional<ConnectionSetting> m_chosen;
};
