#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "data/datei.h"
#include "data/file_finder.h"
#include "data/globals.h"
#include "data/measurement_list.h"
#include "files_fixture.h"
#include "platform/text_file.h"

using files_test::ReadBytes;
using files_test::TestPath;
using files_test::WriteBytes;

namespace {

// Two patterns of three prepared columns and two statistics rows.
class NormFile : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = {g_nChannels, g_nPatterns, g_nUsedSensors};
    savedMethod_ = g_Method;
    g_nChannels = 4;
    g_nPatterns = 2;
    g_nUsedSensors = 3;
    g_pNormStats = new CFloatMatrix(1, 16, 1, 4);
    g_pTrainingData = new CFloatMatrix(1, 2, 1, 4);
    g_pMusterKlasse = new CIntVector(1, 2);
    for (int c = 1; c <= 3; ++c) {
      g_pNormStats->SetAt(0.5f * c, 1, c);
      g_pNormStats->SetAt(2.0f * c, 2, c);
      g_pTrainingData->SetAt(0.125f * c, 1, c);
      g_pTrainingData->SetAt(-1.5f * c, 2, c);
    }
    g_pMusterKlasse->SetAt(1, 1);
    g_pMusterKlasse->SetAt(2, 2);
    g_SubstanceNames.assign({"", "Ethanol", "Aceton"});
    g_Method.NormCode[3] = 0x01080000;
    for (int c = 0; c < METHOD_CHANNELS; ++c) g_Method.m_bChannels[c] = c == 0 || c == 1 || c == 3 ? 1 : 0;
    g_szMusterFile = "/data/patterns/Sorten Test.mus";
    GetFileLayerPorts().prepareTrainingSet = [this](DWORD code, int& rows) {
      preparedWith = code;
      rows = statRows;
      return prepareResult;
    };
  }
  void TearDown() override {
    delete g_pNormStats;
    delete g_pTrainingData;
    delete g_pMusterKlasse;
    g_pNormStats = g_pTrainingData = nullptr;
    g_pMusterKlasse = nullptr;
    g_SubstanceNames.clear();
    std::tie(g_nChannels, g_nPatterns, g_nUsedSensors) = saved_;
    g_Method = savedMethod_;
    g_szMusterFile.clear();
    GetFileLayerPorts() = FileLayerPorts();
  }
  std::string Written(const std::string& path) { return platform::FromFileText(ReadBytes(path)); }

  int statRows = 2, prepareResult = 0;
  DWORD preparedWith = 0;
  std::tuple<int, int, int> saved_;
  CMethodParams savedMethod_;
};

TEST_F(NormFile, WritesTheLayoutWithTheNetsCodeWordTwiceAndThePreparedColumns) {
  const std::string path = TestPath("set.nrm");
  ASSERT_EQ(CDatei::WriteNormFile(path.c_str()), 0);
  EXPECT_EQ(preparedWith, 0x01080000u);
  EXPECT_EQ(Written(path),
            "Sorten Test.mus\n"
            "4\n"
            "1 8 0 0 1 8 0 0 \n"
            "1 1 0 1 \n"
            "0.5 1 1.5 \n"
            "2 4 6 \n"
            "Ethanol  0.125 0.25 0.375 \n"
            "Aceton  -1.5 -3 -4.5 \n");
  // Stored with the program's line ends.
  EXPECT_NE(ReadBytes(path).find("4\r\n"), std::string::npos);
}

TEST_F(NormFile, NameWithoutFolderAndNoPatternsEndAfterTheStatistics) {
  g_szMusterFile = "Kaffee.mus";
  g_nPatterns = 0;
  statRows = 1;
  const std::string path = TestPath("empty.nrm");
  ASSERT_EQ(CDatei::WriteNormFile(path.c_str()), 0);
  EXPECT_EQ(Written(path), "Kaffee.mus\n4\n1 8 0 0 1 8 0 0 \n1 1 0 1 \n0.5 1 1.5 \n");
}

TEST_F(NormFile, FailedPreparationMakesNoFileAndAnUnwritablePathFails) {
  prepareResult = 2;
  const std::string path = TestPath("none.nrm");
  EXPECT_EQ(CDatei::WriteNormFile(path.c_str()), FILE_ERR_NORM_PREPARE);
  EXPECT_FALSE(CDatei::FileExists(path.c_str()));
  prepareResult = 0;
  EXPECT_EQ(CDatei::WriteNormFile((TestPath("missing") + "/x.nrm").c_str()), FILE_ERR_CANNOT_WRITE);
}

TEST(PathTests, CanWriteFileTestsRealWriteAccess) {
  const std::string writable = TestPath("w.nos"), readOnly = TestPath("r.nos"), fresh = TestPath("new.nos");
  WriteBytes(writable, "x");
  WriteBytes(readOnly, "x");
  ::chmod(readOnly.c_str(), 0444);
  struct Case {
    std::string path;
    bool exists, writable;
  } cases[] = {
      {writable, true, true},
      {readOnly, true, false},
      {velmora::testing::TestDir(), true, false},
      {fresh, false, true},
      {TestPath("no-such-folder") + "/a.nos", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CDatei::FileExists(c.path.c_str()), c.exists) << c.path;
    EXPECT_EQ(CDatei::CanWriteFile(c.path.c_str()), c.writable) << c.path;
  }
  EXPECT_FALSE(CDatei::FileExists(fresh.c_str())) << "the probe file is removed again";
  ::chmod(readOnly.c_str(), 0644);
}

std::vector<std::string> Names(const CMeasurementList& list) {
  std::vector<std::string> names;
  for (const auto& i : list.items) names.push_back(i.name);
  return names;
}

TEST(MeasurementList, AddsNumberedAndSingleNames) {
  CMeasurementList list;
  ASSERT_TRUE(list.AddFiles("Run", 3, "c"));
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Run0001.nos", "Run0002.nos", "Run0003.nos"}));
  list.DeselectAll();
  list.caret = 2;
  ASSERT_TRUE(list.AddFiles("Run", 1, ""));
  EXPECT_EQ(list.items.back().name, "Run.nos");

  CMeasurementList twice;
  twice.AddFiles("Run.nos", 1, "");
  twice.AddFiles("Run.nos", 1, "");
  // The second goes after the current item.
  EXPECT_EQ(Names(twice), (std::vector<std::string>{"Run.nos", "Run0001.nos"}));

  for (const char* bad : {"../Run", "sub/Run", "sub\\Run", "/tmp/Run", "C:Run", ".."}) {
    EXPECT_FALSE(list.AddFiles(bad, 1, "")) << bad;
  }
  EXPECT_EQ(list.items.size(), 4u);
}

TEST(MeasurementList, MovesSelectionAndSharesComments) {
  CMeasurementList list;
  list.AddFiles("A", 4, "same");
  list.DeselectAll();
  list.items[1].selected = list.items[2].selected = true;
  EXPECT_TRUE(list.CanMoveUp());
  EXPECT_TRUE(list.CanMoveDown());
  list.MoveUp();
  EXPECT_EQ(Names(list), (std::vector<std::string>{"A0002.nos", "A0003.nos", "A0001.nos", "A0004.nos"}));
  EXPECT_FALSE(list.CanMoveUp());
  list.MoveUp();  // the first selected is first: nothing moves
  EXPECT_EQ(list.items[0].name, "A0002.nos");
  list.MoveDown();
  list.MoveDown();
  EXPECT_EQ(Names(list), (std::vector<std::string>{"A0001.nos", "A0004.nos", "A0002.nos", "A0003.nos"}));
  EXPECT_FALSE(list.CanMoveDown());

  EXPECT_EQ(list.SelectionComment(), "same");
  list.items[2].comment = "Same";  // compared with case
  EXPECT_EQ(list.SelectionComment(), "");
  list.SetSelectionComment("new");
  EXPECT_EQ(list.items[3].comment, "new");
  list.DeleteSelected();
  EXPECT_EQ(Names(list), (std::vector<std::string>{"A0001.nos", "A0004.nos"}));
}

TEST(MeasurementList, ListFileRoundTripAndRefusedNames) {
  CMeasurementList list;
  list.AddFiles("Probe", 2, "");
  list.items[0].comment = "first line\nsecond line";
  const std::string text = list.ListText();
  const std::string start =
            "!! File was generated automaticly  !!\n!!       Please do not edit        !!\n"
            "!! Datei wurde automatisch erzeugt !!\n!!      Bitte nicht editieren      !!\n"
            "[NEXTFILE]\nProbe0001.nos\nfirst line\nsecond line\n";
  EXPECT_EQ(text.substr(0, start.size()), start);
  EXPECT_NE(text.find("[NEXTFILE]\nProbe0002.nos\n\n"), std::string::npos);

  CMeasurementList back;
  int refused = -1;
  back.ParseList(text, &refused);
  EXPECT_EQ(refused, 0);
  ASSERT_EQ(back.items.size(), 2u);
  EXPECT_EQ(back.items[0].comment, "first line\nsecond line");
  EXPECT_EQ(back.items[1].comment, "");

  back.ParseList("[NEXTFILE]\nA.nos\nc\n[NEXTFILE]\n../../etc/x.nos\nevil\n[NEXTFILE]\n/abs.nos\n[NEXTFILE]\nB.nos\n",
                 &refused);
  EXPECT_EQ(Names(back), (std::vector<std::string>{"A.nos", "B.nos"}));
  EXPECT_EQ(back.items[0].comment, "c");
  EXPECT_EQ(refused, 2);
}

class MeasurementListStart : public ::testing::Test {
 protected:
  void SetUp() override {
    g_MeasListNames = {"old"};
    g_MeasListComments = {"old comment"};
    folder = velmora::testing::TestDir();
  }
  void TearDown() override {
    g_MeasListNames.clear();
    g_MeasListComments.clear();
    g_szLastMeasPath.clear();
  }
  CMeasurementList::StartResult Start(CMeasurementList& list, const std::function<bool()>& ask) {
    return list.Start(folder, true, ask, &g_MeasListNames, &g_MeasListComments);
  }
  CMeasurementList::StartResult Start(CMeasurementList& list, const std::function<bool()>& ask, const std::string& f,
                                      bool useList = true) {
    return list.Start(f, useList, ask, &g_MeasListNames, &g_MeasListComments);
  }
  std::string folder;
};

TEST_F(MeasurementListStart, InstallsNamesAndCommentsOnlyOnSuccessAndAsksOnce) {
  CMeasurementList list;
  list.AddFiles("S", 3, "k");
  WriteBytes(folder + "/S0001.nos", "x");
  WriteBytes(folder + "/S0002.nos", "x");
  int asked = 0;
  auto cancel = [&] { ++asked; return false; };
  EXPECT_FALSE(Start(list, cancel).ok);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(g_MeasListNames, std::vector<std::string>{"old"}) << "nothing installed after Cancel";

  asked = 0;
  auto ok = [&] { ++asked; return true; };
  ASSERT_TRUE(Start(list, ok).ok);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(g_MeasListNames, (std::vector<std::string>{folder + "/S0001.nos", folder + "/S0002.nos", folder + "/S0003.nos"}));
  EXPECT_EQ(g_MeasListComments, (std::vector<std::string>{"k", "k", "k"}));
  EXPECT_EQ(g_szLastMeasPath, folder + "/");
}

TEST_F(MeasurementListStart, RefusesEmptyListMissingFolderAndUnwritableFile) {
  CMeasurementList list;
  EXPECT_EQ(Start(list, nullptr).message, IDS_LIST_EMPTY);
  EXPECT_TRUE(Start(list, nullptr, folder, false).ok) << "a series without list needs no items";
  list.AddFiles("T", 2, "");
  EXPECT_EQ(Start(list, nullptr, "").message, IDS_LIST_NO_FOLDER);
  const std::string blocked = folder + "/T0002.nos";
  ::mkdir(blocked.c_str(), 0755);
  g_MeasListNames = {"old"};
  const auto r = Start(list, [] { return true; });
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, IDS_LIST_FILE_CANNOT_BE_MADE);
  EXPECT_EQ(r.failedItem, 1);
  EXPECT_TRUE(list.items[1].selected);
  EXPECT_FALSE(list.items[0].selected);
  EXPECT_EQ(g_MeasListNames, std::vector<std::string>{"old"});
}

TEST(FileComment, ReadsTheCommentSectionOfDataFilesOnly) {
  const std::string nos = TestPath("a.nos");
  WriteBytes(nos, "[FileInfo]\r\nx=1\r\n[COMMENT]\r\n\r\nline one\r\n\r\nline two\r\n[Measurement-Method]\r\nA=1\r\n");
  std::string comment;
  EXPECT_TRUE(ReadFileComment(nos, comment));
  EXPECT_EQ(comment, "line one\nline two");

  const std::string txt = TestPath("a.txt");
  WriteBytes(txt, "[Comment]\r\nhidden\r\n");
  EXPECT_FALSE(ReadFileComment(txt, comment));
  EXPECT_EQ(comment, "");
  const std::string none = TestPath("b.MTD");
  WriteBytes(none, "[Measurement-Method]\r\n");
  EXPECT_FALSE(ReadFileComment(none, comment));
  EXPECT_FALSE(ReadFileComment(TestPath("missing.mus"), comment));
}

TEST(FileFinder, VisitsEveryMatchIncludingTheLast) {
  const std::string dir = TestPath("methods");
  ::mkdir(dir.c_str(), 0755);
  for (const char* n : {"a.mtd", "b.MTD", "c.txt"}) WriteBytes(dir + "/" + n, "");
  CFileFinder finder;
  std::set<std::string> seen;
  ASSERT_TRUE(finder.FindFirst((dir + "/*.mtd").c_str()));
  EXPECT_EQ(finder.NamePart(), "*.mtd");
  EXPECT_EQ(finder.Folder(), dir);
  while (finder.FindNext()) seen.insert(finder.GetFileTitle() + "|" + finder.GetFilePath());
  EXPECT_EQ(seen, (std::set<std::string>{"a|" + dir + "/a.mtd", "b|" + dir + "/b.MTD"}));
  EXPECT_FALSE(finder.FindNext());

  char old[4096];
  ASSERT_TRUE(::getcwd(old, sizeof old));
  ASSERT_EQ(::chdir(dir.c_str()), 0);
  int all = 0, dots = 0;
  ASSERT_TRUE(finder.FindFirst(nullptr));
  while (finder.FindNext()) {
    ++all;
    if (finder.IsDots()) {
      ++dots;
      EXPECT_TRUE(finder.IsDirectory());
    }
  }
  EXPECT_EQ(all, 5);
  EXPECT_EQ(dots, 2);
  ASSERT_TRUE(finder.FindFirst("c.txt"));
  EXPECT_TRUE(finder.FindNext());
  EXPECT_EQ(finder.GetFileName(), "c.txt");
  ASSERT_EQ(::chdir(old), 0);
  EXPECT_FALSE(finder.FindFirst((dir + "/*.nos").c_str()));
}

}  // namespace
