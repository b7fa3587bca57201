#pragma once
// A file search that remembers its pattern, the pattern's folder and its
// name part. A loop that runs while FindNext answers true visits every
// match, the last one included:
//   if (finder.FindFirst("/data/*.mtd")) while (finder.FindNext()) use(finder.GetFilePath());
#include <string>
#include <vector>

class CFileFinder {
 public:
  CFileFinder() = default;
  virtual ~CFileFinder() = default;

  // Starts a search; null searches "*.*" in the current folder. A pattern
  // without a folder searches the current folder. True when something matched.
  bool FindFirst(const char* pattern);
  // True while a match is current; moves on to the next one.
  bool FindNext();
  void Close();

  // The current match (valid inside the loop).
  bool IsDirectory() const;
  bool IsDots() const;
  std::string GetFileName() const;
  std::string GetFileTitle() const;  // the name without its extension
  std::string GetFilePath() const;

  const std::string& Pattern() const { return m_strPattern; }
  const std::string& NamePart() const { return m_strName; }
  const std::string& Folder() const { return m_strFolder; }

 private:
  bool m_bActive = false;
  std::string m_strPattern, m_strName, m_strFolder;
  std::vector<std::string> m_matches;
  std::size_t m_next = 0;     // the match FindNext makes current
  std::size_t m_current = 0;  // the current match
};
