// The PLS model as the text the instrument takes and the export writes:
// "[PLSMODELL]", the descriptor names, the loadings, weights, inner
// coefficients and means, and the closing "Used" line.
#include "data/globals.h"
#include "data/periphery_files.h"
#include "platform/c_locale.h"
#include "platform/text_file.h"
#include "ziradezi-lib/ziradezi.h"

namespace {

constexpr std::size_t kNameChars = 20;

// The first n characters of a UTF-8 text (a file character each).
std::string FirstChars(const std::string& s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t chars = 0; i < s.size() && chars < n; ++chars) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return s.substr(0, i);
}

void Line(std::string& out, const NEWMAT::Matrix& m, int row) {
  for (int c = 1; c <= m.Ncols(); ++c) {
    if (c > 1) out += '\t';
    out += platform::CFormat("%g", m(row, c));
  }
  out += '\n';
}

void Section(std::string& out, const char* name, const NEWMAT::Matrix& m) {
  out += "\n";
  out += name;
  out += '\n';
  for (int r = 1; r <= m.Nrows(); ++r) Line(out, m, r);
}

}  // namespace

std::string CDateiPeriphery::FormatPlsModel(const PLS_MODEL& model) {
  std::string out = "[PLSMODELL]\n\n[NAMES]\n";
  if (g_pDescriptorNames)
    for (const std::string& name : *g_pDescriptorNames) out += FirstChars(name, kNameChars) + "\n";
  Section(out, "[P]", model.XLoadings);
  Section(out, "[Q]", model.YLoadings);
  Section(out, "[W]", model.Weights);
  // The vectors count as one row, also when they are empty.
  out += "\n[B]\n";
  Line(out, model.InnerCoeff, 1);
  out += "\n[M]\n";
  Line(out, model.YMean, 1);
  out += "\nUsed = 0\n";
  return out;
}

int CDateiPeriphery::WritePlsModel(const char* path, const PLS_MODEL& model) {
  platform::TextFileWriter out;
  if (!path || !out.Open(path)) return 1;
  out.Write(FormatPlsModel(model));
  return out.Commit() ? 0 : 1;
}
