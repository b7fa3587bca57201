#pragma once
// The measurement file (.nos): the current measurement with its channels,
// instrument identity, method sections, sample blocks opened by their event
// marks, and the result rows of each block. Reader and writers work on the
// global data model; CDatei takes these operations over as a base, so callers
// reach them as CDatei::ReadMeasurementFile and so on.
#include <ctime>
#include <string>

#include "platform/win_types.h"

// Result codes.
constexpr int MEAS_ERR_ROW_LIMIT = -1011;        // more rows than g_nMaxDataVectors; those that fit are kept
constexpr int MEAS_ERR_TOO_MANY_CHANNELS = -2003;  // more channels than g_nChannels
constexpr int MEAS_ERR_CANNOT_WRITE = -2004;
constexpr int MEAS_ERR_NOT_MEAS_FILE = -2005;    // cannot open, or not this format: try the older reader

// Format version written into "[FileInfo]"; newer files are announced.
constexpr double kMeasurementFileVersion = 2.3;
// Field widths of the texts a file fills.
constexpr std::size_t kMessCreatedChars = 51;
constexpr std::size_t kDeviceInfoChars = 83;

// String resource shown once after reading a file of a newer version.
constexpr UINT IDS_MEAS_VERSION_NEWER = 158;

// Format version of the current measurement (0: from no versioned file).
extern float g_fMessVersion;
// First sample of the current measurement's own clock (1 for device type 1).
extern int g_nMessStart;

// Clears the current measurement as every new run and every reader does:
// the acquisition layer's full reset (DataPorts::resetMeasurement), else
// ClearMeasurementData.
void ResetCurrentMeasurement();

// The data-model part of that reset: no samples, current sample 1, phases and
// results cleared (result flags -1), the configured sensors as the
// measurement's channels, empty comment, "Created" and method record, and one
// event mark at sample 1 with the current local time. The observers of
// DataPorts::measurementCleared run last.
void ClearMeasurementData();

// The current local time as an event record's time.
SYSTEMTIME CurrentLocalTime();

class CDateiMeasurement {
 public:
  // Replaces the current measurement by the file's: 0, MEAS_ERR_ROW_LIMIT,
  // MEAS_ERR_TOO_MANY_CHANNELS or MEAS_ERR_NOT_MEAS_FILE.
  static int ReadMeasurementFile(const char* path);
  // The reader on a file's bytes held in memory; path names it, fileTime
  // stands in for its modification time.
  static int ReadMeasurementBytes(const char* path, std::string bytes, std::time_t fileTime);

  // Writes the current measurement: whole (atomically replacing the file), or,
  // with bAppend and an existing file, only its sample blocks added to the end.
  // 0 or MEAS_ERR_CANNOT_WRITE; on failure the old file, g_szMessFile,
  // "Created" and the saved mark stay as they were.
  static int WriteMeasurementFile(const char* path, bool bAppend);
  // The bytes a whole write produces (Windows-1252, CR LF line ends), or with
  // blocksOnly just the sample blocks; created is the "Created" text to write.
  static std::string FormatMeasurement(const std::string& created, bool blocksOnly);

  // Writes the measurement as entry n (0-based) of the active measurement
  // list, which then takes g_Method's comment; any other n appends to
  // g_szMessFile. Returns the writer's result.
  static int WriteBatchMeasurementFile(int n);
};
