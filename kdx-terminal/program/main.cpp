// KDX: the terminal program of the thermal enrichment unit.
#include <QApplication>

#include "kdx-terminal/kdx_app.h"
#include "platform/qt/qt_ui_services.h"

int main(int argc, char** argv) {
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
