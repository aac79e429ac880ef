#pragma once

#include <QByteArray>
#include <QDebug>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

// The bytes of one fuzz input, read front to back; past the end every read gives zeros, so
// that a short input is still a whole case.
class FuzzInput
{
public:
    FuzzInput(const uint8_t *data, size_t size)
        : m_data(data)
        , m_size(size)
    { }

    bool atEnd() const { return m_at >= m_size; }

    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }

    // A value from its little-endian bytes.
    template <typename T> T take()
    {
        static_assert(std::is_trivially_copyable_v<T>);
        unsigned char bytes[sizeof(T)] = {};
        for (unsigned char &b : bytes)
            b = byte();
        T value;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }

    // Whatever is left, as UTF-8 (bad sequences become U+FFFD, as when pasted) or, to reach
    // lone surrogates too, as UTF-16.
    QString restAsText(bool utf16)
    {
        const char *from = reinterpret_cast<const char *>(m_data + m_at);
        const qsizetype left = qsizetype(m_size - std::min(m_at, m_size));
        m_at = m_size;
        if (!utf16)
            return QString::fromUtf8(from, left);
        QString text(left / 2, Qt::Uninitialized);
        std::memcpy(text.data(), from, size_t(left / 2) * 2);
        return text;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

// The locales a case runs in: German first, as the program runs; then the C locale and ones
// whose separators, grouping or digits differ.
inline QLocale fuzzLocale(uint8_t selector)
{
    static const QLocale locales[] = {
        QLocale(QLocale::German, QLocale::Germany), QLocale::c(),
        QLocale(QLocale::English, QLocale::UnitedStates),
        QLocale(QLocale::French, QLocale::France), // groups with a narrow no-break space
        QLocale(QLocale::German, QLocale::Switzerland), // groups with ’
        QLocale(QLocale::Arabic, QLocale::Egypt), // Arabic-Indic digits
    };
    return locales[size_t(selector) % std::size(locales)];
}

// A property that does not hold: said on stderr, then abort(), so that libFuzzer keeps the input.
#define FUZZ_CHECK(condition, context)                                                             \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            qCritical().noquote() << "fuzz check failed:" << #condition;                           \
            qCritical() << (context);                                                              \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
