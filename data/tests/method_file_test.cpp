/*
 * Checks how CDateiFiles turns a method record into text and back: the golden file byte for byte,
 * the choice of sections, the reader's rules for old or odd input, appending and failed saves. The
 * tests share the section mask m_nSections, which tells the writer what to put out and the reader
 * what to look for, and which holds the sections found after a successful read. FillFullMethod
 * builds the record behind the golden file for both directions. The reader's rules stand in the
 * table kReaderCases, which MethodReaderCases runs one entry at a time on the same fixture, so the
 * global data model is reset before each.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "data/datei_files.h"
#include "data/device_identity.h"
#include "data/globals.h"
#include "data/method_codes.h"
#include "files_fixture.h"

using files_test::Golden;
using files_test::ReadBytes;
using files_test::TestPath;
using files_test::WriteBytes;

namespace {

constexpr std::time_t kCreated = 1797642660;  // 12/19/26 01:11:00 UTC

// NEWMAT vectors count from 1, hence the start value of i: Vec({1.5, 2}) gives v(1) = 1.5 and v(2)
// = 2.
NEWMAT::RowVector Vec(std::initializer_list<double> values) {
  NEWMAT::RowVector v(static_cast<int>(values.size()));
  int i = 1;
  for (double x : values) v(i++) = x;
  return v;
}

// The method of the golden file method_full.mtd.
void FillFullMethod(CMethodParams& m) {
  // All seven section bits are set, so the writer puts out every section and the reader looks for
  // every one.
  m.m_nSections = 0x7F;
  m.m_strComment = "First line\nsecond line";
  m.m_fSampleInterval = 1;
  m.m_fPreSamplingTime = 2.5f;
  m.m_fLongTimeInterval = 24;
  m.m_fMeasurementTime = 120;
  m.m_messDurchlaeufe = 3;
  m.m_fFlushTime = 30;
  m.m_maxDurchlauf = 100;
  m.m_maxDurchlaufAuto = 20;
  m.m_bDilutionAuto = 0;
  m.m_fChamberFlow = 150;
  m.m_fInjectionFlow = 50.5f;
  m.m_bDilution = 1;
  m.m_nDilutionChannel = -3;
  m.m_fDilutionMax = 10;
  m.m_bFftAdapt = 0;
  m.m_bSaveFlushPhase = 1;
  m.m_bMeasurementUsed = 1;
  // Emptied first, because SetChannel refuses to replace one nonzero type by another; an entry
  // already in m could otherwise block one of the three below.
  m.m_Correction.Clear();
  m.m_Correction.SetChannel(1, 1, Vec({1.5, 2}));
  m.m_Correction.SetChannel(2, 1, Vec({0.75}));
  m.m_Correction.SetChannel(3, 2, Vec({2}));
  m.m_nUnitSamplingTime = 60;
  m.m_nUnitPostSamplingTime = 30;
  m.m_nUnitDesorptionTime = 120;
  m.m_nUnitInjectionTime = 20;
  m.m_nUnitCleaningTime = 300;
  m.m_nUnitCoolingTime = 90;
  m.m_nUnitSamplingTemperature = 25;
  m.m_nUnitDesorptionTemperature = 250;
  m.m_nUnitInjectionTemperature = 200;
  m.m_nUnitCleaningTemperature = 280;
  m.m_nSammelFluss = 40;
  m.m_nUnitTransfer1Temperature = 150;
  m.m_nUnitTransfer2Temperature = 160;
  m.m_bUnitUsed = 1;
  m.m_nFirst = 1;
  m.m_nLast = 2147483647;
  m.m_nOffset = 10;
  m.m_nRange = 5;
  m.m_nProcedure = PROCEDURE_ZERO_GAS;
  m.m_bPatternUsed = 1;
  m.m_nDfaComponents = 10;
  m.m_fDfaProbability = 0.8f;
  m.m_bG_G0 = 1;
  for (int& g : m.m_G_G0Channels) g = 0;
  // The reader takes digit i + 1 of the channel line into index i, so 1 and 17 are the second and
  // the eighteenth digit.
  m.m_G_G0Channels[1] = 1;
  m.m_G_G0Channels[17] = 1;
  for (DWORD& c : m.NormCode) c = 0;
  m.NormCode[0] = 0x10020400;  // L N S 0
  m.NormCode[2] = 0x02000000;
  m.NormCode[4] = 0x08000000;
  m.NormCode[8] = 0x01080000;
  for (int i = 0; i < METHOD_CHANNELS; ++i) m.m_bChannels[i] = i < 14 ? 1 : 0;
  m.m_nKnn = 3;
  m.m_fMaxEuklidDist = 21474836.0f;
  m.m_nAutoRecSubstance = 0;
  m.m_nZiradeziType = -1;
  m.m_bAutosample = 0;
  m.m_bDriftCompensation = 1;
}

class MethodFileTest : public ::testing::Test {
 protected:
  // The header lines are compared as text, so what they depend on is fixed here: UTC for the
  // Created line and 33500 for the Device line. ParseLine gets the device number behind 14 blanks.
  void SetUp() override {
    ResetDataModel();
    files_test::UseUtc();
    g_DeviceInfo.ParseLine(std::string(14, ' ') + "33500");
    // Reading a measurement section can change this global through the two flow keys, so its value
    // is kept for TearDown to put back.
    flow_ = g_nPhaseFlow[3];
  }
  void TearDown() override { g_nPhaseFlow[3] = flow_; }

  // Reads text with the mask asked for; returns the mask found.
  static int Read(CMethodParams& m, const std::string& text, int mask, CMethodFileHeader* header = nullptr) {
    // The field serves both ways: the mask asked for goes in, and the reader replaces it by the
    // mask found.
    m.m_nSections = mask;
    return CDateiFiles::ReadMethodText(&m, text, header);
  }

  int flow_ = 0;
};

TEST_F(MethodFileTest, WritesTheGoldenFileByteForByte) {
  CMethodParams m;
  FillFullMethod(m);
  CMethodFileHeader header;
  // Only the creation time is given; the Version and Device lines reach the file without the test
  // setting them.
  header.m_tCreated = kCreated;
  const std::string path = TestPath("full.mtd");
  EXPECT_EQ(CDateiFiles::WriteMethodFile(&m, path.c_str(), &header), 0x7F);
  EXPECT_EQ(ReadBytes(path), Golden("method_full.mtd"));
  EXPECT_EQ(m.m_nSections, 0x7F);
}

TEST_F(MethodFileTest, ReadsEveryKeyOfTheGoldenFile) {
  const std::string path = TestPath("full.mtd");
  WriteBytes(path, Golden("method_full.mtd"));
  CMethodParams expected;
  FillFullMethod(expected);
  CMethodParams m;
  m.m_nSections = 0x7F;
  CMethodFileHeader header;
  ASSERT_EQ(CDateiFiles::ReadMethodFile(&m, path.c_str(), &header), 0x7F);
  EXPECT_EQ(m.m_nSections, 0x7F);
  EXPECT_EQ(header.m_strVersion, "2.3");
  EXPECT_EQ(header.m_tCreated, kCreated);
  EXPECT_EQ(header.m_nDevice, 33500);

  // Written again, the record gives the same file: every key was read.
  CMethodFileHeader again;
  // The time must be carried over, or the Created line of the copy would differ from the golden
  // bytes.
  again.m_tCreated = header.m_tCreated;
  const std::string copy = TestPath("copy.mtd");
  EXPECT_EQ(CDateiFiles::WriteMethodFile(&m, copy.c_str(), &again), 0x7F);
  EXPECT_EQ(ReadBytes(copy), Golden("method_full.mtd"));

  EXPECT_EQ(m.m_strComment, "First line\nsecond line");  // line breaks kept
  EXPECT_EQ(m.m_nDilutionChannel, -3);
  // FillFullMethod sets entry 8 alone; the reader stores the Norm-PLS value in entries 8 and 9.
  EXPECT_EQ(m.NormCode[9], m.NormCode[8]);
  ASSERT_EQ(m.m_Correction.GetCount(), 3);
  EXPECT_EQ(m.m_Correction.GetType(1), 1u);
  EXPECT_EQ(m.m_Correction.GetType(3), 2u);
  EXPECT_DOUBLE_EQ((*m.m_Correction.GetVector(1))(2), 2.0);
  EXPECT_EQ(g_nPhaseFlow[3], 99);  // 150 - 50.5, truncated
}

// A byte-order mark that an editor put in front of the first line changes
// nothing: the first section is still read.
TEST_F(MethodFileTest, AByteOrderMarkInFrontIsPassedOver) {
  const std::string bom = "\xEF\xBB\xBF";
  CMethodParams m;
  CMethodFileHeader header;
  EXPECT_EQ(Read(m, bom + Golden("method_full.mtd"), 0x7F, &header), 0x7F);
  EXPECT_EQ(header.m_strVersion, "2.3");
  EXPECT_EQ(header.m_nDevice, 33500);
  CMethodParams comment;
  // Here the mark stands right in front of a section that was asked for. Were it taken as part of
  // the line, [Comment] would not be recognised and METHOD_COMMENT would be missing from the
  // result. The carriage return must not end up in the comment either.
  EXPECT_EQ(Read(comment, bom + "[Comment]\r\nfirst\r\n[Result-Method]\r\n", METHOD_COMMENT | METHOD_RESULT),
            METHOD_COMMENT | METHOD_RESULT);
  EXPECT_EQ(comment.m_strComment, "first");
}

TEST_F(MethodFileTest, WriterSectionChoices) {
  CMethodParams m;
  std::string out;
  m.m_nSections = 0;
  EXPECT_EQ(CDateiFiles::WriteMethodSections(&m, out, nullptr), 0);
  EXPECT_EQ(out, "");
  // The time pointer alone brings out the [FileInfo] block. That block has no bit in the mask, so
  // the result is still 0.
  EXPECT_EQ(CDateiFiles::WriteMethodSections(&m, out, &kCreated), 0);
  EXPECT_EQ(out, "[FileInfo]\nVersion = 2.3\nCreated = 12/19/26 01:11:00\nDevice = 33500\n");

  m.m_nSections = METHOD_PATTERN;
  m.m_nProcedure = 7;  // no name: no Procedure line
  // Cleared before each further call, so that the comparison sees the text of that call alone.
  out.clear();
  CDateiFiles::WriteMethodSections(&m, out, nullptr);
  EXPECT_EQ(out, "\n[Pattern-Method]\nFirst = 1\nLast = 1\nOffset = 0\nRange = 1\nUsed = 0\n");
  m.m_nProcedure = PROCEDURE_THRESHOLD;
  m.m_fThresholdValue = 0.125f;
  out.clear();
  CDateiFiles::WriteMethodSections(&m, out, nullptr);
  // The ThresholdValue line comes with the Threshold procedure; the text expected above for
  // procedure 7 has none.
  EXPECT_NE(out.find("Procedure = Threshold\nThresholdValue = 0.125\nUsed = 0\n"), std::string::npos);

  // This writer was never opened, so nothing can be written and the result is 0, although m still
  // asks for METHOD_PATTERN.
  platform::TextFileWriter closed;
  EXPECT_EQ(CDateiFiles::WriteMethodSections(&m, closed, nullptr), 0);
}

TEST_F(MethodFileTest, PreprocessingLettersBothWays) {
  // A code holds one letter per byte, the first letter in the highest byte: 0x10 is L, 0x02 is N,
  // 0x04 is S and 0x00 is written as 0.
  EXPECT_EQ(NormCodeLetters(0x10020400), "LNS0");
  EXPECT_EQ(NormCodeLetters(0x01030000), "T000");  // a byte 3 has no letter
  EXPECT_EQ(NormCodeLetters(0), "0000");
  // Fewer than four letters end up in the low bytes: T is 0x01 and A is 0x08, which gives 0x0108
  // and not 0x01080000.
  EXPECT_EQ(NormCodeFromLetters("TA"), 0x0108u);
  // Letters are matched by case, unlike section names, so lower-case ones add nothing to the code.
  EXPECT_EQ(NormCodeFromLetters("ta"), 0u);
  EXPECT_EQ(NormCodeFromLetters("LNS0"), 0x10020400u);
  EXPECT_EQ(NormCodeFromLetters("TNSAL"), 0x01020408u);  // four letters at most
}

// One text for the reader: mask is what is asked for, found is what both the return value and
// m_nSections must hold afterwards. An empty check leaves it at comparing the masks.
struct ReaderCase {
  const char* name;
  const char* text;
  int mask;
  int found;
  std::function<void(const CMethodParams&)> check;
};

class MethodReaderCases : public MethodFileTest, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(MethodReaderCases, Reads) {
  const ReaderCase& c = GetParam();
  CMethodParams m;
  // Marks a channel behind the tenth before reading, so that a case can tell a flag the reader
  // cleared from one it left alone: eighteen digits turn index 12 to 0, ten digits leave it at 1.
  m.m_G_G0Channels[12] = 1;
  EXPECT_EQ(Read(m, c.text, c.mask), c.found);
  EXPECT_EQ(m.m_nSections, c.found);
  if (c.check) c.check(m);
}

const ReaderCase kReaderCases[] = {
    {"SectionNamesInAnyCase", "[result-method]\nKNN = 7\n", 0x7F, METHOD_RESULT,
     [](const CMethodParams& m) { EXPECT_EQ(m.m_nKnn, 7); }},
    {"SectionNotAskedForIsPassedOver", "[Result-Method]\nKNN = 7\n", METHOD_PATTERN, 0,
     [](const CMethodParams& m) { EXPECT_EQ(m.m_nKnn, 1); }},
    {"OldTimeRangeWindowIsConverted", "[Pattern-Method]\nFirst = 5\nRange = 10\nProcedure = TimeRange\n", 0x7F,
     METHOD_PATTERN,
     [](const CMethodParams& m) {
       // With no Last line ahead of Procedure the text counts as the old form, where Range is the
       // length of the window: Last = 5 + 10 - 1 = 14.
       EXPECT_EQ(m.m_nOffset, 0);
       EXPECT_EQ(m.m_nLast, 14);
     }},
    {"LastBeforeProcedureKeepsTheWindow",
     "[Pattern-Method]\nFirst = 5\nLast = 30\nRange = 10\nProcedure = timerange\n", 0x7F, METHOD_PATTERN,
     [](const CMethodParams& m) {
       // Last stands ahead of Procedure here, so 30 is kept and not replaced by 14. The procedure
       // name is matched in lower case too.
       EXPECT_EQ(m.m_nFirst, 5);
       EXPECT_EQ(m.m_nLast, 30);
       EXPECT_EQ(m.m_nProcedure, PROCEDURE_TIME_RANGE);
     }},
    {"OldZeroGasWindowIsConverted", "[Pattern-Method]\nFirst = 8\nProcedure = ZeroGas\n", 0x7F, METHOD_PATTERN,
     [](const CMethodParams& m) {
       // In the old zero gas form First held what is now the offset: 8 moves to m_nOffset, First
       // becomes 1 and Last the largest int, which leaves the window open at its end.
       EXPECT_EQ(m.m_nOffset, 8);
       EXPECT_EQ(m.m_nFirst, 1);
       EXPECT_EQ(m.m_nLast, 2147483647);
     }},
    {"NormPlsFillsBothEntries", "[Result-Method]\nNorm-PLS = TA\nNorm-Euklid = ta\n", 0x7F, METHOD_RESULT,
     [](const CMethodParams& m) {
       EXPECT_EQ(m.NormCode[8], 0x0108u);
       EXPECT_EQ(m.NormCode[9], 0x0108u);
       EXPECT_EQ(m.NormCode[0], 0u);
     }},
    {"ResultWithoutNormPlsCentresOnly", "[Result-Method]\nKNN = 2\n", 0x7F, METHOD_RESULT,
     [](const CMethodParams& m) { EXPECT_EQ(m.NormCode[9], 0x01000000u); }},
    {"EighteenChannelDigitsAreAllRead", "[Result-Method]\nG_G0-Channels = 000000000000000011\n", 0x7F,
     METHOD_RESULT,
     [](const CMethodParams& m) {
       EXPECT_EQ(m.m_G_G0Channels[12], 0);
       EXPECT_EQ(m.m_G_G0Channels[16], 1);
       EXPECT_EQ(m.m_G_G0Channels[17], 1);
     }},
    {"TenChannelDigitsKeepTheRest", "[Result-Method]\nG_G0-Channels = 1000000001\nChannels = 11\n", 0x7F,
     METHOD_RESULT,
     [](const CMethodParams& m) {
       // Ten digits reach indices 0 to 9 only, so index 12 keeps the mark set before reading. In
       // the same way Channels = 11 sets indices 0 and 1 and does not reach index 2.
       EXPECT_EQ(m.m_G_G0Channels[0], 1);
       EXPECT_EQ(m.m_G_G0Channels[9], 1);
       EXPECT_EQ(m.m_G_G0Channels[12], 1);
       EXPECT_EQ(m.m_bChannels[1], 1);
       EXPECT_EQ(m.m_bChannels[2], 0);
     }},
    {"LargeMaxEuklidDistIsCapped", "[Result-Method]\nMaxEuklidDist = 2000000\n", 0x7F, METHOD_RESULT,
     [](const CMethodParams& m) { EXPECT_EQ(m.m_fMaxEuklidDist, 21474836.0f); }},
    {"MaxEuklidDistAtTheLimitStays", "[Result-Method]\nMaxEuklidDist = 1000000\n", 0x7F, METHOD_RESULT,
     [](const CMethodParams& m) { EXPECT_EQ(m.m_fMaxEuklidDist, 1000000.0f); }},
    {"CalibrationTypeAfterItsValues",
     "[Calibration]\nCalibrationValue1 = 2 1\nCalibrationValue2 = 4\nCalibrationType = 2\n[Kdx-Method]\n", 0x7F,
     METHOD_CALIBRATION | METHOD_KDX,
     [](const CMethodParams& m) {
       // The type line comes after both values and still applies to both, so the type belongs to
       // the section as a whole and not to the lines below it.
       ASSERT_EQ(m.m_Correction.GetCount(), 2);
       EXPECT_EQ(m.m_Correction.GetType(1), 2u);
       EXPECT_EQ(m.m_Correction.GetType(2), 2u);
     }},
    {"BadCalibrationLineBelongsToTheSectionBefore",
     "[Calibration7]\nCalibrationType = 1\n[CalibrationX]\nCalibrationValue3 = 5\n", 0x7F, METHOD_CALIBRATION,
     [](const CMethodParams& m) {
       // [CalibrationX] opens no section of its own, so the value under it still gets type 1 from
       // [Calibration7]. The count is 3 although one value was read, because the table reaches up
       // to the highest channel set.
       ASSERT_EQ(m.m_Correction.GetCount(), 3);
       EXPECT_EQ(m.m_Correction.GetType(3), 1u);
       EXPECT_DOUBLE_EQ((*m.m_Correction.GetVector(3))(1), 5.0);
     }},
    {"CalibrationChannelBeyondTheMethodIsPassedOver",
     "[Pattern-Method]\nFirst = 2\n[Calibration]\nCalibrationType = 1\nCalibrationValue1 = 4\nCalibrationValue19 = 1\n"
     "CalibrationValue2 = 5\n",
     0x7F, METHOD_PATTERN | METHOD_CALIBRATION,
     [](const CMethodParams& m) {
       // Channel 19 lies behind the last channel of a method. Its line alone is dropped: the value
       // for channel 2 after it is still read, and the section before it stays as it was. The next
       // case does the same with channel 2000000000, to which the table must not be grown.
       EXPECT_EQ(m.m_nFirst, 2);
       ASSERT_EQ(m.m_Correction.GetCount(), 2);
       EXPECT_DOUBLE_EQ((*m.m_Correction.GetVector(2))(1), 5.0);
     }},
    {"HugeCalibrationChannelIsPassedOver", "[Calibration]\nCalibrationValue2000000000 = 1\n", 0x7F,
     METHOD_CALIBRATION, [](const CMethodParams& m) { EXPECT_EQ(m.m_Correction.GetCount(), 0); }},
    {"CommentOfOneWordAndEmptyLines", "[Comment]\nword\n\nsecond\n\n[Online-Method]\nAutosample = 5\n", 0x7F,
     METHOD_COMMENT | METHOD_ONLINE,
     [](const CMethodParams& m) {
       // Empty lines are left out of the comment and the remaining ones are joined by a single
       // line break. The 5 given for Autosample is stored as 1.
       EXPECT_EQ(m.m_strComment, "word\nsecond");
       EXPECT_EQ(m.m_bAutosample, 1);
     }},
    {"MeasurementFileDataIsPassedOver",
     "[FileInfo]\nVersion = 2.3\n[Channels]\nx = 1\n[Measurement-Method]\nFlushTime = 4.5\n[Data]\n1 = 2\n", 0x79,
     METHOD_MEASUREMENT, [](const CMethodParams& m) { EXPECT_EQ(m.m_fFlushTime, 4.5f); }},
    {"LaterCopyWins", "[Online-Method]\nAutosample = 1\n[Online-Method]\nAutosample = 0\n", 0x7F, METHOD_ONLINE,
     [](const CMethodParams& m) { EXPECT_EQ(m.m_bAutosample, 0); }},
    {"UnreadableNumbersReadAsZero", "[Measurement-Method]\nMeasurementCount = many\nChamberFlow = 1e99\n", 0x7F,
     METHOD_MEASUREMENT,
     [](const CMethodParams& m) {
       // A word without digits gives 0, while 1e99, too large for a float, is held at the largest
       // finite float.
       EXPECT_EQ(m.m_messDurchlaeufe, 0);
       EXPECT_EQ(m.m_fChamberFlow, 3.402823466e38f);
     }},
};

// The case name becomes part of the test name, so GoogleTest needs it to be unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, MethodReaderCases, ::testing::ValuesIn(kReaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MethodFileTest, ReadLeavesWhatTheFileDoesNotHold) {
  CMethodParams m;
  m.m_strComment = "keep";
  m.m_Correction.SetChannel(1, 1, Vec({3}));
  // A [Result-Method] section without a Norm-PLS line sets entry 9 to 0x01000000. No such section
  // is read here, so this value has to survive.
  m.NormCode[8] = m.NormCode[9] = 0x02000000;
  g_nPhaseFlow[3] = 77;
  EXPECT_EQ(Read(m, "[Pattern-Method]\nFirst = 2\n", 0x7F), METHOD_PATTERN);
  EXPECT_EQ(m.m_strComment, "keep");
  EXPECT_EQ(m.m_Correction.GetCount(), 1);
  EXPECT_EQ(m.NormCode[9], 0x02000000u);
  EXPECT_EQ(g_nPhaseFlow[3], 77);

  // Both flows are now in the text, so the phase flow is worked out anew: 10 - 2.5 = 7.5, stored
  // as 7.
  EXPECT_EQ(Read(m, "[Measurement-Method]\nChamberFlow = 10\nInjectionFlow = 2.5\n", 0x7F), METHOD_MEASUREMENT);
  EXPECT_EQ(g_nPhaseFlow[3], 7);
}

TEST_F(MethodFileTest, FailuresAndAppending) {
  CMethodParams m;
  m.m_nSections = 0x7F;
  EXPECT_EQ(CDateiFiles::ReadMethodFile(nullptr, "x", nullptr), 0);
  EXPECT_EQ(CDateiFiles::ReadMethodFile(&m, TestPath("missing.mtd").c_str(), nullptr), 0);
  EXPECT_EQ(m.m_nSections, 0x7F);  // a failed open touches nothing
  EXPECT_EQ(CDateiFiles::WriteMethodFile(&m, nullptr, nullptr), 0);
  EXPECT_EQ(CDateiFiles::WriteMethodFile(&m, TestPath("no/such/dir.mtd").c_str(), nullptr), 0);

  // Without a header the sections are appended; the later copy wins on reading.
  const std::string path = TestPath("appended.mtd");
  m.m_nSections = METHOD_ONLINE;
  m.m_bAutosample = 1;
  EXPECT_EQ(CDateiFiles::WriteMethodFile(&m, path.c_str(), nullptr), METHOD_ONLINE);
  m.m_bAutosample = 0;
  EXPECT_EQ(CDateiFiles::WriteMethodFile(&m, path.c_str(), nullptr), METHOD_ONLINE);
  // The file has carriage returns that the text from WriteMethodSections lacks, and an empty line
  // in front of each section. Both copies stay in the file, the older one first.
  EXPECT_EQ(ReadBytes(path), "\r\n[Online-Method]\r\nAutosample = 1\r\nDriftcompensation = 0\r\n"
                             "\r\n[Online-Method]\r\nAutosample = 0\r\nDriftcompensation = 0\r\n");
  CMethodParams r;
  r.m_nSections = 0x7F;
  EXPECT_EQ(CDateiFiles::ReadMethodFile(&r, path.c_str(), nullptr), METHOD_ONLINE);
  EXPECT_EQ(r.m_bAutosample, 0);
}

TEST_F(MethodFileTest, FailedSaveKeepsTheOldFile) {
  const std::string path = TestPath("kept.mtd");
  WriteBytes(path, Golden("method_full.mtd"));
  CMethodParams m;
  m.m_nSections = METHOD_ONLINE;
  CMethodFileHeader header;
  // Whichever of the three steps fails, the call returns 0 and the file under the old name keeps
  // its bytes, so the new text must not touch that file before the save has succeeded.
  for (auto fault : {platform::FileWriteFault::Write, platform::FileWriteFault::Sync, platform::FileWriteFault::Rename}) {
    platform::SetFileWriteFaultForTesting(fault);
    EXPECT_EQ(CDateiFiles::WriteMethodFile(&m, path.c_str(), &header), 0);
    EXPECT_EQ(ReadBytes(path), Golden("method_full.mtd"));
  }
  // Taken back so that the two writes below can fail on the file's mode alone.
  platform::SetFileWriteFaultForTesting(platform::FileWriteFault::None);
  chmod(path.c_str(), 0444);
  // Renaming a new file over an old one needs write permission for the directory, not for the old
  // file. The refusal therefore has to come from looking at the read-only file itself.
  EXPECT_EQ(CDateiFiles::WriteMethodFile(&m, path.c_str(), &header), 0);
  EXPECT_EQ(CDateiFiles::WriteMethodFile(&m, path.c_str(), nullptr), 0);  // appending
  EXPECT_EQ(ReadBytes(path), Golden("method_full.mtd"));
}

}  // namespace
