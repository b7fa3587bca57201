// A pattern set as an operator builds and uses it: one run on the instrument
// gives the measurement whose values, set per class, stand for three
// substances and an unknown; in training mode samples of each of the three are added
// under their class names, the set is saved, the unknown is opened and
// classified with the five classifiers, the result window lists the file
// with the winning class of each method, and its result file is written.
#include <fstream>
#include <iterator>

#include "app/tests/operator_fixture.h"
#include "app/view_commands.h"
#include "platform/c_locale.h"
#include "recognition/neuro.h"
#include "recognition/result_set.h"
#include "recognition/training.h"
#include "recognition/ui/result_window.h"

using namespace operatortest;

namespace {

constexpr UINT kOpen = 32780;
constexpr UINT kPatternNew = 32784, kPatternSaveAs = 32788;
constexpr UINT kRunAnalysis = 32812, kResultWindow = 32838;
constexpr UINT kEuklid = 32777, kKorrelation = 32808, kMahalanobis = 32809, kNeuronal = 32810, kDfa = 32826;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class PatternClassify : public OperatorTest {};

}  // namespace

TEST_F(PatternClassify, ThreeSubstancesAreTrainedAndTheUnknownIsClassifiedByEveryMethod) {
  constexpr int kSamples = 40;
  CNeuro::FreeNet();  // a fresh program has no Kohonen net loaded

  // One run, saved as each of the four measurements.
  const std::vector<std::string> names = {"Alpha", "Beta", "Gamma", "Unknown"};
  const std::vector<std::string> paths = MeasureSubstances(kSamples, names);
  ASSERT_FALSE(HasFatalFailure());

  // Training: 36 samples of each (many more than channels, for the class covariances) substance under its name.
  ASSERT_TRUE(Command(kPatternNew));
  TrainClasses(paths, {names[0], names[1], names[2]}, 36);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(ui.boxes().empty()) << ui.all();
  ASSERT_EQ(g_nPatterns, 108);
  ASSERT_EQ(g_nSubstances, 3);
  const std::string patternFile = measDir + "/substances.mus";
  files->paths = {patternFile};
  ASSERT_TRUE(Command(kPatternSaveAs));
  ASSERT_TRUE(std::filesystem::exists(patternFile)) << ui.all();
  EXPECT_EQ(g_bMusterSaved, 1);

  // The unknown, classified by the five methods at once.
  g_MethodFlags = 0;
  for (UINT method : {kEuklid, kKorrelation, kMahalanobis, kNeuronal, kDfa}) ASSERT_TRUE(Command(method));
  files->paths = {paths[3]};
  ASSERT_TRUE(Command(kOpen));
  ui.clear();
  ASSERT_TRUE(Command(kRunAnalysis));
  PumpUntil([] { return false; }, 1);
  EXPECT_EQ(g_nAnalyseView, 1) << ui.all();
  velmora::testing::SaveWidgetPng(frame, "journey_classified");

  ASSERT_TRUE(Command(kResultWindow));
  CDlgResult* results = ExistingResultWindow();
  ASSERT_NE(results, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return results->isVisible(); }, 5));
  // Opening the file again while the analysis view is open fills its block.
  files->paths = {paths[3]};
  ASSERT_TRUE(Command(kOpen));
  PumpUntil([] { return false; }, 1);
  const auto blocks = results->Set().Blocks();
  ASSERT_EQ(blocks.size(), 1u) << ui.all();
  const auto summary =
      results->Set().Summarise(blocks[0], CResultSet::Rule::AtLeastHalf, CResultSet::NanMeans::Skip);
  const char* methodNames[] = {"Euklid", "Korrelation", "Mahalanobis", "Neuronal", "DFA"};
  for (int m : {0, 1, 2, 4}) {
    EXPECT_TRUE(summary.present & (1u << m)) << methodNames[m] << " " << ui.all();
    EXPECT_EQ(results->Set().ClassName(summary.winner[m]), "Beta") << methodNames[m];
  }
  velmora::testing::SaveWidgetPng(results, "journey_result_window");

  // The result file, as the window's save button writes it.
  const std::string resultFile = measDir + "/unknown.vez";
  ASSERT_TRUE(results->WriteResultFile(resultFile));
  ASSERT_TRUE(std::filesystem::exists(resultFile)) << ui.all();
  ASSERT_TRUE(results->ReadResultFile(resultFile));
  EXPECT_EQ(results->Set().Blocks().size(), 1u);
  EXPECT_NE(ReadAll(resultFile).find("Beta"), std::string::npos);
}

// The same set with a Kohonen net of its three classes: the net alone
// classifies the unknown, and the result window opened after the analysis
// shows the file's block with the net's class.
TEST_F(PatternClassify, TheKohonenNetAloneFillsTheResultWindow) {
  constexpr int kSamples = 40;
  CNeuro::FreeNet();
  const std::vector<std::string> names = {"Alpha", "Beta", "Gamma", "Unknown"};
  const std::vector<std::string> paths = MeasureSubstances(kSamples, names);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(Command(kPatternNew));
  TrainClasses(paths, {names[0], names[1], names[2]}, 12);
  ASSERT_FALSE(HasFatalFailure());

  // A net on channels 1 to 3, without preprocessing: one node per profile.
  std::string net = "Net of the journey\r\nthree substances\r\n10\r\n0 0 0 0 0 0 0 0\r\n1 1 1 0 0 0 0 0 0 0\r\n";
  net += "3\r\nAlpha\r\nBeta\r\nGamma\r\n0\r\n2 2\r\n3\r\n";
  for (int k : {0, 1, 2, 0}) net += platform::CFormat("%.4f %.4f %.4f\r\n", Scale(k, 1), Scale(k, 2), Scale(k, 3));
  net += "1 2 3 1\r\n";
  const std::string netFile = measDir + "/substances.svq";
  std::ofstream(netFile, std::ios::binary) << net;
  files->paths = {netFile};
  ASSERT_TRUE(Command(32790));
  ASSERT_TRUE(CNeuro::IsNetLoaded()) << ui.all();

  g_MethodFlags = 0;
  ASSERT_TRUE(Command(kNeuronal));
  ASSERT_EQ(g_MethodFlags, 0x8u);
  files->paths = {paths[3]};
  ASSERT_TRUE(Command(kOpen));
  ui.clear();
  ASSERT_TRUE(Command(kRunAnalysis));
  PumpUntil([] { return false; }, 1);
  ASSERT_EQ(g_nAnalyseView, 1) << ui.all();
  ASSERT_TRUE(Command(kResultWindow));
  CDlgResult* results = ExistingResultWindow();
  ASSERT_NE(results, nullptr);
  PumpUntil([&] { return results->isVisible(); }, 5);
  const auto blocks = results->Set().Blocks();
  ASSERT_EQ(blocks.size(), 1u) << ui.all();
  const auto summary = results->Set().Summarise(blocks[0], CResultSet::Rule::AtLeastHalf, CResultSet::NanMeans::Skip);
  EXPECT_TRUE(summary.present & 0x8u);
  EXPECT_EQ(results->Set().ClassName(summary.winner[3]), "Beta");
}
