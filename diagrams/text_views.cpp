// The text view's two pages: the sensor value table of the cursor sample
// (each line in its channel's colour) and the classifier summary. Both grow
// the extent rectangle they are given so that the view can scroll over
// everything drawn.
#include <QImage>
#include <algorithm>
#include <string>

#include "data/globals.h"
#include "diagrams/diagramm.h"
#include "diagrams/views.h"
#include "platform/c_locale.h"
#include "platform/language.h"
#include "recognition/neuro.h"

namespace {

constexpr UINT IDS_UNIT_RATIO = 4033;
constexpr UINT IDS_UNIT_RECIPROCAL = 4078;
constexpr UINT IDS_LABEL_INPUT = 121;
constexpr UINT IDS_LABEL_FLOW1 = 169;
constexpr UINT IDS_LABEL_FLOW2 = 1420;
constexpr UINT IDS_LABEL_TEMPERATURE = 4034;
constexpr UINT IDS_LABEL_HUMIDITY = 4035;
constexpr UINT IDS_LABEL_CONCENTRATION = 4036;
constexpr UINT IDS_CLASSIFIER_TITLE = 4037;
constexpr UINT IDS_CLASSIFIERS = 4004;
constexpr UINT IDS_NET_PREPROCESSING = 4005;
constexpr UINT IDS_NET_INPUTS = 4006;
constexpr UINT IDS_NO_SUBSTANCE = 4008;
constexpr UINT IDS_RUN_RESULT = 4011;
constexpr UINT IDS_PATTERN_FILE = 4012;
constexpr UINT IDS_RUN_SHARE = 4013;
constexpr UINT IDS_NET_FILE = 4014;
constexpr UINT IDS_MEASUREMENT_FILE = 4015;

// Channels 1 to 10 stand on rows 1 to 10. The auxiliary channels start on row 12, because their
// row is the channel number plus one, so row 11 stays blank between the two groups.
constexpr int kSensorRows = 10;
constexpr int kRatioColumns = 14;  // the ratio column ends at 14 column units
constexpr int kLastAuxChannel = 16;

COLORREF ChannelColour(int ch) { return CDiagramm::GetCurveColour(CurveStyleIndex(ch)); }

// Without a flag table no channel counts as flagged, so both the screen and the paper table stay
// without channel rows.
bool Flagged(int ch) { return g_pKanalFlag && g_pKanalFlag->GetAt(ch) == 1; }

// Channels count from 1 but m_G_G0Channels from 0, hence ch - 1. The range test comes first and
// keeps the index inside the array for channels that have no entry.
bool Reciprocal(int ch) { return ch >= 1 && ch <= METHOD_CHANNELS && g_Method.m_G_G0Channels[ch - 1] != 0; }

// Missing measurement data reads as 0, which SensorValueShown treats as nothing to show.
float Signal(int sample, int ch) { return g_pMessDaten ? g_pMessDaten->GetAt(sample, ch) : 0.0f; }

// Draws TEXT at (X, Y) and widens EXTENT to its right end.
void TextWide(CDC* dc, int x, int y, const std::string& text, CRect* extent) {
  // The width is measured with the font selected in DC at the time, so the caller has to select
  // its font first. With extent->left 0, x 20 and a text 35 wide, the right edge becomes at least
  // 55; it is not moved back for a shorter text.
  dc->TextOut(x, y, text);
  if (extent) extent->right = std::max(extent->right, extent->left + x + dc->GetTextExtent(text).cx);
}

// One auxiliary line of the table (channels 11..16).
struct AuxLine {
  UINT label;
  bool equals;       // " = " after the label
  const char* unit;  // null: none
};
// The default case stands for channel 16: the callers loop from 11 to LastAuxChannel(), which is
// capped at 16.
AuxLine AuxLineOf(int ch) {
  switch (ch) {
    case 11: return {IDS_LABEL_INPUT, false, nullptr};
    case 12: return {IDS_LABEL_FLOW1, true, "ml/min"};
    case 13: return {IDS_LABEL_FLOW2, true, "ml/min"};
    case 14: return {IDS_LABEL_HUMIDITY, false, "%"};
    case 15: return {IDS_LABEL_TEMPERATURE, false, "°C"};
    default: return {IDS_LABEL_CONCENTRATION, true, "ppm"};
  }
}

// The value text of an auxiliary line, or empty when it shows none. Channel
// 16 is left out for a zero signal on paper only.
std::string AuxValue(int ch, float v, bool paper) {
  // Channels 12 and 13 are scaled by 100, so a signal of 0.25 reads "25.00 ". The trailing space
  // keeps a gap to the unit, since the value is drawn right-aligned to the column where the unit
  // starts.
  switch (ch) {
    case 11: return platform::CFormat("%.2f ", v);
    case 12:
    case 13: return platform::CFormat("%.2f ", 100.0 * v);
    case 14:
    // Channels 14 and 15 show nothing for a zero signal, on screen as well as on paper.
    case 15: return v != 0.0f ? platform::CFormat("%.3f ", v) : std::string();
    default: return paper && v == 0.0f ? std::string() : platform::CFormat("%.2f ", v);
  }
}

// The last auxiliary channel of the table.
int LastAuxChannel() { return std::min(kLastAuxChannel, g_nChannels); }

// This test has to pass before Resistance or Ratio is called: it establishes that g_pDNull exists
// and that the signal is not zero, which the first dereferences and the second divides by. The
// pointer test must stay ahead of the GetAt call.
bool SensorValueShown(int sample, int ch) {
  return Flagged(ch) && Signal(sample, ch) != 0.0f && g_pDNull && CDiagramm::IsChannelValid(g_pDNull->GetAt(ch));
}

double Resistance(int sample, int ch) {
  // The channel's g_pDNull value scales the corrected signal: 1000 with a corrected signal of 1.2
  // gives 1200.
  return g_pDNull->GetAt(ch) * g_Method.m_Correction.Correct(ch, Signal(sample, ch));
}

double Ratio(int sample, int ch) {
  double v = Signal(sample, ch);
  // A reciprocal channel with signal 0.5 shows 2.000. The division relies on the non-zero signal
  // checked by SensorValueShown.
  return Reciprocal(ch) ? 1.0 / v : v;
}

}  // namespace

// Labels and units are drawn here for the flagged channels whether or not there is a sample;
// DrawSensorValues then adds the numbers for the cursor sample. Text is placed in multiples of
// g_nTextPos across and g_nTextZeilenAbstand down, and the two methods must agree on these
// columns.
void CDiagramm::DrawWiderstandwerte(const CWndPtr& /*window*/, CDC* dc, CRect& extent) {
  if (!dc || !dc->IsValid()) return;
  const int P = g_nTextPos, Ls = g_nTextZeilenAbstand;
  CFont oldFont = dc->SelectObject(DiagramFont(g_nFontGroesse));
  dc->SetBkColor(DiagramBackground());
  // The page is filled before it is drawn; a line pitch below the font's
  // height must not let one line's text box cut into the line above.
  dc->SetBkMode(TRANSPARENT);
  for (int ch = 1; ch <= kSensorRows; ++ch) {
    if (!Flagged(ch)) continue;
    dc->SetTextColor(ChannelColour(ch));
    TextWide(dc, P, ch * Ls, platform::CFormat("R(%2d) = ", ch), &extent);
    TextWide(dc, 7 * P, ch * Ls, LoadString(Reciprocal(ch) ? IDS_UNIT_RECIPROCAL : IDS_UNIT_RATIO), &extent);
    // Text hangs down from its y, so the page has to reach one pitch further than the row's start:
    // row 10 at pitch 16 starts at 160 and needs a bottom of 176.
    extent.bottom = std::max(extent.bottom, (ch + 1) * Ls);
  }
  for (int ch = kSensorRows + 1; ch <= LastAuxChannel(); ++ch) {
    const int r = ch + 1;
    dc->SetTextColor(ChannelColour(ch));
    if (!Flagged(ch)) continue;
    const AuxLine line = AuxLineOf(ch);
    std::string label = LoadString(line.label);
    // Channel 16 gets its equals sign in a separate call below, placed by the measured width of
    // the label.
    if (line.equals && ch != kLastAuxChannel) label += " = ";
    TextWide(dc, P, r * Ls, label, &extent);
    if (ch == kLastAuxChannel) TextWide(dc, P + dc->GetTextExtent(label).cx, r * Ls, " = ", &extent);
    if (line.unit) TextWide(dc, 9 * P, r * Ls, line.unit, &extent);
    extent.bottom = std::max(extent.bottom, (r + 1) * Ls);
  }
  dc->SelectObject(oldFont);
  // Sample 0 means that no cursor sample is chosen, and the table then keeps its labels without
  // values. The font is put back first because DrawSensorValues selects and restores its own.
  if (g_nCurSample != 0) DrawSensorValues(dc, g_nCurSample, extent);
}

// Returns 1 when there is no usable context or no sample stored, and 0 once the values were drawn.
// Font and alignment are restored on the way out, so the caller's left-aligned text is not
// affected.
int CDiagramm::DrawSensorValues(CDC* dc, int sample, CRect& extent) {
  if (!dc || !dc->IsValid()) return 1;
  dc->SetBkColor(DiagramBackground());
  if (g_nSamples == 0) return 1;
  const int P = g_nTextPos, Ls = g_nTextZeilenAbstand;
  CFont oldFont = dc->SelectObject(DiagramFont(g_nFontGroesse));
  // With right alignment the x given to TextOut is the end of the text. Resistances therefore end
  // at 7 units, exactly where DrawWiderstandwerte starts the unit text, and ratios end at 14.
  UINT oldAlign = dc->SetTextAlign(TA_RIGHT | TA_TOP);
  for (int ch = 1; ch <= kSensorRows; ++ch) {
    if (!SensorValueShown(sample, ch)) continue;
    dc->SetTextColor(ChannelColour(ch));
    dc->TextOut(7 * P, ch * Ls, platform::CFormat("%.0f ", Resistance(sample, ch)));
    dc->TextOut(kRatioColumns * P, ch * Ls, platform::CFormat("%.3f ", Ratio(sample, ch)));
    extent.right = std::max(extent.right, extent.left + kRatioColumns * P);
    extent.bottom = std::max(extent.bottom, ch * Ls);
  }
  // The row is tracked even for channels that are skipped, so the extent set after the loop covers
  // the whole auxiliary block. With 16 channels it ends at 17; with 10 or fewer the loop does not
  // run and it stays 11.
  int r = kSensorRows + 1;
  for (int ch = kSensorRows + 1; ch <= LastAuxChannel(); ++ch) {
    r = ch + 1;
    if (!Flagged(ch)) continue;
    std::string value = AuxValue(ch, Signal(sample, ch), false);
    if (value.empty()) continue;
    dc->SetTextColor(ChannelColour(ch));
    dc->TextOut(9 * P, r * Ls, value);
    extent.right = std::max(extent.right, extent.left + 9 * P);
    extent.bottom = std::max(extent.bottom, r * Ls);
  }
  extent.bottom = std::max(extent.bottom, r * Ls);
  dc->SelectObject(oldFont);
  dc->SetTextAlign(oldAlign);
  return 0;
}

// Measures the table by drawing it onto a one-pixel image: the pixels are clipped away, but the
// extent still grows by the measured text widths. The lower bound of 14 units keeps room for the
// ratio column when no sample is chosen and labels alone were measured.
int SensorTableWidth() {
  QImage scratch(1, 1, QImage::Format_RGB32);
  CDC dc(&scratch);
  CRect extent(0, 0, 0, 0);
  CDiagramm().DrawWiderstandwerte(nullptr, &dc, extent);
  return std::max<int>(extent.right, kRatioColumns * g_nTextPos);
}

// The paper form uses four times the screen's font size and line pitch, and offsets everything by
// the corner of m_rectDraw. There is no extent to grow, since a page does not scroll. As on
// screen, the labels come first and PrintSensorValues fills in the numbers.
void CDiagramm::PrintWiderstandwerte(CDC* dc, CPrintInfo* info) {
  if (!dc || !info || !dc->IsValid()) return;
  const CRect D = info->m_rectDraw;
  const int L = D.left, T = D.top, B = D.bottom;
  const int P = g_nTextPos, Ls = g_nTextZeilenAbstand;
  dc->FillSolidRect(D, DiagramBackground());
  dc->SetBkColor(DiagramBackground());
  dc->SetBkMode(TRANSPARENT);
  CFont oldFont = dc->SelectObject(DiagramFont(4 * g_nFontGroesse));
  // The footer is placed upwards from the bottom edge, so it keeps its distance from the paper's
  // end whatever the height of the page.
  dc->TextOut(L + 50, B - 120, "Mess.  datei: " + g_szMessFile);
  dc->TextOut(L + 95, B - 66, LoadString(IDS_PRINT_HEADER));
  QImage logo;
  // A logo that cannot be loaded is left out and the page is printed without it. The copy takes
  // the top left 36 by 37 pixels of the picture.
  if (LoadLogoBitmap(IDB_LOGO, &logo)) dc->DrawImage(L + 30, B - 57, logo.copy(0, 0, 36, 37));

  for (int ch = 1; ch <= kSensorRows; ++ch) {
    if (!Flagged(ch)) continue;
    CPen oldPen = dc->SelectObject(CPen(PS_SOLID, 1, ChannelColour(ch)));
    CBrush oldBrush = dc->SelectObject(CBrush(ChannelColour(ch)));
    // A row is four pitches high, and the stroke runs two pitches below its top. At pitch 16,
    // channel 3 starts at T + 192 and its stroke lies at T + 224.
    const int stroke = T + (4 * ch + 2) * Ls;
    dc->MoveTo(L, stroke);
    dc->LineTo(L + 4 * P + 10, stroke);
    dc->TextOut(L + 3 * P, T + 4 * Ls * ch, platform::CFormat("R(%2d) = ", ch));
    dc->TextOut(L + 30 * P, T + 4 * Ls * ch, LoadString(Reciprocal(ch) ? IDS_UNIT_RECIPROCAL : IDS_UNIT_RATIO));
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
  }
  for (int ch = kSensorRows + 1; ch <= LastAuxChannel(); ++ch) {
    const int y = T + 4 * Ls * (ch + 1);
    if (!Flagged(ch)) continue;
    dc->SetTextColor(ChannelColour(ch));
    const AuxLine line = AuxLineOf(ch);
    std::string label = LoadString(line.label);
    if (line.equals && ch != kLastAuxChannel) label += " = ";
    dc->TextOut(L + 3 * P, y, label);
    // The sign for channel 16 follows the label with a gap of one column unit: the label starts at
    // 3 units, and the sign at 4 units plus the label's width.
    if (ch == kLastAuxChannel) dc->TextOut(L + 4 * P + dc->GetTextExtent(label).cx, y, " = ");
    if (line.unit) dc->TextOut(L + 38 * P, y, line.unit);
  }
  dc->SelectObject(oldFont);
  if (g_nCurSample != 0) PrintSensorValues(dc, info, g_nCurSample);
}

// The return values match DrawSensorValues. The right-aligned columns at 30 and 38 units end where
// PrintWiderstandwerte starts the unit texts, so changing one method's column means changing the
// other's.
int CDiagramm::PrintSensorValues(CDC* dc, CPrintInfo* info, int sample) {
  if (!dc || !info || !dc->IsValid()) return 1;
  dc->SetBkColor(DiagramBackground());
  if (g_nSamples == 0) return 1;
  const int L = info->m_rectDraw.left, T = info->m_rectDraw.top;
  const int P = g_nTextPos, Ls = g_nTextZeilenAbstand;
  CFont oldFont = dc->SelectObject(DiagramFont(4 * g_nFontGroesse));
  UINT oldAlign = dc->SetTextAlign(TA_RIGHT | TA_TOP);
  for (int ch = 1; ch <= kSensorRows; ++ch) {
    if (!SensorValueShown(sample, ch)) continue;
    dc->SetTextColor(ChannelColour(ch));
    dc->TextOut(L + 30 * P, T + 4 * Ls * ch, platform::CFormat("%.0f ", Resistance(sample, ch)));
    dc->TextOut(L + 58 * P, T + 4 * Ls * ch, platform::CFormat("%.3f ", Ratio(sample, ch)));
  }
  for (int ch = kSensorRows + 1; ch <= LastAuxChannel(); ++ch) {
    if (!Flagged(ch)) continue;
    // The paper flag makes channel 16 drop out for a zero signal, where the screen table prints
    // "0.00 ".
    std::string value = AuxValue(ch, Signal(sample, ch), true);
    if (value.empty()) continue;
    dc->SetTextColor(ChannelColour(ch));
    dc->TextOut(L + 38 * P, T + 4 * Ls * (ch + 1), value);
  }
  dc->SelectObject(oldFont);
  dc->SetTextAlign(oldAlign);
  return 0;
}

// ---------------------------------------------------------------------------

namespace {

// The net's preprocessing as letters, one per code.
std::string NetPreprocessingLetters() {
  std::string letters;
  // The letters keep the order of the codes, and a code outside 1 to 5 adds nothing: the codes 1,
  // 0, 3 give "TS".
  for (int code : g_NetPrepCodes) {
    switch (code) {
      case 1: letters += 'T'; break;
      case 2: letters += 'N'; break;
      case 3: letters += 'S'; break;
      case 4: letters += 'A'; break;
      case 5: letters += 'L'; break;
      default: break;
    }
  }
  return letters;
}

// The net's input channels, ascending, comma separated.
std::string NetChannelList() {
  std::string list;
  if (!g_pNetChannel) return list;
  // The count of inputs may exceed the vector's upper index, so the smaller of the two bounds the
  // loop. Entries 1, 3 and 12 set to 1 give "1,3,12".
  const int last = std::min(g_nNetInputs, g_pNetChannel->GetHi());
  for (int j = 1; j <= last; ++j) {
    if (g_pNetChannel->GetAt(j) != 1) continue;
    if (!list.empty()) list += ',';
    list += j <= 9 ? platform::CFormat("%1i", j) : platform::CFormat("%2i", j);
  }
  return list;
}

// The summary's lines, laid out by a painter: the text, its column and the
// line counter it stands on.
struct SummaryLine {
  std::string text;
  // A column is a role, not a position; the painters turn it into x. The screen gives the four
  // roles different columns, while the paper puts Method and Value in the same one.
  enum Column { Label, Method, Value, Path } column;
  int line;
  // Read by the screen painter alone, to decide whether the text may widen the scroll extent.
  bool widens;
};

// Builds the content once for screen and paper, so both show the same lines. The counter starts at
// 3, below the title; ++n opens a new line, while plain n puts a value beside the label just
// added. The last line used goes back through lastLine, which must not be null.
std::vector<SummaryLine> SummaryLines(int* lastLine) {
  std::vector<SummaryLine> lines;
  int n = 3;
  lines.push_back({LoadString(IDS_CLASSIFIERS), SummaryLine::Label, n, true});
  for (unsigned m = 0; m <= 4; ++m) {
    std::string label;
    // A method without a label takes no line, so later lines move up. With two labelled methods
    // they stand on 4 and 5, the preprocessing on 6 and the inputs on 7.
    if (!CDiagramm::GetMethodLabel(label, m)) continue;
    lines.push_back({label, SummaryLine::Method, ++n, true});
  }
  lines.push_back({LoadString(IDS_NET_PREPROCESSING), SummaryLine::Label, ++n, false});
  lines.push_back({NetPreprocessingLetters(), SummaryLine::Value, n, false});
  lines.push_back({LoadString(IDS_NET_INPUTS), SummaryLine::Label, ++n, true});
  lines.push_back({NetChannelList(), SummaryLine::Value, n, true});
  if (g_bRunMode == 1) {
    // No run result is computed yet: the class line names no substance and
    // the share line stays empty.
    lines.push_back({LoadString(IDS_RUN_RESULT), SummaryLine::Label, ++n, false});
    lines.push_back({LoadString(IDS_NO_SUBSTANCE), SummaryLine::Value, n, true});
    lines.push_back({LoadString(IDS_RUN_SHARE), SummaryLine::Label, ++n, false});
  }
  lines.push_back({LoadString(IDS_PATTERN_FILE), SummaryLine::Label, ++n, false});
  // The label is listed in any case, but the path follows only if g_MethodFlags has at least one
  // bit of the mask. The net file below works the same way with its own mask.
  if (g_MethodFlags & 0x40077) lines.push_back({g_szMusterFile, SummaryLine::Path, n, true});
  lines.push_back({LoadString(IDS_NET_FILE), SummaryLine::Label, ++n, false});
  if (g_MethodFlags & 0x40008) lines.push_back({g_szNetFile, SummaryLine::Path, n, true});
  lines.push_back({LoadString(IDS_MEASUREMENT_FILE), SummaryLine::Label, ++n, false});
  lines.push_back({g_szMessFile, SummaryLine::Path, n, true});
  *lastLine = n;
  return lines;
}

}  // namespace

// Here T is the column unit and L the line pitch, whereas PrintWiderstandwerte uses the same
// letters for the top and left edges.
void CDiagramm::DrawClassifierText(const CWndPtr& /*window*/, CDC* dc, CRect& extent) {
  if (!dc || !dc->IsValid()) return;
  const int T = g_nTextPos, L = g_nTextZeilenAbstand;
  dc->SetBkColor(DiagramBackground());
  dc->SetBkMode(TRANSPARENT);
  CFont oldFont = dc->SelectObject(DiagramFont(g_nFontGroesse));
  TextWide(dc, 15, L, LoadString(IDS_CLASSIFIER_TITLE), &extent);
  int n = 3;
  for (const SummaryLine& l : SummaryLines(&n)) {
    const int x = l.column == SummaryLine::Label ? T
                  : l.column == SummaryLine::Method ? 3 * T
                  : l.column == SummaryLine::Value  ? 6 * T
                                                    : 5 * T;
    dc->TextOut(x, l.line * L, l.text);
    if (l.widens) extent.right = std::max(extent.right, x + dc->GetTextExtent(l.text).cx);
  }
  if ((n + 1) * L >= extent.bottom) extent.bottom = (n + 1) * L + 1;
  dc->SelectObject(oldFont);
}

void CDiagramm::PrintClassifierText(CDC* dc, CPrintInfo* info) {
  if (!dc || !info || !dc->IsValid()) return;
  const int T = g_nTextPos, L = g_nTextZeilenAbstand;
  const int left = info->m_rectDraw.left, top = info->m_rectDraw.top;
  dc->SetBkColor(DiagramBackground());
  dc->SetBkMode(TRANSPARENT);
  CFont oldFont = dc->SelectObject(DiagramFont(4 * g_nFontGroesse));
  dc->TextOut(left + 15, top + L, LoadString(IDS_CLASSIFIER_TITLE));
  int n = 3;
  for (const SummaryLine& l : SummaryLines(&n)) {
    const int x = l.column == SummaryLine::Label ? left + 3 * T
                  : l.column == SummaryLine::Path ? left + 7 * T
                                                  : left + 8 * T;
    dc->TextOut(x, top + 4 * l.line * L, l.text);
  }
  dc->SelectObject(oldFont);
}
