#include "data/KundoraError.h"

KundoraError::KundoraError(int number, const QString &message)
    : m_number(number), m_message(message), m_utf8(message.toUtf8())
{
}

KundoraError KundoraError::overflow()
{
    return KundoraError(Overflow, QStringLiteral("Überlauf"));
}

KundoraError KundoraError::subscriptOutOfRange()
{
    return KundoraError(SubscriptOutOfRange, QStringLiteral("Index außerhalb des gültigen Bereichs"));
}

KundoraError KundoraError::typeMismatch(const QString &detail)
{
    QString text = QStringLiteral("Typen unverträglich");
    if (!detail.isEmpty())
        text += QStringLiteral(": ") + detail;
    return KundoraError(TypeMismatch, text);
}

KundoraError KundoraError::dataAccess(const QString &databaseText)
{
    return KundoraError(DataAccess, databaseText);
}

KundoraError KundoraError::changedElsewhere()
{
    return KundoraError(ChangedElsewhere,
                        QStringLiteral("Der Datensatz wurde inzwischen an anderer Stelle geändert oder gelöscht."));
}

KundoraError KundoraError::program(const QString &message)
{
    return KundoraError(ProgramError, message);
}
