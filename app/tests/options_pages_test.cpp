/*
 * Exercises the rules behind the options pages without opening a window: a page's values are
 * filled from the program's globals, edited as plain text, checked, and stored back. All of this
 * works on g_Method and other shared globals, so the steps inside a test depend on their order,
 * later cases starting from what earlier ones left. A check returns 0 when the page passes,
 * otherwise the number of the failing field.
 */
#include <gtest/gtest.h>

#include "controls/app_profile.h"
#include "app/frame_services.h"
#include "app/options/options_pages.h"
#include "data/globals.h"
#include "recognition/analyse.h"

using namespace velmora::options;

namespace {
// Gives g_Method the default parameters. Both sides carry the section mask 127 before the
// assignment, so it does not matter which side's mask the copy goes by.
void FreshMethod() {
  g_Method.m_nSections = 127;
  CMethodParams defaults;
  defaults.m_nSections = 127;
  g_Method = defaults;
}
}  // namespace

TEST(OptionsAnalysisPage, FillAndStoreRules) {
  FreshMethod();
  g_Method.m_fDfaProbability = 1.5f;
  g_Method.m_fMaxEuklidDist = kNoDistanceLimit;
  g_nExternerPort = 0;
  g_Method.m_nAutoRecSubstance = 0x5;
  g_Method.m_nZiradeziType = 2;
  // Filling also corrects the model: a probability of 1.5 lies outside 0 to 1, so the page shows
  // 0.00 and g_Method is set to 0.
  AnalysisValues v = FillAnalysisPage();
  EXPECT_EQ(v.dfaProbability, "0.00");
  EXPECT_FLOAT_EQ(g_Method.m_fDfaProbability, 0.0f);  // already at fill, whatever follows
  EXPECT_EQ(v.maxDistance, "0");
  EXPECT_FALSE(v.recognition);

  // The field is in per cent, the stored value a fraction held to 0 to 1: 250 would be 2.5 and
  // becomes 1, 42.5 becomes 0.425. Keep the order of the rows, since "abc" is expected to leave
  // the 0.425 of the row before.
  struct Case {
    const char* typed;
    float stored;
  } probabilities[] = {{"250", 1.0f}, {"-3", 0.0f}, {"42.5", 0.425f}, {"abc", 0.425f}};
  for (const Case& c : probabilities) {
    v.dfaProbability = c.typed;
    v.changed = 0x10;
    StoreAnalysisPage(v);
    EXPECT_FLOAT_EQ(g_Method.m_fDfaProbability, c.stored) << c.typed;
  }
  // Externer Port 0: the recognition substances and type stay.
  v.autoRecMask = 0xFF;
  v.recognitionItem = 0;
  StoreAnalysisPage(v);
  EXPECT_EQ(g_Method.m_nAutoRecSubstance, 0x5);
  EXPECT_EQ(g_Method.m_nZiradeziType, 2);

  // Maximum distance: 0 is no limit, else a hundredth.
  v.changed = 0x80;
  v.maxDistance = "0";
  g_Method.m_fMaxEuklidDist = 3;
  StoreAnalysisPage(v);
  EXPECT_FLOAT_EQ(g_Method.m_fMaxEuklidDist, kNoDistanceLimit);
  v.maxDistance = "250";
  StoreAnalysisPage(v);
  EXPECT_FLOAT_EQ(g_Method.m_fMaxEuklidDist, 2.5f);
  EXPECT_EQ(MaxDistanceText(2.5f), "250");

  // k: unparsed keeps the value, below 1 becomes 1.
  g_Method.m_nKnn = 0;
  v.changed = 0x20;
  // This text does not parse, so the stored 0 stays and is then raised to the lower limit of 1.
  v.knn = "abc";
  StoreAnalysisPage(v);
  EXPECT_EQ(g_Method.m_nKnn, 1);
  v.knn = "7";
  StoreAnalysisPage(v);
  EXPECT_EQ(g_Method.m_nKnn, 7);
}

TEST(OptionsAnalysisPage, TimeRangeAndChecks) {
  FreshMethod();
  AnalysisValues v = FillAnalysisPage();
  v.procedure = 0;
  v.first = "10";
  v.last = "40";
  // Both ends count: 40 - 10 + 1 = 31 samples.
  DeriveTimeRange(v);
  EXPECT_EQ(v.range, "31");
  EXPECT_EQ(v.offset, "0");
  UINT message = 0;
  EXPECT_EQ(CheckAnalysisPage(v, &message), 0);
  StoreAnalysisPage(v);
  EXPECT_EQ(g_Method.m_nFirst, 10);
  EXPECT_EQ(g_Method.m_nRange, 31);
  EXPECT_EQ(g_Method.m_nLast, 40);

  v.first = "50";
  EXPECT_EQ(CheckAnalysisPage(v, &message), 1234);
  EXPECT_EQ(message, IDS_FIRST_AFTER_LAST);
  v.first = "10";
  for (const char* bad : {"0", "11", "x"}) {
    v.dfaComponents = bad;
    EXPECT_EQ(CheckAnalysisPage(v, &message), 140) << bad;
  }
  v.dfaComponents = "10";
  EXPECT_EQ(CheckAnalysisPage(v, nullptr), 0);

  // A last sample of "to the end" counts as unchanged: nothing is written.
  g_Method.m_nLast = 2147483647;
  g_Method.m_fThresholdValue = 1.0f;
  // The threshold is the probe: 9 against the stored 1 shows whether the group was written, while
  // the procedure is 0 on both sides.
  v.threshold = 9.0f;
  v.last = "40";
  StoreAnalysisPage(v);
  EXPECT_EQ(g_Method.m_nLast, 2147483647);
  EXPECT_FLOAT_EQ(g_Method.m_fThresholdValue, 1.0f);
  // Another procedure writes all six.
  v.procedure = 4;
  StoreAnalysisPage(v);
  EXPECT_EQ(g_Method.m_nProcedure, 4);
  EXPECT_FLOAT_EQ(g_Method.m_fThresholdValue, 9.0f);
  EXPECT_EQ(g_Method.m_nLast, 40);

  v.plsResultFile = "/data/pls.vez";
  StoreAnalysisPage(v);
  EXPECT_EQ(velmora::controls::GetProfileString("ini", "PlsResultFileName"), "/data/pls.vez");
  EXPECT_EQ(FillAnalysisPage().plsResultFile, "/data/pls.vez");
}

TEST(OptionsChannelsPage, RowsFollowThePatternChannels) {
  FreshMethod();
  g_nPatternChannels = 20;
  EXPECT_EQ(ChannelRows(), 18);
  g_nPatternChannels = 0;
  EXPECT_EQ(ChannelRows(), 0);
  g_Method.m_bChannels[0] = 1;
  bool none[18] = {};
  // With no rows the array is ignored; otherwise its false entries would switch channel 0 off.
  StoreChannels(none, ChannelRows());
  EXPECT_EQ(g_Method.m_bChannels[0], 1);  // nothing changes
  bool some[18] = {false, true};
  StoreChannels(some, 2);
  EXPECT_EQ(g_Method.m_bChannels[0], 0);
  EXPECT_EQ(g_Method.m_bChannels[1], 1);
  EXPECT_EQ(ChannelLabel(3).substr(0, 5), " 3 - ");
}

TEST(OptionsDiagramPage, WidthCountsAndRange) {
  // Each row is the wanted width, the limit and the result. Widths are cut to tens and are at
  // least 10, so 333 gives 330 and 7 gives 10. A width above the limit becomes 300, even where the
  // limit is 200.
  const int widths[][3] = {{7, 1000, 10}, {333, 86400, 330}, {100000, 86400, 300}, {333, 200, 300}, {52, 100, 50}};
  for (const auto& w : widths) EXPECT_EQ(ClampWindowWidth(w[0], w[1]), w[2]) << w[0] << " " << w[1];

  g_nChannels = 20;
  g_nXPoints = 0;
  g_nWerteZahl = 7;
  g_nMaxDataVectors = 86400;
  g_nLinLog = 2;
  g_fYMin = 0;
  g_fYMax = 10;
  for (int i = 0; i < 18; ++i) g_KreisEn[i] = i % 2;
  DiagramValues v = FillDiagramPage();
  EXPECT_EQ(v.rows, 18);  // the polar flags end at 18
  EXPECT_TRUE(v.polar[17]);
  EXPECT_EQ(v.xPoints, "1");  // clamped on load
  EXPECT_EQ(v.width, "10");
  EXPECT_EQ(v.yMin, "0.0");

  UINT message = 0;
  v.xPoints = "0";
  v.changed = 1;
  EXPECT_EQ(CheckDiagramPage(v, &message), 1121);
  EXPECT_EQ(message, IDS_AXIS_POINTS);
  v.xPoints = "4";
  EXPECT_EQ(CheckDiagramPage(v, &message), 0);
  // A logarithmic axis needs 0 < yMin < yMax.
  g_nLinLog = 3;
  // These values were filled while the axis was linear and still hold a yMin of 0.0, which a
  // logarithmic axis refuses; a new fill shows 0.1 and passes.
  EXPECT_EQ(CheckDiagramPage(v, &message), 1127);
  EXPECT_EQ(message, IDS_LOG_RANGE);
  EXPECT_EQ(FillDiagramPage().yMin, "0.1");  // shown within the limits
  EXPECT_EQ(CheckDiagramPage(FillDiagramPage(), &message), 0) << "the range shown is checked, not the stored 0";
  v.yMin = "0.5";
  v.changed |= 8;
  EXPECT_EQ(CheckDiagramPage(v, &message), 0);
  v.yMax = "0.2";
  v.changed |= 4;
  EXPECT_EQ(CheckDiagramPage(v, &message), 1127);
  g_nLinLog = 2;

  // The width is refused while an analysis is shown; the rest is stored.
  v.width = "333";
  v.changed = 1 | 16;
  v.gridX = 1;
  g_nAnalyseView = 1;
  EXPECT_FALSE(StoreDiagramPage(v));
  EXPECT_EQ(g_nWerteZahl, 7);
  EXPECT_EQ(g_nXPoints, 4);
  EXPECT_EQ(g_nGridX, 1);
  g_nAnalyseView = 0;
  // Storing the width also moves the end of the view: first sample 5 plus 330 gives 335.
  g_nViewFirstSample = 5;
  EXPECT_TRUE(StoreDiagramPage(v));
  EXPECT_EQ(g_nWerteZahl, 330);
  EXPECT_EQ(g_nViewLastSample, 335);
}

TEST(OptionsDisplayPage, SizesChecksAndRange) {
  g_nFontGroesse = 14;
  // The dot is kept in hundredths of the field's unit: 50 is less than one unit and shows as 1, a
  // typed 3 is stored as 300.
  g_nPcaDot = 50;
  g_nPenWidth = 2;
  g_nPlotCompX = 1;
  g_nPlotCompY = 2;
  DisplayValues v = FillDisplayPage();
  EXPECT_EQ(v.dotSize, "1");
  v.dotSize = "3";
  UINT message = 0;
  EXPECT_EQ(CheckDisplayPage(v, &message), 0);
  StoreDisplayPage(v);
  EXPECT_EQ(g_nTextPos, 16);
  EXPECT_EQ(g_nTextZeilenAbstand, 14);
  EXPECT_EQ(g_nPcaDot, 300);
  v.fontChanged = true;
  v.fontSize = "20";
  StoreDisplayPage(v);
  EXPECT_EQ(g_nTextPos, 24);

  // Each refused row has a single bad field, so the number returned tells which limit was hit. In
  // the row with 100 and 11 the line width passes and the component fails.
  const struct {
    const char* pen;
    const char* x;
    int failing;
  } cases[] = {{"0", "1", 1214}, {"101", "1", 1214}, {"100", "11", 1112}, {"1", "0", 1112}, {"1", "10", 0}};
  for (const auto& c : cases) {
    v.penWidth = c.pen;
    v.compX = c.x;
    EXPECT_EQ(CheckDisplayPage(v, &message), c.failing) << c.pen << " " << c.x;
  }
  // The text goes straight into its global, with no store needed, which is why a cancelled sheet
  // keeps a typed range.
  ApplyPcaRangeText(2, "-1.25");
  EXPECT_DOUBLE_EQ(g_dPcaRangeWy1, -1.25);
}

TEST(OptionsNormPage, EntriesMasksAndCodes) {
  FreshMethod();
  g_nLastNormMethod = 0;
  // Each step has one byte, the highest for step 1: 0x01 is button 1, and 0x10 in the lowest byte
  // is button 5. The 0x03 is no single button's code.
  g_Method.NormCode[0] = 0x01030010;  // a byte of 3 shows button 0
  NormValues v = FillNormPage();
  EXPECT_EQ(v.steps[0], 1);
  EXPECT_EQ(v.steps[1], 0);
  EXPECT_EQ(v.steps[3], 5);

  // Euklid: T, S, none, L.
  v.steps[0] = 1;
  v.steps[1] = 2;
  v.steps[2] = 0;
  v.steps[3] = 5;
  TakeNormCode(v);
  EXPECT_EQ(v.codes[0], 0x01040010u);

  // DFA: every button disabled; OK makes LDA equal to DFA.
  for (int k = 1; k <= 4; ++k)
    for (int b = 0; b < 6; ++b) EXPECT_FALSE(NormButtonEnabled(NormAllowedMask(3), k, b));
  // PLS: only T and A in step 1.
  for (int b = 0; b < 6; ++b) EXPECT_EQ(NormButtonEnabled(NormAllowedMask(6), 1, b), b == 1 || b == 4) << b;
  for (int k = 2; k <= 4; ++k)
    for (int b = 0; b < 6; ++b) EXPECT_FALSE(NormButtonEnabled(NormAllowedMask(6), k, b));
  v.entry = 6;
  // The entry is switched before the buttons are set, so that TakeNormCode files them under entry
  // 6 and the code taken for entry 0 survives until the store.
  ShowNormEntry(v);
  v.steps[0] = 4;
  v.steps[1] = v.steps[2] = v.steps[3] = 0;
  TakeNormCode(v);
  v.codes[4] = 0x02000000;
  StoreNormPage(v);
  EXPECT_EQ(g_Method.NormCode[8], 0x08000000u);
  EXPECT_EQ(g_Method.NormCode[9], 0x08000000u);
  EXPECT_EQ(g_Method.NormCode[7], 0x02000000u);
  EXPECT_EQ(g_Method.NormCode[0], 0x01040010u);
  EXPECT_EQ(g_nLastNormMethod, 6);
  EXPECT_EQ(FillNormPage().entry, 6);  // reopened on the entry shown last

  const int entries[][2] = {{0, 0}, {2, 2}, {3, 4}, {4, 5}, {5, 6}, {6, 7}};
  for (const auto& e : entries) EXPECT_EQ(NormCodeIndex(e[0]), e[1]);
}
