#pragma once

#include "collection/AddressEntry.h"

#include <QtGlobal>

#include <vector>

// The key to the collection's operations that only code of the program may call (Add, GetAt,
// SetAt). Its constructor is explicit, so each such call names it: collection.Add(InProgram(), e).
class InProgram
{
public:
    explicit InProgram() = default;
};

// Address entries in a store with positions counted from 1. The store starts with 16 positions
// and grows by doubling up to 16,384, the most that 16-bit positions allow; it never shrinks.
// Counts, positions and gaps are 16-bit and checked: nothing wraps. A failing operation leaves
// the collection as it was.
class SortableCollection
{
public:
    static constexpr qint16 InitialPositions = 16;
    static constexpr qint16 MaxEntries = 16384;

    SortableCollection();
    // Copies only: a moved-from store would have no positions at all.
    SortableCollection(const SortableCollection &) = default;
    SortableCollection &operator=(const SortableCollection &) = default;

    // Removes the entry at index; the ones behind it move down. The position of the old count
    // keeps a copy of what now stands at the new count (or the deleted entry itself).
    void DeleteAt(qint16 index);
    qint16 count() const { return m_count; }
    // One more than the highest position.
    qint16 Capacity() const;
    // Grows the store by doubling until Capacity reads at least NewValue; at or below the
    // current Capacity it fails with 65000.
    void setCapacity(qint16 NewValue);

    // Shell sorts over the entries, in place: ascending by Name, ordinal by UTF-16 code unit,
    // and by Date, earliest first, an entry without a date before all others.
    void SortByName();
    void SortByDate();
    // The gaps of the sorts' passes for count entries, in the order they run: 40, 13, 4, 1 for
    // 100 entries, 1 alone for up to 3.
    static std::vector<qint16> gaps(qint16 count);

    // Appends a copy at count + 1; with all 16,384 positions in use it fails with subscript
    // out of range.
    void Add(InProgram, const AddressEntry &entry);
    // Any position of the store is reached, also those above count.
    AddressEntry GetAt(InProgram, qint16 position) const;
    void SetAt(InProgram, qint16 position, const AddressEntry &entry);

private:
    qint16 highest() const { return qint16(m_store.size()); }
    static qint16 startGap(qint16 count);
    void checkPosition(qint16 position) const;
    void Grow(qint16 n);
    template <typename Key, typename Greater> void shellSort(Key key, Greater greater);

    std::vector<AddressEntry> m_store; // position p at index p - 1
    qint16 m_count = 0;
};
