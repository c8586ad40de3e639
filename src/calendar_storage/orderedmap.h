// A map that remembers the order in which its keys were first inserted, for the calendar
// tables: iteration runs in insertion order, lookups are by key.
#pragma once

#include <QHashFunctions>
#include <QList>
#include <QtGlobal>
#include <memory>
#include <unordered_map>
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
        const qsizetype at = indexOf(key);
        return at < 0 ? nullptr : &m_entries[size_t(at)].second;
    }
    [[nodiscard]] const Value *find(const Key &key) const
    {
        const qsizetype at = indexOf(key);
        return at < 0 ? nullptr : &m_entries[size_t(at)].second;
    }
    [[nodiscard]] bool contains(const Key &key) const { return indexOf(key) >= 0; }

    // The value under key; a default value is appended when the key is new.
    Value &operator[](const Key &key) { return valueForHashed(key, qHash(key)); }
    // The same with qHash(key) already at hand.
    Value &valueForHashed(const Key &key, size_t hash)
    {
        const qsizetype at = indexOf(key, hash);
        if (at >= 0)
            return m_entries[size_t(at)].second;
        return append(key, Value(), hash);
    }

    // A key already present keeps its place and takes the new value.
    Value &insert(const Key &key, Value value) { return insertHashed(key, std::move(value), qHash(key)); }
    // The same with qHash(key) already at hand.
    Value &insertHashed(const Key &key, Value value, size_t hash)
    {
        Q_ASSERT(hash == qHash(key));
        const qsizetype at = indexOf(key, hash);
        if (at >= 0) {
            m_entries[size_t(at)].second = std::move(value);
            return m_entries[size_t(at)].second;
        }
        return append(key, std::move(value), hash);
    }

    bool remove(const Key &key)
    {
        const qsizetype at = indexOf(key);
        if (at < 0)
            return false;
        m_entries.erase(m_entries.begin() + at);
        m_hashes.erase(m_hashes.begin() + at);
        if (m_index) {
            m_index.reset();
            buildIndexIfLarge();
        }
        return true;
    }

    void clear()
    {
        m_entries.clear();
        m_hashes.clear();
        m_index.reset();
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
    // Small maps (a day's events) are searched by their stored hashes; large ones get an index.
    static constexpr size_t kIndexFrom = 32;

    qsizetype indexOf(const Key &key) const { return indexOf(key, qHash(key)); }
    qsizetype indexOf(const Key &key, size_t hash) const
    {
        if (m_index) {
            const auto [first, last] = m_index->equal_range(hash);
            for (auto it = first; it != last; ++it)
                if (m_entries[it->second].first == key)
                    return qsizetype(it->second);
            return -1;
        }
        for (size_t i = 0; i < m_hashes.size(); ++i)
            if (m_hashes[i] == hash && m_entries[i].first == key)
                return qsizetype(i);
        return -1;
    }

    Value &append(const Key &key, Value value, size_t hash)
    {
        m_entries.emplace_back(key, std::move(value));
        m_hashes.push_back(hash);
        if (m_index)
            m_index->emplace(hash, m_entries.size() - 1);
        else
            buildIndexIfLarge();
        return m_entries.back().second;
    }

    void buildIndexIfLarge()
    {
        if (m_entries.size() < kIndexFrom)
            return;
        m_index = std::make_unique<std::unordered_multimap<size_t, size_t>>();
        m_index->reserve(m_entries.size() * 2);
        for (size_t i = 0; i < m_hashes.size(); ++i)
            m_index->emplace(m_hashes[i], i);
    }

    std::vector<Entry> m_entries;
    std::vector<size_t> m_hashes;
    std::unique_ptr<std::unordered_multimap<size_t, size_t>> m_index;
};

} // namespace velmora
