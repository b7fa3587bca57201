/*
 * Lists, reads, writes and deletes stored methods behind one interface, with either a folder of
 * method files or the subkeys of a registry key under the current user as the backing. Both stores
 * turn a method name into a path through Location, which rests on JoinStorePath, so listing,
 * loading, saving and deleting agree on where a method lives. The stores keep only their folder or
 * key and no open handle, so each call looks at the disk or registry afresh.
 */
#include "app/method_store.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <strings.h>
#include <system_error>

#include "data/datei.h"
#include "data/file_finder.h"
#include "data/registry_key.h"
#include "platform/file_read.h"
#include "platform/registry.h"
#include "platform/text_codec.h"

namespace velmora::app {
namespace fs = std::filesystem;

namespace {

// The file's lines as a line reader of at most 255 characters gives them:
// a longer line comes in pieces; the line ends are dropped.
template <class Fn>
void ForEachShortLine(std::string_view bytes, Fn&& fn) {
  // A 600-character line reaches the callback as pieces of 255, 255 and 90 characters, each
  // looking like a line of its own. The callback returns false to stop the whole walk.
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The loop below skips an empty line, so it is handed over here.
    if (line.empty()) fn(line);
    while (!line.empty()) {
      const std::size_t n = std::min<std::size_t>(255, line.size());
      if (!fn(line.substr(0, n))) return;
      line.remove_prefix(n);
    }
    pos = end + 1;
  }
}

std::string TrimLineEnds(std::string s) {
  const auto isEnd = [](char c) { return c == '\r' || c == '\n'; };
  while (!s.empty() && isEnd(s.back())) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && isEnd(s[i])) ++i;
  return s.substr(i);
}

bool IEquals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::string ParseMethodFileComment(std::string_view bytes) {
  std::string comment;
  bool inComment = false;
  // The state flips once, at the header line, which is itself not kept. A later piece starting
  // with "[" ends the walk, so following sections are never scanned.
  ForEachShortLine(bytes, [&](std::string_view line) {
    if (!inComment) {
      inComment = IEquals(line, "[Comment]");
      return true;
    }
    if (!line.empty() && line.front() == '[') return false;
    if (!line.empty()) {
      comment.append(line);
      comment.append("\r\n");
    }
    return true;
  });
  // Decoding comes last: the 255-character cuts fall on single Windows-1252 bytes, so they can't
  // split a multi-byte UTF-8 character.
  return platform::Cp1252ToUtf8(TrimLineEnds(comment));
}

bool IsPlainMethodName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control characters
    // without this cast, refusing accented names.
    const auto u = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || u < 0x20 || u == 0x7F;
  });
}

// Either slash at the end of the base counts as a separator, whichever one is asked for: "a/" and
// "b" give "a/b", not "a/\b". An empty base yields the bare name.
std::string JoinStorePath(const std::string& base, char separator, const std::string& name) {
  if (base.empty()) return name;
  const char last = base.back();
  if (last == separator || last == '/' || last == '\\') return base + name;
  return base + separator + name;
}

// ---- Files ----

CFileMethodStore::CFileMethodStore(std::string folder, std::string extension)
    : m_folder(std::move(folder)), m_extension(std::move(extension)) {}

bool CFileMethodStore::FolderExists() const {
  std::error_code ec;
  return !m_folder.empty() && fs::is_directory(m_folder, ec);
}

std::vector<StoredMethod> CFileMethodStore::List() const {
  std::vector<StoredMethod> out;
  // With an empty folder the search pattern would be a bare "*" plus extension, which is relative
  // to the current directory.
  if (m_folder.empty()) return out;
  struct Found {
    std::string name, title, path;
  };
  std::vector<Found> files;
  CFileFinder finder;
  if (finder.FindFirst(Location("*").c_str())) {
    while (finder.FindNext()) {
      // A name that is only the extension names no method.
      if (finder.GetFileName().size() <= m_extension.size() || finder.IsDirectory()) continue;
      files.push_back({finder.GetFileName(), finder.GetFileTitle(), finder.GetFilePath()});
    }
  }
  // Sorting ignores case and compares the names with their extension, before conversion to UTF-8.
  std::stable_sort(files.begin(), files.end(),
                   [](const Found& a, const Found& b) { return strcasecmp(a.name.c_str(), b.name.c_str()) < 0; });
  out.reserve(files.size());
  for (const Found& f : files) {
    StoredMethod m;
    m.name = platform::Cp1252ToUtf8(f.title);
    // A FIFO or device of that name is listed without a comment, never read.
    std::string bytes;
    if (platform::ReadRegularFile(f.path, bytes)) m.comment = ParseMethodFileComment(bytes);
    out.push_back(std::move(m));
  }
  return out;
}

std::string CFileMethodStore::Location(const std::string& name) const {
  return JoinStorePath(m_folder, '/', name + m_extension);
}

int CFileMethodStore::Load(CMethodParams& record, const std::string& name) const {
  const int found = CDatei::ReadMethodFile(&record, Location(name).c_str(), nullptr);
  // Negative codes from the reader become 0, so callers see a failed read and a method without
  // sections alike.
  return found > 0 ? found : 0;
}

int CFileMethodStore::Save(CMethodParams& record, const std::string& name, const std::time_t* created) const {
  CMethodFileHeader header;
  if (created) header.m_tCreated = *created;
  CDatei file;
  // The header is passed only for a new method; a null one tells the writer that no creation time
  // was given.
  return file.WriteMethodFile(&record, Location(name).c_str(), created ? &header : nullptr);
}

bool CFileMethodStore::Remove(const std::string& name) const {
  std::error_code ec;
  // Removing a file that doesn't exist gives false without an error, so it is reported as a
  // failure too.
  return fs::remove(Location(name), ec) && !ec;
}

// ---- Registry ----

CRegistryMethodStore::CRegistryMethodStore(std::string keyPath) : m_key(std::move(keyPath)) {}

std::vector<StoredMethod> CRegistryMethodStore::List() const {
  std::vector<StoredMethod> out;
  std::vector<std::string> names;
  if (!CRegistryKey::EnumSubKeys(HKEY_CURRENT_USER, m_key, names)) return out;
  for (const std::string& n : names) {
    StoredMethod m{n, {}};
    CRegistryKey key;
    // A subkey that can't be opened or has no comment value stays in the list with an empty
    // comment.
    if (key.Open(HKEY_CURRENT_USER, Location(n)) && !key.ReadString("Comment", m.comment)) m.comment.clear();
    out.push_back(std::move(m));
  }
  return out;
}

std::string CRegistryMethodStore::Location(const std::string& name) const { return JoinStorePath(m_key, '\\', name); }

bool CRegistryMethodStore::Available() const { return MethodKeysAvailable(); }

int CRegistryMethodStore::Load(CMethodParams& record, const std::string& name) const {
  const int missing = ReadMethodKey(record, Location(name));
  // ReadMethodKey reports what is missing, the reverse of this method's result, so only its
  // not-available code is passed on and the found mask is taken from the record.
  if (missing == kStoreNotAvailable) return kStoreNotAvailable;
  return record.m_nSections;
}

int CRegistryMethodStore::Save(CMethodParams& record, const std::string& name, const std::time_t*) const {
  if (!MethodKeysAvailable()) return kStoreNotAvailable;
  // Success must be above 0 even if nothing storable was asked for: mask 0x40 & 0x3F is 0 and is
  // returned as 1, while 0x7F gives 0x3F. The creation time is ignored here.
  return WriteMethodKey(record, Location(name)) ? std::max(1, record.m_nSections & StorableSections()) : -1;
}

bool CRegistryMethodStore::Remove(const std::string& name) const {
  return RegDeleteKey(HKEY_CURRENT_USER, Location(name).c_str()) == ERROR_SUCCESS;
}

int ExportMethodFiles(const std::vector<std::string>& files, const std::string& outPath, bool tab) {
  return ExportMethodTableFile(files, outPath, tab ? 1 : 0);
}

}  // namespace velmora::app
