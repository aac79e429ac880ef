#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;

// Reading and writing CSV text through libcsv, so that quoting follows RFC 4180 as the
// library knows it rather than rules of our own. Knows nothing of customers or articles.
class CsvFile
{
public:
    enum class Encoding { Utf8, Windows1252 };

    struct Row
    {
        qint32 line = 0; // the file's line (from 1) on which the row begins
        QStringList fields;
        // Nothing but blanks in every field: a line to pass over, as an empty one.
        bool isBlank() const;
    };
    struct Content
    {
        Encoding encoding = Encoding::Utf8;
        char separator = ';';
        QList<Row> rows; // the header is the first, empty lines are left out
        // Why the text cannot be read at all, in German; rows then holds what came before.
        QString error;
        qint32 errorLine = 0;
        bool isValid() const { return error.isEmpty(); }
    };

    // Why the bytes are no text to read at all (none, or binary), in German; empty when they
    // are.
    static QString notText(QByteArrayView bytes);
    // The bytes of a whole file; the encoding and separator are detected.
    static Content read(QByteArrayView bytes);
    // The same with both given (the user changed the detected encoding).
    static Content read(QByteArrayView bytes, Encoding encoding, char separator);
    // A byte-order mark means UTF-8, so does text that decodes as UTF-8; else Windows-1252.
    static Encoding detectEncoding(QByteArrayView bytes);
    // Of semicolon, comma and tab the one found most often in the first line outside quotes.
    static char detectSeparator(QByteArrayView bytes);

    // A header name reduced for matching: small letters, umlauts spelt out, ß as ss, without
    // blanks, dots and hyphens ("Straße" and "STRASSE" both give "strasse").
    static QString headerKey(const QString &name);
    // Where each of count columns is in the header (-1 where it is missing), the columns known
    // by the headerKey()s of their names; a name known as -1 is read past, one not known at all
    // goes into unknown as the header spells it. The first of two same columns counts.
    static QList<qsizetype> columnsOf(const QStringList &header, const QHash<QString, int> &known,
        int count, QStringList &unknown);

    // A text a spreadsheet would run as a formula gets a leading apostrophe; one that starts
    // with an apostrophe gets a second, so that unguard() gives back exactly the text.
    static QString guardFormula(const QString &text);
    static QString unguardFormula(const QString &text);

    // UTF-8 with a byte-order mark, CRLF, fields quoted only where they must be.
    class Writer
    {
    public:
        explicit Writer(QIODevice &device, char separator = ';');
        void writeRow(const QStringList &fields);
        // A row a field at a time, for texts that are UTF-8 already: guarded, a text that
        // would run as a formula gets its apostrophe as guardFormula() gives it.
        void writeField(QByteArrayView utf8, bool guarded = false);
        void endRow();
        // False once a write failed; the device's errorString() says why.
        bool isOk() const { return m_ok; }

    private:
        void put(QByteArrayView bytes);

        QIODevice &m_device;
        char m_separator;
        bool m_ok = true;
        bool m_rowBegun = false;
        QByteArray m_line;
        QByteArray m_guarded;
        QByteArray m_quoted;
    };
};
