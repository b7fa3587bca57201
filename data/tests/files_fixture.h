/*
 * Sets up the global pattern arrays for tests of the file code and moves whole files in and out as
 * byte strings. SetUp() allocates the arrays for ten patterns of 18 channels and empties the
 * pattern set, tests fill it through AddPattern(), and TearDown() frees the arrays and puts the
 * earlier limits back. Expected files are read from the source tree, while output paths lie in the
 * test directory.
 */
#pragma once
// A small pattern store for the file tests: the global pattern arrays for a
// few patterns, an empty pattern set, and the UI seam recording what is shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "data/datei_files.h"
#include "data/globals.h"
#include "data/recent_files.h"
#include "platform/testing/recording_ui_services.h"
#include "platform/testing/test_support.h"

namespace files_test {

// A file that cannot be opened gives an empty string, just as an empty file does, so a wrong name
// shows up only in the comparison.
inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string Golden(const char* name) {
  return ReadBytes(velmora::testing::SourceDir() + "/data/tests/data/" + name);
}

inline std::string TestPath(const char* name) { return velmora::testing::TestDir() + "/" + name; }

// Local time is UTC, so that creation times have one text.
inline void UseUtc() {
  setenv("TZ", "UTC", 1);
  tzset();
}

class PatternStore : public ::testing::Test {
 protected:
  static constexpr int kPatterns = 10;

  void SetUp() override {
    ResetDataModel();
    UseUtc();
    // Taken after ResetDataModel(), so TearDown() restores the limits as that call leaves them.
    // The order here must match the indices used there.
    saved_ = {g_nMaxPatterns, g_nChannels, g_nMaxSubstances, g_nSensors};
    g_nMaxPatterns = kPatterns;
    g_nChannels = 18;
    g_nMaxSubstances = 60;
    g_nSensors = 14;
    g_nSamples = 0;
    g_nMeasChannels = 0;
    // The limits above must be set before this point, since the array bounds are built from them.
    g_pMusterDaten = new CFloatMatrix(1, kPatterns, 1, g_nChannels);
    g_pMusterKlasse = new CIntVector(1, kPatterns);
    g_pMusterDatei = new CCharMatrix(1, kPatterns, 1, 260);
    g_pKanalFlag = new CIntVector(1, g_nChannels);
    g_pDescriptorNames = new CStringArray;
    g_pPlsReference = new NEWMAT::Matrix;
    g_pPlsPrediction = new NEWMAT::Matrix;
    g_pRecentPatternFiles = new CRecentFileList(4);
    CDateiFiles::ClearPatterns();
    g_strMusterComment.clear();
    g_Method.m_nSections = 0x7F;
  }

  void TearDown() override {
    delete g_pMusterDaten;
    delete g_pMusterKlasse;
    delete g_pMusterDatei;
    delete g_pKanalFlag;
    delete g_pDescriptorNames;
    delete g_pPlsReference;
    delete g_pPlsPrediction;
    delete g_pRecentPatternFiles;
    // Set to null so that no global points at freed memory between tests.
    g_pMusterDaten = nullptr;
    g_pMusterKlasse = nullptr;
    g_pMusterDatei = nullptr;
    g_pKanalFlag = nullptr;
    g_pDescriptorNames = nullptr;
    g_pPlsReference = nullptr;
    g_pPlsPrediction = nullptr;
    g_pRecentPatternFiles = nullptr;
    g_nPatterns = 0;
    g_nMaxPatterns = saved_[0];
    g_nChannels = saved_[1];
    g_nMaxSubstances = saved_[2];
    g_nSensors = saved_[3];
  }

  // Adds one pattern to the set in memory.
  static int AddPattern(const std::string& substance, std::initializer_list<float> values,
                        const std::string& file = "") {
    int klasse = g_SubstanceNames.Find(substance);
    if (klasse < 0) {
      // Substance() uses the class number as an index into this list, so the list must already
      // hold one entry more than g_nSubstances: with one entry and a count of 0, the new name
      // lands at index 1 and gets class 1.
      g_SubstanceNames.push_back(substance);
      klasse = ++g_nSubstances;
    }
    int p = ++g_nPatterns;
    g_pMusterKlasse->SetAt(klasse, p);
    int c = 1;
    // Values fill the channels from 1 upwards; channels beyond the given values are not touched.
    for (float v : values) g_pMusterDaten->SetAt(v, p, c++);
    g_pMusterDatei->SetString(file.c_str(), p);
    return p;
  }

  static std::string Substance(int p) { return g_SubstanceNames[static_cast<size_t>(g_pMusterKlasse->GetAt(p))]; }

  velmora::testing::RecordingUiServices ui_;

 private:
  std::array<int, 4> saved_{};
};

}  // namespace files_test
