/*
 * Loads a trained map of weight vectors from a text file and classifies a sample by its nearest
 * nodes. LoadNetBytes drops the old net and reads the header, then ReadBody fills the globals in
 * file order: preprocessing codes, input flags, statistics, class names, map size, weights and
 * node labels. The reader's failure is sticky, so one bad field ends the loading. Classify repeats
 * the stored preprocessing on the measured values and compares the result with each node, so it
 * depends on the codes and statistics rows being counted alike in both places.
 */
#include "recognition/neuro.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "data/globals.h"
#include "recognition/parallel_samples.h"
#include "data/string_ids.h"
#include "platform/c_locale.h"
#include "platform/file_read.h"
#include "platform/language.h"
#include "platform/text_codec.h"
#include "platform/ui_services.h"

int g_bNetLoaded = 0;
std::string g_szNetTitle;
int g_NetPrepCodes[kNetPrepCodes] = {};
int g_nNetUsedInputs = 0;
short g_nNetNodeCount = 0;
short g_nNetWeightLength = 0;
CDoubleMatrix* g_pNetWeights = nullptr;
CIntVector* g_pNetNodes = nullptr;

namespace {

// Their product is the node count; both must be set before AllocNet runs.
short g_nMapDim1 = 0, g_nMapDim2 = 0;

// Token reader over the bytes of a net file. A field that does not read
// stops the reading: everything after it reads as failed.
class NetReader {
 public:
  // Keeps a reference to the bytes, so the string must outlive the reader.
  explicit NetReader(const std::string& bytes) : m_s(bytes) {}
  bool ok() const { return m_ok; }

  // An empty line is a valid result; only the end of the bytes counts as a failure.
  std::string Line() {
    if (m_pos >= m_s.size()) {
      m_ok = false;
      return {};
    }
    std::size_t end = m_s.find('\n', m_pos);
    if (end == std::string::npos) end = m_s.size();
    std::string line = m_s.substr(m_pos, end - m_pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    m_pos = std::min(end + 1, m_s.size());
    return line;
  }
  // Drops whatever follows the last token read, so extra text behind a value is ignored.
  void RestOfLine() {
    if (!m_ok) return;
    std::size_t end = m_s.find('\n', m_pos);
    m_pos = end == std::string::npos ? m_s.size() : end + 1;
  }
  // Skips line breaks like any other space, so a row of values may run over several lines.
  std::string Token() {
    if (!m_ok) return {};
    while (m_pos < m_s.size() && IsSpace(m_s[m_pos])) ++m_pos;
    std::size_t start = m_pos;
    while (m_pos < m_s.size() && !IsSpace(m_s[m_pos])) ++m_pos;
    if (start == m_pos) m_ok = false;
    return m_s.substr(start, m_pos - start);
  }
  long Int(long lo, long hi) {
    std::string t = Token();
    if (!m_ok) return 0;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(t.c_str(), &end, 10);
    // The whole token must be a number within the limits: "12x" fails, and a value out of range
    // fails instead of being clamped.
    if (end == t.c_str() || *end != '\0' || errno == ERANGE || v < lo || v > hi) {
      m_ok = false;
      return 0;
    }
    return v;
  }
  double Double() {
    std::string t = Token();
    if (!m_ok) return 0.0;
    char* end = nullptr;
    double v = platform::CStrtod(t.c_str(), &end);
    if (end == t.c_str() || *end != '\0') {
      m_ok = false;
      return 0.0;
    }
    return v;
  }

 private:
  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
  const std::string& m_s;
  std::size_t m_pos = 0;
  bool m_ok = true;
};

std::string Bounded(const std::string& cp1252, std::size_t chars) {
  // Cut before the conversion, so the limit counts Cp1252 characters and cannot split a UTF-8
  // sequence.
  return platform::Cp1252ToUtf8(cp1252.substr(0, std::min(chars, cp1252.size())));
}

void ReadBody(NetReader& in) {
  // Preprocessing codes and the statistics rows they need.
  int rows = 0;
  for (int i = 0; i < kNetPrepCodes; ++i) {
    g_NetPrepCodes[i] = static_cast<int>(in.Int(INT_MIN, INT_MAX));
    // Code 1 needs one row, codes 3 and 4 two each, the others none. Codes 1 and 3 together give
    // three rows: the first for code 1, the next two for code 3.
    if (g_NetPrepCodes[i] == 1) rows += 1;
    if (g_NetPrepCodes[i] == 3 || g_NetPrepCodes[i] == 4) rows += 2;
  }
  in.RestOfLine();
  if (!in.ok()) return;

  // Input flags of channels 1..input count; the channels behind stay off.
  if (g_pNetChannel)
    for (int c = g_pNetChannel->GetLo(); c <= g_pNetChannel->GetHi(); ++c) g_pNetChannel->SetAt(0, c);
  g_nNetUsedInputs = 0;
  for (int c = 1; c <= g_nNetInputs && in.ok(); ++c) {
    int flag = static_cast<int>(in.Int(INT_MIN, INT_MAX));
    if (!in.ok()) break;
    if (g_pNetChannel) g_pNetChannel->SetAt(flag, c);
    // Only a flag of exactly 1 makes a channel a used input, the same test as in Classify.
    if (flag == 1) ++g_nNetUsedInputs;
  }
  in.RestOfLine();

  for (int r = 1; r <= rows && in.ok(); ++r)
    for (int j = 1; j <= g_nNetUsedInputs && in.ok(); ++j) {
      // Column j belongs to the j-th used input, not to channel j.
      double v = in.Double();
      if (in.ok() && g_pNetNormStats) g_pNetNormStats->SetAt(static_cast<float>(v), r, j);
    }

  int classes = static_cast<int>(in.Int(0, kMaxSubstances));
  in.RestOfLine();
  if (!in.ok()) return;
  CNameArray names;
  // Entry 0 is the text for no substance, so that a node label can index the names directly. The
  // class count is therefore one less than the size.
  names.push_back(LoadString(IDS_NO_SUBSTANCE));
  for (int i = 1; i <= classes && in.ok(); ++i) {
    std::string name = in.Token();
    if (!in.ok()) break;
    names.push_back(Bounded(name, kNetClassNameChars));
    in.RestOfLine();
  }
  g_NetClassNames = names;
  g_nNetClasses = static_cast<int>(names.size()) - 1;
  if (!in.ok()) return;

  in.Int(SHRT_MIN, SHRT_MAX);  // map field, not used
  in.RestOfLine();
  long dim1 = in.Int(1, SHRT_MAX), dim2 = in.Int(1, SHRT_MAX);
  in.RestOfLine();
  // Even the largest product, 32767 * 32767 = 1073676289, fits a 32-bit long, so the comparison
  // cannot overflow.
  if (!in.ok() || dim1 * dim2 > kMaxNetNodes) return;
  // Each weight vector is compared with the net's input vector, which holds
  // one value per channel.
  long length = in.Int(1, std::min<long>(g_nChannels, SHRT_MAX));
  in.RestOfLine();
  if (!in.ok()) return;
  // AllocNet takes its sizes from these globals, so they are set before the call.
  g_nMapDim1 = static_cast<short>(dim1);
  g_nMapDim2 = static_cast<short>(dim2);
  g_nNetWeightLength = static_cast<short>(length);
  CNeuro::AllocNet();

  for (int n = 1; n <= g_nNetNodeCount && in.ok(); ++n) {
    for (int i = 1; i <= g_nNetWeightLength && in.ok(); ++i) {
      double w = in.Double();
      if (in.ok()) g_pNetWeights->data[n][i] = w;
    }
    in.RestOfLine();
  }
  for (int n = 1; n <= g_nNetNodeCount && in.ok(); ++n) {
    long label = in.Int(LONG_MIN, LONG_MAX);
    if (!in.ok()) break;
    // A label that names no class of the net counts as none.
    (*g_pNetNodes)[n] = label >= 0 && label <= g_nNetClasses ? static_cast<int>(label) : 0;
  }
}

}  // namespace

int CNeuro::IsNetLoaded() { return g_bNetLoaded == 1 ? 1 : 0; }

// Replaces the previous arrays, which these globals own, and sizes the new ones from the map
// dimensions and the weight length.
void CNeuro::AllocNet() {
  delete g_pNetWeights;
  delete g_pNetNodes;
  g_nNetNodeCount = static_cast<short>(g_nMapDim1 * g_nMapDim2);
  g_pNetWeights = new CDoubleMatrix(1, g_nNetNodeCount, 1, g_nNetWeightLength);
  g_pNetNodes = new CIntVector(1, g_nNetNodeCount);
  g_bNetLoaded = 1;
}

void CNeuro::FreeNet() {
  if (!g_bNetLoaded) return;
  delete g_pNetNodes;
  delete g_pNetWeights;
  // Cleared so that a later AllocNet, which deletes both pointers unconditionally, does not free
  // them twice.
  g_pNetNodes = nullptr;
  g_pNetWeights = nullptr;
  g_nNetClasses = 0;
  g_bNetLoaded = 0;
}

// Returns -1 when the file cannot be read; the net loaded before then stays in memory. Otherwise
// the result is that of LoadNetBytes.
int CNeuro::LoadNet(const char* path) {
  g_szNetFile = path ? path : "";
  // The largest map the program trains is well below this bound.
  constexpr std::size_t kMaxNetFileBytes = std::size_t{64} << 20;
  std::string bytes;
  if (!path || !platform::ReadRegularFile(g_szNetFile, bytes, kMaxNetFileBytes)) return -1;
  return LoadNetBytes(path, bytes);
}

// Returns -2, with no net loaded, when the file has more inputs than there are channels, and 0
// otherwise. Reading that stops early also gives 0 and keeps what was read; without a map the node
// count stays 0 and Classify returns 1.
int CNeuro::LoadNetBytes(const char* path, const std::string& bytes) {
  g_szNetFile = path ? path : "";
  FreeNet();
  g_nNetNodeCount = 0;
  g_nNetWeightLength = 0;
  g_nNetUsedInputs = 0;
  g_nMapDim1 = g_nMapDim2 = 0;
  std::fill(std::begin(g_NetPrepCodes), std::end(g_NetPrepCodes), 0);

  NetReader in(bytes);
  g_szNetTitle = Bounded(in.Line(), kNetTitleChars);
  // The second line is read past and not used.
  in.Line();
  long inputs = in.Int(LONG_MIN, LONG_MAX);
  in.RestOfLine();
  if (in.ok() && inputs > g_nChannels) {
    g_nNetInputs = static_cast<int>(std::min<long>(inputs, INT_MAX));
    platform::MessageBoxId(IDS_NET_TOO_MANY_INPUTS);
    return -2;
  }
  g_nNetInputs = in.ok() ? static_cast<int>(std::max(0L, inputs)) : 0;
  if (in.ok()) ReadBody(in);
  g_bNetLoaded = 1;
  return 0;
}

// Returns 1 without a usable net, 2 when the preprocessing cannot be applied to the values, and 0
// with the class, where 0 stands for none.
int CNeuro::Classify(int sample, BYTE* classOut) {
  *classOut = 0;
  if (!IsNetLoaded() || !NetSample() || !g_pNetChannel) return 1;
  CFloatVector& x = *NetSample();
  for (int j = x.GetLo(); j <= x.GetHi(); ++j) x[j] = 0.0f;
  int next = 1;
  int channels = std::min(g_nSensors, g_pNetChannel->GetHi());
  // Packs the used channels without gaps: with flags 1, 0, 1 channels 1 and 3 land in x[1] and
  // x[2]. Entries behind them stay 0.
  for (int c = 1; c <= channels && next <= x.GetHi(); ++c)
    if (g_pNetChannel->GetAt(c) == 1) x[next++] = g_pMessDaten ? g_pMessDaten->GetAt(sample, c) : 0.0f;

  int used = std::clamp(g_nNetUsedInputs, 0, x.GetHi());
  auto stat = [](int row, int j) { return g_pNetNormStats ? g_pNetNormStats->GetAt(row, j) : 0.0f; };
  // Statistics rows of the next step, b being one past a. Each code must advance them by as many
  // rows as ReadBody counted for it.
  int a = 1, b = 2;
  for (int code : g_NetPrepCodes) {
    switch (code) {
      case 1:
        for (int j = 1; j <= used; ++j) x[j] -= stat(a, j);
        ++a, ++b;
        break;
      case 2: {
        double L = 0.0;
        for (int j = 1; j <= used; ++j) L += static_cast<double>(x[j]) * x[j];
        // Values that are all zero have no direction to scale to length 1; NaN is caught as well.
        // Values 3 and 4 have the length 5 and become 0.6 and 0.8.
        if (!(L > 0.0)) return 2;
        double len = std::sqrt(L);
        for (int j = 1; j <= used; ++j) x[j] = static_cast<float>(x[j] / len);
        break;
      }
      case 3:
      case 4:
        for (int j = 1; j <= used; ++j) x[j] = (x[j] - stat(a, j)) / stat(b, j);
        a += 2, b += 2;
        break;
      case 5: {
        double S = 0.0;
        for (int j = 1; j <= used; ++j) {
          if (!(x[j] > 0.0f)) return 2;
          S += std::log(static_cast<double>(x[j]));
        }
        // The sum is the divisor below. Logarithms of 1 and 3 add up to 4 and become 0.25 and
        // 0.75.
        if (S == 0.0) return 2;
        for (int j = 1; j <= used; ++j) x[j] = static_cast<float>(std::log(static_cast<double>(x[j])) / S);
        break;
      }
      default:
        break;
    }
  }

  int nodes = g_pNetWeights && g_pNetNodes ? g_nNetNodeCount : 0;
  if (nodes < 4) return 1;
  // Compares no more entries than both vectors hold.
  int length = std::min<int>(g_nNetWeightLength, x.GetHi());
  const float* in = &x.data[0];
  auto distance = [&](int n) {
    const double* w = g_pNetWeights->data[n];
    double d = 0.0;
    for (int i = 1; i <= length; ++i) {
      double t = w[i] - in[i];
      d += t * t;
    }
    // Left squared, because the distances are only compared with each other.
    return d;
  };
  // The first two nodes seed the best and second place; on a tie node 2 is the best.
  double d1 = distance(1), d2 = distance(2);
  int best = d1 < d2 ? 1 : 2, second = d1 < d2 ? 2 : 1;
  double dBest = std::min(d1, d2), dSecond = d1 < d2 ? d2 : d1;
  for (int n = 3; n <= nodes; ++n) {
    double d = distance(n);
    if (d < dBest) {
      // The old best must move down before it is overwritten. Distances 5, 3, 1 start with node 2
      // before node 1 and end with node 3 before node 2.
      second = best, dSecond = dBest;
      best = n, dBest = d;
    } else if (d < dSecond) {
      second = n, dSecond = d;
    }
  }
  // When the nearest node has no class the second nearest decides; if neither has one the result
  // is 0.
  int label = (*g_pNetNodes)[best] > 0 ? (*g_pNetNodes)[best] : (*g_pNetNodes)[second] > 0 ? (*g_pNetNodes)[second] : 0;
  *classOut = static_cast<BYTE>(label);
  return 0;
}
