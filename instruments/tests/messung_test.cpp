/*
 * Drives CMessung through the global measurement state: a test sets globals, calls a method and
 * reads the globals back. The fixture's members build the data model and matrices before SetUp
 * calls CMessung::Init, and they outlive the Exit in TearDown. Callbacks in GetAcquisitionPorts
 * and GetDataPorts stand for the rest of the program, such as the PLS file name or the restoring
 * of a calibration. Files and run names go to the test directory through g_szLastMeasPath.
 */
#include "instruments/messung.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "data/data_ports.h"
#include "data/globals.h"
#include "data/measurement_file.h"
#include "data/tests/measurement_globals.h"
#include "instruments/acquisition_ports.h"
#include "instruments/calibration_procedure.h"
#include "platform/registry.h"
#include "platform/testing/recording_frame_sink.h"
#include "platform/testing/recording_ui_services.h"
#include "platform/testing/test_support.h"

namespace {

using velmora::testing::TestDir;

class MessungTest : public ::testing::Test {
 protected:
  FreshDataModel fresh_;
  // Built after fresh_ and destroyed before it. With 50 samples, index 51 is the first one
  // outside.
  MeasurementGlobals globals_{50, 14};
  void SetUp() override {
    CMessung::Init();
    g_MeasListNames.clear();
    g_szLastMeasPath = TestDir();
    g_szMessFile.clear();
  }
  void TearDown() override {
    CMessung::Exit();
    // Callbacks set by a test capture its local variables by reference, so they must not outlive
    // the test body.
    GetAcquisitionPorts() = AcquisitionPorts{};
    g_MeasListNames.clear();
    g_szLastMeasPath.clear();
  }
};

TEST_F(MessungTest, PhaseSettersSetPhaseFlowAndMark) {
  CMessung m;
  struct Case {
    void (CMessung::*set)(int);
    WORD phase;
    // In these rows the mark is the phase plus one, so a mark of 0 can mean that no phase was
    // noted for the sample.
    int mark;
    bool changed;
  } cases[] = {{&CMessung::SetPhaseMonitoring, 0, 1, true},
               {&CMessung::SetPhaseSammeln, 1, 2, false},
               {&CMessung::SetPhaseDesorbieren, 2, 3, false},
               {&CMessung::SetPhaseInjizieren, 3, 4, true},
               {&CMessung::SetPhaseNullgas, 5, 6, false}};
  for (const Case& c : cases) {
    // Each phase gets a flow of its own, so a setter that looked up the wrong entry would show;
    // phase 5 must give 105.
    g_nPhaseFlow[c.phase] = 100 + c.phase;
    // Cleared in each round, or the 1 left by monitoring would still be there when the collecting
    // phase expects 0.
    g_bPhaseChanged = 0;
    (m.*c.set)(7);
    EXPECT_EQ(g_nPhase, c.phase);
    EXPECT_FLOAT_EQ(g_fFlowSetpoint, 100.0f + c.phase);
    EXPECT_EQ(g_pPhase->GetAt(7), c.mark);
    EXPECT_EQ(g_bPhaseChanged, c.changed ? 1 : 0);
  }
  m.SetPhaseSammeln(51);  // outside the samples: no mark, no harm
  EXPECT_EQ(g_pPhase->GetAt(50), 0);
}

TEST_F(MessungTest, RunNamesCarryTheStampBeforeTheExtension) {
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so this is 1 February 2027. The expected 270102
  // therefore reads year, day, month.
  t.tm_year = 127;
  t.tm_mon = 1;
  t.tm_mday = 1;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  // Lets mktime work out daylight saving itself, so that hour 9 comes back as 09.
  t.tm_isdst = -1;
  EXPECT_EQ(CMessung::MakeRunName(std::mktime(&t)), TestDir() + "/noname_270102_090507.nos");
  g_szDefaultMessName = "plain";
  EXPECT_EQ(CMessung::MakeRunName(std::mktime(&t)), TestDir() + "/plain_270102_090507");
  g_szDefaultMessName = "noname.nos";
}

TEST_F(MessungTest, MakeFileNameTakesListedNamesOrKeepsAFileWithRoom) {
  CMessung m;
  // The list is empty here, so index 0 already equals the count and a new name is made.
  m.MakeFileName(0, 0);
  EXPECT_NE(g_szMessFile.find("noname_"), std::string::npos);

  g_MeasListNames = {"/x/a.nos", "/x/b.nos", "/x/c.nos"};
  for (int i = 0; i < 3; ++i) {
    m.MakeFileName(i, 0);
    EXPECT_EQ(g_szMessFile, g_MeasListNames[static_cast<std::size_t>(i)]);
  }
  const std::string current = TestDir() + "/current.nos";
  std::ofstream(current) << std::string(2000, 'x');
  g_Method.m_fMeasurementTime = 20;
  // The file holds 2000 bytes. A limit of 5000 leaves 3000 for the coming run and keeps the file;
  // 4000 leaves 2000 and leads to a new name.
  for (int maxSize : {5000, 4000}) {
    g_nMaxFileSize = maxSize;
    g_szMessFile = current;
    m.MakeFileName(4, 0);
    EXPECT_EQ(g_szMessFile == current, maxSize == 5000) << maxSize;
  }
  g_szMessFile = current;  // index equal to the count: always a new name
  g_nMaxFileSize = 5000;
  m.MakeFileName(3, 0);
  EXPECT_NE(g_szMessFile, current);
  g_Method.m_fMeasurementTime = 0;
  g_nMaxFileSize = 0;
}

TEST_F(MessungTest, WriteFileHeaderStartsAnEmptyMeasurement) {
  g_nSamples = 5;
  // SetAt takes the value first and the index after it: this puts mark 3 on sample 4, which must
  // read 0 after the header is written.
  g_pPhase->SetAt(3, 4);
  g_pResultFlag->SetAt(1, 2);
  g_Method.m_strComment = "old";
  g_MessMethod.m_nSections = 0x79;
  g_bRecognised = 1;
  g_nDilutionWindowFill = 9;
  g_pSensorName->SetString("TGS", 2);
  CMessung().WriteFileHeader(nullptr, 0);
  EXPECT_EQ(g_nSamples, 0);
  EXPECT_EQ(g_nCurSample, 1);
  EXPECT_EQ(g_pPhase->GetAt(4), 0);
  // An unset result flag is -1, unlike the phase mark, which is cleared to 0.
  EXPECT_EQ(g_pResultFlag->GetAt(2), -1);
  EXPECT_EQ(g_Method.m_strComment, "");
  EXPECT_EQ(g_MessMethod.m_nSections, 0);
  EXPECT_EQ(g_bRecognised, 0);
  EXPECT_EQ(g_nDilutionWindowFill, 0);
  EXPECT_EQ(g_pMessSensorName->GetString(2), "TGS");
  ASSERT_EQ(g_pEventList->size(), 1u);
  EXPECT_EQ((*g_pEventList)[0].sample, 1);
  EXPECT_FALSE(g_PlsResultFile.IsOpen());
  EXPECT_EQ(g_szMessFile, TestDir() + "/noname.nos");
  EXPECT_FLOAT_EQ(g_fDilutionP, 300.0f);
  EXPECT_FLOAT_EQ(g_fDilutionState1, 60.0f);
}

TEST_F(MessungTest, PlsResultFileOnlyWhenAskedAndWanted) {
  const std::string pls = TestDir() + "/run.pls";
  g_pDescriptorNames = new CStringArray{"Ethanol"};
  g_MethodFlags = ALGO_PLS_PREDICTION;
  GetAcquisitionPorts().plsResultFileName = [&] { return pls; };
  GetAcquisitionPorts().analyseViewShown = [] { return true; };
  CMessung m;
  m.WriteFileHeader("a.nos", 0x1000);  // only one of the two bits
  EXPECT_FALSE(g_PlsResultFile.IsOpen());
  m.WriteFileHeader("a.nos", MESSUNG_PLS_FILE);
  ASSERT_TRUE(g_PlsResultFile.IsOpen());
  std::ifstream in(pls, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // A search backwards from position 0 can only match at the start, so this checks how the file
  // begins.
  EXPECT_EQ(text.rfind("[FileInfo]\r\nVersion = 1.0\r\nCreated = ", 0), 0u);
  EXPECT_NE(text.find("[PLS]\r\n; a.nos\r\nDescriptor = Ethanol\r\n"), std::string::npos);
  m.EndMessung();
  EXPECT_FALSE(g_PlsResultFile.IsOpen());

  velmora::testing::ScopedRecordingFrameSink frame;
  // The directory does not exist, so opening fails and the result file must stay closed although
  // it was asked for.
  GetAcquisitionPorts().plsResultFileName = [&] { return TestDir() + "/no/such/dir.pls"; };
  m.WriteFileHeader("a.nos", MESSUNG_PLS_FILE);
  EXPECT_FALSE(g_PlsResultFile.IsOpen());
  delete g_pDescriptorNames;
  g_pDescriptorNames = nullptr;
  g_MethodFlags = ALGO_LOADINGS;
}

TEST_F(MessungTest, EndMessungEndsTheRunAndRestoresAfterACalibrationRun) {
  velmora::testing::RecordingUiServices ui;
  velmora::testing::ScopedRecordingFrameSink frame;
  int restores = 0;
  GetAcquisitionPorts().restoreCalibration = [&] {
    ++restores;
    // Reports a failed restore: the user gets the message, yet the calibration flag must still be
    // cleared and the restore not tried twice.
    return false;
  };
  g_bMessungRunning = 1;
  g_bRunMode = 1;
  g_Method.m_bAutosample = 1;
  g_bCalibrationRun = 1;
  CMessung().EndMessung();
  EXPECT_EQ(g_bMessungRunning, 0);
  EXPECT_EQ(g_bRunMode, 0);
  EXPECT_EQ(g_Method.m_bAutosample, 0);
  EXPECT_EQ(g_bCalibrationRun, 0);
  EXPECT_EQ(restores, 1);
  EXPECT_EQ(ui.last().text, "Failed to restore old device settings");
  EXPECT_EQ(g_hAcquisitionEvent->Wait(0), WAIT_OBJECT_0);
}

TEST_F(MessungTest, ReaderResetsThroughTheRunState) {
  const std::string path = TestDir() + "/missing.nos";
  g_szMessFile = "x.nos";
  GetDataPorts().resetMeasurement = &CMessung::ResetForReader;  // as the program wires it
  EXPECT_EQ(CDateiMeasurement::ReadMeasurementFile(path.c_str()), MEAS_ERR_NOT_MEAS_FILE);
  // TearDown resets the acquisition ports but not this data port, so it is cleared here.
  GetDataPorts().resetMeasurement = nullptr;
  EXPECT_EQ(g_szMessFile, TestDir() + "/noname.nos");
}

}  // namespace
