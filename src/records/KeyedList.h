// KeyedList: an insertion-ordered map of text keys to shared records, with O(1) look-up by key.
#pragma once

#include <QHash>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace memvela {

template <class T> class KeyedList {
public:
    // False, and nothing added, when the key is taken already.
    bool Add(const QString& key, std::shared_ptr<T> item)
    {
        if (m_index.contains(key))
            return false;
        m_index.insert(key, int(m_entries.size()));
        m_entries.emplace_back(key, std::move(item));
        return true;
    }

    bool Remove(const QString& key)
    {
        const auto it = m_index.constFind(key);
        if (it == m_index.cend())
            return false;
        eraseAt(it.value());
        return true;
    }

    // Removes the entry holding this very record.
    bool RemoveItem(const T* item)
    {
        const int i = indexOf(item);
        if (i < 0)
            return false;
        eraseAt(i);
        return true;
    }

    std::shared_ptr<T> Item(const QString& key) const
    {
        const auto it = m_index.constFind(key);
        return it == m_index.cend() ? nullptr : m_entries[size_t(it.value())].second;
    }

    bool ContainsKey(const QString& key) const { return m_index.contains(key); }
    bool Contains(const T* item) const { return indexOf(item) >= 0; }
    int Count() const { return int(m_entries.size()); }
    const QString& KeyAt(int i) const { return m_entries[size_t(i)].first; }
    const std::shared_ptr<T>& ItemAt(int i) const { return m_entries[size_t(i)].second; }

    void Clear()
    {
        m_entries.clear();
        m_index.clear();
    }

    void Reserve(int n)
    {
        m_entries.reserve(size_t(n));
        m_index.reserve(n);
    }

private:
    int indexOf(const T* item) const
    {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].second.get() == item)
                return int(i);
        }
        return -1;
    }

    void eraseAt(int i)
    {
        m_index.remove(m_entries[size_t(i)].first);
        m_entries.erase(m_entries.begin() + i);
        // Entries behind the gap moved one place forward.
        for (size_t j = size_t(i); j < m_entries.size(); ++j)
            m_index[m_entries[j].first] = int(j);
    }

    std::vector<std::pair<QString, std::shared_ptr<T>>> m_entries;
    QHash<QString, int> m_index;
};

} // namespace memvela
