/*
 * Searches one folder for names that fit a pattern. FindFirst reads the whole folder at once and
 * keeps a sorted list of matches, so files created or deleted later do not change a running loop.
 * FindNext only moves an index through that list, and the name, path and directory queries work on
 * the entry it selects.
 */
#include "data/file_finder.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

std::string CurrentFolder() {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

// "*.*" matches every name, also one without a dot, as the platform's search does.
bool Matches(const std::string& pattern, const std::string& name) {
  // As an fnmatch pattern "*.*" would demand a dot and miss a name like "README".
  if (pattern == "*.*" || pattern == "*") return true;
  return ::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

}  // namespace

void CFileFinder::Close() {
  m_bActive = false;
  m_matches.clear();
  m_next = m_current = 0;
}

bool CFileFinder::FindFirst(const char* pattern) {
  Close();
  m_strPattern = pattern ? pattern : "*.*";
  if (pattern && *pattern) {
    const std::string p = pattern;
    const std::size_t slash = p.find_last_of("\\/");
    if (slash == std::string::npos) {
      m_strName = p;
      m_strFolder = CurrentFolder();
    } else {
      m_strName = p.substr(slash + 1);
      m_strFolder = p.substr(0, slash);
      std::replace(m_strFolder.begin(), m_strFolder.end(), '\\', '/');
      // A pattern such as "/a.mtd" leaves nothing before the slash, and opendir would fail on an
      // empty name.
      if (m_strFolder.empty()) m_strFolder = "/";
    }
  } else {
    m_strName = "*.*";
    m_strFolder = CurrentFolder();
  }
  if (DIR* dir = ::opendir(m_strFolder.c_str())) {
    while (dirent* e = ::readdir(dir)) {
      // "*.*" also takes in "." and "..", so loops over it need IsDots.
      if (Matches(m_strName, e->d_name)) m_matches.emplace_back(e->d_name);
    }
    ::closedir(dir);
  }
  std::sort(m_matches.begin(), m_matches.end());
  m_bActive = !m_matches.empty();
  return m_bActive;
}

bool CFileFinder::FindNext() {
  if (!m_bActive) return false;
  m_current = m_next++;
  // With two matches the second call clears the flag yet returns true, so the last match is still
  // visited; the third returns false.
  m_bActive = m_next < m_matches.size();
  return true;
}

std::string CFileFinder::GetFileName() const { return m_current < m_matches.size() ? m_matches[m_current] : std::string(); }

std::string CFileFinder::GetFileTitle() const {
  const std::string name = GetFileName();
  const std::size_t dot = name.find_last_of('.');
  // Only the last extension goes: "a.b.mtd" gives "a.b", while ".mtd" stays whole.
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string CFileFinder::GetFilePath() const {
  const std::string name = GetFileName();
  if (name.empty()) return {};
  // A non-empty name implies that FindFirst set a folder, so back() has a character to read.
  return m_strFolder.back() == '/' ? m_strFolder + name : m_strFolder + "/" + name;
}

bool CFileFinder::IsDots() const {
  const std::string name = GetFileName();
  return name == "." || name == "..";
}

bool CFileFinder::IsDirectory() const {
  struct stat st;
  return ::stat(GetFilePath().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
