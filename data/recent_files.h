#pragma once
// The list of recently used files of one kind (most recent first), as the
// file menu shows it. The pattern reader and writer add to it; the file
// layer's start-up creates it and reads and writes it in the profile.
#include <string>
#include <vector>

class CRecentFileList {
 public:
  explicit CRecentFileList(int size = 4) : m_nSize(size < 1 ? 1 : size) {}
  virtual ~CRecentFileList() = default;

  // Puts path first; an entry that names the same file (letter case aside) is
  // moved, not repeated, and the oldest entry falls out of a full list.
  void Add(const std::string& path);
  int GetSize() const { return static_cast<int>(m_files.size()); }
  int GetMaxSize() const { return m_nSize; }
  const std::string& operator[](int i) const { return m_files[static_cast<size_t>(i)]; }

 private:
  int m_nSize;
  std::vector<std::string> m_files;
};

// The recent pattern files; null until the file layer's start-up creates it,
// and nothing is added while it is null.
extern CRecentFileList* g_pRecentPatternFiles;
