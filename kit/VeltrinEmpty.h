#pragma once

#include <QWidget>

namespace quorvel {

class VeltrinLabel;
class VeltrinSpinner;

struct VeltrinEmptyProps {
    QString message{};
    bool loading = false;
};

// A placeholder centred in its space: a spinner while loading, then the message.
class VeltrinEmpty : public QWidget {
    Q_OBJECT

public:
    using Props = VeltrinEmptyProps;

    explicit VeltrinEmpty(Props props = {}, QWidget *parent = nullptr);
    void setProps(Props props);
    const Props &props() const { return m_props; }

private:
    Props m_props;
    VeltrinSpinner *m_spinner;
    QWidget *m_gap;
    VeltrinLabel *m_message;
};

} // namespace quorvel
