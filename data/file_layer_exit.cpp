// The file layer's standard pattern set at start and its end.
#include <sys/stat.h>
#include <unistd.h>

#include "data/datei.h"
#include "data/periphery_files.h"
#include "data/recent_files.h"
#include "data/reg_lookup.h"
#include "data/string_ids.h"

namespace {

// Names count from 1 and the list from 0, and slots past the list's size are deleted, so a list
// that shrank leaves no stale names. With a maximum of 4 and two names, file1 takes list[0], file2
// takes list[1], and file3 and file4 are deleted.
void WriteRecentPatternFiles(const CRecentFileList& list) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kRecentPatternFilesKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                     &key, nullptr) != ERROR_SUCCESS)
    return;
  for (int i = 1; i <= list.GetMaxSize(); ++i) {
    const std::string entry = "file" + std::to_string(i);
    if (i <= list.GetSize()) {
      const std::string& path = list[i - 1];
      RegSetValueEx(key, entry.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                    static_cast<DWORD>(path.size() + 1));
    } else {
      RegDeleteValue(key, entry.c_str());
    }
  }
  RegCloseKey(key);
}

bool IsReadableFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

}  // namespace

// Gives 1 when the value or a readable regular file is missing, else the reader's own result;
// g_szMusterFile changes only on 0.
int CDateiPeriphery::LoadStandardPattern() {
  std::string path;
  {
    CRegLookup reg(KeyPathFromResource(IDS_SYSCONFIG_KEY, kDefaultSysConfigKey));
    if (!reg.Find(kStandardPatternValue, path)) return 1;
  }
  if (!IsReadableFile(path)) return 1;
  const int result = CDateiFiles::ReadPatternFile(path.c_str());
  if (result == 0) g_szMusterFile = path;
  return result;
}

int CDateiPeriphery::Exit() {
  g_MeasListComments.clear();
  g_MeasListNames.clear();
  if (CRecentFileList* list = g_pRecentPatternFiles) {
    // Cleared before the list is deleted, so the global never points to freed memory and a second
    // call skips this block.
    g_pRecentPatternFiles = nullptr;
    WriteRecentPatternFiles(*list);
    delete list;
  }
  return CMuster::FreeData();
}
