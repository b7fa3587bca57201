#include <QApplication>
#include <QMainWindow>
#include <csignal>

int main(int argc, char** argv) {
  // A file-size limit makes a save fail with an error, not end the program.
  std::signal(SIGXFSZ, SIG_IGN);
  QApplication app(argc, argv);
  QMainWindow w;
  w.setWindowTitle("KDX");
  w.show();
  return app.exec();
}
