#pragma once
// The rules of the option pages, without widgets: how each page fills its
// values from the current method and the program's display and analysis
// settings, which typed values it refuses, and what it stores at OK.
#include <string>

#include "data/method_params.h"
#include "platform/win_types.h"

// The analysis page's report switch and file are the classifier's own
// (g_bAutoRecognition, g_strAutoRecStoff), held in memory only.
// The options sheet's last page and the preprocessing entry shown last.
extern int g_nLastOptionsPage;
extern int g_nLastNormMethod;

namespace velmora::options {

constexpr float kNoDistanceLimit = 21474836.0f;

// Message ids of the pages.
constexpr UINT IDS_OPTIONS = 102;
constexpr UINT IDS_FIRST_AFTER_LAST = 238;
constexpr UINT IDS_WIDTH_IN_ANALYSIS = 4197;
constexpr UINT IDS_RANGE_INT = 4352;      // "Please enter a whole number from %d to %d."
constexpr UINT IDS_AXIS_POINTS = 4353;    // axis point counts below 1
constexpr UINT IDS_LOG_RANGE = 4354;      // a logarithmic range needs 0 < yMin < yMax

// ---- Analysis page ----
struct AnalysisValues {
  std::string dfaComponents, maxDistance, first, last, offset, range;  // 140, 1233, 1234, 1236, 1237, 1235
  int gg0 = 0;                                                         // 1408
  int procedure = 0;                                                   // 1411
  float threshold = 0;
  std::string knn, dfaProbability;  // 1123, 1131
  int koVar = 0, stddevClass = 0, writeReport = 0;
  std::string reportFile;  // 1098
  bool writeResult = false;
  std::string resultFile, plsResultFile;  // 1335, 1336
  bool recognition = false;               // the recognition controls are enabled
  int autoRecMask = 0;                    // checked items of 1013
  int recognitionItem = 0;                // 1014
  int changed = 0;                        // 0x10 1131, 0x20 1123, 0x40 1098, 0x80 1233
};
// Fills from g_Method and the globals. A DFA probability outside 0..1 is set
// to 0 in g_Method at once.
AnalysisValues FillAnalysisPage();
// The time-range procedure derives range and offset from first and last.
void DeriveTimeRange(AnalysisValues& v);
// The field that fails its check (140 outside 1..10, 238 first after last),
// or 0.
int CheckAnalysisPage(const AnalysisValues& v, UINT* message);
// Stores into g_Method and the globals (after CheckAnalysisPage passed).
void StoreAnalysisPage(const AnalysisValues& v);
std::string MaxDistanceText(float distance);
std::string DfaProbabilityText(float probability);

// ---- Channels page ----
int ChannelRows();  // min(g_nPatternChannels, 18)
std::string ChannelLabel(int channel);
void StoreChannels(const bool* checked, int rows);

// ---- Diagram page ----
constexpr int kDiagramRows = 18;  // rows the page offers (the polar flags end here)
struct DiagramValues {
  int rows = 0;
  bool drawn[kDiagramRows] = {};
  bool polar[kDiagramRows] = {};
  bool g0[10] = {};
  std::string xPoints, yPoints, yMax, yMin, width;  // 1121, 1122, 1126, 1127, 1142
  int gridX = 0, gridY = 0;
  int changed = 0;  // 1 1121, 2 1122, 4 1126, 8 1127, 16 1142
};
// Fills from the globals; counts, width and a logarithmic range outside
// their limits are shown clamped.
DiagramValues FillDiagramPage();
// 7 -> 10, rounded down to a multiple of 5, above the limit 300.
int ClampWindowWidth(int width, int maxDataVectors);
// The field that fails (1121/1122 counts below 1, 1127 a logarithmic range
// that is not 0 < yMin < yMax), or 0.
int CheckDiagramPage(const DiagramValues& v, UINT* message);
// Stores; false when the width was refused because an analysis is shown.
bool StoreDiagramPage(const DiagramValues& v);

// ---- Display page ----
struct DisplayValues {
  std::string penWidth, compX, compY;  // 1214, 1112, 1113
  std::string fontSize, dotSize;       // 1120, 1137
  std::string range[4];                // 1143 .. 1146
  bool fixedRange = false;             // 1269
  bool ellipses = false, stdDev = false, measurementLine = false, resultFiles = false;
  bool ellipseChecksEnabled = false;
  bool forgetAnswers = false;  // 1573
  bool fontChanged = false;
  int channelColours[20][3] = {};
  int background[3] = {};
};
DisplayValues FillDisplayPage();
int CheckDisplayPage(const DisplayValues& v, UINT* message);
void StoreDisplayPage(const DisplayValues& v);
// The PCA range edits and radios write through at once.
void ApplyPcaRangeText(int index, const std::string& text);

// ---- Preprocessing page ----
struct NormValues {
  DWORD codes[8] = {};  // NormCode entries 0..6 and 8
  int entry = -1;
  int steps[4] = {-1, -1, -1, -1};
};
int NormCodeIndex(int entry);
DWORD NormAllowedMask(int entry);
int NormButtonForByte(DWORD stepByte);
DWORD NormByteForButton(int button);
bool NormButtonEnabled(DWORD mask, int step, int button);
NormValues FillNormPage();
void ShowNormEntry(NormValues& v);
void TakeNormCode(NormValues& v);
void StoreNormPage(const NormValues& v);

}  // namespace velmora::options
