/*
 * Pins down which fields of a method record are taken over by assignment and which survive Reset,
 * and how the correction table is filled, applied and copied. FillAll gives the fields values
 * unlike those of the constructor, so that a field copied, kept or cleared against the rules shows
 * up. The table tests use CCorrectionTable on its own, with channels counted from 1.
 */
#include <gtest/gtest.h>

#include "data/method_params.h"

namespace {

// Fills the vector with zeros and then sets its first element: Vec(4.0, 3) is 4, 0, 0. With no
// columns there is no element 1 to set, hence the condition.
NEWMAT::RowVector Vec(double first, int cols = 1) {
  NEWMAT::RowVector v(cols);
  v = 0.0;
  if (cols > 0) v(1) = first;
  return v;
}

// A record whose every field differs from the constructor's values.
void FillAll(CMethodParams& m) {
  m.m_sampleNullPunkt = 9;
  m.m_nSammelFluss = 9;
  m.m_fSampleInterval = 9;
  m.m_maxDurchlauf = 9;
  m.m_fInjectionFlow = 9;
  m.m_strName = "name";
  m.m_nLast = 9;
  m.m_nFirst = 9;
  m.m_fThresholdValue = 9;
  m.m_nRange = 9;
  m.m_nOffset = 9;
  m.m_nProcedure = 3;
  m.m_bPatternUsed = 1;
  m.m_nKnn = 9;
  m.m_bChannels[17] = 1;
  m.NormCode[0] = 9;
  m.m_nUnitSamplingTime = 9;
  m.m_strComment = "comment";
  m.m_bDriftCompensation = 1;
  m.m_bAutosample = 1;
  m.m_nVentilConfig = 9;
  m.m_bG_G0 = 1;
  m.m_Correction.SetChannel(1, 2, Vec(4.0));
}

}  // namespace

TEST(MethodParams, CopyTakesOnlyTheSectionsOfTheSourceMask) {
  CMethodParams src, dst;
  FillAll(src);
  src.m_nSections = METHOD_PATTERN;
  dst = src;
  EXPECT_EQ(dst.m_nLast, 9);
  EXPECT_EQ(dst.m_nFirst, 9);
  EXPECT_EQ(dst.m_fThresholdValue, 9.0f);
  EXPECT_EQ(dst.m_nRange, 9);
  EXPECT_EQ(dst.m_nOffset, 9);
  EXPECT_EQ(dst.m_nProcedure, 3);
  EXPECT_EQ(dst.m_bPatternUsed, 1);
  EXPECT_EQ(dst.m_nSections, METHOD_PATTERN);
  // This field comes over whatever the mask says: here with the pattern section and below with a
  // mask of 0.
  EXPECT_EQ(dst.m_nVentilConfig, 9);
  // untouched sections
  EXPECT_EQ(dst.m_sampleNullPunkt, 2.0f);
  // From here on the expected values are those of the constructor, since the mask did not name
  // their sections.
  EXPECT_EQ(dst.m_maxDurchlauf, 100);
  EXPECT_EQ(dst.m_nKnn, 1);
  EXPECT_EQ(dst.m_nUnitSamplingTime, 0);
  EXPECT_TRUE(dst.m_strComment.empty());
  EXPECT_EQ(dst.m_Correction.GetCount(), 0);

  CMethodParams none;
  src.m_nSections = 0;
  none = src;
  EXPECT_EQ(none.m_nSections, 0);
  EXPECT_EQ(none.m_nVentilConfig, 9);
  EXPECT_EQ(none.m_nLast, 1);

  CMethodParams full;
  src.m_nSections = 0x7F;
  full = src;
  EXPECT_EQ(full.m_strName, "name");
  EXPECT_EQ(full.m_strComment, "comment");
  EXPECT_EQ(full.m_bChannels[17], 1);
  EXPECT_EQ(full.m_nUnitSamplingTime, 9);
  EXPECT_EQ(full.m_bAutosample, 1);
  EXPECT_EQ(full.m_Correction.GetType(1), 2u);
}

TEST(MethodParams, ResetKeepsFourFieldsAndDiffersFromConstructor) {
  CMethodParams m;
  FillAll(m);
  m.m_nSections = 0x7F;
  m.Reset();
  // The first four values checked here are the ones Reset leaves alone.
  EXPECT_EQ(m.m_sampleNullPunkt, 9.0f);
  EXPECT_EQ(m.m_fInjectionFlow, 9.0f);
  EXPECT_EQ(m.m_nVentilConfig, 9);
  EXPECT_EQ(m.m_bG_G0, 1);
  // The constructor gives 100 here, but Reset gives 0.
  EXPECT_EQ(m.m_maxDurchlauf, 0);
  EXPECT_EQ(m.m_maxDurchlaufAuto, 0);
  EXPECT_EQ(m.m_fDilutionMax, 0.0f);
  EXPECT_EQ(m.m_nSections, 0);
  EXPECT_EQ(m.m_nKnn, 1);
  EXPECT_EQ(m.m_nLast, 1);
  EXPECT_EQ(m.m_nZiradeziType, -1);
  EXPECT_EQ(m.NormCode[0], 0u);
  EXPECT_EQ(m.NormCode[9], 0x01000000u);
  EXPECT_TRUE(m.m_strName.empty());
  EXPECT_EQ(m.m_Correction.GetCount(), 0);
  EXPECT_TRUE(m.IsValid());
}

TEST(CorrectionTable, CorrectByType) {
  CCorrectionTable t;
  // The results expected for type 1 fit a scaling of the distance from 1: 1.5 gives 1 + 0.5 / 2 =
  // 1.25, and 0.5 gives 1 / 1.5, the same step on its inverse. Type 2 divides by the first
  // element, 8 / 4 = 2. Channels outside the table return x unchanged.
  t.SetChannel(1, 1, Vec(2.0));
  t.SetChannel(2, 2, Vec(4.0, 3));
  struct Case {
    int channel;
    double x, expect;
  } cases[] = {{1, 1.5, 1.25}, {1, 0.5, 1.0 / 1.5}, {1, 1.0, 1.0}, {2, 8.0, 2.0},
               {0, 3.0, 3.0},  {3, 3.0, 3.0},       {-1, 7.0, 7.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(t.Correct(c.channel, c.x), c.expect) << c.channel;
}

TEST(CorrectionTable, SetChannelGrowsAndRespectsExistingType) {
  CCorrectionTable t;
  t.SetChannel(5, 1, Vec(2.0));
  ASSERT_EQ(t.GetCount(), 5);
  // Setting channel 5 first creates channels 1 to 4 as well, with type 0 and vectors without
  // columns.
  for (int c = 1; c <= 4; ++c) {
    EXPECT_EQ(t.GetType(c), 0u);
    EXPECT_EQ(t.GetVector(c)->Ncols(), 0);
  }
  EXPECT_EQ(t.GetType(5), 1u);
  t.SetChannel(5, 2, Vec(3.0));  // another nonzero type: refused
  EXPECT_EQ(t.GetType(5), 1u);
  EXPECT_DOUBLE_EQ((*t.GetVector(5))(1), 2.0);
  t.SetChannel(5, 0, Vec(7.0));  // type 0 replaces
  EXPECT_EQ(t.GetType(5), 0u);
  t.SetChannel(0, 1, Vec(2.0));  // refused: channel, zero factor, no columns
  t.SetChannel(6, 1, Vec(0.0));
  t.SetChannel(6, 2, NEWMAT::RowVector());
  // A refused call does not grow the table, so channel 6 was not added.
  EXPECT_EQ(t.GetCount(), 5);

  std::vector<NEWMAT::RowVector> in{Vec(1.5), Vec(2.5)}, out;
  CCorrectionTable u;
  u.AddVectors(2, in);
  u.SetChannel(3, 1, Vec(9.0));
  EXPECT_EQ(u.GetVectorsOfType(2, out), 3);
  // The result has one entry per channel, whatever its type, and counts from 0: out[1] belongs to
  // channel 2.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_DOUBLE_EQ(out[1](1), 2.5);
  EXPECT_EQ(out[2].Ncols(), 0);  // type 1: emptied
  EXPECT_EQ(out[2].Storage(), 0);
  CCorrectionTable copy;
  copy = u;
  // Clearing the source after the assignment shows that the copy holds entries of its own.
  u.Clear();
  EXPECT_EQ(copy.GetType(3), 1u);
  EXPECT_EQ(u.GetCount(), 0);
}
