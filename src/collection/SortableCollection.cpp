#include "collection/SortableCollection.h"

#include "data/Int16.h"
#include "data/KundoraError.h"

#include <QStringView>

#include <string_view>
#include <utility>

namespace {

// By UTF-16 code unit, without case folding or collation: "B" < "a" < "b" < "Ä", and a
// character outside the basic plane (a surrogate pair) before U+E000 to U+FFFF.
bool ordinalGreater(const QString &a, const QString &b)
{
    const std::u16string_view left(QStringView(a).utf16(), size_t(a.size()));
    const std::u16string_view right(QStringView(b).utf16(), size_t(b.size()));
    return left.compare(right) > 0;
}

bool dateGreater(const std::optional<DateValue> &a, const std::optional<DateValue> &b)
{
    if (!a)
        return false;
    return !b || *a > *b;
}

KundoraError notGrowable()
{
    return KundoraError::program(QStringLiteral("Kapazität kann nicht geringer werden!"));
}

} // namespace

SortableCollection::SortableCollection()
    : m_store(size_t(InitialPositions))
{ }

void SortableCollection::DeleteAt(qint16 index)
{
    if (index > m_count)
        throw KundoraError::program(QStringLiteral("Index liegt außerhalb des Arrays!"));
    if (index < 1)
        throw KundoraError::subscriptOutOfRange();
    for (qint16 p = index; p < m_count; p = Int16::add(p, 1))
        m_store[size_t(p - 1)] = m_store[size_t(p)];
    m_count = Int16::subtract(m_count, 1);
}

qint16 SortableCollection::Capacity() const
{
    return Int16::add(highest(), 1);
}

void SortableCollection::setCapacity(qint16 NewValue)
{
    // Doubling keeps the store at a power of two, so Add's growth ends at exactly 16,384.
    // A value above 16,385 cannot be reached and fails with overflow before anything changes.
    qint16 n = highest();
    while (Int16::add(n, 1) < NewValue)
        n = Int16::multiply(n, 2);
    Grow(n);
}

qint16 SortableCollection::startGap(qint16 count)
{
    qint16 h = 1;
    do
        h = Int16::add(Int16::multiply(3, h), 1);
    while (h <= count);
    return h;
}

std::vector<qint16> SortableCollection::gaps(qint16 count)
{
    std::vector<qint16> result;
    for (qint16 h = startGap(count); h > 1;) {
        h = Int16::divide(h, 3);
        result.push_back(h);
    }
    return result;
}

template <typename Key, typename Greater>
void SortableCollection::shellSort(Key key, Greater greater)
{
    // Gapped insertion with strict comparison, so within one pass an entry never passes one
    // with an equal key. T is the one spare entry; the slots moved from are always written
    // again before the step ends, so moving is as good as copying here.
    for (qint16 h = startGap(m_count); h > 1;) {
        h = Int16::divide(h, 3);
        for (qint16 p = Int16::add(h, 1); p <= m_count; p = Int16::add(p, 1)) {
            AddressEntry T = std::move(m_store[size_t(p - 1)]);
            const auto &K = key(T);
            qint16 q = p;
            for (qint16 below = Int16::subtract(q, h);
                 below >= 1 && greater(key(m_store[size_t(below - 1)]), K);
                 below = Int16::subtract(q, h)) {
                m_store[size_t(q - 1)] = std::move(m_store[size_t(below - 1)]);
                q = below;
            }
            m_store[size_t(q - 1)] = std::move(T);
        }
    }
}

void SortableCollection::SortByName()
{
    shellSort(
        [](const AddressEntry &entry) -> const QString & { return entry.Name; }, ordinalGreater);
}

void SortableCollection::SortByDate()
{
    shellSort([](const AddressEntry &entry) { return entry.Date; }, dateGreater);
}

void SortableCollection::Add(InProgram, const AddressEntry &entry)
{
    const qint16 newCount = Int16::add(m_count, 1);
    if (newCount > highest())
        throw KundoraError::subscriptOutOfRange();
    // Grown before the entry goes in, so that a store that cannot grow changes nothing; the
    // full store of 16,384 positions takes its last entry without growing.
    if (newCount >= highest() && highest() < MaxEntries)
        Grow(Int16::multiply(highest(), 2));
    m_store[size_t(newCount - 1)] = entry;
    m_count = newCount;
}

void SortableCollection::Grow(qint16 n)
{
    if (n <= highest())
        throw notGrowable();
    m_store.resize(size_t(n));
}

void SortableCollection::checkPosition(qint16 position) const
{
    if (position < 1 || position > highest())
        throw KundoraError::subscriptOutOfRange();
}

AddressEntry SortableCollection::GetAt(InProgram, qint16 position) const
{
    checkPosition(position);
    return m_store[size_t(position - 1)];
}

void SortableCollection::SetAt(InProgram, qint16 position, const AddressEntry &entry)
{
    checkPosition(position);
    m_store[size_t(position - 1)] = entry;
}
