/*
 * Checks a table of patterns: which columns it shows, how its cells read and what counts as a
 * change. Each test builds a Set, hands its members to FillPatterns by pointer and then works on
 * the rows this created. Passing null for names or files leaves out the matching columns, and the
 * channel columns move left. Marks, inserted rows and class edits are applied to the rows, and
 * IsChanged, the choices and the class names show their effect.
 */
#include <gtest/gtest.h>

#include "recognition/pattern_table.h"

namespace {

// Three patterns of four channels: Apple, Pear, Apple; file names empty.
struct Set {
  Set() : values(1, 3, 1, 4), classes(1, 3), files(1, 3, 1, 260) {
    // Multiples of 0.125 are exact in binary, so the text checks depend on no rounding: row 2,
    // channel 1 is 2.125.
    for (int r = 1; r <= 3; ++r)
      for (int c = 1; c <= 4; ++c) values.SetAt(r + c * 0.125f, r, c);
    // Class numbers start at 1, so entry 0 is an empty filler.
    names.assign({"", "Apple", "Pear"});
    classes.SetAt(1, 1);
    classes.SetAt(2, 2);
    classes.SetAt(1, 3);
  }
  CFloatMatrix values;
  CIntVector classes;
  CCharMatrix files;
  CNameArray names;
  int count = 3;
};

TEST(PatternTable, ColumnsWidthsAndCells) {
  Set s;
  CPatternTable t;
  const int widths[] = {30, 90, 95, 50};
  t.FillPatterns(&s.count, &s.values, &s.names, &s.classes, &s.files, widths, 4);
  ASSERT_EQ(t.Columns().size(), 7u);  // number, class, file, four channels
  EXPECT_EQ(t.ClassColumn(), 1);
  EXPECT_EQ(t.FileColumn(), 2);
  int got[7] = {};
  EXPECT_TRUE(t.GetColumnWidths(got, 7));
  // Only four widths were passed; the three columns behind them get 45.
  EXPECT_EQ(std::vector<int>(got, got + 7), (std::vector<int>{30, 90, 95, 50, 45, 45, 45}));
  EXPECT_FALSE(t.GetColumnWidths(got, 6));
  ASSERT_EQ(t.Rows().size(), 3u);
  // Empty file names still show every value under its channel.
  EXPECT_EQ(t.CellText(1, 0), "2");
  EXPECT_EQ(t.CellText(1, 1), "Pear");
  EXPECT_EQ(t.CellText(1, 2), "");
  EXPECT_EQ(t.CellText(1, 3), "2.1250");
  // Row index 2 is pattern 3 and column 6 its fourth channel: 3 + 4 * 0.125 = 3.5.
  EXPECT_EQ(t.CellText(2, 6), "3.5000");
  EXPECT_FALSE(t.IsChanged());

  // Without names and files (a measurement): number and channel columns only.
  CPatternTable m;
  int two = 2;
  m.FillPatterns(&two, &s.values, nullptr, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(m.Columns().size(), 5u);
  EXPECT_EQ(m.Rows().size(), 2u);
  // Without names there is no class column, so setting a class text is refused.
  EXPECT_EQ(m.ClassColumn(), -1);
  EXPECT_FALSE(m.SetClassText(0, "x"));
}

TEST(PatternTable, MarksAndChanges) {
  Set s;
  CPatternTable t;
  t.FillPatterns(&s.count, &s.values, &s.names, &s.classes, nullptr, nullptr, 0);
  t.ToggleMark(0);
  EXPECT_EQ(t.Rows()[0].image, CPatternTable::kMarked);
  t.ToggleMark(0);
  EXPECT_EQ(t.Rows()[0].image, CPatternTable::kFromData);
  EXPECT_FALSE(t.IsChanged());

  // An inserted row (below the focused one) is edited; marking it keeps it unchanged.
  CPatternTable u;
  u.FillPatterns(&s.count, &s.values, &s.names, &s.classes, nullptr, nullptr, 0);
  u.focusRow = 0;
  const std::vector<float> v = {9, 9, 9, 9};
  // The row lands at index 1, just below focus row 0, but is numbered 4, after the three patterns.
  EXPECT_EQ(u.InsertRow(&v, "Plum", ""), 1);
  EXPECT_EQ(u.CellText(1, 0), "4");
  u.MarkRow(1);
  EXPECT_FALSE(u.IsChanged()) << "a marked inserted row is no change";
  u.UnmarkRow(1);
  EXPECT_EQ(u.Rows()[1].image, CPatternTable::kEdited);
  EXPECT_TRUE(u.IsChanged());

  CPatternTable w;
  w.FillPatterns(&s.count, &s.values, &s.names, &s.classes, nullptr, nullptr, 0);
  // A row that came from the data does count as a change once it is marked, unlike the inserted
  // one above.
  w.MarkRow(2);
  EXPECT_TRUE(w.IsChanged());
}

TEST(PatternTable, ClassEditsAndReplacement) {
  Set s;
  CPatternTable t;
  t.FillPatterns(&s.count, &s.values, &s.names, &s.classes, nullptr, nullptr, 0);
  EXPECT_FALSE(t.EndClassEdit(0, ""));
  EXPECT_FALSE(t.EndClassEdit(0, "Apple"));
  EXPECT_FALSE(t.IsChanged());
  // The comparison with the old text is case-sensitive; the empty and the equal text above were
  // refused.
  EXPECT_TRUE(t.EndClassEdit(0, "apple"));
  EXPECT_TRUE(t.IsChanged());
  // The rows now read apple, Pear, Apple. The choices merge both spellings under the first one,
  // while GetClassNames still gives 3.
  EXPECT_EQ(t.ClassChoices(), (std::vector<std::string>{"apple", "Pear"}));
  CNameArray names;
  EXPECT_EQ(t.GetClassNames(names, false), 3);

  CPatternTable r;
  r.FillPatterns(&s.count, &s.values, &s.names, &s.classes, nullptr, nullptr, 0);
  r.Rows()[0].selected = r.Rows()[1].selected = true;
  std::vector<int> changed;
  // The pattern fits rows 0 and 2, but only row 0 is also selected; row 1 is selected and does not
  // fit.
  EXPECT_EQ(r.ReplaceClassText("A*", "B", &changed), 1);
  EXPECT_EQ(changed, std::vector<int>{0});
  EXPECT_EQ(r.GetClassText(1), "Pear");
  EXPECT_EQ(r.GetClassText(2), "Apple") << "unselected rows stay";
  // With true only the selected rows count, now B and Pear.
  EXPECT_EQ(r.GetClassNames(names, true), 2);
}

}  // namespace
