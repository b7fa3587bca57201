#pragma once
// Settings of the KDX unit. Velmora keeps the unit part of its current method
// and the unit's port under its own key (string resource 456); the key
// "SOFTWARE\Quorvel\KDX Vedozodi\" of the current user is shared with the
// terminal program KDX, which keeps its methods below it. Every value is text.
#include <string>

#include "data/registry_key.h"
#include "platform/win_types.h"

constexpr UINT IDS_KDX_SETTINGS_KEY = 456;
constexpr const char* kDefaultKdxSettingsKey = "Software\\Quorvel\\Velmora\\KDX";
constexpr const char* kKdxSharedKey = "SOFTWARE\\Quorvel\\KDX Vedozodi\\";
constexpr const char* kKdxSharedSettingsKey = "SOFTWARE\\Quorvel\\KDX Vedozodi\\settings\\";
constexpr const char* kKdxSharedDefaultKey = "SOFTWARE\\Quorvel\\KDX Vedozodi\\settings\\default";

// The unit's port number and baud rate as Velmora opens them at start.
extern short g_nKdxPort;
extern std::string g_szKdxBaudrate;  // decimal text of at most 11 characters

// Completes the shared key with every default on construction.
class CKdxSettings : public CRegistryKey {
 public:
  CKdxSettings();
  ~CKdxSettings() override;

  // Writes "ComPort" (the name, such as COM4) and "Baudrate" into the shared
  // key; 1 when both were written, else 0.
  BOOL SavePort(const std::string& portName, int baudRate);
};

// Reads Velmora's unit settings into g_Method, g_nKdxPort and g_szKdxBaudrate:
// each value from the current user, else the local machine, else its default.
// 0; -1 (nothing changed) when the key opens under neither root.
int LoadKdxSettings();
// Writes them under the current user; 0, or -1 when the key cannot be created.
int SaveKdxSettings();
