#pragma once

#include <QString>
#include <QWidget>

#include <functional>

#include <veltrin/identity/v1/identity.pb.h>

namespace quorvel::ui {

struct RequestCardProps {
    veltrin::identity::v1::ApprovalRequest request{};
    QString me{};
    bool isAdmin = false;
    // This request's decision is being sent.
    bool running = false;
    std::function<void()> onApprove{};
    std::function<void()> onReject{};
    std::function<void()> onCancel{};
    std::function<void()> onOpen{};
    // The context about the person unfolds under the card's actions; the card takes `context`.
    bool contextOpen = false;
    std::function<void()> onToggleContext{};
    QWidget *context = nullptr;
};

// One approval request in a rounded box ("request-" + id): what it changes, who asked,
// who may approve, and the decisions the user may take on it.
class RequestCard : public QWidget {
    Q_OBJECT

public:
    explicit RequestCard(RequestCardProps props, QWidget *parent = nullptr);

    // "Grant a role", "Enable a person", …: the request's kind in a few words.
    static QString kindLabel(veltrin::identity::v1::ApprovalKind kind);

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

} // namespace quorvel::ui
