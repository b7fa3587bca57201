// The text report of the automatic recognition: the class values of every
// sample with the class assigned.
#include "data/datei_files.h"
#include "data/globals.h"
#include "platform/c_locale.h"

using platform::CFormat;

// Path of the report; it has to be set before WriteResultText is called.
std::string g_strAutoRecStoff;

// Returns 0 when the report was committed, 1 when opening, writing or committing failed. The text
// is complete before the file is opened.
int CDateiFiles::WriteResultText(const CFloatMatrix& values) {
  const float threshold = g_Method.m_fDfaProbability;
  std::string out;
  out += "Musterdatei:\t" + g_szMusterFile + "\n";
  out += "Messdatei  :\t" + g_szMessFile + "\n";
  // The threshold is kept as a fraction: 0.8 is shown as 80 %.
  out += CFormat("Schwellwert:\t%g %%\n\n", static_cast<double>(threshold) * 100.0);
  for (int i = 1; i <= g_nSubstances; ++i) {
    const std::string name =
        static_cast<size_t>(i) < g_SubstanceNames.size() ? g_SubstanceNames[static_cast<size_t>(i)] : std::string();
    out += name + CFormat("\t%d\n", i);
  }
  out += "\nMeasurement";
  for (int i = 1; i <= g_nSubstances; ++i) out += CFormat("%d            \t", i);
  out += "Assigned";

  if (!values.IsEmpty()) {
    for (int r = values.GetRowLo(); r <= values.GetRowHi(); ++r) {
      out += CFormat("\n%d\t", r);
      // The first column with the largest value above the threshold.
      float best = threshold;
      // 0 means that no value exceeded the threshold. With threshold 0.5 the row 0.4, 0.9, 0.9
      // gives 2, since an equal value does not replace the best.
      int assigned = 0;
      for (int c = values.GetColLo(); c <= values.GetColHi(); ++c) {
        const float v = values.GetAt(r, c);
        out += CFormat("%.4e\t", static_cast<double>(v));
        if (v > best) {
          best = v;
          // Counted from 1 whatever the matrix's lowest column is, to match the class numbers in
          // the heading.
          assigned = c - values.GetColLo() + 1;
        }
      }
      out += CFormat("%d", assigned);
    }
  }

  platform::TextFileWriter writer;
  if (!writer.Open(g_strAutoRecStoff) || !writer.Write(out) || !writer.Commit()) return 1;
  return 0;
}
