#pragma once

#include <QString>

#include <optional>

class QSettings;

// Where the data lives. The host name of the database server is the one setting a user has:
// empty means the embedded SQLite file in the user's data folder, a host name the PostgreSQL
// server there (catalog KundoraSQL, login as the operating-system user). Port and file are
// for tests and unusual installations.
struct ConnectionSetting
{
    QString host;
    int port = 0; // 0: the driver's default
    QString sqliteFile; // empty: KundoraSQL.sqlite in the user's data folder

    static inline const QString Catalog = QStringLiteral("KundoraSQL");

    bool isEmbedded() const { return host.isEmpty(); }
    QString sqlitePath() const;
    // For messages: the file or the server that was meant, a long name cut.
    QString description() const;
    // For messages: the server's name and port, a long name cut.
    QString serverDescription() const;

    // A port that is no whole number from 1 to 65535 is left at the default and described in
    // *problem, for the user to mend the file.
    static ConnectionSetting fromSettings(const QSettings &settings, QString *problem = nullptr);
    // A port number as typed: 1 to 65535, blanks around it allowed.
    static std::optional<int> portFromText(const QString &text);

    friend bool operator==(const ConnectionSetting &, const ConnectionSetting &) = default;
};
