// Saves what an X display shows as a PNG: the whole screen, or one window by
// its id (as xdotool prints it). Used for the README's screenshots.
//   grab_screen OUT.png [WINDOW-ID]
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char* argv[]) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: grab_screen OUT.png [WINDOW-ID]\n", stderr);
    return 2;
  }
  QGuiApplication application(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    std::fputs("grab_screen: no screen\n", stderr);
    return 1;
  }
  const WId window = argc == 3 ? static_cast<WId>(QByteArray(argv[2]).toULongLong()) : 0;
  const QPixmap shot = screen->grabWindow(window);
  if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "grab_screen: could not save %s\n", argv[1]);
    return 1;
  }
  return 0;
}
