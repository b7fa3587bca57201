/*
 * Turns a method record into a list of styled text runs and writes them into a text view.
 * BuildConfigurationReport tests the bits of the record's section mask and adds a heading and its
 * lines for those set, in a fixed order that differs from the order of the bits. ShowConfiguration
 * then gives the runs fonts, colours, tabs and indents and appends them to the document.
 * CReportDlg wraps the view in a dialog with an OK button.
 */
#include "instruments/ui/device_info_ctrl.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <QDialogButtonBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "data/method_params.h"
#include "instruments/ui/device_dialog_support.h"
#include "platform/c_locale.h"
#include "platform/language.h"

namespace {

constexpr int kTabTwips = 2500;
constexpr int kBodyIndent = 100;
constexpr int kResultIndent = 200;
constexpr double kNoDistanceLimit = 21474835.97;

// Appends to a vector owned by the caller, which must outlive this object; the order of the calls
// is the order of the report.
class Listing {
 public:
  explicit Listing(std::vector<ReportRun>& runs) : m_runs(runs) {}
  void Heading(UINT id) { m_runs.push_back({LoadString(id) + "\r\n", true, 0}); }
  // Unlike Heading, this adds no line end, so the caller's text must bring it.
  void HeadingText(const std::string& text) { m_runs.push_back({text, true, 0}); }
  void Line(const std::string& text, int indent = kBodyIndent) { m_runs.push_back({text, false, indent}); }
  // The arguments must match the placeholders of string ID in type and order. No line end is added
  // here either.
  template <class... A>
  void Format(UINT id, A... args) {
    Line(FormatString(id, args...));
  }
  void YesNo(UINT id, bool flag) { Format(id, LoadString(flag ? 9007 : 9008).c_str()); }

 private:
  std::vector<ReportRun>& m_runs;
};

std::string ProcedureName(const CMethodParams& r) {
  switch (r.m_nProcedure) {
    case 0: return LoadString(427);
    case 1: return LoadString(429);
    case 2: return LoadString(428);
    case 3: return LoadString(447);
    case 4: {
      // _gcvt to 10 significant digits: no trailing zeros, a point kept after whole numbers.
      std::string v = platform::CFormat("%.10g", static_cast<double>(r.m_fThresholdValue));
      // A value of 5 prints as "5" and becomes "5."; 0.25 and 1e+10 stay as they are.
      if (v.find_first_of(".e") == std::string::npos) v += '.';
      return LoadString(455) + " = " + v;
    }
    default: return {};
  }
}

// Reads the four bytes from the highest to the lowest, one letter for a known code; 0 and unknown
// values add nothing. 0x01020400 gives "TNS".
std::string StepLetters(DWORD code) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    switch ((code >> shift) & 0xFF) {
      case 1: out += 'T'; break;
      case 2: out += 'N'; break;
      case 4: out += 'S'; break;
      case 8: out += 'A'; break;
      case 16: out += 'L'; break;
      default: break;
    }
  }
  return out;
}

// The ids stand in the same order as the labels of the normalisation lines below; a type outside 0
// to 4 gets string 271.
UINT AnalysisName(int type) {
  static const UINT names[] = {439, 444, 441, 443, 446};
  return type >= 0 && type <= 4 ? names[type] : 271;
}

}  // namespace

// The keg block depends on the pointer and not on the mask, but a null record gives an empty
// report even with keg words.
std::vector<ReportRun> BuildConfigurationReport(const CMethodParams* record, const DWORD* keg) {
  std::vector<ReportRun> runs;
  if (!record) return runs;
  const CMethodParams& r = *record;
  Listing l(runs);
  const int mask = r.m_nSections;
  if (mask & 0x01) {
    const double dt = r.m_fSampleInterval;
    l.Heading(186);
    l.Format(377, dt);
    // The record's times are multiplied by the sample interval before printing: 120 at an interval
    // of 0.5 prints 60.
    l.Format(379, r.m_fMeasurementTime * dt);
    l.Format(381, r.m_fFlushTime * dt);
    l.Format(384, r.m_maxDurchlaufAuto);
    l.YesNo(388, r.m_bDilution);
    l.Format(392, static_cast<double>(r.m_fDilutionMax));
    l.YesNo(385, r.m_bDilutionAuto);
    l.Format(390, static_cast<int>(r.m_nDilutionChannel));
    l.YesNo(394, r.m_bFftAdapt);
    l.Format(387, static_cast<int>(r.m_fInjectionFlow));
    l.Format(386, static_cast<int>(r.m_fChamberFlow));
    l.YesNo(395, r.m_bFftAdapt);
  }
  if (mask & 0x20) {
    l.Heading(451);
    l.YesNo(449, r.m_bAutosample);
    l.YesNo(454, r.m_bDriftCompensation);
  }
  if (mask & 0x08) {
    l.Heading(179);
    const int unitValues[] = {r.m_nUnitSamplingTime,        r.m_nUnitPostSamplingTime,     r.m_nUnitDesorptionTime,
                              r.m_nUnitInjectionTime,       r.m_nUnitCleaningTime,         r.m_nUnitCoolingTime,
                              r.m_nUnitSamplingTemperature, r.m_nUnitDesorptionTemperature, r.m_nUnitInjectionTemperature,
                              r.m_nUnitCleaningTemperature};
    // Runs parallel to unitValues: entry i is the format for value i, so both lists and the loop's
    // 10 must change together.
    const UINT formats[] = {396, 397, 398, 400, 402, 403, 405, 408, 411, 412};
    for (int i = 0; i < 10; ++i) l.Format(formats[i], unitValues[i]);
    l.Format(415, r.m_nSammelFluss);
    l.Format(417, r.m_nUnitTransfer1Temperature);
    l.Format(418, r.m_nUnitTransfer2Temperature);
  }
  if (mask & 0x02) {
    l.Heading(180);
    l.Format(419, r.m_nFirst);
    l.Format(421, r.m_nLast);
    l.Format(423, r.m_nOffset);
    l.Format(422, r.m_nRange);
    l.Line(LoadString(425) + "\t" + ProcedureName(r) + "\r\n");
  }
  if (mask & 0x04) {
    l.Heading(4037);
    l.Format(438, r.m_nKnn);
    const double dist = r.m_fMaxEuklidDist;
    // The distance is printed times 100 and rounded, 0.25 as 25. At the limit that product is
    // 2147483597, just under the int maximum of 2147483647, so from there on 0 is printed instead
    // of a number that might not fit.
    l.Format(452, dist >= kNoDistanceLimit ? 0 : static_cast<int>(std::lround(dist * 100)));
    l.Line(LoadString(435) + "\r\n");
    const std::string g0 = LoadString(433);
    for (int c = 1; c <= 10; ++c) {
      // The mark needs both the record's general switch and the channel's own flag. Channels print
      // as 1 to 10 but are stored from 0.
      const bool g = r.m_bG_G0 && r.m_G_G0Channels[c - 1];
      l.Line(platform::CFormat("%2d %s\t%s\r\n", c, g ? g0.c_str() : "",
                               LoadString(r.m_bChannels[c - 1] ? 9007 : 9008).c_str()),
             kResultIndent);
    }
    l.Line(LoadString(436) + "\r\n");
    const UINT labels[] = {439, 444, 441, 443, 446};
    for (int i = 0; i < 5; ++i) l.Line(LoadString(labels[i]) + "\t" + StepLetters(r.NormCode[i]) + "\r\n", kResultIndent);
    l.Format(453, LoadString(AnalysisName(r.m_nZiradeziType)).c_str());
  }
  if (keg) {
    float f[3];
    // Words 3 to 5 hold the bit patterns of floats, so they are copied and not converted. With the
    // flag in word 7, KEG must point to at least eight words.
    std::memcpy(f, keg + 3, sizeof f);
    l.HeadingText("KEG\r\n");
    l.YesNo(294, static_cast<int>(keg[7]) != 0);
    l.Format(295, static_cast<double>(f[0]));
    l.Format(296, static_cast<double>(f[1]));
    l.Format(298, static_cast<double>(f[2]));
  }
  if (mask & 0x10) {
    l.Heading(240);
    l.Line(r.m_strComment + "\r\n");
  }
  return runs;
}

CDeviceInfoCtrl::CDeviceInfoCtrl(QWidget* parent) : QTextEdit(parent) {
  setReadOnly(true);
  setUndoRedoEnabled(false);
}

// The record is not copied: Record() returns this pointer, so the caller must keep the record
// alive as long as that is used. A second call adds its listing below the first.
void CDeviceInfoCtrl::ShowConfiguration(const CMethodParams* record, const DWORD* keg) {
  m_record = record;
  // At 96 dpi a twip is 1/15 pixel, which puts the tab stop of 2500 twips at about 167 pixels.
  const double px = logicalDpiX() / 1440.0;  // pixels per twip
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  QTextOption::Tab tab(kTabTwips * px, QTextOption::LeftTab);
  for (const ReportRun& run : BuildConfigurationReport(record, keg)) {
    QTextCharFormat chars;
    chars.setFontWeight(run.heading ? QFont::Bold : QFont::Normal);
    if (run.heading) chars.setForeground(QColor(255, 0, 0));
    QTextBlockFormat block;
    block.setTabPositions({tab});
    // The hanging offset: wrapped lines stand 100 twips right of the first.
    block.setLeftMargin((run.indentTwips + 100) * px);
    // Pulls the first line back by the extra 100 twips: with an indent of 100 the margin is 200,
    // the first line starts at 100 and wrapped lines at 200.
    block.setTextIndent(-100 * px);
    QString text = QString::fromStdString(run.text);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // A run that ends in a line break gives an empty last piece, which opens the block for the
    // next run.
    const QStringList lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
      // That open block still has the format of the run before, so the new run sets its own before
      // writing.
      if (cursor.block().text().isEmpty()) cursor.setBlockFormat(block);
      cursor.insertText(lines[i], chars);
      if (i + 1 < lines.size()) cursor.insertBlock(block, chars);
    }
  }
}

CReportDlg::CReportDlg(const CMethodParams* record, QWidget* parent) : QDialog(parent) {
  devui::SetTemplate(this, 334);
  m_ctrl = devui::Named(new CDeviceInfoCtrl(this), 1181);
  auto* buttons = new QDialogButtonBox(this);
  devui::AddOkCancel(buttons, true, false);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_ctrl);
  layout->addWidget(buttons);
  resize(460, 520);
  m_ctrl->ShowConfiguration(record, nullptr);
}
