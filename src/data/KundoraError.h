#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// An error with a number and a message, as the user sees it in the error box.
class KundoraError : public std::exception
{
public:
    enum Number : int {
        Overflow = 6,
        SubscriptOutOfRange = 9,
        DivisionByZero = 11,
        TypeMismatch = 13,
        InvalidUseOfNull = 94,
        DataAccess = 3000,
        // an update found its row changed or deleted by another client since it was read
        ChangedElsewhere = 3001,
        ProgramError = 65000,
    };

    KundoraError(int number, const QString &message);

    static KundoraError overflow();
    static KundoraError subscriptOutOfRange();
    static KundoraError typeMismatch(const QString &detail = QString());
    static KundoraError dataAccess(const QString &databaseText);
    static KundoraError changedElsewhere();
    static KundoraError program(const QString &message);

    int number() const noexcept { return m_number; }
    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    int m_number;
    QString m_message;
    QByteArray m_utf8;
};
