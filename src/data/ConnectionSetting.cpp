#include "data/ConnectionSetting.h"

#include "data/KundoraError.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString HostKey = QStringLiteral("database/host");
const QString PortKey = QStringLiteral("database/port");
const QString FileKey = QStringLiteral("database/sqliteFile");

} // namespace

QString ConnectionSetting::sqlitePath() const
{
    if (!sqliteFile.isEmpty())
        return sqliteFile;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(folder).filePath(Catalog + QStringLiteral(".sqlite"));
}

QString ConnectionSetting::description() const
{
    if (isEmbedded())
        return KundoraError::echo(QDir::toNativeSeparators(sqlitePath()), KundoraError::NameLength);
    return Catalog + QStringLiteral(" auf ") + serverDescription();
}

QString ConnectionSetting::serverDescription() const
{
    QString text = KundoraError::echo(host, KundoraError::NameLength);
    if (port > 0)
        text += QStringLiteral(":%1").arg(port);
    return text;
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
    setting.sqliteFile = settings.value(FileKey).toString();
    const QVariant port = settings.value(PortKey);
    // A list ("port=1,2") reads as several texts: joined back, it is refused like any other.
    const QString portText = port.metaType().id() == QMetaType::QStringList
        ? port.toStringList().join(QLatin1Char(','))
        : port.toString();
    if (!portText.trimmed().isEmpty()) {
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
