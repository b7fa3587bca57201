#pragma once
// The file layer's start, the normalised pattern file (.nrm) for training a
// Kohonen net outside the program, and the two path tests. CDatei takes
// these over as a base, so callers reach them as CDatei::WriteNormFile and so on.
#include <functional>
#include <string>

#include "platform/win_types.h"

// Result codes of the normalised pattern file.
constexpr int FILE_ERR_NORM_PREPARE = -2013;  // the training set cannot be prepared

// The class text of the training bar (at most 23 characters).
extern std::string g_szTrainingClass;
// Channels 1..g_nSensors whose channel flag is 1, counted at the file layer's start.
extern int g_nActiveChannels;

// What the file layer calls of the analysis: the preparation of the training
// set with a preprocessing code word (0 on success; statRows gets the number
// of statistics rows it wrote). The program installs it at start; without it
// the normalised file cannot be written.
struct FileLayerPorts {
  std::function<int(DWORD code, int& statRows)> prepareTrainingSet;
};
FileLayerPorts& GetFileLayerPorts();

// The reader of the older measurement format (.msg); 0 when it read the
// file. It is CDatei::ReadOldMeasurementFile unless a test puts another in.
std::function<int(const char* path)>& OldMeasurementFileReader();

class CDateiFileLayer {
 public:
  // Empties the training class and counts the active channels; 0.
  static int Init();
  // 0; FILE_ERR_NORM_PREPARE before any file is made; -2008 when the file
  // cannot be written (an old file then stays as it was).
  static int WriteNormFile(const char* path);
  // The text of the normalised file (what WriteNormFile writes), or false
  // when the training set cannot be prepared.
  static bool NormFileText(std::string& out);
  // The path names a file or folder.
  static bool FileExists(const char* path);
  // A new file of that name can be made, or the existing file can be written
  // (a folder, or a file without write access, cannot).
  static bool CanWriteFile(const char* path);
  // The short form of a path: this platform has none, so it is the path itself.
  static std::string ShortPath(const std::string& path);
  // The text after the last "\" or "/" of a path (the whole path without one).
  static std::string FileNamePart(const std::string& path);
};
