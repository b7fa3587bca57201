/*
 * Checks that the global arrays get their bounds from the global limits, that unusable limits are
 * replaced and reported, and that freeing can be repeated. AllocData reads the limits, may correct
 * them in place, and then sizes the arrays, so the tests set limits first and look at both
 * afterwards. Messages land in the fixture's recorder, where their count shows whether anything
 * was reported. The remaining tests cover the data path, the method flags and the window
 * placements.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "data_fixture.h"
#include "data/string_ids.h"
#include "platform/language.h"
#include "platform/testing/test_support.h"

TEST_F(DataModelTest, AllocDataAtDefaultLimits) {
  ASSERT_EQ(CMuster::AllocData(), 0);
  EXPECT_EQ(g_pMessDaten->GetRowLo(), 0);
  // Both bounds are inclusive: rows 0 to 86400 are 86401 rows, while columns start at 1.
  EXPECT_EQ(g_pMessDaten->GetRowHi(), 86400);
  EXPECT_EQ(g_pMessDaten->GetColLo(), 1);
  EXPECT_EQ(g_pMessDaten->GetColHi(), 14);
  EXPECT_EQ(g_pMusterDaten->GetRowHi(), 400);
  EXPECT_EQ(g_pResultValues->GetColHi(), 4);
  EXPECT_EQ(g_pSubstanceTable->GetLo(), 0);
  EXPECT_EQ(g_pSubstanceTable->GetHi(), 60);
  EXPECT_EQ(g_pClassIndex->GetRowLo(), 1);
  EXPECT_EQ(g_pClassIndex->GetColHi(), 86400);
  EXPECT_EQ(g_pMusterDatei->GetCols(), 260);
  EXPECT_EQ(g_pSensorName->GetCols(), 16);
  EXPECT_EQ(g_pSensorText->GetCols(), 23);
  EXPECT_EQ(g_pChannelIndex1->GetLo(), 0);
  ASSERT_EQ(g_SubstanceNames.size(), 1u);
  EXPECT_EQ(g_SubstanceNames[0], LoadString(IDS_NO_SUBSTANCE));
  EXPECT_FALSE(g_SubstanceNames[0].empty());
  for (int c = 1; c <= 14; ++c) EXPECT_EQ(g_pDNull->GetAt(c), 1.0);
  // Reading the far corner shows that the highest row and column really belong to the array and
  // start at zero.
  EXPECT_EQ(g_pMessDaten->GetAt(86400, 14), 0.0f);
  EXPECT_EQ(g_pPlsReference->Nrows(), 0);
  EXPECT_TRUE(g_pDescriptorNames->empty());
  EXPECT_TRUE(g_pEventList->empty());
  EXPECT_EQ(ui.count(), 0u);
}

TEST_F(DataModelTest, FreeDataTwiceLeavesEveryPointerNull) {
  CMuster::AllocData();
  EXPECT_EQ(CMuster::FreeData(), 0);
  // The second call meets pointers that are already null and must still report success.
  EXPECT_EQ(CMuster::FreeData(), 0);
  EXPECT_EQ(g_pMessDaten, nullptr);
  EXPECT_EQ(g_pDNull, nullptr);
  EXPECT_EQ(g_pSubstanceTable, nullptr);
  EXPECT_EQ(g_pPlsReference, nullptr);
  EXPECT_EQ(g_pEventList, nullptr);
}

// Limits that the arrays cannot hold fall back to their defaults with a message.
TEST_F(DataModelTest, NonsenseLimitsFallBackToDefaults) {
  // The values probe the borders: 18 channels are kept and 19 replaced, 127 substances are kept
  // and 200 replaced.
  struct Case {
    int* limit;
    int value;
    int expect;
  } cases[] = {
      {&g_nMaxDataVectors, 0, kDefaultMaxDataVectors}, {&g_nMaxDataVectors, -7, kDefaultMaxDataVectors},
      {&g_nMaxPatterns, 0, kDefaultMaxPatterns},       {&g_nChannels, 0, kDefaultChannels},
      {&g_nChannels, 19, kDefaultChannels},            {&g_nChannels, 18, 18},
      {&g_nMaxSubstances, 200, kDefaultMaxSubstances}, {&g_nMaxSubstances, 127, 127},
      {&g_nMaxResults, -1, kDefaultMaxResults},        {&g_nMaxDataVectors, 10, 10},
  };
  for (const auto& c : cases) {
    ui.Clear();
    // An accepted value such as 18 channels stays in its global, so all limits are reset before
    // each case changes one.
    g_nMaxDataVectors = kDefaultMaxDataVectors;
    g_nMaxPatterns = kDefaultMaxPatterns;
    g_nChannels = kDefaultChannels;
    g_nMaxSubstances = kDefaultMaxSubstances;
    g_nMaxResults = kDefaultMaxResults;
    *c.limit = c.value;
    // No FreeData comes between the cases, so this call has to replace the arrays of the previous
    // case with newly sized ones.
    CMuster::AllocData();
    EXPECT_EQ(*c.limit, c.expect) << c.value;
    const bool replaced = c.value != c.expect;
    ASSERT_EQ(ui.count(), replaced ? 1u : 0u) << c.value;
    if (replaced) {
      EXPECT_EQ(ui.last().stringId, IDS_LIMIT_REPLACED);
      EXPECT_NE(ui.last().text.find(std::to_string(c.value)), std::string::npos) << ui.last().text;
    }
    EXPECT_EQ(g_pMessDaten->GetRowHi(), g_nMaxDataVectors);
    EXPECT_EQ(g_pMessDaten->GetColHi(), g_nChannels);
    EXPECT_EQ(g_pSubstanceTable->GetHi(), g_nMaxSubstances);
  }
}

TEST_F(DataModelTest, CheckDataPath) {
  g_szDataRoot = velmora::testing::TestDir() + "/missing";
  EXPECT_EQ(CMuster::CheckDataPath(), -1);
  ASSERT_EQ(ui.count(), 1u);
  EXPECT_EQ(ui.last().stringId, IDS_DATA_PATH_MISSING);
  // The mask 0xF0 picks the icon bits out of the message box style, leaving the button bits out of
  // the comparison.
  EXPECT_EQ(ui.last().style & 0xF0, MB_ICONEXCLAMATION);
  ui.Clear();
  g_szDataRoot = velmora::testing::TestDir();
  EXPECT_EQ(CMuster::CheckDataPath(), 0);
  EXPECT_EQ(ui.count(), 0u);
}

TEST_F(DataModelTest, MethodFlagsSelectMethods) {
  const DWORD saved = g_MethodFlags;
  g_MethodFlags = ALGO_ALL;
  for (DWORD bit : {ALGO_EUKLID, ALGO_DFA, ALGO_PCA, ALGO_PLS_PREDICTION}) EXPECT_TRUE(IsMethodSelected(bit));
  // With this single bit set only the loadings method may answer yes, which shows that each query
  // tests its own bit.
  g_MethodFlags = 0x200;
  EXPECT_TRUE(IsMethodSelected(ALGO_LOADINGS));
  EXPECT_FALSE(IsMethodSelected(ALGO_PCA));
  EXPECT_FALSE(IsMethodSelected(ALGO_EUKLID));
  g_MethodFlags = saved;
}

TEST_F(DataModelTest, ConstructingADocumentSetsPlacementLengths) {
  // Zeroed first, so that the 44 can only come from the constructor. It is the size of a
  // WINDOWPLACEMENT: three 4-byte fields, two points of 8 bytes and a rectangle of 16.
  g_wpMainWindow.length = 0;
  CDatei datei;
  EXPECT_EQ(g_wpMainWindow.length, 44u);
  EXPECT_EQ(g_wpBarPolarWindow.length, 44u);
  EXPECT_FALSE(datei.OnNewDocument());
}
