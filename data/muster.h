#pragma once
// CMuster: the base of the document classes. It holds no data of its own;
// its operations work on the global data model (data/globals.h).
#include "data/globals.h"

class CMuster {
 public:
  CMuster();
  virtual ~CMuster() = default;

  // Never opened as a document by the framework.
  virtual BOOL OnNewDocument() { return FALSE; }

  // Allocates every global array for the current limits (zero-filled);
  // limits that make no sense are first replaced by their defaults, with a
  // message. Returns 0.
  static int AllocData();
  // Deletes every global array and list and nulls its pointer. Returns 0.
  static int FreeData();
  // 0 when g_szDataRoot exists, else a message and -1.
  static int CheckDataPath();
  // Replaces limits that the arrays cannot hold by their defaults; returns
  // the names of the limits replaced.
  static std::vector<std::string> SanitizeLimits();
  // The window of samples first..last whose average is the measurement's
  // pattern under the pattern procedure of g_Method; for the sensor-peak
  // procedure the pattern itself goes to row 0 and first = last = 0.
  static bool LocatePattern(int* first, int* last);
};
