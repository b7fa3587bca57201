// The data layer's registry form of a method and its method table export.
// Until those operations are part of the data layer, the registry store lists
// and deletes methods but cannot read or write one, and nothing is exported;
// callers say so to the operator.
#include "app/method_store.h"

namespace velmora::app {

int ReadMethodKey(CMethodParams& /*record*/, const std::string& /*keyPath*/) { return kStoreNotAvailable; }

bool WriteMethodKey(const CMethodParams& /*record*/, const std::string& /*keyPath*/) { return false; }

bool MethodKeysAvailable() { return false; }

int ExportMethodTableFile(const std::vector<std::string>& /*files*/, const std::string& /*outPath*/, int /*choice*/) {
  return kStoreNotAvailable;
}

bool MethodExportAvailable() { return false; }

}  // namespace velmora::app
