// Writing a measurement too large for one piece: the text is formatted in
// pieces side by side and written in order.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/globals.h"
#include "data/measurement_file.h"
#include "measurement_globals.h"
#include "platform/testing/test_support.h"
#include "platform/text_file.h"

namespace {

constexpr int kSamples = 12000;
constexpr int kChannels = 18;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> FileNames(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

class LargeMeasurementFile : public ::testing::Test {
 protected:
  FreshDataModel fresh_;
  MeasurementGlobals globals_{kSamples + 1, kChannels, 4};  // the reader keeps one row spare

  void SetUp() override {
    g_Method.m_nSections = METHOD_COMMENT;
    g_szMessFile.clear();
    g_szMessCreated = "12/07/26 14:30:05";
    g_nMeasChannels = kChannels;
    g_nSamples = kSamples;
    g_pResultFlag->SetAt(0, 0);
    for (int n = 1; n <= kSamples; ++n) {
      for (int c = 1; c <= kChannels; ++c) {
        // Small, negative and wide values, so rows differ in length.
        const float v = c == 5 ? -0.00005f * static_cast<float>(n) : c == 9 ? 12345.678f + n : 100.0f + c + n * 0.0137f;
        g_pMessDaten->SetAt(v, n, c);
      }
      g_pPhase->SetAt(n % 500 == 1 ? 1 : 0, n);
      g_pSampleTime->SetAt(n - 1, n);
      g_pResultFlag->SetAt(n % 3 == 0 ? 1 : -1, n);
      g_pResultCode->SetAt(n % 7, n);
      for (int k = 1; k <= 4; ++k) g_pResultValues->SetAt(static_cast<float>(k * 0.25 - n * 0.001), n, k);
    }
    // Blocks that open at, just before and just after multiples of the rows
    // formatted at a time, two marks at one sample, and marks behind the end.
    const SYSTEMTIME t{2026, 7, 0, 12, 14, 30, 5, 0};
    *g_pEventList = {{1, t},    {1023, t}, {1024, t}, {1025, t},          {1025, t},          {2048, t},
                     {2049, t}, {7000, t}, {kSamples, t}, {kSamples + 1, t}, {kSamples + 5, t}};
  }
  static std::string Path(const char* name) { return velmora::testing::TestDir() + "/" + name; }
};

TEST_F(LargeMeasurementFile, WrittenFileEqualsTheTextFormattedInOneRun) {
  const std::string path = Path("large.nos");
  ASSERT_EQ(CDateiMeasurement::WriteMeasurementFile(path.c_str(), false), 0);
  const std::string whole = ReadBytes(path);
  ASSERT_GT(whole.size(), 2'000'000u);
  EXPECT_TRUE(whole == CDateiMeasurement::FormatMeasurement(g_szMessCreated, false));

  // Appended blocks, too, follow the old bytes exactly.
  ASSERT_EQ(CDateiMeasurement::WriteMeasurementFile(path.c_str(), true), 0);
  EXPECT_TRUE(ReadBytes(path) == whole + CDateiMeasurement::FormatMeasurement(g_szMessCreated, true));

  // And the file reads back to the same bytes.
  const std::string copy = Path("copy.nos");
  ASSERT_EQ(CDateiMeasurement::WriteMeasurementFile(path.c_str(), false), 0);
  ASSERT_EQ(CDateiMeasurement::ReadMeasurementFile(path.c_str()), 0);
  ASSERT_EQ(g_nSamples, kSamples);
  ASSERT_EQ(CDateiMeasurement::WriteMeasurementFile(copy.c_str(), false), 0);
  EXPECT_TRUE(ReadBytes(copy) == ReadBytes(path));
}

// A write that fails part way, on a file size limit as on a full disk, or a
// failing sync, reports the failure and keeps the old file; no temporary file
// is left behind.
TEST_F(LargeMeasurementFile, AWriteFailingPartWayKeepsTheOldFile) {
  const std::string dir = velmora::testing::TestDir() + "/failing";
  ASSERT_TRUE(::mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST);
  const std::string path = dir + "/keep.nos";
  std::ofstream(path, std::ios::binary) << "old contents";
  g_bMessSaved = 0;
  g_szMessFile = "before.nos";
  for (const char* failure : {"file size limit", "sync"}) {
    SCOPED_TRACE(failure);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (std::string(failure) == "sync") {
      platform::SetFileWriteFaultForTesting(platform::FileWriteFault::Sync);
    } else {
      rlimit small = old;
      small.rlim_cur = 1 << 20;
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    const int result = CDateiMeasurement::WriteMeasurementFile(path.c_str(), false);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    platform::SetFileWriteFaultForTesting(platform::FileWriteFault::None);
    EXPECT_EQ(result, MEAS_ERR_CANNOT_WRITE);
    EXPECT_EQ(ReadBytes(path), "old contents");
    EXPECT_EQ(FileNames(dir), std::vector<std::string>{"keep.nos"});
    EXPECT_EQ(g_bMessSaved, 0);
    EXPECT_EQ(g_szMessFile, "before.nos");
  }
  // Once the disk takes it again, the same measurement is saved whole.
  ASSERT_EQ(CDateiMeasurement::WriteMeasurementFile(path.c_str(), false), 0);
  EXPECT_TRUE(ReadBytes(path) == CDateiMeasurement::FormatMeasurement(g_szMessCreated, false));
}

}  // namespace
