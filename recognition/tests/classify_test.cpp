#include <cmath>

#include "recognition_fixture.h"

namespace {

class ClassifyTest : public RecognitionTest {
 protected:
  // Two well separated classes in three channels, five patterns each.
  void TwoClasses() {
    SetClasses(2);
    UseChannels(3);
    float jitter[5][3] = {{0, 0, 0}, {0.2f, 0.1f, 0}, {0, 0.2f, 0.1f}, {0.1f, 0, 0.2f}, {0.2f, 0.2f, 0.15f}};
    for (auto& j : jitter) AddPattern(1, {1 + j[0], 2 + j[1], 3 + j[2]});
    for (auto& j : jitter) AddPattern(2, {3 + j[2], 1 + j[0], 2 + j[1]});
  }
};

TEST_F(ClassifyTest, EverySelectedClassifierRecordsClassesAndSteps) {
  TwoClasses();
  AddSample({1.1f, 2.1f, 3.1f}, 1);
  AddSample({1.1f, 2.1f, 3.0f});
  AddSample({3.1f, 1.1f, 2.1f}, 2);
  g_MethodFlags = ALGO_EUKLID | ALGO_KORRELATION | ALGO_MAHALANOBIS | ALGO_DFA;
  RecordingDrawing view;
  GetAnalysisPorts().liveDrawing.store(&view);
  ASSERT_EQ(CAnalyse::Classify(), 0);
  for (int m : {1, 2, 3, 5}) {
    SCOPED_TRACE(m);
    EXPECT_EQ(ClassIndex(m, 1), 1);
    EXPECT_EQ(ClassIndex(m, 2), 1);
    EXPECT_EQ(ClassIndex(m, 3), 2);
    // The record of sample s and method m sits at 5 (s - 1) + (m - 1).
    const ClassChangeRecord& r = g_pClassChanges[5 * 2 + (m - 1)];
    EXPECT_EQ(r.prevSample, 2);
    EXPECT_EQ(r.prevClass, 1);
    EXPECT_EQ(r.sample, 3);
    EXPECT_EQ(r.nClass, 2);
    EXPECT_EQ(r.method, m);
    EXPECT_EQ(r.valid, 1);
    EXPECT_EQ(g_pClassChanges[m - 1].prevSample, 0);  // the first sample has a record
  }
  EXPECT_EQ(ClassIndex(4, 1), 0);
  EXPECT_GT(g_pClassResult->GetAt(4, 1), 0.0f);
  EXPECT_EQ(g_pMethodDone[1], 0x7);
  // Steps are drawn from sample 2 on, never for the first sample.
  EXPECT_EQ(view.steps.size(), 8u);
  for (const auto& s : view.steps) EXPECT_GE(s.sample, 2);
  EXPECT_EQ(view.markers, (std::vector<int>{1, 3}));

  // Classified samples keep their class until the done bits are cleared.
  SetSample(1, {3.1f, 1.1f, 2.1f});
  view.steps.clear();
  ASSERT_EQ(CAnalyse::Classify(), 0);
  EXPECT_EQ(ClassIndex(1, 1), 1);
  EXPECT_EQ(ClassIndex(5, 1), 2);  // DFA redoes every sample
  EXPECT_EQ(view.steps.size(), 2u);
  std::fill(g_pMethodDone, g_pMethodDone + MethodDoneCount(), BYTE{0});
  ASSERT_EQ(CAnalyse::Classify(), 0);
  EXPECT_EQ(ClassIndex(1, 1), 2);
}

TEST_F(ClassifyTest, WithoutAViewNothingIsDrawnAndResultsStillCome) {
  TwoClasses();
  AddSample({1, 2, 3}, 1);
  AddSample({3, 1, 2}, 1);
  g_MethodFlags = ALGO_EUKLID | ALGO_DFA;
  ASSERT_EQ(CAnalyse::Classify(), 0);
  EXPECT_EQ(ClassIndex(1, 2), 2);
  EXPECT_EQ(ClassIndex(5, 2), 2);
}

TEST_F(ClassifyTest, DfaThresholdAndFailures) {
  TwoClasses();
  AddSample({1.1f, 2.1f, 3.1f});
  g_MethodFlags = ALGO_DFA;
  ASSERT_EQ(CAnalyse::Classify(), 0);
  float p = g_pClassResult->GetAt(4, 1);
  ASSERT_GT(p, 0.0f);
  g_Method.m_fDfaProbability = p;  // equal to the threshold: accepted
  ASSERT_EQ(CAnalyse::Classify(), 0);
  EXPECT_EQ(ClassIndex(5, 1), 1);
  g_Method.m_fDfaProbability = std::nextafter(p, 2.0f);
  ASSERT_EQ(CAnalyse::Classify(), 0);
  EXPECT_EQ(ClassIndex(5, 1), 0);
  EXPECT_FLOAT_EQ(g_pClassResult->GetAt(4, 1), 1.0f - p);

  // Too few patterns for the F test's degrees of freedom: no class, not class 1.
  g_Method.m_fDfaProbability = 0.0f;
  g_nPatterns = 0;
  AddPattern(1, {1, 2, 3});
  AddPattern(1, {1.2f, 2.1f, 3.3f});
  AddPattern(2, {3, 1, 2});
  AddPattern(2, {3.2f, 1.3f, 2.1f});
  ASSERT_EQ(CAnalyse::Classify(), 0);
  EXPECT_EQ(ClassIndex(5, 1), 0);
  EXPECT_FLOAT_EQ(g_pClassResult->GetAt(4, 1), 1.0f);

  g_nPatterns = 0;
  AddPattern(1, {1, 2, 3});
  AddPattern(2, {3, 1, 2});
  EXPECT_EQ(CAnalyse::Classify(), LDA_ERR_ROWS);

  // No channel in use: the discriminant analysis's answer for too few columns.
  UseChannels(0);
  EXPECT_EQ(CAnalyse::Classify(), LDA_ERR_COLUMNS);
}

// The discriminant analysis numbers its classes in the order they first
// appear among the patterns; the class a sample gets must be the pattern
// set's own class index all the same.
TEST_F(ClassifyTest, DfaGivesThePatternClassWhenALaterClassComesFirst) {
  SetClasses(3);
  UseChannels(3);
  float jitter[5][3] = {{0, 0, 0}, {0.2f, 0.1f, 0}, {0, 0.2f, 0.1f}, {0.1f, 0, 0.2f}, {0.2f, 0.2f, 0.15f}};
  for (auto& j : jitter) AddPattern(2, {3 + j[2], 1 + j[0], 2 + j[1]});
  for (auto& j : jitter) AddPattern(1, {1 + j[0], 2 + j[1], 3 + j[2]});
  AddSample({3.1f, 1.1f, 2.1f});
  AddSample({1.1f, 2.1f, 3.1f});
  g_MethodFlags = ALGO_DFA;
  ASSERT_EQ(CAnalyse::Classify(), 0);
  EXPECT_EQ(ClassIndex(5, 1), 2);
  EXPECT_EQ(ClassIndex(5, 2), 1);
  EXPECT_GT(g_pClassResult->GetAt(4, 1), 0.99f);

  // Class 2 has no patterns at all: the others keep their numbers.
  for (int i = 1; i <= 5; ++i) g_pMusterKlasse->SetAt(3, i);
  ASSERT_EQ(CAnalyse::Classify(), 0);
  EXPECT_EQ(ClassIndex(5, 1), 3);
  EXPECT_EQ(ClassIndex(5, 2), 1);
}

// Autoscaled rows have column means 0, and the discriminant analysis closes
// every row to unit sum before it whitens: a row and its negative become the
// same point. With two classes of equal size the autoscaled classes lie
// mirrored about the origin, so a sample beside class 2 and its mirror image
// beside class 1 get the same probabilities and the same class.
TEST_F(ClassifyTest, DfaAfterAutoscalingCannotTellMirroredSamplesApart) {
  TwoClasses();
  float mean[3];
  for (int c = 1; c <= 3; ++c) {
    double sum = 0.0;
    for (int i = 1; i <= g_nPatterns; ++i) sum += g_pMusterDaten->GetAt(i, c);
    mean[c - 1] = static_cast<float>(sum / g_nPatterns);
  }
  AddSample({3.1f, 1.1f, 2.1f});
  AddSample({2 * mean[0] - 3.1f, 2 * mean[1] - 1.1f, 2 * mean[2] - 2.1f});
  g_MethodFlags = ALGO_DFA;
  ASSERT_EQ(CAnalyse::Classify(), 0);  // no preprocessing: far apart
  EXPECT_EQ(ClassIndex(5, 1), 2);
  EXPECT_EQ(ClassIndex(5, 2), 1);

  g_Method.NormCode[4] = 0x08000000;
  ASSERT_EQ(CAnalyse::Classify(), 0);
  EXPECT_EQ(ClassIndex(5, 1), ClassIndex(5, 2));
  EXPECT_NEAR(g_pClassResult->GetAt(4, 1), g_pClassResult->GetAt(4, 2), 1e-3);
}

TEST_F(ClassifyTest, ErrorsEndTheRun) {
  TwoClasses();
  AddSample({1, 2, 3});
  g_MethodFlags = ALGO_MAHALANOBIS;
  g_nPatterns = 6;  // class 2 has a single pattern: singular
  EXPECT_EQ(CAnalyse::Classify(), 1);
  g_MethodFlags = ALGO_EUKLID;
  g_Method.NormCode[0] = 0x08000000;
  g_nPatterns = 1;
  EXPECT_EQ(CAnalyse::Classify(), PREP_ERR_AUTOSCALE);
  g_MethodFlags = ALGO_NEURONAL;
  g_nPatterns = 10;
  EXPECT_EQ(CAnalyse::Classify(), 1);  // no net
}

TEST_F(ClassifyTest, NetClassNamesMustMatchWhenCombined) {
  SetClasses(3);
  g_SubstanceNames[1] = "Äpfel";
  CNeuro::LoadNetBytes("n", "t\nx\n1\n0 0 0 0 0 0 0 0\n1\n3\n\xe4PFEL\nCLASS2\nclass3\n");
  g_MethodFlags = ALGO_NEURONAL;
  EXPECT_EQ(CAnalyse::CheckClassNames(), 1);
  g_MethodFlags = ALGO_NEURONAL | ALGO_EUKLID;
  EXPECT_EQ(CAnalyse::CheckClassNames(), 1);
  g_SubstanceNames[3] = "other";
  EXPECT_EQ(CAnalyse::CheckClassNames(), 0);
  g_MethodFlags = ALGO_NEURONAL;
  EXPECT_EQ(CAnalyse::CheckClassNames(), 1);
  g_MethodFlags = ALGO_ALL;
  SetClasses(2);  // fewer classes than the net
  EXPECT_EQ(CAnalyse::CheckClassNames(), 0);
}

TEST_F(ClassifyTest, NeuronalClassifiesTheRawSample) {
  SetClasses(2);
  UseChannels(2);
  AddPattern(1, {0, 0});
  AddPattern(2, {1, 1});
  AddSample({0.9f, 0.1f});
  AddSample({0.1f, 0.9f});
  CNeuro::LoadNetBytes("n", "t\nx\n2\n0 0 0 0 0 0 0 0\n1 1\n2\nclass1\nclass2\n0\n2 2\n2\n0 0\n1 0\n0 1\n1 1\n0 1 2 0\n");
  g_MethodFlags = ALGO_NEURONAL;
  ASSERT_EQ(CAnalyse::Classify(), 0);
  EXPECT_EQ(ClassIndex(4, 1), 1);
  EXPECT_EQ(ClassIndex(4, 2), 2);
  EXPECT_EQ(g_pMethodDone[2], 0x8);
}

// Classifying sample after sample reuses the prepared patterns and the
// discriminant fit; patterns changed in place between two runs must count.
TEST_F(ClassifyTest, PatternsChangedInPlaceAreUsedByTheNextRun) {
  TwoClasses();
  AddSample({1.1f, 2.1f, 3.1f});
  g_MethodFlags = ALGO_EUKLID | ALGO_DFA;
  g_Method.NormCode[0] = 0x08000000;  // autoscaling
  ASSERT_EQ(CAnalyse::Classify(), 0);
  EXPECT_EQ(ClassIndex(1, 1), 1);
  EXPECT_EQ(ClassIndex(5, 1), 1);

  // The two classes trade places, count and labels unchanged.
  for (int i = 1; i <= 5; ++i)
    for (int c = 1; c <= 3; ++c) {
      float a = g_pMusterDaten->GetAt(i, c), b = g_pMusterDaten->GetAt(i + 5, c);
      g_pMusterDaten->SetAt(b, i, c);
      g_pMusterDaten->SetAt(a, i + 5, c);
    }
  AddSample({1.1f, 2.1f, 3.1f});
  ASSERT_EQ(CAnalyse::Classify(), 0);
  EXPECT_EQ(ClassIndex(1, 1), 1);  // classified before: kept
  EXPECT_EQ(ClassIndex(1, 2), 2);
  EXPECT_EQ(ClassIndex(5, 1), 2);  // DFA redoes every sample
  EXPECT_EQ(ClassIndex(5, 2), 2);

  // Channel 3 alone (class 1 now holds 2..2.2 there, class 2 3..3.2) and
  // no preprocessing: a sample that is far from class 1 on channels 1 and 2
  // is class 1 all the same.
  g_Method.m_bChannels[0] = g_Method.m_bChannels[1] = 0;
  g_Method.NormCode[0] = 0;
  AddSample({1, 2, 2.1f});
  g_MethodFlags = ALGO_EUKLID;
  ASSERT_EQ(CAnalyse::Classify(), 0);
  EXPECT_EQ(ClassIndex(1, 3), 1);
}

}  // namespace
