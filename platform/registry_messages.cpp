/*
 * Fetches the store's pending text, then raises a warning box unless it is empty.
 */
#include "platform/registry.h"
#include "platform/ui_services.h"

namespace platform {

void ShowRegistryStoreMessages() {
  const std::string text = TakeRegistryStoreMessages();
  if (!text.empty()) MessageBoxText(text, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace platform
