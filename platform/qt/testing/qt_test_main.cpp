#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <clocale>
#include <cstdlib>

#include "platform/qt/testing/qt_test_support.h"
#include "platform/testing/test_support.h"

namespace {

// What a test leaves in the event loop ends with it: its dialog polls, and a
// quit that a program's end posted. A quit left for a later test would make
// every modal dialog of that test return at once (Qt keeps the quit request
// for the thread until the application's own loop runs again), so the main
// loop runs once here and takes it.
struct EventLoopEndsWithItsTest : ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    velmora::testing::DeleteDialogPolls();
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
  }
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  // Numbers in files and frames are always C-locale, whatever the user's locale.
  std::setlocale(LC_NUMERIC, "C");
  ::testing::InitGoogleMock(&argc, argv);
  velmora::testing::InstallTestEnvironment();
  ::testing::UnitTest::GetInstance()->listeners().Append(new EventLoopEndsWithItsTest);
  return RUN_ALL_TESTS();
}
