#pragma once

#include <QVBoxLayout>
#include <QWidget>

namespace quorvel::app {

// The layer that will cover the window with the blocking update screen. Until the
// updater exists it only holds what it wraps.
class UpdateHost : public QWidget {
    Q_OBJECT

public:
    explicit UpdateHost(QWidget *child, QWidget *parent = nullptr) : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(child);
    }
};

} // namespace quorvel::app
