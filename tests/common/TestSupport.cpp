#include "TestSupport.h"

#include "data/Connection.h"
#include "data/KundoraError.h"
#include "data/Recordset.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Runs before every test's main body: German formats, and data folders of a test's own.
void prepareTestProcess()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QStandardPaths::setTestModeEnabled(true);
}
Q_COREAPP_STARTUP_FUNCTION(prepareTestProcess)

QTemporaryDir &scratchFolder()
{
    static QTemporaryDir folder;
    return folder;
}

} // namespace

namespace TestSupport {

QString engineName(Engine engine)
{
    return engine == Engine::SQLite ? QStringLiteral("sqlite") : QStringLiteral("postgres");
}

QList<Engine> engines()
{
    return { Engine::SQLite, Engine::PostgreSQL };
}

QTestData &newRow(Engine engine, const char *name)
{
    const QByteArray rowName = engineName(engine).toUtf8() + ": " + name;
    return QTest::newRow(rowName.constData()) << engine;
}

void addEngineRows(const char *name)
{
    QTest::addColumn<Engine>("engine");
    for (Engine engine : engines())
        newRow(engine, name);
}

bool postgresRequired()
{
    return qEnvironmentVariableIntValue("KUNDORA_TEST_REQUIRE_PG") != 0;
}

std::optional<ConnectionSetting> freshDatabase(Engine engine)
{
    static int counter = 0;
    ConnectionSetting setting;
    if (engine == Engine::SQLite) {
        setting.sqliteFile = scratchFolder().filePath(QStringLiteral("test-%1.sqlite").arg(++counter));
    } else {
        setting.host = qEnvironmentVariable("KUNDORA_TEST_PG_HOST");
        setting.port = qEnvironmentVariableIntValue("KUNDORA_TEST_PG_PORT");
        if (setting.host.isEmpty())
            return std::nullopt;
        try {
            Connection connection(setting);
            connection.recreateTables();
        } catch (const KundoraError &error) {
            qWarning("PostgreSQL test server: %s", error.what());
            return std::nullopt;
        }
    }
    ConnectionSetting::setCurrent(setting);
    return setting;
}

QStringList snapshot(Connection &connection, Table table)
{
    QStringList rows;
    Recordset rs(connection, table);
    while (!rs.eof()) {
        QStringList fields;
        for (int i = 0; i < rs.fieldCount(); ++i) {
            const FieldValue value = rs.field(i);
            fields << (value.isNull() ? QStringLiteral("NULL") : value.toText());
        }
        rows << fields.join(u'|');
        rs.moveNext();
    }
    return rows;
}

} // namespace TestSupport
