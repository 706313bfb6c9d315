#pragma once

// Pages: a list held in pages that never move. A list read page by page grows by its new
// page alone: the items before it are neither copied nor moved (as one contiguous list's
// are whenever it outgrows its storage), and a copy of the list shares every page. A page,
// once added, is never changed.

#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

namespace quorvel {

template <typename T> class Pages {
public:
    Pages() = default;
    // One page of every item: the vector is taken, not copied.
    explicit Pages(std::vector<T> items) { append(std::move(items)); }

    void append(std::vector<T> page)
    {
        if (page.empty())
            return;
        m_size += qsizetype(page.size());
        m_pages.push_back(std::make_shared<const std::vector<T>>(std::move(page)));
        m_ends.push_back(m_size);
        while (qsizetype(m_blockPage.size()) * blockItems < m_size)
            m_blockPage.push_back(m_pages.size() - 1);
    }

    qsizetype size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    bool isEmpty() const { return m_size == 0; }

    const T &operator[](qsizetype i) const
    {
        if (m_pages.size() == 1)
            return (*m_pages.front())[size_t(i)];
        // The block of the item narrows the pages to search to the few that start in it.
        const auto block = size_t(i / blockItems);
        const auto first = m_ends.begin() + std::ptrdiff_t(m_blockPage[block]);
        const auto last = block + 1 < m_blockPage.size()
                              ? m_ends.begin() + std::ptrdiff_t(m_blockPage[block + 1]) + 1
                              : m_ends.end();
        const auto page = size_t(std::upper_bound(first, last, i) - m_ends.begin());
        return (*m_pages[page])[size_t(i - (page == 0 ? 0 : m_ends[page - 1]))];
    }
    const T &at(qsizetype i) const { return (*this)[i]; }
    const T &first() const { return m_pages.front()->front(); }
    const T &last() const { return m_pages.back()->back(); }

    // Whether this list is `before` with items added after it: every page of `before` is,
    // in order, one of these (the same storage, so the same items).
    bool startsWith(const Pages &before) const
    {
        return before.m_pages.size() <= m_pages.size() &&
               std::equal(before.m_pages.begin(), before.m_pages.end(), m_pages.begin());
    }

    // Walks the pages in order.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T *;
        using reference = const T &;

        const_iterator() = default;
        reference operator*() const { return (*(*m_pages)[m_page])[m_item]; }
        pointer operator->() const { return &**this; }
        const_iterator &operator++()
        {
            if (++m_item == (*m_pages)[m_page]->size()) {
                ++m_page;
                m_item = 0;
            }
            return *this;
        }
        const_iterator operator++(int)
        {
            auto was = *this;
            ++*this;
            return was;
        }
        bool operator==(const const_iterator &other) const
        {
            return m_page == other.m_page && m_item == other.m_item;
        }

    private:
        friend class Pages;
        const_iterator(const std::vector<std::shared_ptr<const std::vector<T>>> *pages, size_t page)
            : m_pages(pages), m_page(page)
        {
        }
        const std::vector<std::shared_ptr<const std::vector<T>>> *m_pages = nullptr;
        size_t m_page = 0;
        size_t m_item = 0;
    };
    using iterator = const_iterator;

    const_iterator begin() const { return {&m_pages, 0}; }
    const_iterator end() const { return {&m_pages, m_pages.size()}; }

private:
    static constexpr qsizetype blockItems = 256;

    std::vector<std::shared_ptr<const std::vector<T>>> m_pages;
    std::vector<qsizetype> m_ends;   // one past each page's last item
    std::vector<size_t> m_blockPage; // for each block of items, the page of its first
    qsizetype m_size = 0;
};

} // namespace quorvel
