#pragma once

#include "TestSupport.h"
#include "data/ConnectionSetting.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <csignal>
#include <optional>

// The PostgreSQL server of one test alone (own-server.sh), which it may stop at once, freeze
// (SIGSTOP to all its processes), thaw and start again.
class OwnServer
{
public:
    OwnServer()
    {
        m_setting.host = qEnvironmentVariable("KUNDORA_OWN_PG_HOST");
        m_setting.port = qEnvironmentVariableIntValue("KUNDORA_OWN_PG_PORT");
        m_as = qEnvironmentVariable("KUNDORA_OWN_PG_AS").split(u' ', Qt::SkipEmptyParts);
    }
    ~OwnServer() { signal(SIGCONT); }
    OwnServer(const OwnServer &) = delete;
    OwnServer &operator=(const OwnServer &) = delete;

    bool available() const { return !m_setting.host.isEmpty(); }
    const ConnectionSetting &setting() const { return m_setting; }
    // The server with the test's schema made anew, as a fresh SQLite file would be.
    ConnectionSetting freshSchema() const
    {
        const QString schema = TestSupport::postgresSchemaName();
        TestSupport::rawExec(m_setting,
            { QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema),
                QStringLiteral("CREATE SCHEMA %1").arg(schema) });
        return m_setting;
    }
    // The same, or a fresh SQLite file where the case is not about the server.
    std::optional<ConnectionSetting> freshDatabase(bool onServer) const
    {
        return onServer ? freshSchema() : TestSupport::freshDatabase(TestSupport::Engine::SQLite);
    }

    bool stop(const QString &mode = QStringLiteral("immediate"))
    {
        return pgCtl({ QStringLiteral("stop"), QStringLiteral("-m"), mode });
    }
    bool start()
    {
        const QString options = QStringLiteral("-k %1 -p %2 -c listen_addresses= -c fsync=off")
                                    .arg(m_setting.host)
                                    .arg(m_setting.port);
        return pgCtl({ QStringLiteral("start"), QStringLiteral("-l"),
            qEnvironmentVariable("KUNDORA_OWN_PG_LOG"), QStringLiteral("-o"), options });
    }
    void freeze() { signal(SIGSTOP); }
    // The main process alone: the sessions open already answer, while a new connection is taken
    // by the kernel and never answered.
    void freezeMainProcess() { signal(SIGSTOP, false); }
    void thaw() { signal(SIGCONT); }

private:
    bool pgCtl(QStringList arguments)
    {
        arguments.prepend(qEnvironmentVariable("KUNDORA_OWN_PG_DATA"));
        arguments.prepend(QStringLiteral("-D"));
        arguments << QStringLiteral("-w") << QStringLiteral("-t") << QStringLiteral("60");
        QStringList command = m_as;
        command << qEnvironmentVariable("KUNDORA_OWN_PG_BIN") + QStringLiteral("/pg_ctl")
                << arguments;
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(command.takeFirst(), command);
        return process.waitForFinished(90000) && process.exitCode() == 0;
    }

    // The server's main process and, unless told otherwise, all of its children.
    void signal(int number, bool children = true)
    {
        QFile pidFile(
            qEnvironmentVariable("KUNDORA_OWN_PG_DATA") + QStringLiteral("/postmaster.pid"));
        if (!pidFile.open(QIODevice::ReadOnly))
            return;
        const QByteArray main = pidFile.readLine().trimmed();
        ::kill(pid_t(main.toInt()), number);
        if (!children)
            return;
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString &entry : entries) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = stat.readAll();
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (fields.value(1) == main)
                ::kill(pid_t(entry.toInt()), number);
        }
    }

    ConnectionSetting m_setting;
    QStringList m_as;
};

// Skips the test without a server of its own, or fails it where the server is required.
#define KUNDORA_OWN_SERVER_OR_SKIP(server)                                                         \
    do {                                                                                           \
        if (!(server).available()) {                                                               \
            if (TestSupport::postgresRequired())                                                   \
                QFAIL("no PostgreSQL server of its own (run through own-server.sh)");              \
            QSKIP("no PostgreSQL server of its own (run through own-server.sh)");                  \
        }                                                                                          \
    } while (false)
