#include "ui/SortKeyNotice.h"

#include "data/SortKeyProgress.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QMetaObject>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>

#include <mutex>

namespace {

QPointer<QProgressDialog> &box()
{
    static QPointer<QProgressDialog> current;
    return current;
}

void show(qint32 done, qint32 total)
{
    if (done < 0) {
        if (box()) {
            QWidget *parent = box()->parentWidget();
            // Hidden, not closed: a window's close during a database step asks to cancel it
            // (DatabaseNotice), and the step that filled the keys may still be at work.
            box()->hide();
            box()->deleteLater();
            box().clear();
            // the window the box was over takes the keys back
            if (parent)
                parent->activateWindow();
        }
        return;
    }
    if (!box()) {
        // At the start the main window is not active yet, yet the box belongs over it.
        QWidget *parent = QApplication::activeModalWidget();
        if (!parent)
            parent = QApplication::activeWindow();
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (!parent && widget->inherits("QMainWindow") && widget->isVisible())
                parent = widget;
        }
        auto *dialog = new QProgressDialog(
            parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        dialog->setObjectName(QStringLiteral("SortKeyNotice"));
        dialog->setWindowTitle(QStringLiteral("Kundora"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setLabelText(SortKeyNotice::text());
        // The parts commit one by one; stopping in the middle would only leave the rest for
        // the next start, so there is nothing to cancel.
        dialog->setCancelButton(nullptr);
        dialog->setAutoReset(false);
        dialog->setAutoClose(false);
        dialog->setMinimumDuration(0);
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->setMinimumWidth(Twips::toPixels(4800));
        box() = dialog;
    }
    const QPointer<QProgressDialog> dialog = box();
    dialog->setRange(0, total);
    // A modal box handles events here, which may bring the end of the filling already.
    dialog->setValue(done);
    if (dialog && dialog == box())
        dialog->show();
}

void observe(qint32 done, qint32 total)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    if (QThread::currentThread() != application->thread()) {
        QMetaObject::invokeMethod(
            application, [done, total] { show(done, total); }, Qt::QueuedConnection);
        return;
    }
    show(done, total);
    // The step goes on at once, so no input is taken; painting the box is all that happens.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

void SortKeyNotice::install()
{
    // Once only: a step on another thread may be reading the observer already.
    static std::once_flag installed;
    std::call_once(installed, [] { SortKeyProgress::setObserver(&observe); });
}

QString SortKeyNotice::text()
{
    return QStringLiteral("Sortierschlüssel werden aufgebaut …");
}
