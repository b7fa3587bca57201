/*
 * Helpers for instrument data and the user interface: BCD conversion, searching raw buffers, an
 * A/D calibration curve, copying matrix blocks, shortening paths and finding help texts. They are
 * largely independent of each other. Path shortening to a window and the help popup go through the
 * acquisition ports. For help, ContextHelpTopic turns a control id into a topic, while
 * ContextHelpText looks a topic up in the file named by ContextHelpSource.
 */
#include "instruments/byte_utils.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>
#include <vector>

#include <newmat/newmat.h>

#include "data/arrays.h"
#include "platform/text_codec.h"

int IntToBcd(int value) {
  // Four decimal digits are the limit, since each takes 4 bits of a 16-bit value: 1234 becomes
  // 0x1234, built from the last digit upwards. The value 0 skips the loop and gives 0.
  if (value < 0 || value >= 10000) return -1;
  int bcd = 0;
  for (int shift = 0; value > 0; shift += 4, value /= 10) bcd |= (value % 10) << shift;
  return bcd;
}

int BcdToInt(int value) {
  if (value < 0 || value > 0x9999) return -1;
  int result = 0;
  // Takes the lowest 4 bits first with a factor growing by ten: 0x0250 gives 0 + 5 x 10 + 2 x 100
  // = 250.
  for (int factor = 1; value > 0; factor *= 10, value >>= 4) result += (value & 0xF) * factor;
  return result;
}

const char* FindInBuffer(const char* buffer, int length, const char* text) {
  if (!buffer || !text) return nullptr;
  // The length alone bounds the search, so the buffer may hold zero bytes and needs no terminator;
  // a negative length counts as 0. The text itself must be zero-terminated.
  size_t n = length > 0 ? static_cast<size_t>(length) : 0;
  size_t m = std::strlen(text);
  if (m > n) return nullptr;
  if (m == 0) return buffer;
  const char* end = buffer + n;
  const char* hit = std::search(buffer, end, text, text + m);
  return hit == end ? nullptr : hit;
}

char* FindInBuffer(char* buffer, int length, const char* text) {
  // Casting const away is allowed here because the caller passed a writable buffer.
  return const_cast<char*>(FindInBuffer(static_cast<const char*>(buffer), length, text));
}

float AdcToValue(int sensor, float reading) {
  static const float kReading[] = {819, 1884, 2425, 2793, 3123, 3424, 3621, 3817, 3932, 4014, 4096};
  static const float kValue[] = {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000};
  if (sensor != 0) return -2.0f;
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too.
  // The check also guarantees that the loop below stops within the table.
  if (!(reading >= kReading[0] && reading <= kReading[10])) return -1.0f;  // NaN included
  int i = 0;
  while (kReading[i] < reading) ++i;  // first point not below the reading
  if (i == 0) return kValue[0];
  // Linear between two neighbouring points: 2154.5 lies halfway from 1884 to 2425, so t is 0.5 and
  // the result 150.
  float t = (reading - kReading[i - 1]) / (kReading[i] - kReading[i - 1]);
  return kValue[i - 1] + t * (kValue[i] - kValue[i - 1]);
}

int CopyMatrixBlock(const CFloatMatrix& src, NEWMAT::Matrix& out, int rows, int cols) {
  const int srcRows = src.IsEmpty() ? 0 : src.GetRows();
  const int srcCols = src.IsEmpty() ? 0 : src.GetCols();
  // A negative count means all rows or columns of the source. A block larger than the source
  // returns 1 before out is touched.
  if (rows < 0) rows = srcRows;
  if (cols < 0) cols = srcCols;
  if (rows > srcRows || cols > srcCols) return 1;
  // The result is numbered from 1, while the source may start at other bounds, hence the offsets
  // by GetRowLo and GetColLo.
  out.ReSize(rows, cols);
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; ++j)
      out(i, j) = src.GetAt(src.GetRowLo() + i - 1, src.GetColLo() + j - 1);
  return 0;
}

// ---- Path shortening -------------------------------------------------------

namespace {

// Byte offsets at which a UTF-8 text may be cut, ascending: 0 .. size-1 (the
// full length is not a cut, since a cut shortens).
std::vector<size_t> CutPoints(std::string_view s) {
  std::vector<size_t> cuts;
  // Bytes of the form 10xxxxxx continue a character, and a cut before one would split it. A text
  // of one ASCII letter and a two-byte letter gives the cuts 0 and 1, not 2.
  for (size_t i = 0; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) cuts.push_back(i);
  return cuts;
}

// The longest candidate that fits, searched over the cut points; widths grow
// with the kept length, so a binary search serves. Empty when none fits.
template <typename Build>
std::string LongestFitting(const std::vector<size_t>& cuts, Build build, const TextWidthFunction& width, int maxWidth) {
  // Cuts below lo have been beaten by a longer fit, cuts from hi on are too wide. A fit moves lo
  // up to look for a longer one, so best ends as the longest that fits.
  size_t lo = 0, hi = cuts.size();  // candidates [lo, hi) still open
  std::string best;
  bool found = false;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    std::string candidate = build(cuts[mid]);
    if (width(candidate) <= maxWidth) {
      best = std::move(candidate);
      found = true;
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return found ? best : std::string();
}


}  // namespace

std::string CompactPath(const std::string& path, const TextWidthFunction& width, int maxWidth) {
  static const std::string kEllipsis = "...";
  if (!width || width(path) <= maxWidth) return path;

  // The file name is kept whole as long as possible and the folder is cut from its end.
  // C:\data\file.txt in 14 characters leaves 14 - 3 - 9 = 2 for the folder: C:...\file.txt.
  size_t sep = path.find_last_of("\\/");
  if (sep != std::string::npos) {
    std::string_view folder(path.data(), sep);
    std::string_view name(path.data() + sep, path.size() - sep);  // with its separator
    std::string shortened = LongestFitting(
        CutPoints(folder),
        [&](size_t keep) { return std::string(folder.substr(0, keep)).append(kEllipsis).append(name); }, width,
        maxWidth);
    // Each folder candidate contains the dots and the name, so an empty result can only mean that
    // none fitted.
    if (!shortened.empty()) return shortened;
  }
  // Last resort: the folder is dropped and the name itself cut, so file.txt in 8 characters
  // becomes its first five and three dots. If not even the dots fit, the result is empty.
  std::string_view bare = sep == std::string::npos ? std::string_view(path) : std::string_view(path).substr(sep + 1);
  std::string shortened = LongestFitting(
      CutPoints(bare), [&](size_t keep) { return std::string(bare.substr(0, keep)).append(kEllipsis); }, width,
      maxWidth);
  return shortened;
}

std::string CompactPath(const std::string& path, int maxChars) {
  auto characters = [](std::string_view s) {
    // Counts the bytes that begin a UTF-8 character, so the limit is in characters, not bytes.
    return static_cast<int>(std::count_if(s.begin(), s.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
  };
  return CompactPath(path, characters, maxChars);
}

std::string CompactPathToWindow(const std::string& path, void* window) {
  CompactPathToWindowHook hook = GetAcquisitionPorts().compactPathToWindow;
  return hook ? hook(path, window) : path;
}

// ---- Program folder and context help ---------------------------------------

std::string GetProgramDirectory() {
  // The error code form does not throw when the link cannot be read; the result is then empty.
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::string();
  std::string s = exe.string();
  size_t slash = s.find_last_of('/');
  // The slash is kept, since ContextHelpSource appends the file name directly.
  return slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
}

namespace {

struct HelpTopic {
  int controlId;
  int topic;
};

// Sorted by control id. Controls not listed share the general topic.
constexpr HelpTopic kHelpTopics[] = {
    {1, 10001},     // OK
    {2, 10002},     // Cancel
    {9, 10005},     // Help
    {140, 10101},
    {57670, 10005},  // the framework's help command
};

}  // namespace

int ContextHelpTopic(int controlId) {
  const HelpTopic* end = std::end(kHelpTopics);
  // A binary search, so an entry added out of order in the table could be missed and its control
  // would get the general topic.
  const HelpTopic* it =
      std::lower_bound(std::begin(kHelpTopics), end, controlId, [](const HelpTopic& h, int id) { return h.controlId < id; });
  return it != end && it->controlId == controlId ? it->topic : CONTEXT_HELP_DEFAULT_TOPIC;
}

std::string ContextHelpSource(const std::string& helpFileName) {
  return GetProgramDirectory() + helpFileName + "::/cshelp.txt";
}

namespace {

std::map<int, std::string> ReadHelpTopics(const std::string& source) {
  std::map<int, std::string> topics;
  const size_t sep = source.find("::/");
  // The part before "::/" is used as a folder: help.chm::/cshelp.txt is read from
  // help.chm/cshelp.txt. A file that cannot be opened gives an empty map.
  const std::string path = sep == std::string::npos ? source : source.substr(0, sep) + "/" + source.substr(sep + 3);
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::string* text = nullptr;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(".topic", 0) == 0) {
      char* end = nullptr;
      const long id = std::strtol(line.c_str() + 6, &end, 10);
      // A heading without a number sets text to null, so the lines after it are dropped until the
      // next heading. A repeated number continues the text it already has. The pointer stays valid
      // because a std::map does not move its elements when others are added.
      text = end != line.c_str() + 6 ? &topics[static_cast<int>(id)] : nullptr;
    } else if (text && !(text->empty() && line.empty())) {
      // The line break goes before each line but the first. Blank lines ahead of a text are
      // skipped, those inside are kept and those at its end are removed below.
      if (!text->empty()) *text += '\n';
      *text += platform::Cp1252ToUtf8(line);
    }
  }
  for (auto& [id, t] : topics) {
    while (!t.empty() && t.back() == '\n') t.pop_back();
  }
  return topics;
}

}  // namespace

std::string ContextHelpText(const std::string& source, int topic) {
  const std::map<int, std::string> topics = ReadHelpTopics(source);
  // A topic with an empty text counts as absent and gives way to the general topic. The file is
  // read again on each call.
  for (int id : {topic, CONTEXT_HELP_DEFAULT_TOPIC}) {
    auto it = topics.find(id);
    if (it != topics.end() && !it->second.empty()) return it->second;
  }
  return std::string();
}

bool ShowContextHelp(void* controlWindow, int x, int y, int controlId) {
  ContextHelpRequest request{controlWindow, x, y, ContextHelpTopic(controlId)};
  if (ContextHelpHook hook = GetAcquisitionPorts().contextHelp) hook(request);
  return true;
}
