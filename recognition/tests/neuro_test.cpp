#include "recognition/neuro.h"

#include <sys/stat.h>

#include <fstream>

#include "platform/testing/recording_ui_services.h"
#include "platform/testing/test_support.h"
#include "recognition_fixture.h"

namespace {

std::string NetFile(const char* name) { return velmora::testing::SourceDir() + "/recognition/tests/data/nets/" + name; }

class NeuroTest : public RecognitionTest {
 protected:
  int ClassifySample(std::initializer_list<float> raw) {
    SetSample(3, raw);
    BYTE cls = 0xFF;
    int rc = CNeuro::Classify(3, &cls);
    return rc ? -rc : cls;
  }
};

TEST_F(NeuroTest, WellFormedNetLoadsAndClassifies) {
  ASSERT_EQ(CNeuro::LoadNet(NetFile("well_formed.svq").c_str()), 0);
  EXPECT_EQ(CNeuro::IsNetLoaded(), 1);
  EXPECT_EQ(g_szNetTitle, "Test net");
  EXPECT_EQ(g_nNetInputs, 3);
  EXPECT_EQ(g_nNetUsedInputs, 2);
  EXPECT_EQ(g_pNetChannel->GetAt(3), 0);
  EXPECT_EQ(g_nNetClasses, 3);
  ASSERT_EQ(g_NetClassNames.size(), 4u);
  EXPECT_EQ(g_NetClassNames[1], "alpha");  // the word before the first blank
  EXPECT_EQ(g_NetClassNames[2], "Beta");
  EXPECT_EQ(g_nNetNodeCount, 4);
  EXPECT_EQ(g_nNetWeightLength, 2);
  EXPECT_FLOAT_EQ(g_pNetNormStats->GetAt(3, 2), 4.0f);

  // Codes 1, 0, 4: subtract row 1, then subtract row 2 and divide by row 3.
  EXPECT_EQ(ClassifySample({2.5f, 5.0f, 99}), 2);  // (1, 1): node 2
  // (0, 0): node 1 (label 0) is the best, node 3 the second: its label counts.
  EXPECT_EQ(ClassifySample({0.5f, 1.0f}), 3);
  // Equal distances to nodes 1 and 2 only: node 2 is the best.
  EXPECT_EQ(ClassifySample({1.5f, 3.0f}), 2);
}

TEST_F(NeuroTest, ShortAndMalformedFilesLoadAsFarAsTheyGo) {
  for (const char* name : {"short.svq", "garbage.svq", "huge_map.svq", "title_only.svq"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(CNeuro::LoadNet(NetFile(name).c_str()), 0);
    EXPECT_EQ(CNeuro::IsNetLoaded(), 1);
    EXPECT_LE(g_nNetInputs, g_nChannels);
    EXPECT_LE(g_szNetTitle.size(), 3 * kNetTitleChars);
    EXPECT_EQ(g_nNetNodeCount, 0);
    EXPECT_EQ(ClassifySample({1, 1}), -1);  // no map to compare with
  }
  EXPECT_EQ(CNeuro::LoadNetBytes("empty", ""), 0);
  EXPECT_EQ(ClassifySample({1, 1}), -1);
}

TEST_F(NeuroTest, NamesTitleAndLabelsAreBounded) {
  ASSERT_EQ(CNeuro::LoadNet(NetFile("bounds.svq").c_str()), 0);
  EXPECT_EQ(g_szNetTitle.size(), kNetTitleChars);
  EXPECT_EQ(g_NetClassNames[1], "AVeryLongClassNameOfMo");
  ASSERT_EQ(g_nNetNodeCount, 4);
  // Labels 7 and -3 name no class of the net (2 classes): none.
  EXPECT_EQ((*g_pNetNodes)[1], 0);
  EXPECT_EQ((*g_pNetNodes)[2], 0);
  EXPECT_EQ((*g_pNetNodes)[3], 2);
  EXPECT_EQ(ClassifySample({0, 0}), 0);  // nodes 1 and 2 both without a class
  EXPECT_EQ(ClassifySample({0.1f, 0.9f}), 2);
}

TEST_F(NeuroTest, TooManyInputsRefusesTheNet) {
  velmora::testing::RecordingUiServices ui;
  ASSERT_EQ(CNeuro::LoadNet(NetFile("well_formed.svq").c_str()), 0);
  EXPECT_EQ(CNeuro::LoadNet(NetFile("too_many_inputs.svq").c_str()), -2);
  EXPECT_EQ(CNeuro::IsNetLoaded(), 0);
  EXPECT_EQ(g_nNetInputs, 9);
  EXPECT_EQ(g_szNetTitle, "Oversized net");
  ASSERT_EQ(ui.count(), 1u);
  EXPECT_EQ(ui.last().stringId, IDS_NET_TOO_MANY_INPUTS);
  EXPECT_EQ(ClassifySample({1, 1}), -1);

  // As many inputs as channels is accepted.
  std::string net = "t\nx\n8\n0 0 0 0 0 0 0 0\n1 1 1 1 1 1 1 1\n0\n0\n1 4\n8\n";
  EXPECT_EQ(CNeuro::LoadNetBytes("eight", net), 0);
  EXPECT_EQ(g_nNetUsedInputs, 8);
}

TEST_F(NeuroTest, MissingFileKeepsTheNetAndAnyPathLengthIsTaken) {
  ASSERT_EQ(CNeuro::LoadNet(NetFile("well_formed.svq").c_str()), 0);
  std::string missing = velmora::testing::TestDir() + "/" + std::string(400, 'n') + ".svq";
  EXPECT_EQ(CNeuro::LoadNet(missing.c_str()), -1);
  EXPECT_EQ(CNeuro::IsNetLoaded(), 1);
  EXPECT_EQ(g_nNetNodeCount, 4);
  EXPECT_EQ(g_szNetFile, missing);
  EXPECT_EQ(CNeuro::LoadNet(velmora::testing::TestDir().c_str()), -1);  // a folder
}

TEST_F(NeuroTest, PreprocessingFailuresAndSmallMaps) {
  ASSERT_EQ(CNeuro::LoadNetBytes("unit", "t\nx\n2\n2 5 0 0 0 0 0 0\n1 1\n1\nA\n0\n1 4\n2\n0 0\n1 0\n0 1\n1 1\n0 1 1 1\n"), 0);
  EXPECT_EQ(ClassifySample({0, 0}), -2);    // zero length
  EXPECT_EQ(ClassifySample({-1, 2}), -2);   // logarithm of a negative value
  EXPECT_EQ(ClassifySample({3, 4}), 1);     // (0.6, 0.8), then logarithms
  ASSERT_EQ(CNeuro::LoadNetBytes("small", "t\nx\n2\n0 0 0 0 0 0 0 0\n1 1\n0\n0\n1 3\n2\n0 0\n1 0\n0 1\n1 1 1\n"), 0);
  EXPECT_EQ(g_nNetNodeCount, 3);
  EXPECT_EQ(ClassifySample({0, 0}), -1);  // fewer than 4 nodes
}

}  // namespace

TEST_F(NeuroTest, SpecialFilesAreNoNet) {
  // Endless devices and a FIFO are refused before anything is read.
  const std::string fifo = velmora::testing::TestDir() + "/pipe.svq";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& p : {std::string("/dev/zero"), std::string("/dev/urandom"), fifo, velmora::testing::TestDir()}) {
    EXPECT_EQ(CNeuro::LoadNet(p.c_str()), -1) << p;
    EXPECT_EQ(CNeuro::IsNetLoaded(), 0) << p;
  }
}
