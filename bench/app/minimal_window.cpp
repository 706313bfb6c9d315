// The yardstick: the smallest Qt Widgets program with a window of the console's size.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("A minimal Qt Widgets window.")), 0, Qt::AlignCenter);
    window.resize(1320, 820);
    window.show();
    return QApplication::exec();
}
