// KeyedList: an insertion-ordered map of text keys to shared records, with O(1) look-up by key.
//
// Most keys are the numbers "1", "2", ... that ordering the list gives; those are kept as numbers, so
// that re-keying a list of a million entries builds no strings and no hash. Any other text key (a
// temporary key until the next ordering) is kept as text in a small hash.
#pragma once

#include <QHash>
#include <QString>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace memvela {

template <class T> class KeyedList {
public:
    // False, and nothing added, when the key is taken already.
    bool Add(const QString& key, std::shared_ptr<T> item)
    {
        if (ContainsKey(key))
            return false;
        m_byText.insert(key, int(m_entries.size()));
        m_entries.push_back(Entry{std::move(item), key, 0});
        return true;
    }

    // Adds under the next free number key; returns that key's number.
    int Append(std::shared_ptr<T> item)
    {
        int number = int(m_byNumber.size()) + 1;
        // A text key that reads as this number has it already.
        while (!m_byText.isEmpty() && m_byText.contains(QString::number(number))) {
            m_byNumber.push_back(-1);
            ++number;
        }
        m_byNumber.push_back(int(m_entries.size()));
        m_entries.push_back(Entry{std::move(item), QString(), number});
        return number;
    }

    bool Remove(const QString& key)
    {
        const int i = indexOfKey(key);
        if (i < 0)
            return false;
        eraseAt(i);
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
        const int i = indexOfKey(key);
        return i < 0 ? nullptr : m_entries[size_t(i)].item;
    }

    bool ContainsKey(const QString& key) const { return indexOfKey(key) >= 0; }
    bool Contains(const T* item) const { return indexOf(item) >= 0; }
    int Count() const { return int(m_entries.size()); }
    QString KeyAt(int i) const
    {
        const Entry& e = m_entries[size_t(i)];
        return e.number > 0 ? QString::number(e.number) : e.text;
    }
    const std::shared_ptr<T>& ItemAt(int i) const { return m_entries[size_t(i)].item; }

    // Orders the entries by a whole-number key of their records, ascending, keeping equal keys in their
    // current order, and re-keys them "1", "2", ... in the new order. Linear when the keys span a range
    // not much wider than the list (day counts do): a counting sort; a merge sort otherwise.
    template <class KeyOf> void SortAndRenumber(KeyOf keyOf)
    {
        const size_t n = m_entries.size();
        std::vector<int> keys(n);
        bool sorted = true;
        for (size_t i = 0; i < n; ++i) {
            keys[i] = keyOf(*m_entries[i].item);
            sorted = sorted && (i == 0 || keys[i - 1] <= keys[i]);
        }
        if (!sorted)
            reorder(keys);
        m_byText.clear();
        m_byNumber.resize(n);
        for (size_t i = 0; i < n; ++i) {
            m_entries[i].text = QString();
            m_entries[i].number = int(i + 1);
            m_byNumber[i] = int(i);
        }
    }

    void Clear()
    {
        m_entries.clear();
        m_byText.clear();
        m_byNumber.clear();
    }

    void Reserve(int n)
    {
        m_entries.reserve(size_t(n));
        m_byNumber.reserve(size_t(n));
    }

private:
    struct Entry {
        std::shared_ptr<T> item;
        QString text; // the key when it is no number key
        int number;   // the number key, 0 when the key is text
    };

    // The number that a key names when it is written as we write numbers: no sign, no leading zero.
    static std::optional<int> numberKey(const QString& key)
    {
        if (key.isEmpty() || key.size() > 10 || key[0] == u'0')
            return std::nullopt;
        qint64 n = 0;
        for (const QChar c : key) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            n = n * 10 + (c.unicode() - u'0');
        }
        return n <= INT_MAX ? std::optional<int>(int(n)) : std::nullopt;
    }

    int indexOfKey(const QString& key) const
    {
        if (const auto n = numberKey(key);
            n && size_t(*n) <= m_byNumber.size() && m_byNumber[size_t(*n - 1)] >= 0)
            return m_byNumber[size_t(*n - 1)];
        if (m_byText.isEmpty())
            return -1;
        return m_byText.value(key, -1);
    }

    // Puts the entries in stable ascending order of keys (one per entry, same order).
    void reorder(const std::vector<int>& keys)
    {
        const size_t n = m_entries.size();
        const auto [lo, hi] = std::minmax_element(keys.begin(), keys.end());
        const int64_t span = int64_t(*hi) - int64_t(*lo) + 1;
        std::vector<size_t> order(n);
        if (span <= int64_t(4 * n + 1024)) {
            std::vector<size_t> start(size_t(span) + 1, 0); // [0, n]
            for (const int k : keys)
                ++start[size_t(k - *lo) + 1];
            for (size_t b = 1; b < start.size(); ++b)
                start[b] += start[b - 1];
            for (size_t i = 0; i < n; ++i)
                order[start[size_t(keys[i] - *lo)]++] = i;
        } else {
            for (size_t i = 0; i < n; ++i)
                order[i] = i;
            std::stable_sort(order.begin(), order.end(),
                             [&](size_t a, size_t b) { return keys[a] < keys[b]; });
        }
        std::vector<Entry> sorted;
        sorted.reserve(n);
        for (const size_t i : order)
            sorted.push_back(std::move(m_entries[i]));
        m_entries = std::move(sorted);
    }

    int indexOf(const T* item) const
    {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].item.get() == item)
                return int(i);
        }
        return -1;
    }

    void eraseAt(int i)
    {
        const Entry& gone = m_entries[size_t(i)];
        if (gone.number > 0)
            m_byNumber[size_t(gone.number - 1)] = -1;
        else
            m_byText.remove(gone.text);
        m_entries.erase(m_entries.begin() + i);
        // Entries behind the gap moved one place forward.
        for (size_t j = size_t(i); j < m_entries.size(); ++j) {
            const Entry& e = m_entries[j];
            if (e.number > 0)
                m_byNumber[size_t(e.number - 1)] = int(j);
            else
                m_byText[e.text] = int(j);
        }
    }

    std::vector<Entry> m_entries;
    QHash<QString, int> m_byText; // text keys -> position
    std::vector<int> m_byNumber;  // number key - 1 -> position, -1 when gone
};

} // namespace memvela
