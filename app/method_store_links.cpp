// The data layer's registry form of a method and its method table export, as
// the method store and the method browser call them.
#include "app/method_store.h"
#include "data/datei.h"

namespace velmora::app {

int ReadMethodKey(CMethodParams& record, const std::string& keyPath) {
  // Each value from the user root before the machine root.
  return CDatei::ReadMethodFromRegistry(&record, keyPath.c_str(), 0x80000001u);
}

bool WriteMethodKey(const CMethodParams& record, const std::string& keyPath) {
  return CDatei::WriteMethodToRegistry(&record, keyPath.c_str());
}

bool MethodKeysAvailable() { return true; }

int ExportMethodTableFile(const std::vector<std::string>& files, const std::string& outPath, int choice) {
  return CDatei::ExportMethodTable(files, outPath.c_str(), choice);
}

bool MethodExportAvailable() { return true; }

}  // namespace velmora::app
