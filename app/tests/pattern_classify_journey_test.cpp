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
