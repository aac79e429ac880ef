#pragma once

#include <QApplication>

// Shows whatever error escapes an event handler and lets the program go on, since an
// exception must never unwind through Qt's event loop.
class KundoraApplication : public QApplication
{
    Q_OBJECT

public:
    KundoraApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};
