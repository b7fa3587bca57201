// Methods in the registry, the method table export, the PLS model text, the
// standard pattern set and the file layer's end.
#include <gtest/gtest.h>

#include <string>

#include "data/datei.h"
#include "data/globals.h"
#include "data/recent_files.h"
#include "data/reg_lookup.h"
#include "data/registry_key.h"
#include "data/string_ids.h"
#include "data_fixture.h"
#include "files_fixture.h"
#include "ziradezi-lib/ziradezi.h"

namespace {

using files_test::Golden;
using files_test::ReadBytes;
using files_test::TestPath;
using files_test::WriteBytes;

constexpr const char* kKey = "Software\\Quorvel\\Velmora\\Methods\\Coffee";

void PutUserOrMachineText(HKEY root, const std::string& path, const char* name, const std::string& text) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
  RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>(text.size() + 1));
  RegCloseKey(key);
}

std::string GoldenPath(const char* name) { return velmora::testing::SourceDir() + "/data/tests/data/" + name; }

// A record whose every stored field differs from the constructor's defaults.
void FillRecord(CMethodParams& m) {
  m.m_strComment = "Roast\r\nsecond line";
  m.m_fSampleInterval = 0.25f;
  m.m_fPreSamplingTime = 1.125f;
  m.m_fLongTimeInterval = 24.5f;
  m.m_fMeasurementTime = 120.75f;
  m.m_fFlushTime = 33.3333f;
  m.m_fChamberFlow = 150.5f;
  m.m_fInjectionFlow = 49.25f;
  m.m_fDilutionMax = 7.5f;
  m.m_messDurchlaeufe = 3;
  m.m_maxDurchlauf = 101;
  m.m_maxDurchlaufAuto = 21;
  m.m_bDilution = 1;
  m.m_bDilutionAuto = 1;
  m.m_bFftAdapt = 1;
  m.m_bSaveFlushPhase = 1;
  m.m_nDilutionChannel = -3;
  int v = 10;
  for (int* f : {&m.m_nUnitSamplingTime, &m.m_nUnitPostSamplingTime, &m.m_nUnitDesorptionTime,
                 &m.m_nUnitInjectionTime, &m.m_nUnitCleaningTime, &m.m_nUnitCoolingTime,
                 &m.m_nUnitSamplingTemperature, &m.m_nUnitDesorptionTemperature, &m.m_nUnitInjectionTemperature,
                 &m.m_nUnitCleaningTemperature, &m.m_nSammelFluss, &m.m_nUnitTransfer1Temperature,
                 &m.m_nUnitTransfer2Temperature})
    *f = v++;
  m.m_nFirst = 5;
  m.m_nRange = 10;
  m.m_nLast = 2147483647;
  m.m_nOffset = -4;
  m.m_nProcedure = 4;
  m.m_fThresholdValue = 0.375f;
  m.m_nDfaComponents = 3;
  m.m_nZiradeziType = 2;
  m.m_nAutoRecSubstance = 7;
  m.m_fDfaProbability = 0.95f;
  m.m_bG_G0 = 1;
  for (int i = 0; i < METHOD_CHANNELS; ++i) m.m_G_G0Channels[i] = i % 2;
  for (int i = 0; i < METHOD_NORM_CODES; ++i) m.NormCode[i] = 0x01080000u + static_cast<DWORD>(i);
  for (int i = 0; i < METHOD_CHANNELS; ++i) m.m_bChannels[i] = i % 3 == 0;
  m.m_fMaxEuklidDist = 12.5f;
  m.m_bAutosample = 1;
  m.m_bDriftCompensation = 1;
}

// The stored fields of the sections in mask, as text.
std::string Stored(const CMethodParams& m, int mask) {
  CMethodParams copy;
  copy.m_nSections = 0x7F;
  copy = m;
  copy.m_nSections = mask & 0x3F;
  copy.m_nKnn = 1;  // not stored in the registry form
  copy.m_bMeasurementUsed = copy.m_bUnitUsed = copy.m_bPatternUsed = 0;
  std::string text;
  CDatei::WriteMethodSections(&copy, text, nullptr);
  if (mask & METHOD_RESULT)
    for (DWORD code : m.NormCode) text += " " + std::to_string(code);
  if (mask & METHOD_MEASUREMENT) text += " " + std::to_string(m.m_fFlushTime);
  return text;
}

class MethodRegistryTest : public DataModelTest {};

TEST_F(MethodRegistryTest, RoundTripForEverySectionMask) {
  CMethodParams source;
  FillRecord(source);
  for (int mask = 0; mask <= 0x7F; ++mask) {
    const std::string path = std::string(kKey) + std::to_string(mask);
    source.m_nSections = mask;
    ASSERT_TRUE(CDatei::WriteMethodToRegistry(&source, path.c_str())) << mask;
    CMethodParams back;
    back.m_nSections = mask;
    EXPECT_EQ(CDatei::ReadMethodFromRegistry(&back, path.c_str(), 0x80000001u), mask & METHOD_CALIBRATION) << mask;
    EXPECT_EQ(back.m_nSections, mask & 0x3F) << mask;
    EXPECT_EQ(Stored(back, mask), Stored(source, mask)) << mask;
  }
  // What the registry form leaves out: k; the G_G0 channels come back whole.
  source.m_nSections = 0x7F;
  source.m_nKnn = 9;
  source.m_G_G0Channels[15] = 1;
  source.m_G_G0Channels[16] = 1;
  ASSERT_TRUE(CDatei::WriteMethodToRegistry(&source, kKey));
  CMethodParams back;
  back.m_nSections = 0x7F;
  CDatei::ReadMethodFromRegistry(&back, kKey, 0x80000001u);
  EXPECT_EQ(back.m_nKnn, 1);
  EXPECT_FLOAT_EQ(back.m_fMaxEuklidDist, 12.5f);
  EXPECT_EQ(back.m_G_G0Channels[15], 1);
  EXPECT_EQ(back.m_G_G0Channels[16], 1);
  EXPECT_EQ(back.m_strComment, "Roast\r\nsecond line");
  EXPECT_EQ(UserText(kKey, "Pathname"), kKey);
}

TEST_F(MethodRegistryTest, UserValuesBeforeMachineValues) {
  CMethodParams machine;
  FillRecord(machine);
  machine.m_nSections = METHOD_MEASUREMENT;
  // The machine root's key, written through the same writer into that root.
  {
    ASSERT_TRUE(CDatei::WriteMethodToRegistry(&machine, kKey));
    HKEY user = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &user), ERROR_SUCCESS);
    for (DWORD i = 0;; ++i) {
      char name[256];
      DWORD len = sizeof(name), type = 0;
      BYTE data[4096];
      DWORD size = sizeof(data);
      if (RegEnumValue(user, i, name, &len, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
      Put(HKEY_LOCAL_MACHINE, kKey, name, type, data, size);
    }
    RegCloseKey(user);
    RegDeleteTree(HKEY_CURRENT_USER, kKey);
  }
  const float interval = 9.5f;
  Put(HKEY_CURRENT_USER, kKey, "SampleInterval", REG_BINARY, &interval, 4);

  CMethodParams back;
  back.m_nSections = METHOD_MEASUREMENT | METHOD_PATTERN;
  EXPECT_EQ(CDatei::ReadMethodFromRegistry(&back, kKey, 0x80000001u), METHOD_PATTERN);
  EXPECT_EQ(back.m_nSections, METHOD_MEASUREMENT);
  EXPECT_FLOAT_EQ(back.m_fSampleInterval, 9.5f);
  EXPECT_FLOAT_EQ(back.m_fChamberFlow, 150.5f);
  EXPECT_EQ(back.m_nDilutionChannel, -3);

  // A section with one value missing is not found, its other values are taken.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  RegDeleteValue(key, "FFTAdapt");
  RegCloseKey(key);
  CMethodParams partial;
  partial.m_nSections = METHOD_MEASUREMENT;
  EXPECT_EQ(CDatei::ReadMethodFromRegistry(&partial, kKey, 0x80000001u), METHOD_MEASUREMENT);
  EXPECT_EQ(partial.m_nSections, 0);
  EXPECT_FLOAT_EQ(partial.m_fChamberFlow, 150.5f);
}

TEST_F(MethodRegistryTest, ValuesAndNamesAreBounded) {
  // No key: everything asked comes back, nothing changes.
  CMethodParams m;
  m.m_nSections = 0x3F;
  EXPECT_EQ(CDatei::ReadMethodFromRegistry(&m, "Software\\Quorvel\\None", 0x80000001u), 0x3F);
  EXPECT_EQ(m.m_nSections, 0);
  EXPECT_EQ(m.m_maxDurchlauf, 100);

  // A large distance is capped on reading; a long comment is stored as far as
  // it can be read back.
  CMethodParams big;
  big.m_nSections = METHOD_RESULT | METHOD_COMMENT;
  big.m_fMaxEuklidDist = 2000000.0f;
  big.m_strComment = std::string(250, 'x');
  ASSERT_TRUE(CDatei::WriteMethodToRegistry(&big, kKey));
  CMethodParams back;
  back.m_nSections = METHOD_RESULT | METHOD_COMMENT;
  EXPECT_EQ(CDatei::ReadMethodFromRegistry(&back, kKey, 0x80000001u), 0);
  EXPECT_FLOAT_EQ(back.m_fMaxEuklidDist, 21474836.0f);
  EXPECT_EQ(back.m_strComment, std::string(199, 'x'));

  // Key paths with empty or over-long names are refused; so is a method name
  // holding a separator.
  for (const std::string& bad : {std::string(""), std::string("Software\\\\X"), std::string("Software\\X\\"),
                                 "Software\\" + std::string(256, 'n')}) {
    EXPECT_FALSE(CDatei::WriteMethodToRegistry(&big, bad.c_str())) << bad;
    CMethodParams none;
    none.m_nSections = METHOD_RESULT;
    EXPECT_EQ(CDatei::ReadMethodFromRegistry(&none, bad.c_str(), 0x80000001u), METHOD_RESULT) << bad;
  }
  std::string path;
  EXPECT_TRUE(CDatei::MethodRegistryPath("Software\\M", "Coffee", path));
  EXPECT_EQ(path, "Software\\M\\Coffee");
  EXPECT_FALSE(CDatei::MethodRegistryPath("Software\\M", "Cof\\fee", path));
  EXPECT_FALSE(CDatei::MethodRegistryPath("Software\\M", "", path));
  EXPECT_FALSE(CDatei::MethodRegistryPath("Software\\M", std::string(256, 'n'), path));
}

// ---- method table export ----

class MethodTableTest : public ::testing::Test {
 protected:
  void SetUp() override { files_test::UseUtc(); }
  std::vector<std::string> Files() const {
    return {GoldenPath("method_full.mtd"), GoldenPath("table_quoted.mtd"), TestPath("missing.mtd"),
            GoldenPath("old_two_format.msg"), GoldenPath("table_pattern_only.mtd")};
  }
};

TEST_F(MethodTableTest, GoldenTable) {
  g_nPhaseFlow[3] = 77;
  const std::string out = TestPath("methods.csv");
  EXPECT_EQ(CDatei::ExportMethodTable(Files(), out.c_str(), 0), 3);
  EXPECT_EQ(ReadBytes(out), Golden("method_table.csv"));
  EXPECT_EQ(g_nPhaseFlow[3], 77);  // the export leaves the configuration alone

  // Tabs: the same cells.
  EXPECT_EQ(CDatei::ExportMethodTable(Files(), out.c_str(), 1), 3);
  std::string tabbed = Golden("method_table.csv");
  std::string expected;
  bool quoted = false;
  for (char c : tabbed) {
    if (c == '"') quoted = !quoted;
    expected += c == ',' && !quoted ? '\t' : c;
  }
  EXPECT_EQ(ReadBytes(out), expected);

  // An empty list writes the header row alone, without a line end.
  EXPECT_EQ(CDatei::ExportMethodTable({}, out.c_str(), 0), 0);
  const std::string golden = Golden("method_table.csv");
  EXPECT_EQ(ReadBytes(out), golden.substr(0, golden.find("\r\n")));
}

TEST_F(MethodTableTest, FailuresAreReported) {
  const std::string out = TestPath("kept.csv");
  EXPECT_EQ(CDatei::ExportMethodTable(Files(), out.c_str(), 2), -2);
  EXPECT_EQ(CDatei::ExportMethodTable(Files(), out.c_str(), -1), -1);
  EXPECT_TRUE(ReadBytes(out).empty());  // no file made
  WriteBytes(out, "old");
  platform::SetFileWriteFaultForTesting(platform::FileWriteFault::Write);
  EXPECT_EQ(CDatei::ExportMethodTable(Files(), out.c_str(), 0), EXPORT_ERR_CANNOT_WRITE);
  EXPECT_EQ(ReadBytes(out), "old");
  EXPECT_EQ(CDatei::ExportMethodTable(Files(), TestPath("no/such/folder.csv").c_str(), 0), EXPORT_ERR_CANNOT_WRITE);
}

// ---- PLS model text ----

TEST(PlsModelTextTest, GoldenThreeFactorModel) {
  CStringArray names{"Caffeine", "Chlorogenic acid contents"};
  g_pDescriptorNames = &names;
  PLS_MODEL model;
  model.XLoadings.ReSize(3, 4);
  model.XLoadings << 0.5 << -0.25 << 1234567.0 << 0 << 3.14159265 << 0.000012345 << -1 << 2 << 0.1 << 0.2 << 0.3
                  << 0.4;
  model.YLoadings.ReSize(3, 2);
  model.YLoadings << 1 << 0 << 0.70710678 << -0.70710678 << -0.5 << 0.5;
  model.Weights.ReSize(3, 4);
  model.Weights << 1 << 2 << 3 << 4 << -1 << -2 << -3 << -4 << 100 << 200 << 300 << 400;
  model.InnerCoeff.ReSize(3);
  model.InnerCoeff << 2.5 << -1.5 << 0.001;
  model.YMean.ReSize(2);
  model.YMean << 12.75 << -3;
  const std::string path = TestPath("model_plsmodel.txt");
  EXPECT_EQ(CDatei::WritePlsModel(path.c_str(), model), 0);
  EXPECT_EQ(ReadBytes(path), Golden("pls_three_factors.txt"));

  // No descriptors, an empty model: section lines and the vectors' empty rows.
  names.clear();
  EXPECT_EQ(CDatei::FormatPlsModel(PLS_MODEL{}),
            "[PLSMODELL]\n\n[NAMES]\n\n[P]\n\n[Q]\n\n[W]\n\n[B]\n\n\n[M]\n\n\nUsed = 0\n");
  g_pDescriptorNames = nullptr;
  EXPECT_EQ(CDatei::WritePlsModel(TestPath("no/such/model.txt").c_str(), model), 1);
}

// ---- standard pattern set ----

class StandardPatternTest : public files_test::PatternStore {
 protected:
  std::string Key() const { return KeyPathFromResource(IDS_SYSCONFIG_KEY, kDefaultSysConfigKey); }
};

TEST_F(StandardPatternTest, UserValueBeforeMachineValue) {
  const std::string golden = GoldenPath("patterns_pls.mus");
  g_szMusterFile = "unchanged";
  EXPECT_EQ(CDatei::LoadStandardPattern(), 1);  // no key
  PutUserOrMachineText(HKEY_LOCAL_MACHINE, Key(), kStandardPatternValue, golden);
  PutUserOrMachineText(HKEY_CURRENT_USER, Key(), kStandardPatternValue, TestPath("missing.mus"));
  EXPECT_EQ(CDatei::LoadStandardPattern(), 1);  // the machine's value is not tried
  EXPECT_EQ(g_szMusterFile, "unchanged");
  PutUserOrMachineText(HKEY_CURRENT_USER, Key(), kStandardPatternValue, "");
  EXPECT_EQ(CDatei::LoadStandardPattern(), 1);

  HKEY user = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, Key().c_str(), 0, KEY_ALL_ACCESS, &user), ERROR_SUCCESS);
  RegDeleteValue(user, kStandardPatternValue);
  RegCloseKey(user);
  EXPECT_EQ(CDatei::LoadStandardPattern(), 0);
  EXPECT_EQ(g_szMusterFile, golden);
  EXPECT_EQ(g_nPatterns, 3);

  // A file the pattern reader rejects gives its result and keeps the name.
  const std::string bad = TestPath("bad.mus");
  WriteBytes(bad, "[FileInfo]\r\nVersion = 2.2\r\nChannels = 99\r\n[Data]\r\n");
  PutUserOrMachineText(HKEY_CURRENT_USER, Key(), kStandardPatternValue, bad);
  const int r = CDatei::LoadStandardPattern();
  EXPECT_LT(r, 0);
  EXPECT_EQ(r, CDatei::ReadPatternFile(bad.c_str()));
  EXPECT_EQ(g_szMusterFile, golden);
}

class FileLayerExitTest : public DataModelTest {};

TEST_F(FileLayerExitTest, ExitWritesTheRecentFilesAndRunsTwice) {
  ASSERT_EQ(CMuster::AllocData(), 0);
  g_MeasListNames = {"a.nos", "b.nos"};
  g_MeasListComments = {"first", "second"};
  const std::string section = "Software\\Quorvel\\Velmora\\MRU\\PatternFiles";
  PutText(HKEY_CURRENT_USER, section, "file3", "stale.mus");
  g_pRecentPatternFiles = new CRecentFileList(4);
  g_pRecentPatternFiles->Add("/data/old.mus");
  g_pRecentPatternFiles->Add("/data/new.mus");

  EXPECT_EQ(CDatei::Exit(), 0);
  EXPECT_TRUE(g_MeasListNames.empty());
  EXPECT_TRUE(g_MeasListComments.empty());
  EXPECT_EQ(g_pRecentPatternFiles, nullptr);
  EXPECT_EQ(g_pMessDaten, nullptr);
  EXPECT_EQ(UserText(section, "file1"), "/data/new.mus");
  EXPECT_EQ(UserText(section, "file2"), "/data/old.mus");
  EXPECT_EQ(UserText(section, "file3"), "<none>");

  EXPECT_EQ(CDatei::Exit(), 0);
  EXPECT_EQ(UserText(section, "file1"), "/data/new.mus");
}

}  // namespace
