/*
 * Keeps the recent list by comparing paths as text, so relative and absolute forms of one path
 * become separate entries.
 */
#include "data/recent_files.h"

#include <strings.h>

#include <algorithm>

CRecentFileList* g_pRecentPatternFiles = nullptr;

void CRecentFileList::Add(const std::string& path) {
  auto same = std::find_if(m_files.begin(), m_files.end(),
                           [&](const std::string& f) { return strcasecmp(f.c_str(), path.c_str()) == 0; });
  // Erasing before the insert lets a full list take a repeated path without dropping another
  // entry.
  if (same != m_files.end()) m_files.erase(same);
  m_files.insert(m_files.begin(), path);
  if (m_files.size() > static_cast<size_t>(m_nSize)) m_files.resize(static_cast<size_t>(m_nSize));
}
