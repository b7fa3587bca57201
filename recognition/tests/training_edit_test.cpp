/*
 * Checks how edits to the training patterns reach the global pattern set, and how patterns are
 * taken from measurement files. CTrainingEdit reads the set into a table with Fill, the test
 * changes or marks rows, and OnOK stores the result or returns a message id and stores nothing.
 * CAutomaticTraining adds rows to the same table from a list of files, reporting through a
 * callback. Both work on global data, so the fixtures allocate a small model before each test and
 * free it afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "data/datei.h"
#include "data/globals.h"
#include "data/measurement_file.h"
#include "data/method_codes.h"
#include "instruments/acquisition_state.h"
#include "platform/language.h"
#include "platform/testing/lock_probe.h"
#include "platform/testing/test_support.h"
#include "recognition/training_edit.h"

namespace {

// Holds at most six patterns of three channels, so that a test can fill the set completely and
// then exceed it by one.
class TrainingEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    g_nMaxDataVectors = 100;
    g_nMaxPatterns = 6;
    g_nChannels = 3;
    g_nMaxSubstances = 10;
    CMuster::AllocData();
    CDatei::ClearPatterns();
    // Starts as saved, so that a 0 after OnOK shows that the edit changed the set.
    g_bMusterSaved = 1;
  }
  void TearDown() override {
    CDatei::ClearPatterns();
    CMuster::FreeData();
    g_szMessFile.clear();
    g_nSamples = 0;
  }
  // Patterns with these classes; channel 1 holds the pattern's number.
  static void Set(std::initializer_list<const char*> classes) {
    for (const char* c : classes) {
      // The search starts at index 1 to pass over the entry for no class. A result below 1 means a
      // new name, which is appended and gets the next class number.
      int k = g_SubstanceNames.Find(c, 1);
      if (k < 1) {
        g_SubstanceNames.push_back(c);
        k = ++g_nSubstances;
      }
      ++g_nPatterns;
      g_pMusterKlasse->SetAt(k, g_nPatterns);
      for (int ch = 1; ch <= 3; ++ch) g_pMusterDaten->SetAt(ch == 1 ? g_nPatterns : 0.5f, g_nPatterns, ch);
    }
  }
};

// Table rows count from 0, patterns and matrix rows from 1, so marking row 2 removes pattern 3.
// Patterns 4 and 5 move up to 3 and 4, and the reference goes from 10, 20, 30, 40, 50 to 10, 20,
// 40, 50.
TEST_F(TrainingEdit, DeletingAPatternDropsItsReferenceRow) {
  Set({"A", "B", "A", "B", "A"});
  NEWMAT::Matrix reference(5, 1);
  for (int r = 1; r <= 5; ++r) reference(r, 1) = r * 10;
  CStringArray names = {"Sweet"};
  CTrainingEdit edit(&reference, &names);
  edit.Fill();
  EXPECT_FALSE(edit.CancelAsks()) << "Cancel right after opening asks nothing";
  edit.table.MarkRow(2);
  ASSERT_EQ(edit.OnOK(), 0u);
  EXPECT_EQ(g_nPatterns, 4);
  EXPECT_FLOAT_EQ(g_pMusterDaten->GetAt(3, 1), 4.0f);
  ASSERT_EQ(reference.Nrows(), 4);
  EXPECT_DOUBLE_EQ(reference(3, 1), 40.0);
  EXPECT_DOUBLE_EQ(reference(4, 1), 50.0);
  EXPECT_EQ(g_bMusterSaved, 0);
}

// After the rename and the two insertions the rows read B, A, B. B appears first and becomes class
// 1 although A was class 1 before, so the stored classes are 1, 2, 1.
TEST_F(TrainingEdit, ClassesFollowTheirFirstAppearanceAndAddedRowsAreNoChangeWhenDeleted) {
  Set({"A"});
  CTrainingEdit edit(nullptr, nullptr);
  edit.Fill();
  edit.table.SetClassText(0, "B");
  const std::vector<float> v = {7, 7, 7};
  edit.table.InsertRow(&v, "A", "f.nos");
  edit.table.InsertRow(&v, "B", "g.nos");
  ASSERT_EQ(edit.OnOK(), 0u);
  EXPECT_EQ(g_nSubstances, 2);
  EXPECT_EQ(g_SubstanceNames, (CNameArray{LoadString(4008), "B", "A"}));
  EXPECT_EQ(g_pMusterKlasse->GetAt(1), 1);
  EXPECT_EQ(g_pMusterKlasse->GetAt(2), 2);
  EXPECT_EQ(g_pMusterKlasse->GetAt(3), 1);
  EXPECT_EQ(g_pMusterDatei->GetString(3), "g.nos");

  // Clearing also resets the class list, so that Set numbers A and B from 1 again.
  CDatei::ClearPatterns();
  Set({"A", "B"});
  g_bMusterSaved = 1;
  CTrainingEdit again(nullptr, nullptr);
  again.Fill();
  const int added = again.table.InsertRow(&v, "C", "");
  // Gives the row the same image that automatic training gives its rows. Marking it for deletion
  // afterwards must cancel the insertion, leaving the two original patterns and the saved flag as
  // they were.
  again.table.SetRowImage(CPatternTable::kEdited, added);
  again.table.MarkRow(added);
  EXPECT_FALSE(again.CancelAsks());
  ASSERT_EQ(again.OnOK(), 0u);
  EXPECT_EQ(g_bMusterSaved, 1) << "deleting only an added row changes nothing";
  EXPECT_EQ(g_nPatterns, 2);
}

TEST_F(TrainingEdit, MoreKeptRowsThanTheSetHoldsStoreNothing) {
  Set({"A", "A", "A", "A", "A", "A"});
  NEWMAT::Matrix reference(6, 1);
  reference = 1.0;
  CStringArray names = {"x"};
  CTrainingEdit edit(&reference, &names);
  edit.Fill();
  const std::vector<float> v = {1, 1, 1};
  edit.table.InsertRow(&v, "A", "");
  // Lets the dialog's own reference matrix follow the seventh row, so that the check on the
  // caller's matrix below means something: it must keep its six rows when OnOK refuses.
  edit.OnValueTableChanged(0);
  EXPECT_EQ(edit.OnOK(), IDS_TOO_MANY_PATTERNS);
  EXPECT_EQ(g_nPatterns, 6);
  EXPECT_EQ(reference.Nrows(), 6) << "no larger reference matrix is handed back";
  EXPECT_EQ(g_bMusterSaved, 1);
}

// The dialog reads the pattern set when it opens and stores it on OK between
// two samples of a run: each waits for the sample being processed, which
// the clock analyses against the set.
TEST_F(TrainingEdit, OpeningAndOkWaitForTheSampleBeingProcessed) {
  Set({"A", "B", "A"});
  NEWMAT::Matrix reference(3, 1);
  reference = 1.0;
  CStringArray names = {"Sweet"};
  CTrainingEdit edit(&reference, &names);
  {
    std::atomic<bool> stored{false};
    // The helper holds the measurement lock and sets the flag before letting go. If Fill returned
    // with the flag still false, it would have read the set without waiting for the lock.
    velmora::testing::LockedChange sample(MeasurementLock(), [&] { stored = true; });
    edit.Fill();
    EXPECT_TRUE(stored.load()) << "the set was read while a sample was being processed";
  }
  ASSERT_EQ(edit.table.Rows().size(), 3u);
  edit.table.MarkRow(1);
  {
    // A new flag and a new lock holder test OnOK on its own; the wait during Fill proves nothing
    // about storing.
    std::atomic<bool> stored{false};
    velmora::testing::LockedChange sample(MeasurementLock(), [&] { stored = true; });
    ASSERT_EQ(edit.OnOK(), 0u);
    EXPECT_TRUE(stored.load()) << "the set was stored while a sample was being processed";
  }
  EXPECT_EQ(g_nPatterns, 2);
}

// Adds measurement files on disk and a message callback that records ids and answers at once, so
// that training runs without a user.
class AutomaticTraining : public TrainingEdit {
 protected:
  std::string Dir() const { return velmora::testing::TestDir(); }
  // A measurement of SAMPLES samples whose channel 2 is BASE + sample.
  std::string Measurement(const std::string& name, int samples, float base) {
    // Builds the file through the global measurement, so each call replaces the one in memory and
    // the last one written stays current.
    g_nSamples = samples;
    g_nMeasChannels = 3;
    for (int s = 1; s <= samples; ++s)
      for (int c = 1; c <= 3; ++c) g_pMessDaten->SetAt(c == 2 ? base + s : 1.0f, s, c);
    const std::string path = Dir() + "/" + name;
    EXPECT_EQ(CDatei::WriteMeasurementFile(path.c_str(), false), 0);
    return path;
  }
  CAutomaticTraining::Box Recorder() {
    return [this](UINT id, const std::string&, UINT) {
      shown.push_back(id);
      return answer;
    };
  }
  std::vector<UINT> shown;
  int answer = IDOK;
};

// The second mention of a.nos is dropped, which leaves three files. Samples 3 to 5 give three
// patterns from each readable file, six in all; files that were used leave the list. The range
// just fits b.nos, which has five samples.
TEST_F(AutomaticTraining, LocatesEachFilesPatternAndRestoresTheUnsavedMeasurement) {
  const std::string a = Measurement("a.nos", 10, 100);
  const std::string b = Measurement("b.nos", 5, 200);
  std::ofstream(Dir() + "/bad.nos") << "not a measurement";
  // The operator's unsaved measurement.
  Measurement("mine.nos", 6, 900);
  // Set by hand after writing the file, because training must bring back both the values in memory
  // and their unsaved state.
  g_bMessSaved = 0;
  g_szMessFile = Dir() + "/mine.nos";

  CTrainingEdit edit(nullptr, nullptr);
  edit.Fill();
  CAutomaticTraining training;
  training.LoadFromMethod();
  training.procedure = PROCEDURE_TIME_RANGE;
  training.first = 3;
  training.last = 5;
  training.className = "Coffee";
  training.AddFiles({a, Dir() + "/bad.nos", b, a});
  ASSERT_EQ(training.files.size(), 3u);
  const auto result = training.Train(edit.table, Recorder());
  EXPECT_TRUE(result.ran);
  EXPECT_EQ(g_Method.m_nRange, 3);
  EXPECT_EQ(g_Method.m_nOffset, 0);
  EXPECT_EQ(result.patterns, 6);
  EXPECT_EQ(result.files, 2);
  EXPECT_EQ(training.files, std::vector<std::string>{Dir() + "/bad.nos"}) << "the unreadable file stays listed";
  EXPECT_EQ(shown, (std::vector<UINT>{IDS_FILE_NOT_READ, IDS_TRAINING_SUMMARY}));
  ASSERT_EQ(edit.table.Rows().size(), 6u);
  EXPECT_EQ(edit.table.Rows()[0].classText, "Coffee");
  EXPECT_EQ(edit.table.Rows()[0].image, CPatternTable::kEdited);
  // The first row comes from b.nos although a.nos was listed before it, so the table does not
  // follow the order of the list.
  EXPECT_EQ(edit.table.Rows()[0].fileText, "b.nos");
  // The operator's measurement is back, still unsaved.
  EXPECT_EQ(g_nSamples, 6);
  // Sample 1 of the operator's measurement is 900 + 1; data left over from a.nos or b.nos would
  // read 101 or 201.
  EXPECT_FLOAT_EQ(g_pMessDaten->GetAt(1, 2), 901.0f);
  EXPECT_EQ(g_bMessSaved, 0);
  EXPECT_EQ(g_szMessFile, Dir() + "/mine.nos");

  // Automatic rows of class "x" with descriptors x and y get reference rows (1, 0).
  NEWMAT::Matrix reference(0, 2);
  CStringArray names = {"x", "y"};
  CTrainingEdit withReference(&reference, &names);
  withReference.Fill();
  CAutomaticTraining more;
  more.LoadFromMethod();
  more.className = "x";
  more.AddFiles({a});
  more.procedure = PROCEDURE_TIME_RANGE;
  more.first = 1;
  more.last = 2;
  more.Train(withReference.table, Recorder());
  // Brings R into line with the table: samples 1 and 2 of a.nos turn a reference of no rows into
  // one of two.
  withReference.OnValueTableChanged(0);
  ASSERT_EQ(withReference.R.Nrows(), 2);
  EXPECT_DOUBLE_EQ(withReference.R(2, 1), 1.0);
  EXPECT_DOUBLE_EQ(withReference.R(2, 2), 0.0);
}

// The listed file is never created, yet the range error comes back first. Then first = 1 makes the
// range valid, so that the empty class name alone stops the run. The file stays listed for another
// try.
TEST_F(AutomaticTraining, ChecksStopBeforeAnyFile) {
  CTrainingEdit edit(nullptr, nullptr);
  CAutomaticTraining training;
  training.LoadFromMethod();
  training.procedure = PROCEDURE_TIME_RANGE;
  training.first = 10;
  training.last = 5;
  training.className = "A";
  training.AddFiles({Dir() + "/x.nos"});
  EXPECT_EQ(training.Train(edit.table, Recorder()).stop, IDS_FIRST_AFTER_LAST);
  training.first = 1;
  training.className.clear();
  EXPECT_FALSE(training.Train(edit.table, Recorder()).ran);
  EXPECT_EQ(training.files.size(), 1u);
}

}  // namespace
