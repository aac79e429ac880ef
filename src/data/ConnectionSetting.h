#pragma once

#include <QString>

#include <optional>

class QSettings;

// Where the data lives. The host name of the database server is the one setting a user has:
// empty means the embedded SQLite file in the user's data folder, a host name the PostgreSQL
// server there (catalog KundoraSQL, login as the operating-system user). Port, catalog, user
// and file are for other installations and for the choice of a database inside the program.
struct ConnectionSetting
{
    QString host;
    int port = 0; // 0: the driver's default
    QString sqliteFile; // empty: KundoraSQL.sqlite in the user's data folder
    QString catalog; // empty: KundoraSQL
    QString user; // empty: the operating-system user, as libpq does
    // Typed in by the user when the server asked for one; kept for this program run only and
    // never written to the settings.
    QString password;

    static inline const QString Catalog = QStringLiteral("KundoraSQL");

    bool isEmbedded() const { return host.isEmpty(); }
    QString sqlitePath() const;
    QString catalogName() const { return catalog.isEmpty() ? Catalog : catalog; }
    // The login libpq uses when no user is given.
    QString userName() const;
    // For messages: the file or the server that was meant, a long name cut.
    QString description() const;
    // For messages: the server's name and port, a long name cut.
    QString serverDescription() const;
    // For the title bar: the file's name, or user@server.
    QString shortName() const;
    // The same database, for the list of recent ones: the file as an absolute path, the
    // server without the password.
    ConnectionSetting forRecentList() const;
    bool sameDatabase(const ConnectionSetting &other) const;

    // A port that is no whole number from 1 to 65535 is left at the default and described in
    // *problem, for the user to mend the file.
    static ConnectionSetting fromSettings(const QSettings &settings, QString *problem = nullptr);
    // Keeps the choice for the next start; the password is never written.
    void save(QSettings &settings) const;
    // A port number as typed: 1 to 65535, blanks around it allowed.
    static std::optional<int> portFromText(const QString &text);

    friend bool operator==(const ConnectionSetting &, const ConnectionSetting &) = default;
};
