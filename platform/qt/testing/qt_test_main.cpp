#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>
#include <cstdlib>

#include "platform/testing/test_support.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  // Numbers in files and frames are always C-locale, whatever the user's locale.
  std::setlocale(LC_NUMERIC, "C");
  ::testing::InitGoogleMock(&argc, argv);
  velmora::testing::InstallTestEnvironment();
  return RUN_ALL_TESTS();
}
