#include "ui/WaitNotice.h"

#include "data/DatabaseWait.h"
#include "ui/DatabaseNotice.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QStyle>

namespace {

QPointer<QDialog> &box()
{
    static QPointer<QDialog> current;
    return current;
}

QDialog *makeBox()
{
    QWidget *parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    auto *dialog = new QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog->setObjectName(QStringLiteral("WaitNotice"));
    dialog->setWindowTitle(QStringLiteral("Kundora"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *icon = new QLabel(dialog);
    const int size = dialog->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, dialog);
    icon->setPixmap(dialog->style()
                        ->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, dialog)
                        .pixmap(size));
    auto *label = new QLabel(dialog);
    label->setObjectName(QStringLiteral("lblWarten"));
    label->setWordWrap(true);
    label->setMinimumWidth(Twips::toPixels(4800));
    auto *layout = new QHBoxLayout(dialog);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    return dialog;
}

void observe(int waitedMilliseconds)
{
    if (waitedMilliseconds < 0) {
        if (box())
            box()->close();
        return;
    }
    if (!box())
        box() = makeBox();
    box()
        ->findChild<QLabel *>(QStringLiteral("lblWarten"))
        ->setText(WaitNotice::text(waitedMilliseconds));
    box()->show();
    // The statement still waits, so no input is taken; painting the box is all that happens.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

void WaitNotice::install()
{
    DatabaseWait::setObserver(&observe);
    DatabaseNotice::install();
}

QString WaitNotice::text(int waitedMilliseconds)
{
    return QStringLiteral("Ein anderes Programm schreibt gerade in die Datenbank; Kundora wartet, "
                          "bis es fertig ist (seit %1 Sekunden).")
        .arg(QLocale().toString(waitedMilliseconds / 1000.0, 'f', 1));
}
