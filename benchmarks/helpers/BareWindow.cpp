// The yardstick of the client's cold start: a bare Qt Widgets program that shows one window and
// ends the moment it is on screen, checked the same way as the client's probe does.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWindow>

#include <cstdlib>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Lunetra Internet"));
    window.resize(640, 480);
    window.show();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&window] {
        if (window.windowHandle() != nullptr && window.windowHandle()->isExposed())
            std::_Exit(0);
    });
    timer.start(1);
    return app.exec();
}
