/*
 * Checks which page a help topic opens and what the user is told when it cannot be shown. The
 * fixture builds a help folder with one page and puts in an opener that records each URL, so that
 * no viewer starts, while message boxes are counted by the recording services.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/qt/help.h"
#include "platform/testing/recording_ui_services.h"
#include "platform/testing/test_support.h"

namespace fs = std::filesystem;
using namespace platform::qt;

namespace {

class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = velmora::testing::TestDir() + "/help";
    fs::create_directory(folder);
    std::ofstream(folder + "/idh_windows_presentation.html") << "<html></html>";
    SetHelpFolder(folder);
    SetHelpUrlOpener([this](const QUrl& url) {
      opened.push_back(url);
      return true;
    });
  }
  // The opener captures this fixture, so it must be taken out before the fixture is destroyed; the
  // folder is reset so that later tests do not inherit it.
  void TearDown() override {
    SetHelpFolder({});
    SetHelpUrlOpener(nullptr);
  }
  std::string folder;
  std::vector<QUrl> opened;
  velmora::testing::RecordingUiServices ui;
};

}  // namespace

TEST_F(HelpTest, OpensThePageOfTheHelpFolder) {
  EXPECT_TRUE(ShowHelpTopic("idh_windows_presentation.html"));
  EXPECT_TRUE(ShowHelpTopic("idh_windows_presentation"));
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(folder) +
                                           "/idh_windows_presentation.html"));
  // A topic named without its suffix must lead to the same page.
  EXPECT_EQ(opened[1], opened[0]);
  EXPECT_EQ(ui.count(), 0u);
}

TEST_F(HelpTest, AMissingOrForeignPageGivesAMessageAndOpensNothing) {
  fs::create_directory(folder + "/sub");
  // This page exists, one level above the help folder, so "../secret.html" has to be refused for
  // leaving the folder and not for being absent. Likewise "sub" exists, but as a directory.
  std::ofstream(velmora::testing::TestDir() + "/secret.html") << "x";
  for (const char* topic : {"idh_missing.html", "", "../secret.html", "sub", "..\\secret"}) {
    EXPECT_FALSE(ShowHelpTopic(topic)) << topic;
  }
  EXPECT_TRUE(opened.empty());
  ASSERT_EQ(ui.count(), 5u);
  EXPECT_NE(ui.boxes()[0].text.find("idh_missing.html"), std::string::npos);
  // The mask leaves out the button bits, so only the icon part of the style is compared.
  EXPECT_EQ(ui.boxes()[0].style & 0xF0u, 0x30u);
}

TEST_F(HelpTest, NoViewerForThePageIsReportedWithThePagesPath) {
  SetHelpUrlOpener([](const QUrl&) { return false; });
  EXPECT_FALSE(ShowHelpTopic("idh_windows_presentation"));
  ASSERT_EQ(ui.count(), 1u);
  const std::string page =
      QDir(QString::fromStdString(folder)).absoluteFilePath("idh_windows_presentation.html").toStdString();
  EXPECT_NE(ui.last().text.find(page), std::string::npos) << ui.last().text;
  EXPECT_NE(ui.last().text.find("No program"), std::string::npos) << ui.last().text;
}

TEST(Help, DefaultFolderIsBesideTheProgram) {
  SetHelpFolder({});
  EXPECT_EQ(HelpFolder(), (QCoreApplication::applicationDirPath() + "/help").toStdString());
}
