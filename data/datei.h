#pragma once
// CDatei: the file and registry operations of the program. Callers construct
// a local CDatei and call one operation; it holds no data of its own.
#include <string>

#include "data/datei_files.h"
#include "data/file_layer.h"
#include "data/measurement_file.h"
#include "data/muster.h"
#include "data/periphery_files.h"
#include "data/sensor_log.h"
#include "platform/registry.h"

// The file operations of the data files come from CDateiFiles (methods,
// patterns, report), CDateiMeasurement (measurements), CDateiSensorLog (sensor
// logs), CDateiFileLayer (file layer start, normalised patterns, file tests)
// and CDateiPeriphery (old measurements, methods in the registry, table
// export, PLS model text, start and end hooks); the registry access and
// settings are members of this class.
class CDatei : public CMuster,
               public CDateiFiles,
               public CDateiMeasurement,
               public CDateiSensorLog,
               public CDateiFileLayer,
               public CDateiPeriphery {
 public:
  // --- Typed registry values, stored as text (REG_SZ) -----------------------
  // Each returns the system result (0 success). With verbose 1 a failure is
  // reported in a message box with the value name and the system's text.
  static LONG SetRegValue(HKEY key, const char* name, int value, char verbose);
  static LONG SetRegValue(HKEY key, const char* name, double value, char verbose);
  static LONG SetRegValue(HKEY key, const char* name, const char* text, char verbose);
  static LONG SetRegValue(HKEY key, const char* name, const std::string& text, char verbose);
  static LONG SetRegValue(HKEY key, const char* name, long value, char verbose);
  static LONG SetRegValue(HKEY key, const char* name, short value, char verbose);
  static LONG SetRegValue(HKEY key, const char* name, unsigned char value, char verbose);
  static LONG SetRegValue(HKEY key, const char* name, float value, char verbose);
  static LONG SetRegValue(HKEY key, const char* name, const void* block, DWORD size, char verbose);
  // "true" for 1, "false" for every other value.
  static LONG SetRegBool(HKEY key, const char* name, int value, char verbose);
  static LONG SetRegValue(HKEY key, const char* name, bool value, char verbose) {
    return SetRegBool(key, name, value ? 1 : 0, verbose);
  }

  // On failure the output is left unchanged. Numbers are read from the text
  // with the runtime library's lenient conversions (C locale), so a text that
  // is no number reads as 0; a value that is not text fails (ERROR_INVALID_DATA).
  // Texts longer than 199 characters fail (ERROR_MORE_DATA).
  static LONG GetRegValue(HKEY key, const char* name, int& out, char verbose);
  static LONG GetRegValue(HKEY key, const char* name, double& out, char verbose);
  static LONG GetRegValue(HKEY key, const char* name, std::string& out, char verbose);
  static LONG GetRegValue(HKEY key, const char* name, float& out, char verbose);
  static LONG GetRegValue(HKEY key, const char* name, unsigned char& out, char verbose);
  static LONG GetRegValue(HKEY key, const char* name, short& out, char verbose);
  static LONG GetRegValue(HKEY key, const char* name, long& out, char verbose);
  // A REG_BINARY value of exactly size bytes.
  static LONG GetRegValue(HKEY key, const char* name, void* block, DWORD size, char verbose);
  // "true"/"false" in any case; other texts give ERROR_INVALID_DATA (13).
  static LONG GetRegValue(HKEY key, const char* name, bool& out, char verbose);

  // --- Program settings -------------------------------------------------------
  int LoadSettings();
  int SaveSettings();
  static int InitSettings();

  // --- System configuration ---------------------------------------------------
  int LoadSystemConfig();
  int SaveSystemConfig();

  // --- KDX unit settings --------------------------------------------------------
  // Reads the unit part of g_Method, g_nKdxPort and g_szKdxBaudrate from the
  // key of string resource 456: each value from the current user, else the
  // local machine, else its default. 0; -1 (nothing changed) when the key
  // opens under neither root.
  static int LoadKdxSettings();
  // Writes them under the current user; 0, or -1 when the key cannot be created.
  static int SaveKdxSettings();
};

// The text the system gives for a Win32 result code.
std::string SystemErrorText(LONG code);

// Presence test of a parallel port through direct port input and output:
// reads the port, writes 1, reads again and writes the first byte back; true
// when the second read gave 1.
bool IsPortPresent(unsigned short port);

// The framework's profile key of the program; its section "ini" holds
// "ConfigurationLogPath", which the option pages store there.
constexpr const char* kProfileIniKey = "Software\\Quorvel\\Velmora\\ini";
// Key paths used when the language library lacks their strings.
constexpr const char* kDefaultSettingsKey = "Software\\Quorvel\\Velmora\\Settings";
constexpr const char* kDefaultSysConfigKey = "Software\\Quorvel\\Velmora\\System";
constexpr UINT IDS_KDX_SETTINGS_KEY = 456;
constexpr const char* kDefaultKdxSettingsKey = "Software\\Quorvel\\Velmora\\KDX";
