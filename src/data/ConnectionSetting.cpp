/*
 * Turns a database choice into usable values: a file path or login name, texts for messages and
 * the title bar, and an entry for a list of recent databases. Empty fields stand for defaults and
 * are resolved only when asked for, so they stay empty in the struct and in the settings. An empty
 * host selects the SQLite file; the texts, the recent entry and saving branch on that. Reading and
 * saving use the same keys, and a port that is read has to pass portFromText.
 */
#include "data/ConnectionSetting.h"

#include "data/KundoraError.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

namespace {

const QString HostKey = QStringLiteral("database/host");
const QString PortKey = QStringLiteral("database/port");
const QString FileKey = QStringLiteral("database/sqliteFile");
const QString CatalogKey = QStringLiteral("database/name");
const QString UserKey = QStringLiteral("database/user");

// An empty value deletes the key, so a choice saved earlier cannot outlive a return to the
// default.
void setOrRemove(QSettings &settings, const QString &key, const QString &value)
{
    if (value.isEmpty())
        settings.remove(key);
    else
        settings.setValue(key, value);
}

} // namespace

QString ConnectionSetting::sqlitePath() const
{
    if (!sqliteFile.isEmpty())
        return sqliteFile;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(folder).filePath(Catalog + QStringLiteral(".sqlite"));
}

QString ConnectionSetting::userName() const
{
    if (!user.isEmpty())
        return user;
    QString login = qEnvironmentVariable("PGUSER");
    if (!login.isEmpty())
        return login;
    // As libpq finds it: the account of the effective user id.
    const passwd *account = ::getpwuid(::geteuid());
    // getpwuid gives null for an id without an account, and the name is then empty. The record
    // belongs to the C library and may be overwritten by a later call, so the name is copied at
    // once.
    return account ? QString::fromLocal8Bit(account->pw_name) : QString();
}

QString ConnectionSetting::description() const
{
    if (isEmbedded())
        return KundoraError::echo(QDir::toNativeSeparators(sqlitePath()), KundoraError::NameLength);
    QString text = KundoraError::echo(catalogName(), KundoraError::NameLength)
        + QStringLiteral(" auf ") + serverDescription();
    // Only a user that was set is named, not the login userName() would work out: "KundoraSQL auf
    // db1:5433 (Benutzer anna)".
    if (!user.isEmpty())
        text += QStringLiteral(" (Benutzer %1)")
                    .arg(KundoraError::echo(user, KundoraError::NameLength));
    return text;
}

QString ConnectionSetting::serverDescription() const
{
    QString text = KundoraError::echo(host, KundoraError::NameLength);
    if (port > 0)
        text += QStringLiteral(":%1").arg(port);
    return text;
}

QString ConnectionSetting::shortName() const
{
    if (isEmbedded())
        return QFileInfo(sqlitePath()).fileName();
    QString text = host;
    const QString login = userName();
    if (!login.isEmpty())
        text = login + QLatin1Char('@') + text;
    if (port > 0)
        text += QStringLiteral(":%1").arg(port);
    // The catalog appears only when it differs from the standard one, as in "anna@db1:5433/Test".
    if (!catalog.isEmpty() && catalog != Catalog)
        text += QLatin1Char('/') + catalog;
    return text;
}

ConnectionSetting ConnectionSetting::forRecentList() const
{
    // Starting from a blank entry leaves out the password, and for a file also a port, catalog or
    // user that is still set.
    ConnectionSetting entry;
    if (isEmbedded()) {
        entry.sqliteFile = QFileInfo(sqlitePath()).absoluteFilePath();
        return entry;
    }
    entry.host = host;
    entry.port = port;
    // The standard name written out becomes empty, so both ways of choosing it compare equal.
    entry.catalog = catalog == Catalog ? QString() : catalog;
    entry.user = user;
    return entry;
}

bool ConnectionSetting::sameDatabase(const ConnectionSetting &other) const
{
    // Comparing the settings directly would include the password and tell a relative path from its
    // absolute form.
    return forRecentList() == other.forRecentList();
}

std::optional<int> ConnectionSetting::portFromText(const QString &text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

ConnectionSetting ConnectionSetting::fromSettings(const QSettings &settings, QString *problem)
{
    ConnectionSetting setting;
    setting.host = settings.value(HostKey).toString().trimmed();
    // Unlike the other texts the path is not trimmed, since blanks can belong to a file name.
    setting.sqliteFile = settings.value(FileKey).toString();
    setting.catalog = settings.value(CatalogKey).toString().trimmed();
    setting.user = settings.value(UserKey).toString().trimmed();
    const QVariant port = settings.value(PortKey);
    // A list ("port=1,2") reads as several texts: joined back, it is refused like any other.
    const QString portText = port.metaType().id() == QMetaType::QStringList
        ? port.toStringList().join(QLatin1Char(','))
        : port.toString();
    if (!portText.trimmed().isEmpty()) {
        // *problem is written only for a refused port and is not cleared otherwise, so the caller
        // should pass an empty text.
        if (const auto number = portFromText(portText))
            setting.port = *number;
        else if (problem)
            *problem = QStringLiteral("Die Einstellung „port“ in „%1“ ist keine gültige Portnummer "
                                      "(„%2“); bitte tragen Sie eine Zahl von 1 bis 65535 ein oder "
                                      "lassen Sie die Zeile weg.")
                           .arg(QDir::toNativeSeparators(settings.fileName()),
                               KundoraError::echo(portText));
    }
    return setting;
}

void ConnectionSetting::save(QSettings &settings) const
{
    setOrRemove(settings, HostKey, host);
    // A port of 0 is removed, not written: fromSettings would refuse a stored "0" and report it.
    if (port > 0)
        settings.setValue(PortKey, port);
    else
        settings.remove(PortKey);
    // A server's file is left in place: it is the one the embedded database goes back to.
    if (isEmbedded())
        setOrRemove(settings, FileKey, sqliteFile);
    setOrRemove(settings, CatalogKey, catalog);
    setOrRemove(settings, UserKey, user);
}
