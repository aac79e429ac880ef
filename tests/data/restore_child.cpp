// Runs one restore for tst_databasebackup, which kills it: with SIGKILL from outside at a moment
// of its choosing, or here, right after the step named as the third argument.
#include "data/ConnectionSetting.h"
#include "data/DatabaseBackup.h"

#include <QCoreApplication>
#include <QDateTime>

#include <csignal>
#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 4)
        return 2;
    ConnectionSetting setting;
    setting.sqliteFile = QString::fromLocal8Bit(argv[1]);
    const char *killAfter = argv[3];
    try {
        DatabaseBackup::Restore restore(setting, QString::fromLocal8Bit(argv[2]));
        if (std::strcmp(killAfter, "checked") == 0)
            std::raise(SIGKILL);
        restore.replace(QDateTime::currentDateTime(), [killAfter](const char *step) {
            if (std::strcmp(step, killAfter) == 0)
                std::raise(SIGKILL);
        });
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
