#pragma once
// The QApplication of a benchmark that runs the shell: offscreen, with a
// private registry folder for the whole run.
#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>

inline QApplication* BenchApplication(const char* programName) {
  static int argc = 1;
  static char* argv[] = {const_cast<char*>(programName), nullptr};
  static QTemporaryDir registry;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QUORVEL_REGISTRY_DIR", registry.path().toUtf8().constData(), 1);
  static QApplication* app = new QApplication(argc, argv);
  return app;
}
