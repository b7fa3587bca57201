#include "platform/registry.h"

namespace platform {
void ResetRegistryStore() {}
std::string TakeRegistryStoreMessages() { return {}; }
RegistryBatch::RegistryBatch() = default;
RegistryBatch::~RegistryBatch() = default;
}  // namespace platform
