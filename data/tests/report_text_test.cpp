/*
 * Checks the tab-separated text report that CDateiFiles::WriteResultText makes from a matrix with
 * one measurement per row and one class per column. The fixture sets the global file names,
 * threshold and substance names the report draws on, and the tests compare the bytes written.
 */
#include <gtest/gtest.h>

#include "data/datei_files.h"
#include "data/globals.h"
#include "files_fixture.h"

namespace {

class ReportTextTest : public files_test::PatternStore {
 protected:
  void SetUp() override {
    PatternStore::SetUp();
    g_strAutoRecStoff = files_test::TestPath("report.txt");
    g_szMusterFile = "set.mus";
    g_szMessFile = "run.nos";
    g_Method.m_fDfaProbability = 0.8f;
    // Entry 0 is the name for no class and is not included in g_nSubstances, so Coffee is class 1.
    g_SubstanceNames = {"No substance", "Coffee", "Tea", "Cocoa"};
    g_nSubstances = 3;
  }
};

TEST_F(ReportTextTest, WritesHeaderClassesAndAssignedClasses) {
  CFloatMatrix values(1, 3, 1, 3);
  const float rows[3][3] = {{0.1f, 0.85f, 0.85f}, {0.5f, 0.8f, 0.0f}, {0.9f, 0.0f, 1.0f}};
  // CFloatMatrix is indexed from 1 here, the C array from 0.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) values.SetAt(rows[r][c], r + 1, c + 1);
  ASSERT_EQ(CDateiFiles::WriteResultText(values), 0);
  EXPECT_EQ(files_test::ReadBytes(g_strAutoRecStoff),
            "Musterdatei:\tset.mus\r\n"
            "Messdatei  :\trun.nos\r\n"
            "Schwellwert:\t80 %\r\n\r\n"
            "Coffee\t1\r\nTea\t2\r\nCocoa\t3\r\n"
            "\r\nMeasurement1            \t2            \t3            \tAssigned"
            "\r\n1\t1.0000e-01\t8.5000e-01\t8.5000e-01\t2"   // the first of equal maxima
            "\r\n2\t5.0000e-01\t8.0000e-01\t0.0000e+00\t0"   // equal to the threshold: no class
            "\r\n3\t9.0000e-01\t0.0000e+00\t1.0000e+00\t3");
}

TEST_F(ReportTextTest, EmptyMatrixAndUnwritableFile) {
  CFloatMatrix none;
  ASSERT_EQ(CDateiFiles::WriteResultText(none), 0);
  const std::string text = files_test::ReadBytes(g_strAutoRecStoff);
  // Without measurements the report still ends with the complete column heading.
  EXPECT_EQ(text.substr(text.size() - 8), "Assigned");
  g_strAutoRecStoff = files_test::TestPath("no/dir/report.txt");
  EXPECT_EQ(CDateiFiles::WriteResultText(none), 1);
}

}  // namespace
