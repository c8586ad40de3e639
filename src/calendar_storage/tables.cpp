/*
 * Keeps a day's event records in one vector and their uid hashes in a second, matched by position,
 * with an optional multimap from hash to position once the day is crowded. Lookup, insertion and
 * removal by key all go through indexOf, so they agree on what counts as the same event. Code that
 * moves records must move the hashes alike and rebuild the multimap, since it stores positions.
 * The free functions report unsaved changes and give the display order.
 */
#include "tables.h"

#include <algorithm>
#include <new>

namespace velmora {

EventData *DayEvents::find(const QString &calendar, const QString &uid) const
{
    const qsizetype at = indexOf(calendar, uid, EventText::utf8Hash(uid));
    return at < 0 ? nullptr : m_records[size_t(at)].get();
}

// Returns the record's position, or -1. Equal hashes only nominate candidates, as different uids
// can collide and one uid may stand in several calendars.
template <typename Uid>
qsizetype DayEvents::indexOf(const QString &calendar, const Uid &uid, size_t hash) const
{
    // Texts are compared only where the hashes agree, so a uid still in its file's bytes is
    // decoded only for a true match or a collision.
    auto matches = [&](const EventData &record) { return record.calendar == calendar && record.uid == uid; };
    if (m_index) {
        const auto [first, last] = m_index->equal_range(hash);
        for (auto it = first; it != last; ++it)
            if (matches(*m_records[it->second]))
                return qsizetype(it->second);
        return -1;
    }
    for (size_t i = 0; i < m_hashes.size(); ++i)
        if (m_hashes[i] == hash && matches(*m_records[i]))
            return qsizetype(i);
    return -1;
}

EventData &DayEvents::insertHashed(EventRecordPtr record, size_t uidHash)
{
    Q_ASSERT(uidHash == record->uid.utf8Hash());
    const qsizetype at = indexOf(record->calendar, record->uid, uidHash);
    if (at >= 0) {
        // The old record is destroyed here, so pointers to it end. Its position and hash stay the
        // same, so neither m_hashes nor the index needs a change.
        m_records[size_t(at)] = std::move(record);
        return *m_records[size_t(at)];
    }
    m_records.push_back(std::move(record));
    m_hashes.push_back(uidHash);
    // An existing index gains one entry; otherwise the 32nd record triggers a build that covers
    // all records, this one included.
    if (m_index)
        m_index->emplace(uidHash, m_records.size() - 1);
    else if (m_records.size() >= kIndexFrom)
        rebuildIndex();
    return *m_records.back();
}

bool DayEvents::remove(const QString &calendar, const QString &uid)
{
    const qsizetype at = indexOf(calendar, uid, EventText::utf8Hash(uid));
    if (at < 0)
        return false;
    m_records.erase(m_records.begin() + at);
    m_hashes.erase(m_hashes.begin() + at);
    // Every later record moved down one position, which makes the stored positions stale. Going
    // from 32 records to 31 drops the index.
    if (m_index)
        rebuildIndex();
    return true;
}

qsizetype DayEvents::removeCalendar(const QString &calendar)
{
    size_t kept = 0;
    for (size_t i = 0; i < m_records.size(); ++i) {
        if (m_records[i]->calendar == calendar)
            continue;
        // Survivors close the gaps in order: removing A from A, B, A, C moves B to 0 and C to 1,
        // and the resize below cuts the rest.
        if (kept != i) {
            m_records[kept] = std::move(m_records[i]);
            m_hashes[kept] = m_hashes[i];
        }
        ++kept;
    }
    const auto removed = qsizetype(m_records.size() - kept);
    if (removed == 0)
        return 0;
    m_records.resize(kept);
    m_hashes.resize(kept);
    rebuildIndex();
    return removed;
}

void DayEvents::merge(DayEvents &&other, qsizetype room)
{
    // An empty day takes over the vectors and index whole, without hashing or comparing.
    if (isEmpty()) {
        *this = std::move(other);
        other = DayEvents();
        reserve(room);
        return;
    }
    reserve(std::max(room, size() + other.size()));
    for (size_t i = 0; i < other.m_records.size(); ++i)
        insertHashed(std::move(other.m_records[i]), other.m_hashes[i]);
    other = DayEvents();
}

QList<QString> DayEvents::keys() const
{
    QList<QString> out;
    out.reserve(size());
    for (const auto &record : m_records)
        out.append(record->uid.text());
    return out;
}

void DayEvents::rebuildIndex()
{
    m_index.reset();
    if (m_records.size() < kIndexFrom)
        return;
    m_index = std::make_unique<std::unordered_multimap<size_t, size_t>>();
    m_index->reserve(m_records.size() * 2);
    for (size_t i = 0; i < m_hashes.size(); ++i)
        m_index->emplace(m_hashes[i], i);
}

bool anyCalendarDirty(const CalendarsDirty &dirty)
{
    return std::any_of(dirty.begin(), dirty.end(), [](const auto &entry) { return entry.second; });
}

bool codePointLess(const QString &a, const QString &b)
{
    // Surrogates (0xD800-0xDFFF) encode code points above 0xFFFF, so they must sort after
    // 0xE000-0xFFFF: shift them up and those down.
    auto rank = [](char16_t unit) -> unsigned {
        // Surrogates land on 0xF800-0xFFFF and the units from 0xE000 on 0xD800-0xF7FF: 0xD83D
        // becomes 0xF83D, above 0xFF01, which becomes 0xF701.
        if (unit >= 0xD800 && unit <= 0xDFFF)
            return unit + 0x2000u;
        if (unit >= 0xE000)
            return unit - 0x800u;
        return unit;
    };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x != y)
            return rank(x) < rank(y);
    }
    // With no differing unit, the shorter text is a prefix and sorts first.
    return a.size() < b.size();
}

QList<EventData *> sortedDayEvents(const DayEvents &day)
{
    // The pointers are borrowed from the day and end when their record is removed or replaced.
    QList<EventData *> events;
    events.reserve(day.size());
    for (const auto &record : day)
        events.append(record.get());
    std::stable_sort(events.begin(), events.end(), [](const EventData *a, const EventData *b) {
        if (a->calendar != b->calendar)
            return codePointLess(a->calendar, b->calendar);
        return a->orderby < b->orderby; // an unset date sorts first
    });
    return events;
}

} // namespace velmora
