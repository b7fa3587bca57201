/*
 * Checks the value table and the training bar's rules by what they leave in matrices, name lists
 * and globals. The value table tests use a local matrix and record the notices as pairs of code
 * and row. The other tests share a fixture whose measurement values follow from sample and
 * channel, so an expected pattern value can be worked out by hand. The last two set the bar
 * against work done under MeasurementLock, first step by step and then against a looping thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "data/datei.h"
#include "data/globals.h"
#include "instruments/acquisition_state.h"
#include "platform/language.h"
#include "platform/testing/lock_probe.h"
#include "recognition/training.h"
#include "recognition/value_table.h"

namespace {

using Notices = std::vector<std::pair<int, int>>;

TEST(ValueTable, SelectionValuesAndEdits) {
  NEWMAT::Matrix values(5, 2);
  values = 0.0;
  values(1, 1) = 1.5;
  values(2, 1) = 1.5;
  values(3, 1) = 2.0;
  CStringArray names = {"Caffeine", "Acid"};
  CValueTable table(&values, &names);
  Notices told;
  table.notify = [&](int code, int row) { told.push_back({code, row}); };

  // The selection comes back sorted, without the second 2 and without 7, which lies beyond the 5
  // matrix rows.
  table.SetRows({3, 1, 2, 2, 7});
  EXPECT_EQ(table.Rows(), (std::vector<unsigned>{1, 2, 3}));
  EXPECT_EQ(table.RowsText(), "1-3");
  table.SetRows({1, 2, 3, 4, 5, 1});
  EXPECT_EQ(table.RowsText(), "1-5");
  table.SetRows({5, 1, 3, 2});
  EXPECT_EQ(table.RowsText(), "1-3 , 5");

  // Rows 1 and 3 hold 1.5 and 2.0 in the first column, so it shows an empty text; both hold 0 in
  // the second, which shows as 0.0000.
  table.SetRows({1, 3});
  EXPECT_EQ(table.Values(), (std::vector<std::string>{"", "0.0000"})) << "different values show nothing";
  // One typed value goes to both selected rows; row 2 is not selected and keeps its 1.5.
  EXPECT_TRUE(table.SetValue(0, "12.5"));
  EXPECT_EQ(table.Values()[0], "12.5000");
  EXPECT_DOUBLE_EQ(values(3, 1), 12.5);
  EXPECT_DOUBLE_EQ(values(2, 1), 1.5);
  for (const char* bad : {"12.5x", "word", "", "1 2"}) EXPECT_FALSE(table.SetValue(0, bad)) << bad;
  EXPECT_EQ(table.Values()[0], "12.5000");
  values(1, 2) = values(3, 2) = 123456789.0;
  EXPECT_EQ(table.Values()[1], "1.2346e+08") << "long values switch to the exponent form";

  EXPECT_FALSE(table.Rename(0, ""));
  EXPECT_TRUE(table.Rename(1, "Acid value"));
  // Add returns the 1-based place of the new name, here 3, while Rename, SetValue and Remove take
  // a 0-based index.
  EXPECT_EQ(table.Add("Name"), 3);
  EXPECT_EQ(values.Ncols(), 3);
  // Removing the first name takes its matrix column along, so the 123456789 of column 2 is then
  // found in column 1.
  table.Remove(0);
  EXPECT_EQ(names, (CStringArray{"Acid value", "Name"}));
  EXPECT_DOUBLE_EQ(values(1, 1), 123456789.0);
  table.Remove(1);
  table.Remove(0);
  EXPECT_EQ(values.Ncols(), 0) << "deleting the only name leaves no columns";
  // Code 4 is a set value, 1 a new name, 2 an added and 3 a removed one, each with the 1-based
  // row. The refused texts and the empty name leave no entry.
  EXPECT_EQ(told, (Notices{{4, 1}, {1, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 1}}));

  // No rows selected: no value can be typed.
  table.SetRows({});
  // The added name gives the table a column again, so the refusal below comes from the empty
  // selection and not from a missing index.
  table.Add("X");
  EXPECT_FALSE(table.SetValue(0, "1"));
}

TEST(ValueTable, NamesFromClassesToldInOrder) {
  g_SubstanceNames.assign({"", "Ethanol", "Aceton"});
  g_nSubstances = 2;
  NEWMAT::Matrix values(3, 1);
  values = 4.0;
  CStringArray names = {"Old"};
  CValueTable table(&values, &names);
  Notices told;
  table.notify = [&](int code, int row) { told.push_back({code, row}); };
  table.ResetToClasses();
  // The old name is told as removed first, then each class as added, and a closing notice with
  // code 0 and row 0 ends the series.
  EXPECT_EQ(told, (Notices{{3, 1}, {2, 1}, {2, 2}, {0, 0}}));
  EXPECT_EQ(names, (CStringArray{"Ethanol", "Aceton"}));
  EXPECT_EQ(values.Nrows(), 3);
  EXPECT_EQ(values.Ncols(), 2);
  EXPECT_DOUBLE_EQ(values.Maximum(), 0.0);
  // These globals outlive the test, so they are emptied for the tests that run later in the same
  // process.
  g_SubstanceNames.clear();
  g_nSubstances = 0;
}

// Gives each test empty pattern data, ten samples of three channels and room for five patterns of
// two classes.
class TrainingRules : public ::testing::Test {
 protected:
  // The limits are set before the arrays are allocated, and the arrays are filled only after that.
  void SetUp() override {
    g_nMaxDataVectors = 100;
    g_nMaxPatterns = 5;
    g_nChannels = 3;
    g_nMaxSubstances = 2;
    CMuster::AllocData();
    CDatei::ClearPatterns();
    g_nSamples = 10;
    for (int s = 1; s <= 10; ++s) {
      // SetAt takes the value first and the position after it: sample 4 gets time 8, and its
      // channel 2 gets 4 * 10 + 2 = 42.
      g_pSampleTime->SetAt(s * 2, s);
      for (int c = 1; c <= 3; ++c) g_pMessDaten->SetAt(s * 10.0f + c, s, c);
    }
    // The cursor sample is the one that AddPattern copies and FillValueCombo shows, so the tests
    // expect time 8 and the values 41, 42 and 43.
    g_nCurSample = 4;
    g_szMessFile = "/data/run.nos";
  }
  void TearDown() override {
    CDatei::ClearPatterns();
    CMuster::FreeData();
    g_szMessFile.clear();
  }
};

TEST_F(TrainingRules, FirstClassAndPatternFromTheCursorSample) {
  CTrainingRules bar;
  auto list = bar.FillClassCombo();
  EXPECT_TRUE(list.placeholder);
  EXPECT_EQ(list.editText, LoadString(4000));
  // Even with VALID true the text is refused, because it equals the prompt that FillClassCombo
  // remembered.
  EXPECT_EQ(bar.AddPattern(list.editText, true), IDS_TRAINING_NO_CLASS) << "the prompt is no class";
  EXPECT_EQ(bar.AddPattern("Coffee", false), IDS_TRAINING_NO_CLASS);
  const int referenceRows = g_pPlsReference->Nrows();
  ASSERT_EQ(bar.AddPattern("Coffee", true), 0u);
  EXPECT_EQ(g_nSubstances, 1);
  // Class names start at index 1, so the first class is number 1 and entry 0 stays out of use.
  EXPECT_EQ(g_SubstanceNames[1], "Coffee");
  EXPECT_EQ(g_nPatterns, 1);
  EXPECT_EQ(g_pMusterKlasse->GetAt(1), 1);
  EXPECT_FLOAT_EQ(g_pMusterDaten->GetAt(1, 2), 42.0f);
  EXPECT_EQ(g_pMusterDatei->GetString(1), "/data/run.nos");
  EXPECT_EQ(g_bMusterSaved, 0);
  EXPECT_EQ(g_pPlsReference->Nrows(), referenceRows) << "without descriptors the reference stays";

  list = bar.FillClassCombo();
  EXPECT_FALSE(list.placeholder);
  EXPECT_EQ(list.entries, std::vector<std::string>{"Coffee"});
  // With a class present the prompt is a different text, built from the number of classes.
  EXPECT_EQ(list.editText, FormatString(161, 1));
  const auto lines = bar.FillValueCombo();
  ASSERT_EQ(lines.size(), 4u);
  // The time is padded to three places, which puts two more blanks before the 8.
  EXPECT_EQ(lines[0], " x:   8 sec");
  EXPECT_EQ(lines[3], FormatString(4067, 3, 43.0));
}

TEST_F(TrainingRules, DescriptorValuesGoWithEachPatternAndLimitsHold) {
  *g_pDescriptorNames = {"A", "B"};
  // The reference starts with the two descriptor columns and no rows, matching a pattern set that
  // is still empty.
  g_pPlsReference->ReSize(0, 2);
  CTrainingRules bar;
  bar.SetDescriptors(*g_pDescriptorNames);
  bar.FillClassCombo();
  // The values typed here stay in the bar's table, so both Tea patterns below receive 1.5 and 2.
  ASSERT_TRUE(bar.m_ValueTable.SetValue(0, "1.5"));
  ASSERT_TRUE(bar.m_ValueTable.SetValue(1, "2"));
  ASSERT_EQ(bar.AddPattern("Tea", true), 0u);
  ASSERT_EQ(bar.AddPattern("Tea", true), 0u);
  ASSERT_EQ(g_pPlsReference->Nrows(), 2);
  EXPECT_DOUBLE_EQ((*g_pPlsReference)(2, 1), 1.5);
  EXPECT_DOUBLE_EQ((*g_pPlsReference)(2, 2), 2.0);

  // A descriptor added in the bar's table adds a reference column; deleting removes it.
  bar.m_ValueTable.Add("C");
  // The new name reached the global list through the notice, and the reference got a column of
  // zeros for it.
  EXPECT_EQ(*g_pDescriptorNames, (CStringArray{"A", "B", "C"}));
  EXPECT_EQ(g_pPlsReference->Ncols(), 3);
  bar.m_ValueTable.Remove(1);
  EXPECT_EQ(*g_pDescriptorNames, (CStringArray{"A", "C"}));
  ASSERT_EQ(g_pPlsReference->Ncols(), 2);
  // Column 1 still belongs to A. Column 2 held the 2.0 of B and now holds the zeros of C, which
  // moved up.
  EXPECT_DOUBLE_EQ((*g_pPlsReference)(1, 1), 1.5);
  EXPECT_DOUBLE_EQ((*g_pPlsReference)(1, 2), 0.0);

  ASSERT_EQ(bar.AddPattern("Milk", true), 0u);
  // Tea and Milk use up the two classes; the refused call must leave both counts as they were.
  EXPECT_EQ(bar.AddPattern("Water", true), IDS_TRAINING_TOO_MANY_CLASSES) << "beyond g_nMaxSubstances";
  EXPECT_EQ(g_nSubstances, 2);
  ASSERT_EQ(bar.AddPattern("Milk", true), 0u);
  ASSERT_EQ(bar.AddPattern("Milk", true), 0u);
  EXPECT_EQ(g_nPatterns, 5);
  // Two Tea and three Milk patterns fill the five places, so even a known class is refused.
  EXPECT_EQ(bar.AddPattern("Milk", true), IDS_TRAINING_SET_FULL);
  EXPECT_EQ(g_nPatterns, 5);
  EXPECT_EQ(g_pPlsReference->Nrows(), 5);
}

// During a run the clock stores each sample and analyses it against the
// pattern set under the measurement lock: each step of the bar waits for
// the sample being processed, so it reads and writes between two samples.
TEST_F(TrainingRules, EachStepWaitsForTheSampleBeingProcessed) {
  *g_pDescriptorNames = {"A"};
  g_pPlsReference->ReSize(0, 1);
  CTrainingRules bar;
  bar.SetDescriptors(*g_pDescriptorNames);
  bar.FillClassCombo();
  // The order matters: B is added at index 1, renamed to C there and removed again, which leaves
  // only A for the check after the loop.
  const std::pair<const char*, std::function<void()>> steps[] = {
      {"values of the cursor sample", [&] { bar.FillValueCombo(); }},
      {"add a pattern", [&] { EXPECT_EQ(bar.AddPattern("Tea", true), 0u); }},
      {"add a descriptor", [&] { bar.m_ValueTable.Add("B"); }},
      {"rename a descriptor", [&] { bar.m_ValueTable.Rename(1, "C"); }},
      {"remove a descriptor", [&] { bar.m_ValueTable.Remove(1); }},
  };
  for (const auto& [name, step] : steps) {
    // A new flag for each step, so a change seen by an earlier step cannot satisfy the check of a
    // later one.
    std::atomic<bool> stored{false};
    velmora::testing::LockedChange sample(MeasurementLock(), [&] { stored = true; });
    step();
    EXPECT_TRUE(stored.load()) << name << " ran while a sample was being processed";
  }
  EXPECT_EQ(g_nPatterns, 1);
  EXPECT_EQ(*g_pDescriptorNames, CStringArray{"A"});
}

// The same with a clock that stores samples and reads the pattern set the
// whole time (the thread sanitizer tells any access outside the lock).
TEST_F(TrainingRules, PatternsAddedWhileTheClockStoresAndAnalyses) {
  *g_pDescriptorNames = {"A"};
  g_pPlsReference->ReSize(0, 1);
  g_nMaxPatterns = 5;
  CTrainingRules bar;
  bar.SetDescriptors(*g_pDescriptorNames);
  std::atomic<bool> done{false};
  // Only the clock thread touches this sum, so it needs no lock of its own.
  double seen = 0;
  std::thread clock([&] {
    for (int i = 0; !done; ++i) {
      // The lock is taken anew in each pass, which lets the bar's steps in between two passes.
      std::lock_guard<platform::CriticalSection> lock(MeasurementLock());
      // Runs through samples 1 to 10 and starts again: i = 9 gives 10, i = 10 gives 1.
      const int s = 1 + i % 10;
      for (int c = 1; c <= 3; ++c) g_pMessDaten->SetAt(static_cast<float>(i + c), s, c);
      g_nCurSample = s;
      for (int p = 1; p <= g_nPatterns; ++p) {
        const int k = g_pMusterKlasse->GetAt(p);
        seen += g_pMusterDaten->GetAt(p, 1) + static_cast<double>(g_SubstanceNames[static_cast<std::size_t>(k)].size());
        for (int c = 1; c <= g_pPlsReference->Ncols() && p <= g_pPlsReference->Nrows(); ++c)
          seen += (*g_pPlsReference)(p, c);
      }
    }
  });
  // Five patterns of two classes fill the set exactly, so each call must return 0.
  for (const char* cls : {"Tea", "Milk", "Tea", "Milk", "Tea"}) {
    bar.FillValueCombo();
    // EXPECT goes on after a failure; a return from here would destroy a thread that is still
    // joinable and end the process.
    EXPECT_EQ(bar.AddPattern(cls, true), 0u);
    bar.m_ValueTable.Add("B");
    // Index 1 is the B just added, so each round ends with A as the only descriptor.
    bar.m_ValueTable.Remove(1);
  }
  // The flag must be set before the join, since the clock loop ends only when it sees it.
  done = true;
  clock.join();
  EXPECT_EQ(g_nPatterns, 5);
  EXPECT_EQ(g_pPlsReference->Nrows(), 5);
}

}  // namespace
