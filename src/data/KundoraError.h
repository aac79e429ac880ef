#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// An error with a number and a message, as the user sees it in the error box. The message is
// the program's own German sentence; what the database itself said goes into the details, which
// the box shows only on request.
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
        // the server asks for a password and none was given (nor found by libpq itself)
        PasswordNeeded = 3002,
        ProgramError = 65000,
    };

    KundoraError(int number, const QString &message, const QString &details = QString());

    static KundoraError overflow();
    static KundoraError subscriptOutOfRange();
    static KundoraError typeMismatch(const QString &detail = QString());
    static KundoraError dataAccess(const QString &message, const QString &details = QString());
    static KundoraError changedElsewhere();
    static KundoraError program(const QString &message);

    int number() const noexcept { return m_number; }
    QString message() const { return m_message; }
    QString details() const { return m_details; }
    // The same error with a text in front of the message, such as the column it happened in.
    KundoraError prefixed(const QString &context) const;
    // The message as a box tells the error, with its number in front: "Fehler 3000: …".
    QString numberedMessage() const;

    // A text the user typed, as a message repeats it: one line, at most EchoLength characters.
    static constexpr int EchoLength = 40;
    // Names of files and servers keep more, since their end often tells them apart.
    static constexpr int NameLength = 120;
    static QString echo(const QString &text, int length = EchoLength);
    // The start of the text in at most length UTF-16 units, cut between characters as the user
    // sees them (an emoji with its skin tone, a letter with its accents), never inside one.
    static QString wholeCharacters(const QString &text, qsizetype length);
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    int m_number;
    QString m_message;
    QString m_details;
    QByteArray m_utf8;
};
