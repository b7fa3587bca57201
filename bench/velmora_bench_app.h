#pragma once
// Velmora started once for a benchmark program, through its own start-up with
// the frame's commands registered.
#include <QCoreApplication>

#include "app/command_map.h"
#include "app/velmora_app.h"
#include "bench/qt_bench_app.h"

inline velmora::app::CVelmoraApp* StartedVelmora(const char* programName) {
  BenchApplication(programName);
  static velmora::app::CVelmoraApp* app = [] {
    auto* a = new velmora::app::CVelmoraApp;
    a->SetSplashEnabled(false);
    a->SetLanguageFolder(QCoreApplication::applicationDirPath());
    if (!a->InitInstance({"velmora", "-lang:e"})) return static_cast<velmora::app::CVelmoraApp*>(nullptr);
    velmora::app::RegisterFrameCommands(*a->Frame());
    return a;
  }();
  return app;
}
