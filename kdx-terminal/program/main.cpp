// KDX: the terminal program of the thermal enrichment unit.
#include <QApplication>
#include <csignal>

#include "kdx-terminal/kdx_app.h"
#include "platform/qt/qt_ui_services.h"

int main(int argc, char** argv) {
  // A file-size limit makes a save fail with an error, not end the program.
  std::signal(SIGXFSZ, SIG_IGN);
  QApplication qapp(argc, argv);
  platform::qt::QtUiServices ui;
  platform::InstallUiServices(&ui);
  int code = 1;
  {
    kdx::CKDXApp app;
    if (app.InitInstance()) code = QApplication::exec();
    app.ExitInstance();
  }
  platform::InstallUiServices(nullptr);
  return code;
}
