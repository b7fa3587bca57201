#pragma once
// The smaller files and hooks of the file layer: the older headerless
// measurement file (.msg), methods stored as registry keys, the method table
// export, the PLS model text, and the file layer's standard pattern set at
// start and its end. CDatei takes these operations over as a base, so callers
// reach them as CDatei::ReadOldMeasurementFile and so on.
#include <string>
#include <vector>

#include "data/method_params.h"
#include "platform/win_types.h"

struct PLS_MODEL;

// Result codes of the old measurement reader (besides -1009, -1011, -2003 of
// the current reader).
constexpr int OLD_MEAS_ERR_UNREADABLE = -2999;  // cannot open, no channel count, or a bad channel line

// Result of the method table export when the output cannot be opened or written.
constexpr int EXPORT_ERR_CANNOT_WRITE = -65535;

// Longest registry key name, and longest text value the registry readers take
// back (their 200-byte buffer with its terminator).
constexpr std::size_t kRegistryKeyNameChars = 255;
constexpr std::size_t kRegistryTextChars = 199;

// Registry value of the system configuration naming the standard pattern file.
constexpr const char* kStandardPatternValue = "Standardmuster";

// The profile key of the recent pattern files ("file1" the newest).
constexpr const char* kRecentPatternFilesKey = "Software\\Quorvel\\Velmora\\MRU\\PatternFiles";

class CDateiPeriphery {
 public:
  // --- Old measurement file (.msg) -------------------------------------------
  // Replaces the current measurement by the file's: 0, -1009 (channels differ
  // from the loaded pattern set's; read all the same), -1011 (more rows than
  // g_nMaxDataVectors; those that fit stay), -2003 (more channels than
  // g_nChannels) or OLD_MEAS_ERR_UNREADABLE. On -2003 and -2999 the reset
  // measurement stays, with g_szMessFile set when the file could be opened.
  static int ReadOldMeasurementFile(const char* path);
  // The reader on a file's bytes held in memory; path names it.
  static int ReadOldMeasurementBytes(const char* path, const std::string& bytes);
  // What the open and drop commands read: the current form, and when that
  // answers -2005 the old form; when the old reader fails too, -2005. Other
  // results are the readers' own (0, -1009 and -1011 leave a usable measurement).
  static int ReadAnyMeasurementFile(const char* path);

  // --- Methods in the registry -----------------------------------------------
  // Writes the sections of method->m_nSections as values of the key path under
  // HKEY_CURRENT_USER. True only when the key could be created and every value
  // was written. A path with an empty or over-long key name is refused (false,
  // nothing written). The comment is stored cut to what the reader takes back.
  static bool WriteMethodToRegistry(const CMethodParams* method, const char* path);
  // Reads the sections of method->m_nSections, each value from the user root
  // before the machine root (root selection as the callers pass it, normally
  // 0x80000001: both). Returns the sections asked for that were not found;
  // m_nSections becomes the sections found.
  static int ReadMethodFromRegistry(CMethodParams* method, const char* path, unsigned rootSelection);
  // The key path of the method NAME below PARENT; false for an empty name, a
  // name over 255 characters or one holding a key separator.
  static bool MethodRegistryPath(const std::string& parent, const std::string& name, std::string& out);

  // --- Method table export ---------------------------------------------------
  // One row of 56 cells per method file that holds a method section, comma-
  // (choice 0) or tab-separated (choice 1). Returns the rows written;
  // -choice for another choice (nothing written); EXPORT_ERR_CANNOT_WRITE
  // when the output cannot be written (an old file then stays as it was).
  static int ExportMethodTable(const std::vector<std::string>& files, const char* outPath, int choice);
  // The table's text (UTF-8, LF line ends) and its row count, as written.
  static std::string FormatMethodTable(const std::vector<std::string>& files, char separator, int* rows);

  // --- PLS model text --------------------------------------------------------
  // Writes the model with the descriptor names g_pDescriptorNames: 0, or 1
  // when the file cannot be written (an old file then stays as it was).
  static int WritePlsModel(const char* path, const PLS_MODEL& model);
  static std::string FormatPlsModel(const PLS_MODEL& model);

  // --- Classification result file (.vez) --------------------------------------
  // Appends the results of the current measurement's pattern window (and its
  // PLS predictions) to path; with overwrite, or when the file is new, the file
  // is written anew with its header first. False when it cannot be written.
  static bool WriteResultFile(const char* path, bool overwrite);

  // --- Standard pattern set and the file layer's end ---------------------------
  // Reads the pattern file named by "Standardmuster" of the system
  // configuration (user root before machine root): the pattern reader's
  // result, or 1 when no file was read.
  static int LoadStandardPattern();
  // Empties the measurement lists, writes the recent pattern files back to the
  // profile and ends the list, frees the global data. Safe to call twice.
  static int Exit();
};
