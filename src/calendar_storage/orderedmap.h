// A map that remembers the order in which its keys were first inserted, for the calendar
// tables: iteration runs in insertion order, lookups are by key.
#pragma once

#include <QHash>
#include <QList>
#include <QtGlobal>
#include <utility>
#include <vector>

namespace velmora {

template <typename Key, typename Value>
class InsertionOrderedMap
{
public:
    using Entry = std::pair<Key, Value>;
    using iterator = typename std::vector<Entry>::iterator;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    InsertionOrderedMap() = default;
    InsertionOrderedMap(InsertionOrderedMap &&) noexcept = default;
    InsertionOrderedMap &operator=(InsertionOrderedMap &&) noexcept = default;

    [[nodiscard]] Value *find(const Key &key)
    {
        const qsizetype at = m_index.value(key, -1);
        return at < 0 ? nullptr : &m_entries[size_t(at)].second;
    }
    [[nodiscard]] const Value *find(const Key &key) const
    {
        const qsizetype at = m_index.value(key, -1);
        return at < 0 ? nullptr : &m_entries[size_t(at)].second;
    }
    [[nodiscard]] bool contains(const Key &key) const { return m_index.contains(key); }

    // The value under key; a default value is appended when the key is new.
    Value &operator[](const Key &key)
    {
        if (Value *value = find(key))
            return *value;
        return append(key, Value());
    }

    // A key already present keeps its place and takes the new value.
    Value &insert(const Key &key, Value value)
    {
        if (Value *present = find(key)) {
            *present = std::move(value);
            return *present;
        }
        return append(key, std::move(value));
    }

    bool remove(const Key &key)
    {
        const qsizetype at = m_index.value(key, -1);
        if (at < 0)
            return false;
        m_entries.erase(m_entries.begin() + at);
        m_index.remove(key);
        for (auto it = m_index.begin(); it != m_index.end(); ++it)
            if (it.value() > at)
                --it.value();
        return true;
    }

    void clear()
    {
        m_entries.clear();
        m_index.clear();
    }

    [[nodiscard]] qsizetype size() const { return qsizetype(m_entries.size()); }
    [[nodiscard]] bool isEmpty() const { return m_entries.empty(); }
    [[nodiscard]] QList<Key> keys() const
    {
        QList<Key> out;
        out.reserve(size());
        for (const Entry &entry : m_entries)
            out.append(entry.first);
        return out;
    }

    // Entries in insertion order. Change values through them, never keys.
    [[nodiscard]] iterator begin() { return m_entries.begin(); }
    [[nodiscard]] iterator end() { return m_entries.end(); }
    [[nodiscard]] const_iterator begin() const { return m_entries.begin(); }
    [[nodiscard]] const_iterator end() const { return m_entries.end(); }

private:
    Value &append(const Key &key, Value value)
    {
        m_index.insert(key, qsizetype(m_entries.size()));
        m_entries.emplace_back(key, std::move(value));
        return m_entries.back().second;
    }

    std::vector<Entry> m_entries;
    QHash<Key, qsizetype> m_index; // where each key's entry stands
};

} // namespace velmora
