/*
 * Exercises the small containers and string helpers: cutting text into a token table, looking up
 * names, an indexed array that grows on writing, wildcard search and replace, and a DWORD sort.
 * Each test builds its own objects and shares no state with the others. Several call one object
 * more than once on purpose, because what must survive or vanish between calls is what they check.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/containers.h"

TEST(Tokenizer, SplitsWithoutEmptyTokens) {
  struct Case {
    const char* text;
    std::vector<std::string> tokens;
  } cases[] = {
      {"a;;b;", {"a", "b"}},
      {";;", {}},
      {"", {}},
      {";x y;", {"x y"}},
  };
  CTokenizer tok;
  for (const auto& c : cases) {
    char** table = nullptr;
    int n = tok.Split(c.text, ";", &table);
    ASSERT_EQ(n, static_cast<int>(c.tokens.size())) << c.text;
    for (int i = 0; i < n; ++i) EXPECT_EQ(table[i], c.tokens[static_cast<std::size_t>(i)]);
  }
  EXPECT_EQ(tok.Split(nullptr, ";"), 0);
}

TEST(Tokenizer, CutsAtHundredAndReplacesOldTokens) {
  std::string line;
  for (int i = 0; i < 150; ++i) line += std::to_string(i) + "\t";
  CTokenizer tok;
  char** table = nullptr;
  // The line holds 150 numbers but the table takes 100, so the last entry is index 99 with the
  // text "99".
  EXPECT_EQ(tok.Split(line.c_str(), "\t", &table), 100);
  EXPECT_STREQ(table[99], "99");
  char** again = nullptr;
  // Blank and '=' both separate, so the run " = " makes a single cut and the result is two tokens,
  // not four.
  EXPECT_EQ(tok.Split("k = v", " =", &again), 2);
  EXPECT_EQ(again, table);  // the same table, new entries
  EXPECT_STREQ(table[0], "k");
  EXPECT_STREQ(table[1], "v");
  // The first call had filled this slot; after a split into two tokens, index 2 must read as null
  // and not as the old token.
  EXPECT_EQ(tok.Token(2), nullptr);
}

// A start index equal to the count (3) or far past it (99) finds nothing and gives -1.
TEST(NameArray, FindIsCaseSensitiveAndStartsWhereAsked) {
  CNameArray names{"AB", "ab", "x"};
  EXPECT_EQ(names.Find("ab", 0), 1);
  EXPECT_EQ(names.Find("AB", 1), -1);
  EXPECT_EQ(names.Find("x", 3), -1);
  EXPECT_EQ(names.Find("x", 99), -1);
}

TEST(ValueArray, GrowsInStepsAndReadsZeroOutside) {
  CValueArray a(10);
  ASSERT_TRUE(a.SetAtGrow(25, 7));
  // Growth goes in steps of 10: index 25 needs 26 entries, which rounds up to 30. Index 29 is
  // therefore allocated but unset, while 30 lies outside; both read 0.
  EXPECT_EQ(a.GetCapacity(), 30);
  EXPECT_EQ(a.GetUpperBound(), 25);
  EXPECT_EQ(a.GetAt(25), 7u);
  EXPECT_EQ(a.GetAt(29), 0u);
  EXPECT_EQ(a.GetAt(30), 0u);
  EXPECT_EQ(a.GetAt(-1), 0u);
  for (int i = 0; i < 20; ++i) a.SetAtGrow(i, static_cast<DWORD>(i));
  CValueArray b(10);
  b.SetAtGrow(19, 1);
  b.ElementAt(3) = 33;
  EXPECT_EQ(b.GetUpperBound(), 19);
  EXPECT_EQ(b.GetAt(3), 33u);
}

TEST(ValueArray, NegativeIndexWritesNothing) {
  CValueArray a(4);
  a.SetAtGrow(0, 11);
  EXPECT_FALSE(a.SetAtGrow(-1, 5));
  // ElementAt has to return a reference even for a bad index. The 99 written through it must not
  // reach element 0, and the next ElementAt(-3) must read 0 again.
  a.ElementAt(-3) = 99;
  EXPECT_EQ(a.GetAt(0), 11u);
  EXPECT_EQ(a.GetUpperBound(), 0);
  EXPECT_EQ(a.ElementAt(-3), 0u);
}

// An option page copies the colours out, adds some and copies them back:
// the added entries must survive the round trip, upper bound included.
TEST(ValueArray, AssignmentCopiesUpperBound) {
  CValueArray global(10), page(10);
  for (int i = 0; i < 20; ++i) global.SetAtGrow(i, static_cast<DWORD>(0x100 + i));
  page = global;
  EXPECT_EQ(page.GetUpperBound(), 19);
  page.SetAtGrow(22, 0xABCDEF);
  page.ElementAt(20) = 0x123;
  global = page;
  EXPECT_EQ(global.GetUpperBound(), 22);
  EXPECT_EQ(global.GetAt(22), 0xABCDEFu);
  EXPECT_EQ(global.GetAt(20), 0x123u);
  EXPECT_EQ(global.GetAt(5), 0x105u);
  page.SetAtGrow(5, 0);
  EXPECT_EQ(global.GetAt(5), 0x105u);  // deep copy
}

// Positions are zero-based and inclusive: "b?d" in "abcde" covers 1 to 3. A '*' needs at least one
// character, so "a*c" misses "ac", and an empty pattern finds nothing.
TEST(WildcardString, FindAndReplace) {
  struct Case {
    const char* text;
    const char* pattern;
    bool found;
    int first, last;
  } cases[] = {
      {"abcde", "b?d", true, 1, 3}, {"abcde", "b*", true, 1, 4}, {"abcde", "x", false, 0, 0},
      {"ac", "a*c", false, 0, 0},   {"abcde", "a*e", true, 0, 4}, {"abcde", "", false, 0, 0},
      {"aab", "ab", true, 1, 2},
  };
  for (const auto& c : cases) {
    CWildcardString w(c.text);
    int first = -9, last = -9;
    EXPECT_EQ(w.Find(c.pattern, &first, &last), c.found) << c.text << " / " << c.pattern;
    if (c.found) {
      EXPECT_EQ(first, c.first) << c.pattern;
      EXPECT_EQ(last, c.last) << c.pattern;
    }
  }
  CWildcardString w("axyzexyz");
  EXPECT_TRUE(w.Replace("x?z", "Q"));
  EXPECT_EQ(w.text, "aQeQ");
  EXPECT_FALSE(w.Replace("k", "Q"));
  EXPECT_EQ(w.text, "aQeQ");
}

TEST(DwordSort, AscendingUnsigned) {
  // 0xFFFFFFFF tells the comparisons apart: taken as signed it would be -1 and sort first.
  std::vector<DWORD> v{5, 0xFFFFFFFFu, 0, 3};
  SortDwordArray(v, CompareDwordAscending);
  EXPECT_EQ(v, (std::vector<DWORD>{0, 3, 5, 0xFFFFFFFFu}));
}
