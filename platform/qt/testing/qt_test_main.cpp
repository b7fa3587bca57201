#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>
#include <cstdlib>

#include "platform/language.h"
#include "platform/testing/test_support.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  // Numbers in files and frames are always C-locale, whatever the user's locale.
  std::setlocale(LC_NUMERIC, "C");
  ::testing::InitGoogleMock(&argc, argv);
  velmora::testing::InstallTestEnvironment();
  // Real English texts for every test, read from the bundle sources.
  std::vector<std::string> stringErrors;
  platform::SetActiveStringTable(platform::LoadStringTableFromSources(
      velmora::testing::SourceDir() + "/resources/strings", "en", &stringErrors));
  for (const std::string& e : stringErrors) std::fprintf(stderr, "string table: %s\n", e.c_str());
  return RUN_ALL_TESTS();
}
