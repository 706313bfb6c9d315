#include "kit/KitTypeAhead.h"

namespace quorvel {

namespace {

int firstFrom(const QStringList &labels, int start, const QString &prefix)
{
    const int count = int(labels.size());
    for (int step = 0; step < count; ++step) {
        const int i = (start + step) % count;
        if (labels.at(i).startsWith(prefix, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

} // namespace

bool KitTypeAhead::takes(const QString &text) const
{
    if (text.isEmpty() || !text.at(0).isPrint())
        return false;
    const bool typing = !m_typed.isEmpty() && m_since.isValid() && m_since.elapsed() <= pauseMs;
    return !text.at(0).isSpace() || typing;
}

int KitTypeAhead::type(const QStringList &labels, int current, const QString &text)
{
    if (!m_since.isValid() || m_since.elapsed() > pauseMs)
        m_typed.clear();
    m_since.start();
    m_typed += text;
    if (labels.isEmpty())
        return -1;
    // "gg…": the next label with that initial, after the current one.
    const bool oneLetter = m_typed.count(m_typed.front()) == m_typed.size();
    if (oneLetter && m_typed.size() > 1)
        return firstFrom(labels, current + 1, m_typed.left(1));
    // A longer prefix keeps the current label while it still matches.
    const int start = m_typed.size() > 1 ? std::max(current, 0) : current + 1;
    return firstFrom(labels, start, m_typed);
}

} // namespace quorvel
