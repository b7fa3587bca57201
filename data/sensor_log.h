#pragma once
// The two sensor logs: the long-term log of the sensors in filtered air
// (".PRO", written on idle) and the sensor load log (".BEL", written by the
// measurement clock). One line per entry: the local time and one value per
// measured channel, under a title and a header line.
#include <ctime>
#include <string>

constexpr short SENSOR_LOG_LONG_TERM = 24;  // .PRO, values of g_pChannelWork
constexpr short SENSOR_LOG_LOAD = 25;       // .BEL, values of g_pChannelWork2
constexpr int SENSOR_LOG_ERR = -2999;

class CDateiSensorLog {
 public:
  // Appends one entry to the log of the kind, creating the file with its
  // title and header first. When the channel count differs from the one the
  // file's last line (header or entry) has, a fresh header line goes before
  // the entry, so that the columns always stand under their names. Only the
  // end of the file is read: an entry takes the same time on a log of any
  // length (the load log's entries are written on the clock's tick). 0, or SENSOR_LOG_ERR for
  // another kind, no log folder, or a file that cannot be created or appended
  // to (an existing file is never replaced).
  static int SensorWerteSpeichern(short kind);
  // The log's path: the data folder (g_szDataRoot, else the program's
  // folder g_szProgramDir), the name g_szLangZeitName and the extension of
  // the kind; empty for another kind or when neither folder is set.
  static std::string SensorLogPath(short kind);
};

// The long-term log on idle: when more than intervalHours x 3600 seconds
// have passed since *lastEntry, writes an entry if automatic logging is on
// (g_nLangZeitAuto 1) and the measurement holds samples, and sets *lastEntry
// to now in any case. An interval that is not positive writes nothing
// automatically. A failed entry is reported with ShowError ("OnIdle", code,
// "SensorWerteSpeichern") and waits for the next interval. Returns 1 when
// nothing was due or written, else the writer's result (0 or SENSOR_LOG_ERR).
int LongTermLogOnIdle(std::time_t now, std::time_t* lastEntry, float intervalHours);
