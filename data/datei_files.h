#pragma once
// The file operations of the file layer for methods and pattern sets: the
// method sections shared by every data file, the method file and its reader,
// the pattern file in its headed and its older headerless form, and the text
// report of the automatic recognition. CDatei takes these operations over as
// a base, so callers reach them as CDatei::ReadPatternFile and so on.
#include <ctime>
#include <string>

#include "data/arrays.h"
#include "data/method_params.h"
#include "platform/text_file.h"
#include "platform/win_types.h"

// Result codes of the pattern readers and writer.
constexpr int FILE_ERR_PLS_MISMATCH = -102;      // reference rows do not fit descriptors or patterns
constexpr int FILE_ERR_CHANNELS_DIFFER = -1009;  // warning: channels differ from the measurement's
constexpr int FILE_ERR_PATTERN_LIMIT = -1012;    // more rows than g_nMaxPatterns; the surplus is dropped
constexpr int FILE_ERR_SUBSTANCE_LIMIT = -1013;  // more substances than g_nMaxSubstances; their rows are dropped
constexpr int FILE_ERR_TOO_MANY_CHANNELS = -2003;
constexpr int FILE_ERR_NOT_PATTERN_FILE = -2007;  // cannot open, or no version: try the headerless reader
constexpr int FILE_ERR_CANNOT_WRITE = -2008;
constexpr int FILE_ERR_PATTERN_CHANNELS = -2009;  // channels differ from the loaded pattern set's
constexpr int FILE_ERR_MEASUREMENT_FILE = -2010;  // a measurement file (its [Channels] section), not a pattern set

// Version of the method file format written into "[FileInfo]".
constexpr double kMethodFileVersion = 2.3;
// Version the program writes pattern files with; newer ones are announced.
constexpr float kPatternFileVersion = 2.2f;
// Longest "Created" text kept for the pattern set.
constexpr std::size_t kMusterCreatedChars = 51;
// A reference row is one line of at most 255 characters, so no row holds
// more values than this; descriptor names beyond it could never be filled.
constexpr int kMaxDescriptors = 128;

// String resources used here.
constexpr UINT IDS_FILE_VERSION_NEWER = 158;

// The file information of a method file.
class CMethodFileHeader {
 public:
  CMethodFileHeader() = default;
  virtual ~CMethodFileHeader() = default;

  std::time_t m_tCreated = 0;
  std::string m_strVersion;
  int m_nDevice = 0;
};

// Cleared whenever PLS reference data are read: the PLS model must be rebuilt.
extern BYTE g_bPlsModelValid;
// File name of the automatic recognition's text report (held in memory only).
extern std::string g_strAutoRecStoff;

class CDateiFiles {
 public:
  // --- Method sections --------------------------------------------------------
  // Appends the sections selected by method->m_nSections (UTF-8, LF line ends),
  // preceded by "[FileInfo]" when created is not null. Returns the mask of the
  // sections written; 0 for a null method.
  static int WriteMethodSections(const CMethodParams* method, std::string& out, const std::time_t* created);
  // The same into an open writer: 0 and nothing written when the writer is not
  // open or has failed.
  static int WriteMethodSections(const CMethodParams* method, platform::TextFileWriter& out,
                                 const std::time_t* created);

  // --- Method file ------------------------------------------------------------
  // With a header the file is replaced (atomically) by "[FileInfo]" and the
  // sections; without one the sections are appended. Returns the mask written,
  // 0 for null arguments or when the file cannot be opened or written.
  static int WriteMethodFile(CMethodParams* method, const char* path, CMethodFileHeader* header);
  // Reads the sections asked for by method->m_nSections from any file that
  // holds method sections; with a header also "[FileInfo]". Returns the mask
  // found (also left in m_nSections); 0 for null arguments, a file that cannot
  // be opened, or a file that names a calibration channel beyond what the
  // method can hold.
  static int ReadMethodFile(CMethodParams* method, const char* path, CMethodFileHeader* header);
  // The reader on a file's contents held in memory.
  static int ReadMethodText(CMethodParams* method, std::string bytes, CMethodFileHeader* header);

  // --- Pattern file -----------------------------------------------------------
  // 0, or FILE_ERR_CANNOT_WRITE when the file cannot be created or written (the
  // old file then stays as it was and nothing is recorded).
  static int WritePatternFile(const char* path, float version);
  static int ReadPatternFile(const char* path);
  static int ReadOldPatternFile(const char* path);
  // The readers on a file's contents held in memory (path only names it).
  static int ReadPatternText(const char* path, std::string bytes);
  static int ReadOldPatternText(const char* path, std::string bytes);
  static int ClearPatterns();

  // --- Recognition report -----------------------------------------------------
  // Rewrites the file g_strAutoRecStoff: 0, or 1 when it cannot be written.
  static int WriteResultText(const CFloatMatrix& values);
};
