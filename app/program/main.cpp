// Velmora: the application object starts the program, the Qt event loop runs
// it, and the application object ends it.
#include <QApplication>
#include <csignal>
#include <memory>

#include "app/velmora_app.h"
#include "platform/qt/qt_ui_services.h"

int main(int argc, char** argv) {
  // A file-size limit makes a save fail with an error, not end the program.
  std::signal(SIGXFSZ, SIG_IGN);
  QApplication qapp(argc, argv);
  platform::qt::QtUiServices ui;
  platform::InstallUiServices(&ui);
  int code = 0;
  {
    velmora::app::CVelmoraApp app;
    if (app.InitInstance(QCoreApplication::arguments())) code = QApplication::exec();
    if (const int exitCode = app.ExitInstance()) code = exitCode;
  }
  platform::InstallUiServices(nullptr);
  return code;
}
