#pragma once
// Settings of the KDX unit. Velmora keeps the unit part of its current method
// and the unit's port under its own key (CDatei::LoadKdxSettings); the key
// "SOFTWARE\Quorvel\KDX Vedozodi\" of the current user is shared with the
// terminal program KDX, which keeps its methods below it. Every value is text.
#include <string>

#include "data/globals.h"  // g_nKdxPort, g_szKdxBaudrate
#include "data/registry_key.h"
#include "platform/win_types.h"

constexpr const char* kKdxSharedKey = "SOFTWARE\\Quorvel\\KDX Vedozodi\\";
constexpr const char* kKdxSharedSettingsKey = "SOFTWARE\\Quorvel\\KDX Vedozodi\\settings\\";
constexpr const char* kKdxSharedDefaultKey = "SOFTWARE\\Quorvel\\KDX Vedozodi\\settings\\default";

// Completes the shared key with every default on construction.
class CKdxSettings : public CRegistryKey {
 public:
  CKdxSettings();
  ~CKdxSettings() override;

  // Writes "ComPort" (the name, such as COM4) and "Baudrate" into the shared
  // key; 1 when both were written, else 0.
  BOOL SavePort(const std::string& portName, int baudRate);
};
