#include "data/file_layer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "data/datei_files.h"
#include "data/globals.h"
#include "data/periphery_files.h"
#include "platform/c_locale.h"
#include "platform/text_file.h"

std::string g_szTrainingClass;
int g_nActiveChannels = 0;

namespace {

// Index of the Kohonen net's code in CMethodParams::NormCode.
constexpr int kNetCodeIndex = 3;

void AppendNumber(std::string& out, double v) {
  out += platform::CFormat("%g", v);
  out += ' ';
}

}  // namespace

FileLayerPorts& GetFileLayerPorts() {
  static FileLayerPorts ports;
  return ports;
}

std::function<int(const char*)>& OldMeasurementFileReader() {
  static std::function<int(const char*)> reader = &CDateiPeriphery::ReadOldMeasurementFile;
  return reader;
}

int CDateiFileLayer::Init() {
  g_szTrainingClass.clear();
  g_nActiveChannels = 0;
  for (int c = 1; c <= g_nSensors; ++c) {
    if (g_pKanalFlag && g_pKanalFlag->GetAt(c) == 1) ++g_nActiveChannels;
  }
  return 0;
}

std::string CDateiFileLayer::FileNamePart(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string CDateiFileLayer::ShortPath(const std::string& path) { return path; }

// The rows hold the prepared columns (g_nUsedSensors, the channels whose
// pattern flag is 1) and line 4 flags exactly those channels, so that the
// file describes the values it holds even when the channel flags of the
// configuration differ from the method's pattern channels.
bool CDateiFileLayer::NormFileText(std::string& out) {
  const DWORD code = g_Method.NormCode[kNetCodeIndex];
  const auto& prepare = GetFileLayerPorts().prepareTrainingSet;
  int statRows = 0;
  if (!prepare || prepare(code, statRows) != 0) return false;
  out.clear();
  out += FileNamePart(ShortPath(g_szMusterFile)) + "\n";
  out += std::to_string(g_nChannels) + "\n";
  for (int round = 0; round < 2; ++round) {
    for (int shift = 24; shift >= 0; shift -= 8) out += std::to_string((code >> shift) & 0xFF) + " ";
  }
  out += "\n";
  for (int c = 1; c <= g_nChannels; ++c) {
    const bool used = c <= METHOD_CHANNELS && g_Method.m_bChannels[c - 1] == 1;
    out += used ? "1 " : "0 ";
  }
  out += "\n";
  const int columns = g_nUsedSensors;
  for (int r = 1; r <= statRows; ++r) {
    for (int c = 1; c <= columns; ++c) AppendNumber(out, g_pNormStats ? g_pNormStats->GetAt(r, c) : 0.0f);
    out += "\n";
  }
  for (int p = 1; p <= g_nPatterns; ++p) {
    const int cls = g_pMusterKlasse ? g_pMusterKlasse->GetAt(p) : 0;
    out += (cls >= 0 && cls < static_cast<int>(g_SubstanceNames.size()) ? g_SubstanceNames[static_cast<std::size_t>(cls)]
                                                                        : std::string()) +
           "  ";
    for (int c = 1; c <= columns; ++c) AppendNumber(out, g_pTrainingData ? g_pTrainingData->GetAt(p, c) : 0.0f);
    out += "\n";
  }
  return true;
}

int CDateiFileLayer::WriteNormFile(const char* path) {
  std::string text;
  if (!NormFileText(text)) return FILE_ERR_NORM_PREPARE;
  if (!path || !*path || !platform::SaveTextFileAtomic(path, text)) return FILE_ERR_CANNOT_WRITE;
  return 0;
}

bool CDateiFileLayer::FileExists(const char* path) {
  struct stat st;
  return path && *path && ::stat(path, &st) == 0;
}

bool CDateiFileLayer::CanWriteFile(const char* path) {
  if (!path || !*path) return false;
  struct stat st;
  // A file without any write permission bit counts as read-only even for a
  // user whom the system would let write it.
  if (::stat(path, &st) == 0)
    return S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0 && ::access(path, W_OK) == 0;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(path);
  return true;
}
