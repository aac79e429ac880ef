/*
 * Turns a caught exception into the German text of one error box. show() has the same exception
 * pointer rethrown twice, once in text() for the message and once in details(), and passes both
 * results to MessageBox::error(). The pointer must hold an exception, as rethrowing a null one is
 * undefined.
 */
#include "ui/ErrorReport.h"

#include "data/KundoraError.h"
#include "ui/MessageBox.h"

#include <QCoreApplication>

QString ErrorReport::text(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const KundoraError &kundoraError) {
        return kundoraError.numberedMessage();
    } catch (const std::bad_alloc &) {
        // Caught ahead of std::exception, its base class, whose handler would otherwise take it.
        return QCoreApplication::translate(
            "ErrorReport", "Fehler: Nicht genügend Arbeitsspeicher.");
    } catch (const std::exception &other) {
        return QCoreApplication::translate("ErrorReport", "Unerwarteter Fehler: %1")
            .arg(QString::fromLocal8Bit(other.what()));
    } catch (...) {
        return QCoreApplication::translate("ErrorReport", "Unbekannter Fehler.");
    }
}

QString ErrorReport::details(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const KundoraError &kundoraError) {
        return kundoraError.details();
    } catch (...) {
        return QString();
    }
}

void ErrorReport::show(QWidget *parent, const std::exception_ptr &error)
{
    MessageBox::error(parent, text(error), QStringLiteral("Kundora"), details(error));
}
