#pragma once

// VeltrinRows: a table's rows held in pages that never move. A list read page by page
// grows by its new page alone: the rows before it are neither copied nor moved, and a
// copy of the list shares every page. A page, once added, is never changed.
//
//     VeltrinRows<Row> rows;
//     rows.append(firstPage);
//     table->setProps({.columns = ..., .pagedRows = rows, ...});
//     rows.append(nextPage); // the table, given these rows again, reads only the new page

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace quorvel {

template <typename T> class VeltrinRows {
public:
    VeltrinRows() = default;
    // One page of every row: the vector is taken, not copied.
    explicit VeltrinRows(std::vector<T> rows) { append(std::move(rows)); }

    void append(std::vector<T> page)
    {
        if (page.empty())
            return;
        m_size += page.size();
        m_pages.push_back(std::make_shared<const std::vector<T>>(std::move(page)));
        m_ends.push_back(m_size);
        while (m_blockPage.size() * blockRows < m_size)
            m_blockPage.push_back(m_pages.size() - 1);
    }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    const T &operator[](std::size_t i) const
    {
        if (m_pages.size() == 1)
            return (*m_pages.front())[i];
        // The block of the row narrows the pages to search to the few that start in it.
        const std::size_t block = i / blockRows;
        const auto first = m_ends.begin() + std::ptrdiff_t(m_blockPage[block]);
        const auto last = block + 1 < m_blockPage.size()
                              ? m_ends.begin() + std::ptrdiff_t(m_blockPage[block + 1]) + 1
                              : m_ends.end();
        const auto page = std::size_t(std::upper_bound(first, last, i) - m_ends.begin());
        return (*m_pages[page])[i - (page == 0 ? 0 : m_ends[page - 1])];
    }

    // Whether these rows are `before` with rows added after it: every page of `before`
    // is, in order, one of these (the same storage, so the same rows).
    bool startsWith(const VeltrinRows &before) const
    {
        return before.m_pages.size() <= m_pages.size() &&
               std::equal(before.m_pages.begin(), before.m_pages.end(), m_pages.begin());
    }

private:
    static constexpr std::size_t blockRows = 256;

    std::vector<std::shared_ptr<const std::vector<T>>> m_pages;
    std::vector<std::size_t> m_ends;      // one past each page's last row
    std::vector<std::size_t> m_blockPage; // for each block of rows, the page of its first row
    std::size_t m_size = 0;
};

} // namespace quorvel
