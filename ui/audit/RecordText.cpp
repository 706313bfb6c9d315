/*
 * Lays out, draws and selects one long text by character index. linesFor cuts the text into start
 * and length pairs, and painting, height and mouse hits all work from those pairs with the same
 * lineHeight and advance, so what is drawn and what is clicked agree. The selection is the range
 * between m_anchor and m_cursor, which the mouse and Select All set and which painting and Copy
 * read.
 */
#include "ui/audit/RecordText.h"

#include "kit/VeltrinTheme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace quorvel::ui {

RecordText::RecordText(const QString &text, QWidget *parent)
    : VeltrinLabel({.text = text, .wrap = true, .align = Qt::AlignLeft | Qt::AlignTop}, parent)
{
    setFont(VeltrinText::monospaced(11));
    // Copy and Select All arrive as key presses, so the widget must be able to take the focus.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Widths are measured once per UTF-16 unit and kept, because wrapping, painting and hit testing
// ask for them character by character. They hold for the font set in the constructor.
qreal RecordText::advance(QChar c) const
{
    const auto found = m_advances.constFind(c.unicode());
    if (found != m_advances.cend())
        return *found;
    const qreal width = QFontMetricsF(font()).horizontalAdvance(c);
    m_advances.insert(c.unicode(), width);
    return width;
}

int RecordText::lineHeight() const
{
    // Rounded up so that rows start on whole pixels without overlapping.
    return int(std::ceil(QFontMetricsF(font()).lineSpacing()));
}

const std::vector<RecordText::Line> &RecordText::linesFor(int width) const
{
    // The width is the only key, so the kept lines stand for one text and one font. The returned
    // reference points at this store, which a call with another width refills.
    if (width == m_linesWidth)
        return m_lines;
    m_linesWidth = width;
    m_lines.clear();
    const QString &all = text();
    int start = 0;
    qreal x = 0;
    for (int i = 0; i < all.size(); ++i) {
        if (all[i] == u'\n') {
            m_lines.push_back({start, i - start});
            start = i + 1;
            x = 0;
            continue;
        }
        const qreal w = advance(all[i]);
        // A line breaks before the character that would overflow. With characters 7 wide and a
        // width of 40, five take 35 and the sixth would reach 42, so it starts the next line. The
        // test on start leaves at least one character on a line, even in a width narrower than
        // that character.
        if (x + w > width && i > start) {
            m_lines.push_back({start, i - start});
            start = i;
            x = 0;
        }
        x += w;
    }
    // The last line is added even when it has no characters, so the list is never empty; indexAt
    // needs this for its clamp.
    m_lines.push_back({start, int(all.size()) - start});
    return m_lines;
}

int RecordText::heightForWidth(int width) const
{
    return int(linesFor(std::max(width, 40)).size()) * lineHeight();
}

QSize RecordText::sizeHint() const
{
    return {200, heightForWidth(width() > 0 ? width() : 200)};
}

QSize RecordText::minimumSizeHint() const
{
    return {40, lineHeight()};
}

QString RecordText::selectedText() const
{
    // The cursor may lie before the anchor after a backward drag: anchor 8 and cursor 3 give the
    // five characters from 3 up to, but not including, 8.
    const auto [from, to] = std::minmax(m_anchor, m_cursor);
    return text().mid(from, to - from);
}

void RecordText::paintEvent(QPaintEvent *event)
{
    const auto &pal = VeltrinTheme::palette();
    QPainter p(this);
    p.setFont(font());
    const auto &lines = linesFor(width());
    const int step = lineHeight();
    const qreal ascent = QFontMetricsF(font()).ascent();
    const auto [from, to] = std::minmax(m_anchor, m_cursor);
    const int first = std::max(0, event->rect().top() / step);
    const int last = std::min(int(lines.size()) - 1, event->rect().bottom() / step);
    for (int i = first; i <= last; ++i) {
        const Line line = lines[size_t(i)];
        const int y = i * step;
        // The selected part of this line, as a band behind the text.
        const int selStart = std::max(from, line.start);
        // The selection is clipped to this line: for a line holding 10 to 14 and a selection from
        // 12 to 30, the band covers 12 to 14.
        const int selEnd = std::min(to, line.start + line.length);
        if (selStart < selEnd) {
            qreal x0 = 0;
            for (int c = line.start; c < selStart; ++c)
                x0 += advance(text()[c]);
            qreal x1 = x0;
            for (int c = selStart; c < selEnd; ++c)
                x1 += advance(text()[c]);
            p.fillRect(QRectF(x0, y, x1 - x0, step), veltrinFaded(pal.accent, 0.3));
        }
        p.setPen(pal.text);
        p.drawText(QPointF(0, y + ascent), text().mid(line.start, line.length));
    }
}

int RecordText::indexAt(QPointF point) const
{
    const auto &lines = linesFor(width());
    // A point above or below the text counts as the first or last row, so a drag that leaves the
    // widget still extends the selection.
    const int row = std::clamp(int(point.y()) / lineHeight(), 0, int(lines.size()) - 1);
    const Line line = lines[size_t(row)];
    qreal x = 0;
    for (int c = line.start; c < line.start + line.length; ++c) {
        const qreal w = advance(text()[c]);
        // The nearer edge wins: for a character 8 wide starting at 16, a click at 19 lands before
        // it and one at 21 after it.
        if (point.x() < x + w / 2)
            return c;
        x += w;
    }
    return line.start + line.length;
}

void RecordText::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    m_anchor = m_cursor = indexAt(event->position());
    update();
}

void RecordText::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    m_cursor = indexAt(event->position());
    update();
}

void RecordText::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        m_anchor = 0;
        m_cursor = int(text().size());
        update();
    } else if (event->matches(QKeySequence::Copy)) {
        // With nothing selected, the clipboard keeps what it had.
        if (const QString selected = selectedText(); !selected.isEmpty())
            QGuiApplication::clipboard()->setText(selected);
    } else {
        VeltrinLabel::keyPressEvent(event);
    }
}

} // namespace quorvel::ui
