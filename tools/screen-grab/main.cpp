// screen-grab: screenshots for the end-to-end run under an X server.
//   screen-grab OUT.png [WINDOW-ID]   the screen of $DISPLAY (or one window) as PNG
//   screen-grab --clipboard OUT.png   the image on the clipboard of $DISPLAY as PNG;
//                                     exit 0 when there is one, 1 when not
//   screen-grab --differ A.png B.png [X Y W H]
//                                     exit 0 when the two differ (in that region
//                                     only, when given), 1 when not, 2 on error
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int Differ(int argc, char** argv) {
  if (argc < 4) return 2;
  QImage a(argv[2]), b(argv[3]);
  if (a.isNull() || b.isNull()) {
    std::fprintf(stderr, "screen-grab: cannot read %s or %s\n", argv[2], argv[3]);
    return 2;
  }
  if (a.size() != b.size()) return 0;
  QRect region = a.rect();
  if (argc >= 8) region = QRect(std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7])) & a.rect();
  a = a.convertToFormat(QImage::Format_RGB32);
  b = b.convertToFormat(QImage::Format_RGB32);
  for (int y = region.top(); y <= region.bottom(); ++y)
    for (int x = region.left(); x <= region.right(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) return 0;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--differ") == 0) return Differ(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: screen-grab OUT.png [WINDOW-ID] | --clipboard OUT.png | --differ A.png B.png [X Y W H]\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  if (std::strcmp(argv[1], "--clipboard") == 0) {
    if (argc < 3) return 2;
    const QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull()) return 1;
    return image.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 2;
  }
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return 2;
  const WId window = argc >= 3 ? static_cast<WId>(std::strtoull(argv[2], nullptr, 0)) : 0;
  const QPixmap shot = screen->grabWindow(window);
  if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "screen-grab: cannot save %s\n", argv[1]);
    return 2;
  }
  return 0;
}
