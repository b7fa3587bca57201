/*
 * Runs calibrations end to end without an instrument: sections are parsed from INI text, checked,
 * turned into factors from measured data, and sent to a fake device that keeps what it receives.
 * The early tests call the calibration object directly. The later ones go through
 * StartDeviceCalibration and FinishCalibrationRun, where the device's own values are read first,
 * so that they can be put back if the run yields no factor. The procedure communicates through
 * globals (the measurement matrix, the run flag, the edit hook), so the fixture resets them around
 * each test. Results are judged by the vectors sent, the return codes and the last user message.
 */
#include "instruments/calibration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>

#include "data/globals.h"
#include "data/tests/measurement_globals.h"
#include "instruments/acquisition_ports.h"
#include "instruments/calibration_procedure.h"
#include "instruments/messung.h"
#include "platform/testing/recording_frame_sink.h"
#include "platform/testing/recording_ui_services.h"
#include "platform/testing/test_support.h"

namespace {

// Stands in for the instrument: records what is sent and answers as told.
class FakeDevice : public CCalibrationDevice {
 public:
  // Starts out open; a test that wants the opening to fail sets this to false and puts the code in
  // openResult.
  bool open = true;
  int openResult = 0;
  int setResult = 0;
  bool intReply = false;
  DWORD reply = 0;
  bool readOk = true;
  bool writeOk = true;
  // Runs parallel to codes: entry i holds the values that came with parameter code i.
  std::vector<std::vector<float>> sent;
  std::vector<int> codes;
  int methodsWritten = 0;
  CCorrectionTable table;

  bool IsOpen() override { return open; }
  // Only a result of 0 opens the device; with any other code the open flag stays as it was.
  int Open() override {
    if (openResult == 0) open = true;
    return openResult;
  }
  // Records the call before returning setResult, so a transfer that reports an error still counts
  // in sent. Tests that expect nothing to be sent therefore compare the size of sent, not the
  // return code.
  int SetParameter(int code, const std::vector<float>& values, bool& hasIntReply, DWORD& replyValue) override {
    codes.push_back(code);
    sent.push_back(values);
    hasIntReply = intReply;
    replyValue = reply;
    return setResult;
  }
  // Fills in the correction table alone; the other fields of the method keep what the caller had
  // in them. On failure the method is not touched at all.
  bool ReadConfiguration(CMethodParams& method) override {
    if (!readOk) return false;
    method.m_Correction = table;
    return true;
  }
  // The call is counted even if writeOk makes it fail.
  bool WriteMethod(CMethodParams&) override {
    ++methodsWritten;
    return writeOk;
  }
};

// NEWMAT vectors count from 1, hence the separate index beside the range loop.
NEWMAT::RowVector Row(std::initializer_list<double> v) {
  NEWMAT::RowVector r(static_cast<int>(v.size()));
  int i = 1;
  for (double x : v) r(i++) = x;
  return r;
}

// The spelling varies on purpose: lower-case section and key names, blanks and a tab around the
// equals sign, and units after numbers. The first section describes a measured calibration; the
// second has a measurement time of 0 and so takes the path that only edits values.
const char* kFile =
    "; two calibrations\n"
    "[calibration1]\n"
    "CalibrationType = 1\n"
    "referencevalue1 = 0.5 ppm\n"
    "ReferenceValue2 = 0\n"
    "ReferenceValue3 =\t3.0\n"
    "CalibrationName = Standard\n"
    "SubstanceConcentration = 10 ppm\n"
    "SampleInterval = 0.5\n"
    "MeasurementTime = 20\n"
    "ZeroPointCount = 2\n"
    "DilutionMax = 12.5\n"
    "Dilution = true\n"
    "DilutionAuto = yes\n"
    "First = 2\n"
    "Last = 4\n"
    "[Calibration2]\n"
    "CalibrationType = 2\n"
    "ReferenceValue1 = 3\n"
    "MeasurementTime = 0\n"
    "SampleInterval = 0.01\n";

// The restore wait is set to 0 so that tests do not pause, and goes back to 200 afterwards. The
// edit hook and the run flag are globals that outlive a test; a hook left behind would answer the
// next test's dialog.
class CalibrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataModel();
    g_nCalibrationRestoreWaitMs = 0;
  }
  void TearDown() override {
    g_nCalibrationRestoreWaitMs = 200;
    GetAcquisitionPorts().editCalibrationValues = nullptr;
    g_bCalibrationRun = 0;
  }
  velmora::testing::RecordingUiServices ui_;
};

TEST_F(CalibrationTest, LoadsASectionOfTheFile) {
  std::string path = velmora::testing::TestDir() + "/cal.ini";
  std::ofstream(path) << kFile;
  CCalibration cal;
  ASSERT_TRUE(cal.LoadFile(1, path.c_str()));
  EXPECT_EQ(cal.GetType(), 1);
  ASSERT_EQ(cal.m_Reference.Nrows(), 3);
  EXPECT_DOUBLE_EQ(cal.m_Reference(1, 1), 0.5);
  EXPECT_DOUBLE_EQ(cal.m_Reference(3, 1), 3.0);
  // Loading sets the factor to 1 even where the reference is 0, as it is for channel 2.
  // ResetFactors and ComputeFactors are what give such a channel the factor 0.
  EXPECT_DOUBLE_EQ(cal.m_Factors(2, 1), 1.0);
  EXPECT_EQ(cal.m_strCalibrationName, "Standard");
  EXPECT_EQ(cal.m_strSubstanceConcentration, "10 ppm");
  EXPECT_FLOAT_EQ(cal.m_CalMethod.m_fSampleInterval, 0.5f);
  EXPECT_FLOAT_EQ(cal.m_CalMethod.m_fDilutionMax, 12.5f);
  // The section names no chamber flow, so 400 is a preset that loading has to leave in place.
  EXPECT_FLOAT_EQ(cal.m_CalMethod.m_fChamberFlow, 400.0f);
  EXPECT_EQ(cal.m_CalMethod.m_maxDurchlaufAuto, 2);
  EXPECT_EQ(cal.m_CalMethod.m_bDilution, 1);
  EXPECT_EQ(cal.m_CalMethod.m_messDurchlaeufe, 1);
  // The mask checks that the two lowest bits are both set and ignores the others.
  EXPECT_EQ(cal.m_CalMethod.m_nSections & 0x03, 0x03);

  // Measurement time 0: valid whatever the sample interval.
  CCalibration values;
  EXPECT_TRUE(values.LoadFile(2, path.c_str()));
  EXPECT_FALSE(values.LoadFile(3, path.c_str()));
  EXPECT_FALSE(values.LoadFile(1, (path + ".missing").c_str()));
  // A folder, a device or a FIFO is no calibration file: refused, nothing read.
  const std::string fifo = velmora::testing::TestDir() + "/pipe.ini";
  // Opening a FIFO for reading normally blocks until a writer appears, and /dev/zero never ends.
  // The kind of file has to be checked before it is read, or this test would hang instead of
  // failing.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& p : {velmora::testing::TestDir(), std::string("/dev/zero"), fifo})
    EXPECT_FALSE(values.LoadFile(1, p.c_str())) << p;
  CCalibration copy(cal);
  EXPECT_EQ(copy.m_strCalibrationName, "Standard");
  EXPECT_DOUBLE_EQ(copy.m_Reference(3, 1), 3.0);
}

// Keys 1 to 10 and 12 are present. Counting stops at the gap, so key 12 is ignored and 10 rows
// remain; going past 9 also covers numbers of two digits.
TEST_F(CalibrationTest, ReferenceCountStopsAtTheFirstMissingKey) {
  std::string text = "[Calibration1]\nCalibrationType=2\n";
  for (int i = 1; i <= 10; ++i) text += "ReferenceValue" + std::to_string(i) + "=2\n";
  text += "ReferenceValue12=2\n";
  CCalibration cal;
  EXPECT_TRUE(cal.LoadText(1, text));
  EXPECT_EQ(cal.m_Reference.Nrows(), 10);
}

// Each case adds its lines to a valid base section, so the added lines alone decide the outcome.
// Where a key is given twice, the case relies on the later value counting. Last=1 fails because it
// lies before First=2, and the two dilution cases mark the limit of the channel number: 10 passes,
// 11 does not.
TEST_F(CalibrationTest, Validity) {
  struct Case {
    const char* extra;
    bool valid;
  } cases[] = {
      {"", true},
      {"SampleInterval=0.05\n", false},
      {"ZeroPointCount=0\n", false},
      {"First=0\n", false},
      {"Last=1\n", false},
      {"First=50\nLast=60\n", false},  // 20 s / 0.5 s = 40 samples
      {"Dilution=1\nDilutionAuto=0\nDilutionChannel=11\n", false},
      {"Dilution=1\nDilutionAuto=0\nDilutionChannel=10\n", true},
      {"CalibrationType=3\n", false},
      {"MeasurementTime=-1\n", false},
  };
  for (const Case& c : cases) {
    // Names the added lines in a failure message, as all cases share one check.
    SCOPED_TRACE(c.extra);
    std::string text = std::string("[Calibration1]\nCalibrationType=1\nReferenceValue1=2\nSampleInterval=0.5\n"
                                   "MeasurementTime=20\nZeroPointCount=1\nFirst=2\nLast=4\n") + c.extra;
    CCalibration cal;
    EXPECT_EQ(cal.LoadText(1, text), c.valid);
  }
}

TEST_F(CalibrationTest, ComputesFactorsFromTheMeanOfTheWindow) {
  CFloatMatrix data(0, 10, 1, 3);
  for (int s = 0; s <= 10; ++s) {
    // Samples outside the window 2 to 4 hold 99, so a window that is off by one sample shifts the
    // mean far from 0.8.
    data.SetAt(s >= 2 && s <= 4 ? 0.8f : 99.0f, s, 1);
    data.SetAt(5.0f, s, 2);
    data.SetAt(2.0f, s, 3);
  }
  CCalibration cal;
  cal.LoadText(1, "[Calibration1]\nCalibrationType=1\nReferenceValue1=0.5\nReferenceValue2=0\nReferenceValue3=3\n"
                  "SampleInterval=1\nMeasurementTime=10\nZeroPointCount=1\nFirst=2\nLast=4\n");
  // For type 1, values below 1 are inverted first: reference 0.5 becomes 2 and mean 0.8 becomes
  // 1.25. Channel 3 is above 1 and is used as it is: (3 - 1) / (2 - 1) = 2. Channel 2 has
  // reference 0 and gets the factor 0 without making the call fail.
  ASSERT_TRUE(cal.ComputeFactors(data));
  EXPECT_NEAR(cal.m_Factors(1, 1), 4.0, 1e-5);  // (2 - 1) / (1.25 - 1)
  EXPECT_EQ(cal.m_Factors(2, 1), 0.0);            // not calibrated
  EXPECT_NEAR(cal.m_Factors(3, 1), 2.0, 1e-9);

  cal.m_nType = 2;  // (R - 1) / (m - 1): 3 and 2 give 2
  ASSERT_TRUE(cal.ComputeFactors(data));
  EXPECT_NEAR(cal.m_Factors(3, 1), 2.0, 1e-9);

  // A mean of 0 and a mean of exactly 1 leave no usable factor.
  for (float bad : {0.0f, 1.0f}) {
    for (int s = 0; s <= 10; ++s) data.SetAt(bad, s, 3);
    // Only channel 3 was changed, yet the whole computation is refused: one undefined channel is
    // enough. With a mean of 1 the divisor m - 1 is 0.
    EXPECT_FALSE(cal.ComputeFactors(data));
  }
  cal.m_CalMethod.m_nLast = 12;  // beyond the data
  EXPECT_FALSE(cal.ComputeFactors(data));
}

TEST_F(CalibrationTest, SendResultsAndRefusedFactors) {
  FakeDevice dev;
  CCalibration cal;
  cal.m_nType = 2;
  cal.m_Factors.ReSize(2, 1);
  cal.m_Factors(1, 1) = 1.5;
  cal.m_Factors(2, 1) = 0;
  // One float per channel is sent from the first column, under the parameter code that belongs to
  // type 2. A factor of 0 is a legal value and marks a channel that is not calibrated.
  EXPECT_EQ(cal.SendToDevice(dev), 0);
  ASSERT_EQ(dev.codes, std::vector<int>{PARAM_CALIBRATION_DIVISOR});
  EXPECT_EQ(dev.sent[0], (std::vector<float>{1.5f, 0.0f}));
  dev.intReply = true;
  // These three answers are handed through unchanged, so the caller can tell them apart; any other
  // answer, such as 7 below, becomes CALIBRATION_ERR_ANSWER.
  for (DWORD answer : {0u, 246u, 255u}) {
    dev.reply = answer;
    EXPECT_EQ(cal.SendToDevice(dev), static_cast<int>(answer));
  }
  dev.reply = 7;
  EXPECT_EQ(cal.SendToDevice(dev), CALIBRATION_ERR_ANSWER);
  dev.intReply = false;
  dev.setResult = -12;
  // Errors from the transfer, and below from opening, come back with their own codes.
  EXPECT_EQ(cal.SendToDevice(dev), -12);
  dev.open = false;
  dev.openResult = 5;
  EXPECT_EQ(cal.SendToDevice(dev), 5);
  dev.open = true;
  dev.setResult = 0;

  // An infinite factor and an empty matrix must both be refused before the device is called, which
  // the unchanged count shows.
  const std::size_t before = dev.sent.size();
  cal.m_Factors(2, 1) = INFINITY;
  EXPECT_EQ(cal.SendToDevice(dev), CALIBRATION_ERR_BAD_FACTORS);
  cal.m_Factors.CleanUp();
  EXPECT_EQ(cal.SendToDevice(dev), CALIBRATION_ERR_BAD_FACTORS);
  EXPECT_EQ(dev.sent.size(), before);
}

TEST_F(CalibrationTest, DeviceValuesNeutralFactorsAndRestore) {
  FakeDevice dev;
  // Channels 1 and 3 hold values of type 2, channel 2 one of type 1. Read for type 2 this gives
  // three rows, up to the highest matching channel, and two columns, after the longest row; the 9
  // of channel 2 must not appear.
  dev.table.SetChannel(1, 2, Row({1.25, 7}));
  dev.table.SetChannel(2, 1, Row({9}));
  dev.table.SetChannel(3, 2, Row({0.5}));
  CCalibration cal;
  cal.LoadText(1, "[Calibration1]\nCalibrationType=2\nReferenceValue1=2\nReferenceValue2=2\nReferenceValue3=0\n");
  ASSERT_TRUE(cal.ReadDeviceValues(dev));
  ASSERT_EQ(cal.m_DeviceValues.Nrows(), 3);
  ASSERT_EQ(cal.m_DeviceValues.Ncols(), 2);
  EXPECT_DOUBLE_EQ(cal.m_DeviceValues(1, 2), 7.0);
  EXPECT_DOUBLE_EQ(cal.m_DeviceValues(2, 1), 0.0);  // of another type
  // The neutral factor is 1 only where a channel has both a reference and a device value. Channel
  // 2 lacks the device value, channel 3 the reference, so both get 0.
  cal.ResetFactors();
  EXPECT_DOUBLE_EQ(cal.m_Factors(1, 1), 1.0);
  EXPECT_DOUBLE_EQ(cal.m_Factors(2, 1), 0.0);
  EXPECT_DOUBLE_EQ(cal.m_Factors(3, 1), 0.0);

  // Only the first column goes back, so the 7 of channel 1 is not sent. One method write follows.
  ASSERT_TRUE(cal.Restore(dev, 3));
  EXPECT_EQ(dev.sent.back(), (std::vector<float>{1.25f, 0.0f, 0.5f}));
  EXPECT_EQ(dev.methodsWritten, 1);

  // An instrument without values of this type: former values are not kept,
  // and nothing is sent back.
  dev.table.Clear();
  ASSERT_TRUE(cal.ReadDeviceValues(dev));
  EXPECT_EQ(cal.m_DeviceValues.Nrows(), 0);
  const std::size_t sends = dev.sent.size();
  // Having nothing to restore counts as success.
  EXPECT_TRUE(cal.Restore(dev, 1));
  EXPECT_EQ(dev.sent.size(), sends);
  dev.readOk = false;
  EXPECT_FALSE(cal.ReadDeviceValues(dev));
}

// Plays the edit dialog: it changes the matrix in place, and true means the user accepted.
bool AcceptEdits(NEWMAT::Matrix& factors, const NEWMAT::Matrix&) {
  factors(1, 1) = 3.5;
  return true;
}
// Changes the matrix before refusing, so a caller that used the edits in spite of the false result
// would send 99.
bool CancelEdits(NEWMAT::Matrix& factors, const NEWMAT::Matrix&) {
  factors(1, 1) = 99;
  return false;
}

TEST_F(CalibrationTest, ValuesOnlyPathSendsTheEditedReferencesAndCancelSendsNothing) {
  velmora::testing::ScopedRecordingFrameSink frame;
  FakeDevice dev;
  CCalibration chosen;
  ASSERT_TRUE(chosen.LoadText(2, kFile));
  GetAcquisitionPorts().editCalibrationValues = AcceptEdits;
  // Section 2 has measurement time 0, so no run begins and no start callback is needed. The hook
  // replaces the offered reference 3 by 3.5, which goes straight to the device.
  EXPECT_TRUE(StartDeviceCalibration(dev, chosen, nullptr));
  ASSERT_EQ(dev.sent.size(), 1u);
  EXPECT_EQ(dev.sent[0], std::vector<float>{3.5f});

  GetAcquisitionPorts().editCalibrationValues = CancelEdits;
  EXPECT_FALSE(StartDeviceCalibration(dev, chosen, nullptr));
  EXPECT_EQ(dev.sent.size(), 1u);

  dev.intReply = true;
  dev.reply = 246;
  GetAcquisitionPorts().editCalibrationValues = AcceptEdits;
  // The values are sent, but an answer of 246 turns the call into a failure with its own message.
  EXPECT_FALSE(StartDeviceCalibration(dev, chosen, nullptr));
  EXPECT_EQ(ui_.last().stringId, IDS_CALIBRATION_ANSWER_246);
}

TEST_F(CalibrationTest, RunPathStartsWithNeutralFactorsAndRefusesAnUndefinedResult) {
  MeasurementGlobals globals(20, 3);
  FakeDevice dev;
  dev.table.SetChannel(1, 1, Row({2.0}));
  CCalibration chosen;
  ASSERT_TRUE(chosen.LoadText(1, kFile));
  int started = 0;
  ASSERT_TRUE(StartDeviceCalibration(dev, chosen, [&] { ++started; }));
  EXPECT_EQ(started, 1);
  EXPECT_EQ(g_bCalibrationRun, 1);
  // The old factor 2 is replaced by 1 before measuring, so the run is not distorted by the former
  // calibration. Only one value is sent, as the device holds values for channel 1 alone.
  EXPECT_EQ(dev.sent.back(), (std::vector<float>{1.0f}));  // neutral
  EXPECT_EQ(dev.methodsWritten, 1);

  // Channel 1 measured exactly 1: the factor is undefined, so the old
  // factors go back and nothing new is sent.
  for (int s = 0; s <= 20; ++s) g_pMessDaten->SetAt(1.0f, s, 1);
  // The hook would send 3.5 if it were reached; the 2.0 sent last shows that the procedure stops
  // before the dialog.
  GetAcquisitionPorts().editCalibrationValues = AcceptEdits;
  FinishCalibrationRun(dev);
  EXPECT_EQ(ui_.last().text, "Failed to compute new calibration values");
  EXPECT_EQ(dev.sent.back(), (std::vector<float>{2.0f}));
  EXPECT_EQ(g_bCalibrationRun, 0);

  // A usable mean: the edited factors go out, then the configuration.
  ASSERT_TRUE(StartDeviceCalibration(dev, chosen, nullptr));
  for (int s = 0; s <= 20; ++s) {
    g_pMessDaten->SetAt(0.8f, s, 1);
    g_pMessDaten->SetAt(2.0f, s, 3);
  }
  FinishCalibrationRun(dev);
  // Channel 1 computes to 4 and is edited to 3.5; channel 2 has no reference and stays 0; channel
  // 3 gives (3 - 1) / (2 - 1) = 2.
  EXPECT_EQ(dev.sent.back(), (std::vector<float>{3.5f, 0.0f, 2.0f}));
}

// A calibration of another type is refused and ends the loop: no new
// calibration command is posted (a failed step posts one).
TEST_F(CalibrationTest, AnInvalidTypeEndsTheLoop) {
  velmora::testing::ScopedRecordingFrameSink frame;
  FakeDevice dev;
  CCalibration chosen;
  ASSERT_TRUE(chosen.LoadText(1, kFile));
  // Counts the posted commands that would start the calibration again. The count is cumulative, so
  // the second check expects it to remain 1.
  auto asked = [&] {
    int n = 0;
    for (const auto& m : frame->messages()) n += m.msg == WM_COMMAND && m.wParam == ID_DEVICE_CALIBRATION;
    return n;
  };
  dev.readOk = false;
  EXPECT_FALSE(StartDeviceCalibration(dev, chosen, nullptr));
  EXPECT_EQ(asked(), 1);

  dev.readOk = true;
  chosen.m_nType = 3;  // a file read elsewhere, or a record the browser did not check
  EXPECT_FALSE(StartDeviceCalibration(dev, chosen, nullptr));
  EXPECT_EQ(ui_.last().stringId, IDS_CALIBRATION_BAD_TYPE);
  EXPECT_EQ(asked(), 1);
  EXPECT_TRUE(dev.sent.empty());
}

}  // namespace
