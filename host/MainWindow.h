#pragma once

#include <QWidget>

namespace quorvel::host {

// The one main window: its frame, size and title. Everything inside it is the
// console's.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize minimumContent{1040, 680};
    static constexpr QSize content{1320, 820};

    explicit MainWindow(QWidget *parent = nullptr);
};

} // namespace quorvel::host
