#include "data/ConnectionSetting.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {

ConnectionSetting &currentSetting()
{
    static ConnectionSetting setting;
    return setting;
}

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
        return QDir::toNativeSeparators(sqlitePath());
    QString text = Catalog + QStringLiteral(" auf ") + host;
    if (port > 0)
        text += QStringLiteral(":%1").arg(port);
    return text;
}

ConnectionSetting ConnectionSetting::fromSettings(const QSettings &settings)
{
    ConnectionSetting setting;
    setting.host = settings.value(HostKey).toString().trimmed();
    setting.port = settings.value(PortKey, 0).toInt();
    setting.sqliteFile = settings.value(FileKey).toString();
    return setting;
}

ConnectionSetting ConnectionSetting::current()
{
    return currentSetting();
}

void ConnectionSetting::setCurrent(const ConnectionSetting &setting)
{
    currentSetting() = setting;
}
