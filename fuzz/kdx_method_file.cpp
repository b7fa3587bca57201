// Fuzzes the import of a .red method file into the terminal's method tree:
// any bytes as the file. An import either installs one method under a valid
// name as the active one, or leaves the tree as it was; an imported method
// holds the numbers of the file, and exported and imported again on a fresh
// tree it gives the same method.
#include <stdlib.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// The same reader of INI texts as the import.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include "fuzz/silent_ui.h"
#include "kdx-terminal/kdx_method.h"
#include "platform/registry.h"

namespace {

// The folder of the scratch registry and of the files, removed at exit.
std::string g_folder;

const std::string& Folder() {
  if (g_folder.empty()) {
    // In memory where the system offers it: every run writes the registry database.
    char shm[] = "/dev/shm/kdxmethodfuzzXXXXXX";
    char tmp[] = "/tmp/kdxmethodfuzzXXXXXX";
    const char* dir = mkdtemp(shm);
    if (!dir) dir = mkdtemp(tmp);
    if (!dir) __builtin_trap();
    g_folder = dir;
    setenv("QUORVEL_REGISTRY_DIR", dir, 1);
    platform::ResetRegistryStore();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(g_folder, ec);
    });
  }
  return g_folder;
}

// A fresh tree: the terminal's key removed, its defaults written again.
void FreshTree() {
  RegDeleteTree(HKEY_CURRENT_USER, "SOFTWARE\\Quorvel\\KDX Vedozodi");
  kdx::CKdxSettings settings;
  if (!settings.DefaultsWritten()) __builtin_trap();
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

std::vector<std::string> Methods(kdx::CKdxSettings& s) {
  std::vector<std::string> names;
  s.EnumMethods(&names);
  return names;
}

bool SameValues(const kdx::CKdxMethodParams& a, const kdx::CKdxMethodParams& b) {
  if (a.name != b.name) return false;
  for (std::size_t i = 0; i < kdx::kStoredValues; ++i) {
    const auto field = kdx::MethodValues()[i].field;
    if (a.*field != b.*field) return false;
  }
  return true;
}

// Whether the method holds the file's numbers: the decimal texts of its first
// section, a number beyond the range of an int at the nearest limit.
bool HoldsFileValues(const uint8_t* data, size_t size, const kdx::CKdxMethodParams& m) {
  CSimpleIniA ini;
  if (ini.LoadData(reinterpret_cast<const char*>(data), size) < 0) return false;
  CSimpleIniA::TNamesDepend sections;
  ini.GetAllSections(sections);
  if (sections.empty()) return false;
  sections.sort(CSimpleIniA::Entry::LoadOrder());
  for (std::size_t i = 0; i < kdx::kStoredValues; ++i) {
    const kdx::MethodValue& v = kdx::MethodValues()[i];
    const long long n = std::strtoll(ini.GetValue(sections.front().pItem, v.name, "0"), nullptr, 10);
    if (m.*v.field != std::clamp<long long>(n, INT_MIN, INT_MAX)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 14) return 0;
  fuzzing::InstallSilentUi();
  const std::string input = Folder() + "/in.red";
  const std::string output = Folder() + "/out.red";
  if (!WriteFile(input, data, size)) return 0;

  FreshTree();
  kdx::CKdxSettings s;
  const std::vector<std::string> before = Methods(s);
  if (!s.ImportMethods(input)) {
    // Refused: no method added, the active one unchanged.
    std::string active;
    if (!s.GetActiveConfig(&active) || active != kdx::kDefaultMethod || Methods(s) != before) __builtin_trap();
    return 0;
  }
  std::string active;
  if (!s.GetActiveConfig(&active) || !kdx::IsValidMethodName(active) || !s.MethodExists(active)) __builtin_trap();
  if (Methods(s).size() != before.size() + 1) __builtin_trap();
  kdx::CKdxMethodParams first;
  if (!s.ReadMethod(first) || first.name != active) __builtin_trap();
  if (!HoldsFileValues(data, size, first)) __builtin_trap();

  if (!s.ExportMethods(output)) __builtin_trap();
  FreshTree();
  kdx::CKdxSettings again;
  kdx::CKdxMethodParams second;
  if (!again.ImportMethods(output) || !again.ReadMethod(second) || !SameValues(first, second)) __builtin_trap();
  return 0;
}
