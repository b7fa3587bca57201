/*
 * Turns the method and display globals into plain value structs for the option pages, judges the
 * text typed there, and writes accepted values back. Data runs in one direction per page: a Fill
 * function makes the struct, the page edits it, a Check function names the failing field, and a
 * Store function writes the globals. The Store functions lean on a passed check, because text they
 * cannot parse falls back to a default or to the value already stored. Bits in the changed member
 * protect fields whose text is rounded: an untouched field is not written back. The preprocessing
 * part packs four step choices into one DWORD, first step in the top byte.
 */
#include "app/options/options_pages.h"

#include <algorithm>

#include "controls/app_profile.h"
#include "app/frame_services.h"
#include "data/arrays.h"
#include "data/containers.h"
#include "data/datei_files.h"
#include "data/globals.h"
#include "platform/c_locale.h"
#include "recognition/analyse.h"

int g_nLastOptionsPage = 0;
int g_nLastNormMethod = 0;

namespace velmora::options {
namespace {

// sscanf "%d" of at most 14 characters; false when it does not parse.
bool ScanInt(const std::string& text, int* out) { return platform::CScan(text.substr(0, 14).c_str(), "%d", out) == 1; }
bool ScanFloat(const std::string& text, float* out) {
  return platform::CScan(text.substr(0, 14).c_str(), "%f", out) == 1;
}
// A whole unsigned field as the dialog exchange reads it.
bool ReadUnsigned(const std::string& text, unsigned* out) {
  // strtol turns empty text into 0 and leaves end on the terminator, so without this test an empty
  // field would pass as a valid 0.
  if (text.empty()) return false;
  char* end = nullptr;
  const long long v = platform::CStrtol(text.c_str(), &end, 10);
  // Text after the digits, such as "12a", is refused, and out keeps its old value on failure.
  // StoreAnalysisPage relies on that for its defaults.
  if (!end || *end != '\0' || v < 0 || v > 0xFFFFFFFFLL) return false;
  *out = static_cast<unsigned>(v);
  return true;
}
int Int(const std::string& text) { return platform::CAtoi(text.c_str()); }

}  // namespace

// ---- Analysis page ----

std::string MaxDistanceText(float d) {
  // Floats of this size are 2 apart, so the literal rounds to 21474836, the same float as
  // kNoDistanceLimit. That value and larger ones show as 0, which StoreAnalysisPage turns back
  // into kNoDistanceLimit.
  if (d >= 21474835.97f) return "0";
  // The field counts hundredths, rounded half up: 1.25 gives 125.5 and shows as 125.
  return std::to_string(static_cast<unsigned>(d * 100.0 + 0.5));
}

std::string DfaProbabilityText(float p) { return platform::CFormat("%3.2f", p * 100.0); }

AnalysisValues FillAnalysisPage() {
  const CMethodParams& m = g_Method;
  AnalysisValues v;
  v.dfaComponents = std::to_string(m.m_nDfaComponents);
  v.gg0 = m.m_bG_G0 & 0xFF;
  // ReadUnsigned refuses negative numbers, so these fields are shown unsigned; a stored -1 appears
  // as 4294967295 and can be read back. The offset stays signed because Int reads it.
  v.first = std::to_string(static_cast<unsigned>(m.m_nFirst));
  v.last = std::to_string(static_cast<unsigned>(m.m_nLast));
  v.range = std::to_string(static_cast<unsigned>(m.m_nRange));
  v.offset = std::to_string(m.m_nOffset);
  v.threshold = m.m_fThresholdValue;
  v.maxDistance = MaxDistanceText(m.m_fMaxEuklidDist);
  v.procedure = m.m_nProcedure;
  v.knn = platform::CFormat("%d", m.m_nKnn);
  // NaN fails both comparisons and is reset too. The reset goes through g_Method because m is a
  // const reference.
  if (m.m_fDfaProbability >= 0 && m.m_fDfaProbability <= 1) {
    v.dfaProbability = DfaProbabilityText(m.m_fDfaProbability);
  } else {
    v.dfaProbability = "0.00";
    g_Method.m_fDfaProbability = 0;
  }
  v.reportFile = g_strAutoRecStoff;
  v.koVar = g_nKoVar;
  v.stddevClass = g_nStddevKlasse;
  v.writeReport = g_bAutoRecognition;
  v.writeResult = g_bWriteResultFile != 0;
  v.resultFile = g_szLastResultPath;
  v.recognition = g_nExternerPort != 0;
  v.autoRecMask = m.m_nAutoRecSubstance;
  // The stored type starts at -1 for the first list item, so item 0 means -1; StoreAnalysisPage
  // subtracts the 1 again.
  v.recognitionItem = m.m_nZiradeziType + 1;
  v.plsResultFile = controls::GetProfileString("ini", "PlsResultFileName", "");
  v.changed = 0;
  return v;
}

void DeriveTimeRange(AnalysisValues& v) {
  if (v.procedure != 0) return;
  unsigned first = 0, last = 0;
  if (!ReadUnsigned(v.first, &first) || !ReadUnsigned(v.last, &last)) return;
  // Both ends count: 10 to 19 gives 10. With first after last the unsigned result wraps, 5 to 3
  // giving 4294967295, which still parses, so CheckAnalysisPage gets as far as its order test and
  // reports that.
  v.range = std::to_string(last - first + 1);
  v.offset = "0";
}

int CheckAnalysisPage(const AnalysisValues& v, UINT* message) {
  unsigned n = 0;
  if (!ReadUnsigned(v.dfaComponents, &n) || n < 1 || n > 10) {
    if (message) *message = IDS_RANGE_INT;
    return 140;
  }
  unsigned first = 0, last = 0;
  // The list order decides which of several bad fields is reported first. The offset is left out
  // because it may be negative.
  for (const auto& [text, id] : {std::pair{&v.maxDistance, 1233}, {&v.first, 1234}, {&v.last, 1236},
                                 {&v.range, 1235}}) {
    unsigned u = 0;
    if (!ReadUnsigned(*text, &u)) {
      if (message) *message = IDS_RANGE_INT;
      return id;
    }
  }
  // The results can be ignored since the loop has parsed both texts. Equal values pass, which is a
  // range of one.
  ReadUnsigned(v.first, &first);
  ReadUnsigned(v.last, &last);
  if (first > last) {
    if (message) *message = IDS_FIRST_AFTER_LAST;
    return 1234;
  }
  return 0;
}

void StoreAnalysisPage(const AnalysisValues& v) {
  CMethodParams& m = g_Method;
  unsigned first = 0, last = 0, range = 0, distance = 0, components = 1;
  ReadUnsigned(v.first, &first);
  ReadUnsigned(v.last, &last);
  ReadUnsigned(v.range, &range);
  ReadUnsigned(v.maxDistance, &distance);
  ReadUnsigned(v.dfaComponents, &components);
  const int offset = Int(v.offset);
  // A stored last of 2147483647 counts as equal to whatever is typed, so on its own it does not
  // cause the group below to be rewritten.
  const bool lastEqual = m.m_nLast == 2147483647 || static_cast<unsigned>(m.m_nLast) == last;
  if (v.procedure != m.m_nProcedure || static_cast<unsigned>(m.m_nFirst) != first ||
      static_cast<unsigned>(m.m_nRange) != range || !lastEqual || m.m_nOffset != offset) {
    m.m_nProcedure = v.procedure;
    m.m_nFirst = static_cast<int>(first);
    m.m_nRange = static_cast<int>(range);
    m.m_nLast = static_cast<int>(last);
    m.m_nOffset = offset;
    m.m_fThresholdValue = v.threshold;
  }
  // The text has two decimals, so writing back an untouched field would round the stored value:
  // 0.12346 shows as 12.35 and would return as 0.1235.
  if (v.changed & 0x10) {
    float p = 0;
    // Percent back to a fraction, 45.5 to 0.455. The clamp keeps the result within the 0 to 1 that
    // FillAnalysisPage accepts, and unparsable text keeps the old value.
    if (ScanFloat(v.dfaProbability, &p)) m.m_fDfaProbability = std::clamp(p, 0.0f, 100.0f) * 0.01f;
  }
  if (v.changed & 0x20) {
    int k = m.m_nKnn;
    ScanInt(v.knn, &k);
    m.m_nKnn = k;
  }
  // Runs whether or not the field was edited, so a stored count below 1 is raised as well.
  if (m.m_nKnn < 1) m.m_nKnn = 1;
  if (v.changed & 0x40) g_strAutoRecStoff = v.reportFile.substr(0, 255);
  // The reverse of MaxDistanceText: 0 lifts the limit and 250 becomes 2.5.
  if (v.changed & 0x80) m.m_fMaxEuklidDist = distance == 0 ? kNoDistanceLimit : static_cast<float>(distance * 0.01);
  if (v.writeResult) {
    g_bWriteResultFile = 1;
    g_szLastResultPath = v.resultFile.substr(0, 259);
  } else {
    g_bWriteResultFile = 0;
  }
  controls::WriteProfileString("ini", "PlsResultFileName", v.plsResultFile);
  m.m_nDfaComponents = static_cast<int>(std::clamp(components, 1u, 10u));
  g_nKoVar = v.koVar;
  g_nStddevKlasse = v.stddevClass;
  g_bAutoRecognition = v.writeReport ? 1 : 0;
  m.m_bG_G0 = v.gg0 > 0 ? 1 : 0;
  // Without the recognition controls the page has no choice to offer, so the method keeps its own
  // mask and type.
  if (v.recognition) {
    m.m_nAutoRecSubstance = v.autoRecMask;
    m.m_nZiradeziType = v.recognitionItem - 1;
  }
}

// ---- Channels page ----

int ChannelRows() { return std::clamp(g_nPatternChannels, 0, 18); }

// Takes a channel number counted from 1. A missing array is replaced by the number itself or by
// empty text.
std::string ChannelLabel(int c) {
  const int number = g_pSensorChannel ? g_pSensorChannel->GetAt(c) : c;
  std::string name = g_pMessSensorName ? g_pMessSensorName->GetString(c) : std::string();
  std::string text = g_pMessSensorText ? g_pMessSensorText->GetString(c) : std::string();
  // The format pads to 10 and 14 characters but does not cut, so these limits bound the label; a
  // name of 11 to 15 characters pushes the text to the right.
  name = name.substr(0, 15);
  text = text.substr(0, 22);
  return platform::CFormat("%2d - %-10s %-14s", number, name.c_str(), text.c_str());
}

void StoreChannels(const bool* checked, int rows) {
  // Flags beyond rows keep their stored values.
  for (int c = 1; c <= rows && c <= 18; ++c) g_Method.m_bChannels[c - 1] = checked[c - 1] ? 1 : 0;
}

// ---- Diagram page ----

int ClampWindowWidth(int w, int maxDataVectors) {
  if (w < 10) w = 10;
  const int limit = maxDataVectors > 300 ? maxDataVectors : 300;
  // A width above the limit drops to 300, not to the limit: with 1000 data vectors, 1200 becomes
  // 300 while 998 becomes 995.
  if (w > limit) w = 300;
  return w - w % 5;
}

DiagramValues FillDiagramPage() {
  DiagramValues v;
  v.rows = std::clamp(g_nChannels, 0, kDiagramRows);
  for (int r = 0; r < v.rows; ++r) {
    // g_pKanalFlag is indexed from 1 and g_KreisEn from 0; StoreDiagramPage keeps the same shift.
    v.drawn[r] = g_pKanalFlag && g_pKanalFlag->GetAt(r + 1) != 0;
    v.polar[r] = g_KreisEn[r] != 0;
  }
  for (int r = 0; r < 10; ++r) v.g0[r] = g_Method.m_G_G0Channels[r] != 0;
  // Values the painters cannot use are shown within their limits.
  v.xPoints = platform::CFormat("%d", std::max(g_nXPoints, 1));
  v.yPoints = platform::CFormat("%d", std::max(g_nYPoints, 1));
  float yMin = g_fYMin, yMax = g_fYMax;
  // A logarithmic axis needs a positive minimum: -5 to 3 shows as 0.1 to 10, and 0 to 500 as 0.1
  // to 500. The globals are not changed here.
  if (g_nLinLog == 3 && !(yMin > 0 && yMin < yMax)) {
    yMin = 0.1f;
    yMax = std::max(yMax, 10.0f);
  }
  v.yMax = platform::CFormat("%.1f", yMax);
  v.yMin = platform::CFormat("%.1f", yMin);
  v.width = platform::CFormat("%d", ClampWindowWidth(g_nWerteZahl, g_nMaxDataVectors));
  v.gridX = g_nGridX == 1;
  v.gridY = g_nGridY == 1;
  v.changed = 0;
  return v;
}

int CheckDiagramPage(const DiagramValues& v, UINT* message) {
  int n = 0;
  if ((v.changed & 1) && (!ScanInt(v.xPoints, &n) || n < 1)) {
    if (message) *message = IDS_AXIS_POINTS;
    return 1121;
  }
  if ((v.changed & 2) && (!ScanInt(v.yPoints, &n) || n < 1)) {
    if (message) *message = IDS_AXIS_POINTS;
    return 1122;
  }
  if (g_nLinLog == 3) {
    // The range the page shows (filling shows a usable one in place of a
    // stored range the scale cannot draw).
    float yMax = g_fYMax, yMin = g_fYMin;
    // A bound that does not scan leaves the stored one in place, and the pair is then judged
    // together.
    ScanFloat(v.yMax, &yMax);
    ScanFloat(v.yMin, &yMin);
    if (!(yMin > 0 && yMin < yMax)) {
      if (message) *message = IDS_LOG_RANGE;
      return 1127;
    }
  }
  return 0;
}

bool StoreDiagramPage(const DiagramValues& v) {
  for (int r = 0; r < v.rows && r < 18; ++r) {
    if (g_pKanalFlag) g_pKanalFlag->SetAt(v.drawn[r] ? 1 : 0, r + 1);
    g_KreisEn[r] = v.polar[r] ? 1 : 0;
    if (r < 10) g_Method.m_G_G0Channels[r] = v.g0[r] ? 1 : 0;
  }
  // The scans write straight into the globals; a failed scan leaves the global as it was.
  if (v.changed & 1) ScanInt(v.xPoints, &g_nXPoints);
  if (v.changed & 2) ScanInt(v.yPoints, &g_nYPoints);
  if (v.changed & 4) ScanFloat(v.yMax, &g_fYMax);
  if (v.changed & 8) ScanFloat(v.yMin, &g_fYMin);
  bool widthTaken = true;
  if (v.changed & 16) {
    int w = g_nWerteZahl;
    ScanInt(v.width, &w);
    w = ClampWindowWidth(w, g_nMaxDataVectors);
    // While this view is active the window width stays as it is. The other values are stored all
    // the same, and the caller learns of the refusal from the result.
    if (g_nAnalyseView == 1) {
      widthTaken = false;
    } else {
      g_nWerteZahl = w;
      // The last sample has to follow the width: first sample 100 and width 300 give 400.
      g_nViewLastSample = g_nViewFirstSample + w;
    }
  }
  g_nGridX = v.gridX;
  g_nGridY = v.gridY;
  return widthTaken;
}

// ---- Display page ----

DisplayValues FillDisplayPage() {
  DisplayValues v;
  v.penWidth = std::to_string(g_nPenWidth);
  v.compX = std::to_string(g_nPlotCompX);
  v.compY = std::to_string(g_nPlotCompY);
  for (int c = 0; c < 20; ++c) {
    v.channelColours[c][0] = g_UserFarben[c].rot;
    v.channelColours[c][1] = g_UserFarben[c].gruen;
    v.channelColours[c][2] = g_UserFarben[c].blau;
  }
  v.background[0] = g_nHintergrundRot;
  v.background[1] = g_nHintergrundGruen;
  v.background[2] = g_nHintergrundBlau;
  v.fontSize = platform::CFormat("%d", g_nFontGroesse);
  // The size is kept in hundreds and shown in whole steps: 300 shows as 3, and below 100 shows as
  // 1.
  v.dotSize = platform::CFormat("%d", g_nPcaDot < 100 ? 1 : g_nPcaDot / 100);
  // The order must match the targets in ApplyPcaRangeText, which addresses the bounds by the same
  // index.
  const double range[4] = {g_dPcaRangeWx1, g_dPcaRangeWx2, g_dPcaRangeWy1, g_dPcaRangeWy2};
  for (int i = 0; i < 4; ++i) v.range[i] = platform::CFormat("%3.2f", range[i]);
  v.fixedRange = g_nPcaRange == 1;
  v.ellipses = g_bPcaDrawEllipses;
  v.stdDev = g_bPcaDrawStdDev;
  v.measurementLine = g_bPcaDrawMeasurementLine;
  v.resultFiles = g_bWriteResultFiles != 0;
  v.ellipseChecksEnabled = GetOsPlatform() == 0;
  v.fontChanged = false;
  return v;
}

int CheckDisplayPage(const DisplayValues& v, UINT* message) {
  const struct {
    const std::string* text;
    int id, lo, hi;
  } fields[] = {{&v.penWidth, 1214, 1, 100}, {&v.compX, 1112, 1, 10}, {&v.compY, 1113, 1, 10}};
  for (const auto& f : fields) {
    unsigned n = 0;
    // A number above the int range turns negative in the cast and fails the lower limit,
    // 4294967295 becoming -1.
    if (!ReadUnsigned(*f.text, &n) || static_cast<int>(n) < f.lo || static_cast<int>(n) > f.hi) {
      if (message) *message = IDS_RANGE_INT;
      return f.id;
    }
  }
  return 0;
}

void StoreDisplayPage(const DisplayValues& v) {
  if (v.fontChanged) ScanInt(v.fontSize, &g_nFontGroesse);
  // Both text distances derive from the font size, so they come after it: size 12 gives 14 here
  // and 12 for the line spacing.
  g_nTextPos = static_cast<int>(g_nFontGroesse * 1.2);
  g_nTextZeilenAbstand = g_nFontGroesse;
  g_nPcaDot = Int(v.dotSize) * 100;
  g_nPenWidth = Int(v.penWidth);
  g_nPlotCompX = Int(v.compX);
  g_nPlotCompY = Int(v.compY);
  for (int c = 0; c < 20; ++c) {
    g_UserFarben[c].rot = v.channelColours[c][0];
    g_UserFarben[c].gruen = v.channelColours[c][1];
    g_UserFarben[c].blau = v.channelColours[c][2];
  }
  g_nHintergrundRot = v.background[0];
  g_nHintergrundGruen = v.background[1];
  g_nHintergrundBlau = v.background[2];
  g_bPcaDrawEllipses = v.ellipses;
  g_bPcaDrawStdDev = v.stdDev;
  g_bPcaDrawMeasurementLine = v.measurementLine;
  g_bWriteResultFiles = v.resultFiles ? 1 : 0;
}

void ApplyPcaRangeText(int index, const std::string& text) {
  const double value = platform::CAtof(text.substr(0, 14).c_str());
  double* targets[4] = {&g_dPcaRangeWx1, &g_dPcaRangeWx2, &g_dPcaRangeWy1, &g_dPcaRangeWy2};
  // An index outside 0 to 3 is ignored.
  if (index >= 0 && index < 4) *targets[index] = value;
}

// ---- Preprocessing page ----

int NormCodeIndex(int entry) { return entry < 3 ? entry : entry + 1; }

DWORD NormAllowedMask(int entry) {
  // The list skips code index 3, so entry 3 uses code 4 and entry 6 uses code 7. Mask 0x09000000
  // allows buttons 1 and 4 in the first step and none in the others; mask 0 allows none at all.
  switch (NormCodeIndex(entry)) {
    case 4: return 0x00000000;
    case 7: return 0x09000000;
    default: return 0xFFFFFFFF;
  }
}

int NormButtonForByte(DWORD b) {
  // Bytes 0x02 and 0x04 stand in swapped order against the buttons. This table, NormByteForButton
  // and the bits in NormButtonEnabled must agree. A byte with several bits set, such as 0x03,
  // selects button 0.
  switch (b) {
    case 0x01: return 1;
    case 0x04: return 2;
    case 0x02: return 3;
    case 0x08: return 4;
    case 0x10: return 5;
    default: return 0;
  }
}

DWORD NormByteForButton(int button) {
  static const DWORD bytes[] = {0, 0x01, 0x04, 0x02, 0x08, 0x10};
  // An unchosen step, -1, counts as button 0.
  return button >= 0 && button < 6 ? bytes[button] : 0;
}

bool NormButtonEnabled(DWORD mask, int step, int button) {
  // Button 0 has code byte 0, which no mask could test, so bit 0x80 stands for it in the mask.
  static const DWORD bits[] = {0x80, 0x01, 0x04, 0x02, 0x08, 0x10};
  if (step < 1 || step > 4 || button < 0 || button > 5) return false;
  const DWORD maskByte = (mask >> (8 * (4 - step))) & 0xFF;
  return (maskByte & bits[button]) != 0;
}

NormValues FillNormPage() {
  NormValues v;
  for (int i = 0; i < 7; ++i) v.codes[i] = g_Method.NormCode[i];
  // Slot 7 holds NormCode 8; StoreNormPage undoes this shift.
  v.codes[7] = g_Method.NormCode[8];
  v.entry = std::clamp(g_nLastNormMethod, 0, 6);
  ShowNormEntry(v);
  return v;
}

void ShowNormEntry(NormValues& v) {
  if (v.entry < 0 || v.entry > 6) return;
  const DWORD code = v.codes[NormCodeIndex(v.entry)];
  // Step 1 is the top byte: 0x01020000 gives the buttons 1, 3, 0, 0.
  for (int k = 1; k <= 4; ++k) v.steps[k - 1] = NormButtonForByte((code >> (8 * (4 - k))) & 0xFF);
}

void TakeNormCode(NormValues& v) {
  if (v.entry < 0 || v.entry > 6) return;
  DWORD code = 0;
  for (int k = 0; k < 4; ++k) {
    // Shifting before each later step moves the first one to the top byte, so 1, 3, 0, 0 packs to
    // 0x01020000 again.
    if (k > 0) code <<= 8;
    code += NormByteForButton(v.steps[k]);
  }
  v.codes[NormCodeIndex(v.entry)] = code;
}

void StoreNormPage(const NormValues& v) {
  g_nLastNormMethod = v.entry;
  for (int i = 0; i < 4; ++i) g_Method.NormCode[i] = v.codes[i];
  // Codes 4 and 7 are kept equal, as are 8 and 9 below, so one edited slot sets two entries.
  g_Method.NormCode[4] = g_Method.NormCode[7] = v.codes[4];
  g_Method.NormCode[5] = v.codes[5];
  g_Method.NormCode[6] = v.codes[6];
  g_Method.NormCode[8] = g_Method.NormCode[9] = v.codes[7];
}

}  // namespace velmora::options
