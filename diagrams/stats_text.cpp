// The analysis statistics: the text view's page about the shown projection
// (methods, preprocessing, PLS quality, explained variance, files, the
// discrimination table with its class rows, the loadings' sensors and the
// PLS predictions), its printed PLS-only page, and the statistics block
// under a printed score plot.
#include "diagrams/stats_text.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/globals.h"
#include "diagrams/diagramm.h"
#include "platform/c_locale.h"
#include "platform/language.h"
#include "recognition/analyse.h"
#include "recognition/neuro.h"
#include "recognition/projection_globals.h"

namespace {

// These numbers are string resource ids that go to LoadString while a page is drawn, so they must
// stay in step with the string table.
constexpr UINT IDS_PREDICTIONS = 292;
constexpr UINT IDS_MEASUREMENT_LABEL = 186;
constexpr UINT IDS_METHODS = 4016;
constexpr UINT IDS_COMPONENT = 4043;
constexpr UINT IDS_TITLE_PCA = 4044;
constexpr UINT IDS_MATRIX = 4045;
constexpr UINT IDS_CORRELATION = 4046;
constexpr UINT IDS_COVARIANCE = 4047;
constexpr UINT IDS_METHOD = 4048;
constexpr UINT IDS_TEXT_PCA = 4049;
constexpr UINT IDS_TEXT_LOADINGS = 4050;
constexpr UINT IDS_EXPLAINED = 4051;
constexpr UINT IDS_DATA = 4052;
constexpr UINT IDS_MEASUREMENT = 4053;
constexpr UINT IDS_NOTE = 4055;
constexpr UINT IDS_TITLE_LOADINGS = 4072;
constexpr UINT IDS_TEXT_LDA = 4080;
constexpr UINT IDS_TITLE_LDA = 4099;
constexpr UINT IDS_TITLE_PLS = 4114;
constexpr UINT IDS_TEXT_PLS = 4115;
constexpr UINT IDS_OPTIMAL_FACTORS = 4117;
constexpr UINT IDS_SIGNIFICANCE = 4152;

constexpr DWORD kPls = ALGO_PLS_SCORES | ALGO_PLS_PREDICTION;

bool Set(DWORD bits) { return IsMethodSelected(bits); }

// The index is used as it stands, although the loops below count classes from 1, so element 0 of
// the list is not read by them. An index outside the list gives an empty string, which lets
// g_nSubstances be larger than the list of names.
std::string ClassName(int i) {
  return i >= 0 && i < static_cast<int>(g_SubstanceNames.size()) ? g_SubstanceNames[static_cast<std::size_t>(i)] : std::string();
}

int DescriptorNameCount() { return g_pDescriptorNames ? static_cast<int>(g_pDescriptorNames->size()) : 0; }

// Counts from 1 like the matrix columns it labels, so j = 1 reads element 0. A missing name list
// has count 0, which fails the range test before the pointer is dereferenced.
std::string DescriptorName(int j) {
  return j >= 1 && j <= DescriptorNameCount() ? (*g_pDescriptorNames)[static_cast<std::size_t>(j - 1)] : std::string();
}

// The bounds come from the array itself, so its first row may be any number; a channel outside
// them gets an empty name.
std::string SensorName(int ch) {
  if (!g_pMessSensorName || ch < g_pMessSensorName->GetRowLo() || ch > g_pMessSensorName->GetRowHi()) return {};
  return g_pMessSensorName->GetString(ch);
}

// Channels count from 1 and the flag array from 0, so channel 1 reads m_bChannels[0]. Only the
// value 1 counts as selected; other nonzero values do not.
bool PatternChannel(int ch) { return ch >= 1 && ch <= METHOD_CHANNELS && g_Method.m_bChannels[ch - 1] == 1; }

// The set projection methods' labels, PCA, loadings, LDA, PLS in order.
std::vector<std::string> MethodLabels() {
  std::vector<std::string> labels;
  const bool perClass = g_nStddevKlasse == 1 && g_nSamples == 0;
  // The loop order fixes the order on the page. A method without a label is skipped before the
  // per-class mark is appended, so no mark stands alone, and the result may be empty.
  for (unsigned m = 5; m <= 8; ++m) {
    std::string label;
    if (!CDiagramm::GetMethodLabel(label, m)) continue;
    if (perClass) label += '\xE5';
    labels.push_back(label);
  }
  return labels;
}

// The method text: the last set of PCA, loadings, LDA, PLS.
std::string MethodText() {
  // Each later match overwrites the earlier one: with PCA and LDA both set, the LDA text wins.
  // With none set the id stays 0 and nothing is loaded.
  UINT id = 0;
  if (Set(ALGO_PCA)) id = IDS_TEXT_PCA;
  if (Set(ALGO_LOADINGS)) id = IDS_TEXT_LOADINGS;
  if (Set(ALGO_LDA)) id = IDS_TEXT_LDA;
  if (Set(kPls)) id = IDS_TEXT_PLS;
  return id ? LoadString(id) : std::string();
}

std::string ComponentLabel(int component) {
  return platform::CFormat("%i. ", component) + LoadString(IDS_COMPONENT) + ":";
}

// Guards the rows that show g_PlsPress and g_PlsSignificance; the label lists for the value
// columns use the same test where both depend on it.
bool PlsQualityShown() { return Set(kPls) && g_bPlsModelValid; }

// The prediction block needs a current sample among the predicted rows.
bool PredictionsShown() {
  // The pointer is tested before its row count is read. Callers dereference g_pPlsPrediction with
  // g_nCurSample as a row number from 1 once this has returned true, without a check of their own.
  return Set(kPls) && g_pPlsPrediction && g_nCurSample >= 1 && g_nCurSample <= g_pPlsPrediction->Nrows();
}

// The smaller of the two counts, so each row has both a value and a name: 3 predicted columns with
// 2 names give 2 rows. It is 0 without a prediction matrix.
int PredictionCount() {
  return g_pPlsPrediction ? std::min(g_pPlsPrediction->Ncols(), DescriptorNameCount()) : 0;
}

// A drawing position that also grows the extent.
struct Page {
  CDC* dc;
  // Borrowed like the device context, so a Page must not outlive the paint call that made it. A
  // null extent means drawing without measuring.
  CRect* extent;
  void Text(int x, int y, const std::string& text) const {
    dc->TextOut(x, y, text);
    Grow(x, text);
  }
  void Grow(int x, const std::string& text) const {
    if (!extent) return;
    // Right-aligned text ends at x, left-aligned text at x plus its width: for x = 100 and a width
    // of 40 the edge is 100 or 140. The width is that of the font selected now, so the font must
    // be in place before any Text call.
    int right = (dc->GetTextAlign() & TA_RIGHT) ? x : x + dc->GetTextExtent(text).cx;
    extent->right = std::max(extent->right, right);
  }
};

// A value column planned at AT, moved right as far as one of the LABELS
// (left end, text) would otherwise run into its value.
using Labels = std::vector<std::pair<int, std::string>>;
// Moves the column only to the right. With AT = 300, a gap of 6 and a label 280 wide starting at
// 50, the column lands at 336; a label 200 wide leaves it at 300. The widths hold only for the
// font selected during the call, so select the drawing font first.
int ValueColumn(CDC* dc, int at, const Labels& labels, int gap) {
  for (const auto& [x, text] : labels) at = std::max(at, x + dc->GetTextExtent(text).cx + gap);
  return at;
}

}  // namespace

std::string GcvtText(double value, int digits) {
  // NaN must be tested before the sign, because every comparison with NaN is false and it would
  // otherwise come out as "inf".
  if (!std::isfinite(value)) return std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf";
  std::string s = platform::CFormat("%.*g", digits, value);
  // A whole number gets a closing point, while text with a point or an exponent is left alone.
  // With 3 digits, 45 gives "45.", 12.34 gives "12.3" and 1234 gives "1.23e+03".
  if (s.find_first_of(".e") == std::string::npos) s += '.';
  return s;
}

std::string ExplainedText(double percent) {
  // The digit count has no effect here, since GcvtText returns a fixed word for values that are
  // not finite.
  if (!std::isfinite(percent)) return GcvtText(percent, 5);
  return platform::CFormat("%.3f", percent);
}

// Finds the position, counted from 1, of the smallest value. Ties go to the larger factor count
// because of the <=: 4, 2, 2, 3 gives 3. An empty vector gives 0, and best == 0 is tested first so
// that press(0) is never read.
int OptimalFactorCount(const NEWMAT::RowVector& press) {
  int best = 0;
  for (int k = 1; k <= press.Ncols(); ++k)
    if (best == 0 || press(k) <= press(best)) best = k;
  return best;
}

// Both limits are inclusive: 0.9499 is already green, 0.4999 still red, and 0.7 stays black.
COLORREF DiscriminationColour(double d) {
  if (d >= 0.9499) return RGB(0, 180, 0);
  if (d <= 0.4999) return RGB(255, 0, 0);
  return RGB(0, 0, 0);
}

std::string PredictionText(double v) {
  // Exactly 10000 stays in fixed notation as "10000.0000", while 12345.678 becomes "1.2346e+04".
  // Negative values of any size stay fixed, so for them the cut to 49 characters below is what
  // bounds the length.
  std::string s = v > 10000 ? platform::CFormat("%-5.4e", v) : platform::CFormat("%-5.4f", v);
  if (s.size() > 49) s.resize(49);
  return s;
}

// Entry i is the width of class i's column, entry 0 that of the row labels, which is the widest of
// the others. With a font height of 12 and "0.000" 30 wide, names of 50 and 10 give 62 and 42, and
// entry 0 becomes 62. The caller must have selected the drawing font. A negative class count is
// taken as 0, so entry 0 exists in any case.
std::vector<int> DiscriminationColumnWidths(CDC* dc, int fontHeight) {
  const int C = std::max(0, g_nSubstances);
  std::vector<int> cw(static_cast<std::size_t>(C) + 1, 0);
  const int w0 = dc->GetTextExtent("0.000").cx;
  for (int i = 1; i <= C; ++i) {
    cw[static_cast<std::size_t>(i)] = std::max(dc->GetTextExtent(ClassName(i)).cx + fontHeight, w0 + fontHeight);
    cw[0] = std::max(cw[0], cw[static_cast<std::size_t>(i)]);
  }
  return cw;
}

// Walks down the page with one line counter n, where n * L is the top of a line. Up to the
// discrimination table n stands on the last line written, so a block steps it before it draws.
// Page widens the extent as values are drawn, and the height is settled once at the end.
void CDiagramm::DrawStatisticsText(const CWndPtr& /*window*/, CDC* dc, CRect& extent) {
  if (!dc || !dc->IsValid()) return;
  const int T = g_nTextPos, L = g_nTextZeilenAbstand, F = g_nFontGroesse;
  const int T15 = static_cast<int>(std::trunc(1.5 * T));
  // Paired with the RestoreDC at the end, which undoes the font, colours, alignment and pen. A
  // return added in between would leave them changed for the next painter.
  dc->SaveDC();
  // Must come before the value columns are worked out, because the labels are measured with the
  // selected font.
  dc->SelectObject(DiagramFont(F));
  dc->SetBkColor(DiagramBackground());
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextAlign(TA_LEFT | TA_TOP);
  dc->SetTextColor(RGB(0, 0, 0));
  const Page page{dc, &extent};
  // The value columns (6T, and 5T for the file names) clear of their labels.
  Labels labels = {
      {T, LoadString(IDS_METHODS)},          {T, LoadString(IDS_MATRIX)},
      {T, LoadString(IDS_METHOD)},           {T, LoadString(IDS_EXPLAINED) + ":"},
      {T15, ComponentLabel(g_nPlotCompX)},   {T15, ComponentLabel(g_nPlotCompY)}};
  // The same conditions as the drawing blocks below, so a label that is not shown cannot push the
  // value column to the right.
  if (PlsQualityShown()) {
    labels.emplace_back(T, LoadString(IDS_OPTIMAL_FACTORS));
    for (int j = 1; j <= g_PlsSignificance.Ncols(); ++j) labels.emplace_back(T15, DescriptorName(j) + ":");
  }
  if (PredictionsShown())
    for (int j = 1; j <= PredictionCount(); ++j) labels.emplace_back(T15, DescriptorName(j) + ":");
  const int V = ValueColumn(dc, 6 * T, labels, F / 2);
  // File names have a column of their own, so long labels in the other rows do not move them.
  const int D = ValueColumn(dc, 5 * T, {{T, LoadString(IDS_DATA)}, {T, LoadString(IDS_MEASUREMENT)}}, F / 2);
  int n = 1;
  // PLS takes precedence, then PCA, then LDA, with loadings as the fallback. The block under the
  // printed plot uses a different order.
  const UINT title = Set(kPls) ? IDS_TITLE_PLS : Set(ALGO_PCA) ? IDS_TITLE_PCA : Set(ALGO_LDA) ? IDS_TITLE_LDA : IDS_TITLE_LOADINGS;
  page.Text(2 * T, n * L, LoadString(title));
  n = 3;
  dc->TextOut(T, n * L, LoadString(IDS_METHODS));
  {
    bool first = true;
    for (const std::string& label : MethodLabels()) {
      if (!first) ++n;
      first = false;
      page.Text(V, n * L, label);
    }
  }
  ++n;
  dc->TextOut(T, n * L, LoadString(IDS_MATRIX));
  page.Text(V, n * L, LoadString(g_nKoVar == 1 ? IDS_CORRELATION : IDS_COVARIANCE));
  ++n;
  dc->TextOut(T, n * L, LoadString(IDS_METHOD));
  page.Text(V, n * L, MethodText());
  if (PlsQualityShown()) {
    ++n;
    dc->TextOut(T, n * L, LoadString(IDS_OPTIMAL_FACTORS));
    page.Text(V, n * L, platform::CFormat("%d", OptimalFactorCount(g_PlsPress)));
    if (g_PlsSignificance.Ncols() > 0) {
      ++n;
      page.Text(T, n * L, LoadString(IDS_SIGNIFICANCE));
      for (int j = 1; j <= g_PlsSignificance.Ncols(); ++j) {
        ++n;
        dc->TextOut(T15, n * L, DescriptorName(j) + ":");
        // The stored value is a fraction: 0.123 is shown as "12.30 %".
        page.Text(V, n * L, platform::CFormat("%.2f %%", 100.0 * g_PlsSignificance(j)));
      }
    }
  }
  ++n;
  dc->TextOut(T, n * L, LoadString(IDS_EXPLAINED) + ":");
  page.Text(V, n * L, ExplainedText(g_fExplainedSum) + " %");
  ++n;
  dc->TextOut(T15, n * L, ComponentLabel(g_nPlotCompX));
  page.Text(V, n * L, ExplainedText(g_fExplainedX) + " %");
  ++n;
  dc->TextOut(T15, n * L, ComponentLabel(g_nPlotCompY));
  page.Text(V, n * L, ExplainedText(g_fExplainedY) + " %");
  ++n;
  dc->TextOut(T, n * L, LoadString(IDS_DATA));
  page.Text(D, n * L, Set(ALGO_NEURONAL) ? g_szNetTitle : g_szMusterFile);
  // This mask has the bit 0x1000 in addition to those of the 0xD00 mask that guards the class rows
  // below; the two are not interchangeable.
  if (g_nSamples > 0 && Set(0x1D00)) {
    ++n;
    dc->TextOut(T, n * L, LoadString(IDS_MEASUREMENT));
    page.Text(D, n * L, g_szMessFile);
  }

  // Discrimination table: header, then one row per class; the cells
  // beyond the computed matrix stay empty.
  const int C = std::max(0, g_nSubstances);
  std::vector<int> cw;
  int frameLine = 0, frameRight = 0;
  // The widths and both frame values are filled only when this is true, so the class rows test it
  // again before using them.
  const bool table = Set(ALGO_PCA) && g_bDiscrPowerDone;
  if (table) {
    cw = DiscriminationColumnWidths(dc, F);
    ++n;
    dc->TextOut(T, n * L, "Discrimination power:");
    ++n;
    frameLine = n;
    dc->SetTextAlign(TA_RIGHT | TA_TOP);
    // Starts at the right edge of the row labels. The text is right-aligned, so each width is
    // added before drawing: with T = 20, cw[0] = 62 and cw[1] = 50, x starts at 92 and the first
    // column ends at 142. The cells and the vertical rule use the same sum and must change with
    // it.
    int x = static_cast<int>(std::trunc(1.5 * T + cw[0]));
    for (int i = 1; i <= C; ++i) {
      dc->SetTextColor(PcaClassColour(i));
      x += cw[static_cast<std::size_t>(i)];
      dc->TextOut(x, n * L, ClassName(i));
    }
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    extent.right = std::max(extent.right, x);
    frameRight = x;
    // From here n is the next free line instead of the last one written, which is why the class
    // loop steps it after drawing.
    n = frameLine + 1;
  }
  if (Set(0xD00)) {
    if (!table) n += 3;
    for (int i = 1; i <= C; ++i) {
      dc->SetTextColor(PcaClassColour(i));
      dc->TextOut(T15, n * L, ClassName(i));
      int right = T15 + dc->GetTextExtent(ClassName(i)).cx;
      if (table) {
        dc->SetTextAlign(TA_RIGHT | TA_TOP);
        int x = static_cast<int>(std::trunc(1.5 * T + cw[0]));
        for (int j = 1; j <= C; ++j) {
          x += cw[static_cast<std::size_t>(j)];
          // A class is not compared with itself, and the matrix may be smaller than the class
          // list. The skip must stay after x has been advanced, or the cells that follow would
          // slip one column to the left.
          if (j == i || i > g_DiscrPower.Nrows() || j > g_DiscrPower.Ncols()) continue;
          const double d = g_DiscrPower(i, j);
          dc->SetTextColor(std::isnan(d) ? RGB(0, 0, 0) : DiscriminationColour(d));
          dc->TextOut(x, n * L, std::isnan(d) ? std::string("?") : platform::CFormat("%1.3f", d));
          // Ends as the edge of the last cell drawn, or as the end of the class name when the row
          // has no cells, so empty columns do not widen the extent here.
          right = x;
        }
        dc->SetTextAlign(TA_LEFT | TA_TOP);
      }
      extent.right = std::max(extent.right, right);
      ++n;
    }
    if (table) {
      dc->SelectObject(CPen(PS_SOLID, 1, RGB(0, 0, 0)));
      const int T15x = static_cast<int>(std::trunc(1.5 * T)), x0 = static_cast<int>(std::trunc(1.5 * T + cw[0]));
      dc->MoveTo(T15x, frameLine * L + F);
      dc->LineTo(frameRight, frameLine * L + F);
      dc->MoveTo(x0, frameLine * L);
      dc->LineTo(x0, (frameLine + 1 + C) * L);
    }
    dc->SetTextColor(RGB(0, 0, 0));
    if (g_nSamples != 0 && g_nAnalyseMode == ANALYSE_MODE_EXPLICIT) {
      ++n;
      page.Text(T15, n * L, LoadString(IDS_NOTE));
    }
  }
  if (Set(ALGO_LOADINGS)) {
    ++n;
    for (int i = 1; i <= g_nSensors; ++i) {
      dc->SetTextColor(GetCurveColour(i));
      // Skipped channels take no line, so the list has no gaps, while the colour still follows the
      // channel number and not the position in the list.
      if (!PatternChannel(i)) continue;
      ++n;
      page.Text(T, n * L, SensorName(i));
    }
    dc->SetTextColor(RGB(0, 0, 0));
  }
  if (PredictionsShown()) {
    n += 2;
    dc->TextOut(T, n * L, LoadString(IDS_PREDICTIONS));
    for (int j = 1; j <= PredictionCount(); ++j) {
      dc->SetTextColor(PcaClassColour(j));
      ++n;
      dc->TextOut(T15, n * L, DescriptorName(j) + ":");
      page.Text(V, n * L, PredictionText((*g_pPlsPrediction)(g_nCurSample, j)));
    }
  }
  ++n;
  // The bottom only grows. The extra 1 puts the top of the closing line inside the extent: n = 20
  // and L = 16 give at least 321.
  if (n * L >= extent.bottom) extent.bottom = n * L + 1;
  dc->RestoreDC(-1);
}

// The paper version for PLS: title and method text are the PLS ones whatever else is selected. The
// counter k stands on the last row written, and no extent is kept because the page size is given
// by the print rectangle.
void CDiagramm::PrintStatisticsText(CDC* dc, CPrintInfo* info) {
  if (!dc || !info || !dc->IsValid()) return;
  const CRect R = info->m_rectDraw;
  const int T = g_nTextPos;
  dc->SaveDC();
  dc->FillSolidRect(R, DiagramBackground());
  dc->SetBkColor(DiagramBackground());
  dc->SetBkMode(TRANSPARENT);
  dc->SelectObject(DiagramFont(4 * g_nFontGroesse));
  dc->SetTextAlign(TA_LEFT | TA_TOP);
  dc->SetTextColor(RGB(0, 0, 0));
  // The row pitch is one and a half text heights, so it must be measured after the enlarged font
  // has been selected: a height of 40 gives 60.
  const int P = static_cast<int>(std::trunc(1.5 * dc->GetTextExtent("T").cy));
  dc->TextOut(R.left + 95, R.bottom - 66, LoadString(IDS_PRINT_HEADER));
  QImage logo;
  // If the logo cannot be loaded, the page is printed without it.
  if (LoadLogoBitmap(IDB_LOGO, &logo)) dc->DrawImage(R.left + 50, R.bottom - 57, logo.copy(0, 0, 36, 37));
  auto at = [&](int k) { return R.top + k * P; };
  auto x = [&](int m) { return R.left + m * T; };
  // Each value column (at 16T, 22T, 26T, 30T, 40T) clear of its labels; " %"
  // keeps its distance.
  const int gap = dc->GetTextExtent("T").cx;
  auto column = [&](int m, const Labels& labels) { return ValueColumn(dc, x(m), labels, gap); };
  // Filled without asking whether their blocks are shown. That does no harm to the layout, because
  // each list moves only the column of its own block.
  Labels significance, predictions;
  for (int j = 1; j <= g_PlsSignificance.Ncols(); ++j) significance.emplace_back(x(10), DescriptorName(j) + ":");
  for (int j = 1; j <= PredictionCount(); ++j) predictions.emplace_back(x(8), DescriptorName(j) + ":");
  const int c26 = column(26, {{x(6), LoadString(IDS_METHODS)}, {x(6), LoadString(IDS_MATRIX)},
                              {x(6), LoadString(IDS_METHOD)}, {x(6), LoadString(IDS_EXPLAINED)},
                              {x(10), ComponentLabel(g_nPlotCompX)}, {x(10), ComponentLabel(g_nPlotCompY)}});
  // The percent column follows any shift of the value column and so stays 12 T to its right: with
  // T = 20 that is 240.
  const int c38 = c26 + x(38) - x(26);
  const int c30 = column(30, {{x(6), LoadString(IDS_OPTIMAL_FACTORS)}});
  const int c16 = column(16, significance);
  const int c22 = column(22, {{x(6), LoadString(IDS_DATA)}, {x(6), LoadString(IDS_MEASUREMENT)}});
  const int c40 = column(40, predictions);
  int k = 1;
  dc->TextOut(x(10), at(k), LoadString(IDS_TITLE_PLS));
  k = 3;
  dc->TextOut(x(6), at(k), LoadString(IDS_METHODS));
  {
    bool first = true;
    for (const std::string& label : MethodLabels()) {
      if (!first) ++k;
      first = false;
      dc->TextOut(c26, at(k), label);
    }
  }
  ++k;
  dc->TextOut(x(6), at(k), LoadString(IDS_MATRIX));
  dc->TextOut(c26, at(k), LoadString(g_nKoVar == 1 ? IDS_CORRELATION : IDS_COVARIANCE));
  ++k;
  dc->TextOut(x(6), at(k), LoadString(IDS_METHOD));
  dc->TextOut(c26, at(k), LoadString(IDS_TEXT_PLS));
  if (PlsQualityShown()) {
    ++k;
    dc->TextOut(x(6), at(k), LoadString(IDS_OPTIMAL_FACTORS));
    dc->TextOut(c30, at(k), platform::CFormat("%d", OptimalFactorCount(g_PlsPress)));
    if (g_PlsSignificance.Ncols() > 0) {
      ++k;
      dc->TextOut(x(6), at(k), LoadString(IDS_SIGNIFICANCE));
      for (int j = 1; j <= g_PlsSignificance.Ncols(); ++j) {
        ++k;
        dc->TextOut(x(10), at(k), DescriptorName(j) + ":");
        dc->TextOut(c16, at(k), platform::CFormat("%.2f %%", 100.0 * g_PlsSignificance(j)));
      }
    }
  }
  ++k;
  dc->TextOut(x(6), at(k), LoadString(IDS_EXPLAINED));
  dc->TextOut(c26, at(k), ExplainedText(g_fExplainedSum));
  dc->TextOut(c38, at(k), " %");
  // The horizontal component comes first, then the vertical one, in the same order as on screen.
  for (auto [component, percent] : {std::pair{g_nPlotCompX, g_fExplainedX}, std::pair{g_nPlotCompY, g_fExplainedY}}) {
    ++k;
    dc->TextOut(x(10), at(k), ComponentLabel(component));
    dc->TextOut(c26, at(k), ExplainedText(percent));
    dc->TextOut(c38, at(k), " %");
  }
  ++k;
  dc->TextOut(x(6), at(k), LoadString(IDS_DATA));
  dc->TextOut(c22, at(k), Set(ALGO_NEURONAL) ? g_szNetTitle : g_szMusterFile);
  if (g_nSamples > 0) {
    ++k;
    dc->TextOut(x(6), at(k), LoadString(IDS_MEASUREMENT));
    dc->TextOut(c22, at(k), g_szMessFile);
  }
  if (PredictionsShown()) {
    k += 2;
    dc->TextOut(x(6), at(k), LoadString(IDS_PREDICTIONS));
    for (int j = 1; j <= PredictionCount(); ++j) {
      ++k;
      dc->SetTextColor(PcaClassColour(j));
      dc->TextOut(x(8), at(k), DescriptorName(j) + ":");
      dc->TextOut(c40, at(k), PredictionText((*g_pPlsPrediction)(g_nCurSample, j)));
    }
  }
  dc->RestoreDC(-1);
}

// Prints the short form: only the explained sum instead of a value per component, and the class
// names as a colour key without the discrimination table. Rows are 4 L apart, counted from the top
// of the print rectangle.
void CDiagramm::PrintProjectionStatistics(CDC* dc, CPrintInfo* info) {
  if (!dc || !info || !dc->IsValid()) return;
  const CRect R = info->m_rectDraw;
  const int T = g_nTextPos, L = g_nTextZeilenAbstand;
  dc->SaveDC();
  dc->FillSolidRect(R, DiagramBackground());
  dc->SetBkColor(DiagramBackground());
  dc->SetBkMode(TRANSPARENT);
  dc->SelectObject(DiagramFont(3 * g_nFontGroesse));
  dc->SetTextAlign(TA_LEFT | TA_TOP);
  dc->SetTextColor(RGB(0, 0, 0));
  const int W = R.right - R.left;
  dc->TextOut(W / 2 - 100, R.bottom - 2, LoadString(IDS_PRINT_HEADER));
  QImage logo;
  if (LoadLogoBitmap(IDB_LOGO, &logo)) dc->DrawImage(W / 2 - 150, R.bottom, logo.copy(0, 0, 36, 37));
  auto y = [&](int k) { return R.top + 4 * L * k; };
  auto x = [&](int m) { return R.left + m * T; };
  // The value column (22T) clear of its labels, " %" clear of its value.
  Labels labels = {{x(4), LoadString(IDS_METHODS)}, {x(4), LoadString(IDS_MATRIX)},
                   {x(4), LoadString(IDS_METHOD)},  {x(4), LoadString(IDS_EXPLAINED)},
                   {x(4), LoadString(IDS_DATA)},    {x(4), LoadString(IDS_MEASUREMENT)},
                   {x(4), LoadString(IDS_MEASUREMENT_LABEL) + ":"}};
  if (PlsQualityShown()) {
    labels.emplace_back(x(4), LoadString(IDS_OPTIMAL_FACTORS));
    for (int j = 1; j <= g_PlsSignificance.Ncols(); ++j) labels.emplace_back(x(6), DescriptorName(j) + ":");
  }
  const int c22 = ValueColumn(dc, x(22), labels, dc->GetTextExtent("T").cx);
  // Measured against the value itself. With c22 = 440 and T = 20 the sign is planned at 520, but a
  // value 100 wide moves it to 540. The gap is 0 because " %" brings its own space.
  const int c26 = ValueColumn(dc, c22 + x(26) - x(22), {{c22, GcvtText(g_fExplainedSum, 3)}}, 0);
  int k = 1;
  // Here PLS is the fallback and PCA comes first, so PCA together with PLS is titled as PCA, while
  // the text view would title it as PLS.
  const UINT title = Set(ALGO_PCA) ? IDS_TITLE_PCA : Set(ALGO_LDA) ? IDS_TITLE_LDA : Set(ALGO_LOADINGS) ? IDS_TITLE_LOADINGS : IDS_TITLE_PLS;
  dc->TextOut(x(6), y(k), LoadString(title));
  k = 3;
  dc->TextOut(x(4), y(k), LoadString(IDS_METHODS));
  {
    bool first = true;
    for (const std::string& label : MethodLabels()) {
      if (!first) ++k;
      first = false;
      dc->TextOut(c22, y(k), label);
    }
  }
  ++k;
  dc->TextOut(x(4), y(k), LoadString(IDS_MATRIX));
  dc->TextOut(c22, y(k), LoadString(g_nKoVar == 1 ? IDS_CORRELATION : IDS_COVARIANCE));
  ++k;
  dc->TextOut(x(4), y(k), LoadString(IDS_METHOD));
  dc->TextOut(c22, y(k), MethodText());
  if (PlsQualityShown()) {
    ++k;
    dc->TextOut(x(4), y(k), LoadString(IDS_OPTIMAL_FACTORS));
    dc->TextOut(c22, y(k), platform::CFormat("%d", OptimalFactorCount(g_PlsPress)));
    if (g_PlsSignificance.Ncols() > 0) {
      ++k;
      dc->TextOut(x(4), y(k), LoadString(IDS_SIGNIFICANCE));
      for (int j = 1; j <= g_PlsSignificance.Ncols(); ++j) {
        ++k;
        dc->TextOut(x(6), y(k), DescriptorName(j) + ":");
        dc->TextOut(c22, y(k), platform::CFormat("%.2f %%", 100.0 * g_PlsSignificance(j)));
      }
    }
  }
  ++k;
  dc->TextOut(x(4), y(k), LoadString(IDS_EXPLAINED));
  // Three significant digits, not three decimals as in the text view: 87.654 is printed as "87.7".
  dc->TextOut(c22, y(k), GcvtText(g_fExplainedSum, 3));
  dc->TextOut(c26, y(k), " %");
  // Shows the current sample and the total, such as "3(12)"; the row is left out when no loaded
  // sample is current.
  if (g_nCurSample <= g_nSamples && g_nCurSample >= 1) {
    ++k;
    dc->TextOut(x(4), y(k), LoadString(IDS_MEASUREMENT_LABEL) + ":");
    dc->TextOut(c22, y(k), platform::CFormat("%d(%d)", g_nCurSample, g_nSamples));
  }
  k += 2;
  dc->TextOut(x(4), y(k), LoadString(IDS_DATA));
  dc->TextOut(c22, y(k), Set(ALGO_NEURONAL) ? g_szNetTitle : g_szMusterFile);
  if (g_nSamples > 0 && Set(0x1D00)) {
    ++k;
    dc->TextOut(x(4), y(k), LoadString(IDS_MEASUREMENT));
    dc->TextOut(c22, y(k), g_szMessFile);
  }
  if (Set(0x1D00)) {
    const int r = k + 1;
    for (int i = 1; i <= g_nSubstances; ++i) {
      // Ten names per column, with columns 32 T apart. Class 13 gives c = 1 and m = 2, so it
      // starts at 36 T on the third row of the second column.
      const int c = (i - 1) / 10, m = (i - 1) % 10;
      dc->SetTextColor(PcaClassColour(i));
      dc->TextOut(R.left + (4 + 32 * c) * T, y(m + r + 1), ClassName(i));
    }
    dc->SetTextColor(RGB(0, 0, 0));
    if (g_nSamples != 0 && g_nAnalyseMode == ANALYSE_MODE_EXPLICIT) {
      const int C = g_nSubstances;
      // Below ten classes the note goes directly under the last name: with 4 classes the names end
      // on row r + 4 and the note is on r + 5. From ten on the first column is full, so the note
      // moves to the right and its row is counted ten less, which is r + 1 for exactly ten.
      if (C < 10)
        dc->TextOut(x(4), y(C + 1 + r), LoadString(IDS_NOTE));
      else
        dc->TextOut(x(18) + 500, y(C + 1 + r - 10), LoadString(IDS_NOTE));
    }
  }
  if (Set(ALGO_LOADINGS)) {
    for (int i = 1; i <= g_nSensors; ++i) {
      dc->SetTextColor(GetCurveColour(i));
      if (!PatternChannel(i)) continue;
      ++k;
      dc->TextOut(i <= 10 ? x(4) : x(18) + 500, y(k), SensorName(i));
    }
  }
  dc->RestoreDC(-1);
}
