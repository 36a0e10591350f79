// screengrab FILE.png: saves what the display shows (the whole screen) with
// Qt's own grab, for checking a run of the installation under a virtual
// display (Xvfb has no screenshot tool of its own).
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: screengrab FILE.png\n");
        return 2;
    }
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "screengrab: nothing grabbed\n");
        return 1;
    }
    return 0;
}
