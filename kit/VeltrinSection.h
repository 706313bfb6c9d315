#pragma once

#include <QMargins>
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace quorvel {

class VeltrinLabel;

struct VeltrinSectionProps {
    QString sectionTitle{}; // empty: none
    QString footnote{};     // empty: none
    std::vector<QWidget *> rows{};
    QMargins margin{};
};

// A titled box of rows with hairlines between them, and an optional footnote.
class VeltrinSection : public QWidget {
    Q_OBJECT

public:
    using Props = VeltrinSectionProps;
    static constexpr int rowPadX = 12;
    static constexpr int rowPadY = 4;

    explicit VeltrinSection(Props props = {}, QWidget *parent = nullptr);
    void setProps(Props props);
    // The box that holds the rows.
    QWidget *box() const { return m_box; }

private:
    QWidget *m_box;
    VeltrinLabel *m_title;
    VeltrinLabel *m_footnote;
    std::vector<QWidget *> m_rows;
};

struct VeltrinFormRowProps {
    QString label{};
    QWidget *field = nullptr;
    QString help{}; // empty: none
    int labelWidth = 100;
};

// A label column of fixed width, right-aligned, beside the field and its help text.
class VeltrinFormRow : public QWidget {
    Q_OBJECT

public:
    using Props = VeltrinFormRowProps;

    explicit VeltrinFormRow(Props props = {}, QWidget *parent = nullptr);
    void setProps(Props props);
    QWidget *field() const { return m_field; }

private:
    VeltrinLabel *m_label;
    VeltrinLabel *m_help;
    QWidget *m_field = nullptr;
    QVBoxLayout *m_fieldColumn;
};

} // namespace quorvel
