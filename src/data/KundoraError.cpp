/*
 * Builds the program's errors, pairing a number with a German message. The constructor also keeps
 * the message as UTF-8, so that the pointer from what() stays valid as long as the error object.
 * The text helpers shorten what a message repeats.
 */
#include "data/KundoraError.h"

#include <QCoreApplication>
#include <QTextBoundaryFinder>

KundoraError::KundoraError(int number, const QString &message, const QString &details)
    : m_number(number)
    , m_message(message)
    , m_details(details)
    , m_utf8(message.toUtf8())
{ }

KundoraError KundoraError::prefixed(const QString &context) const
{
    // Goes through the constructor, so that the UTF-8 copy has the prefix too.
    return KundoraError(m_number, context + m_message, m_details);
}

QString KundoraError::numberedMessage() const
{
    // Both values go in with one call, so a %1 inside the message is not replaced.
    return QCoreApplication::translate("KundoraError", "Fehler %1: %2")
        .arg(QString::number(m_number), m_message);
}

QString KundoraError::echo(const QString &text, int length)
{
    // Line breaks, tabs and runs of spaces become single spaces.
    QString line = text.simplified();
    if (line.size() <= length)
        return line;
    return wholeCharacters(line, length) + QStringLiteral("…");
}

QString KundoraError::wholeCharacters(const QString &text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    characters.setPosition(length);
    // Inside a character the cut moves back to its start: 39 letters and a two-unit emoji, cut at
    // 40, keep 39.
    qsizetype cut = characters.isAtBoundary() ? length : characters.toPreviousBoundary();
    if (cut <= 0) {
        // One character longer than the room: cut between its code points at least.
        cut = length;
        // A high surrogate at the end would lose its second half, so it goes as well.
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
    }
    return text.left(cut);
}

KundoraError KundoraError::overflow()
{
    return KundoraError(Overflow, QStringLiteral("Überlauf"));
}

KundoraError KundoraError::subscriptOutOfRange()
{
    return KundoraError(
        SubscriptOutOfRange, QStringLiteral("Index außerhalb des gültigen Bereichs"));
}

KundoraError KundoraError::typeMismatch(const QString &detail)
{
    QString text = QStringLiteral("Typen unverträglich");
    if (!detail.isEmpty())
        text += QStringLiteral(": ") + detail;
    return KundoraError(TypeMismatch, text);
}

KundoraError KundoraError::dataAccess(const QString &message, const QString &details)
{
    return KundoraError(DataAccess, message, details);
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
