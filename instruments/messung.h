#pragma once
// The measurement document: the acquisition state of a run, the phase
// setters, the reset of the current measurement at the start of every run,
// the naming of the run's file, the PLS result file and the end of a run.
// CMessung holds no data of its own; callers make a temporary one.
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "data/arrays.h"
#include "platform/sync.h"
#include "platform/win_types.h"

// Acquisition state.
extern platform::Event* g_hAcquisitionEvent;  // auto-reset; ends the wait for the current phase
extern CFloatVector* g_pSubSampleSum;        // [1..C]
extern int g_nSubSamples;
extern CFloatVector* g_pPhaseSum;            // [1..C]
extern int g_nPhaseSamplesLeft;
extern int g_nSampleStamp;
extern int g_nMainPhaseSamples;
extern int g_nZeroPhaseSamples;
extern float g_fRunHours;
extern BYTE g_bAutosampleWait;
extern BYTE g_bRecognised;
extern std::vector<int>* g_pLastReplacedPattern;  // [0..g_nMaxSubstances]
constexpr int kNoReplacedPattern = 0x7FFFFFFF;
extern BYTE g_bPhaseChanged;
extern BYTE g_bRecordTransfer;
extern BYTE g_bCalibrationRun;
extern BYTE g_bInstrumentLost;  // the run ended because the instrument stopped answering

// Dilution regulator state.
extern float g_fDilutionOut;
extern float g_fDilutionError;
extern float g_fDilutionError1;
constexpr int kDilutionWindow = 64;
extern float g_fDilutionWindow[kDilutionWindow];
extern unsigned short g_nDilutionWindowFill;

// Phases and the marks stored at the sample where one begins.
constexpr WORD PHASE_MONITORING = 0;
constexpr WORD PHASE_SAMMELN = 1;
constexpr WORD PHASE_DESORBIEREN = 2;
constexpr WORD PHASE_INJIZIEREN = 3;
constexpr WORD PHASE_KALIBRIEREN = 4;
constexpr WORD PHASE_NULLGAS = 5;

// Mask bits of MakeFileName/WriteFileHeader that ask for the PLS result file.
constexpr DWORD MESSUNG_PLS_FILE = 0x41000;

constexpr UINT IDS_SYSTEM_CONFIG_KEY = 4210;

// The PLS result file of a run: a text file written line by line in the
// Windows byte format, flushed by its writers.
class CPlsResultFile {
 public:
  ~CPlsResultFile() { Close(); }
  bool Open(const std::string& path);  // created anew
  bool IsOpen() const { return file_ != nullptr; }
  // UTF-8 text; line feeds become CR LF.
  bool Write(const std::string& text);
  bool Flush();
  void Close();

 private:
  std::FILE* file_ = nullptr;
};
extern CPlsResultFile g_PlsResultFile;


class CMessung {
 public:
  CMessung() = default;
  virtual ~CMessung() = default;

  static int Init();
  static int Exit();
  // The reset every reader of a measurement starts with (the data layer's
  // DataPorts::resetMeasurement): the default file name, empty data.
  static void ResetForReader();

  void SetFlowSetpoint(float flow);
  void SetPhaseMonitoring(int sample);
  void SetPhaseSammeln(int sample);
  void SetPhaseDesorbieren(int sample);
  void SetPhaseInjizieren(int sample);
  void SetPhaseNullgas(int sample);

  // Chooses the file of the next measurement (a listed name, the current
  // file while it has room, else a new time-stamped name) and starts it.
  void MakeFileName(int n, DWORD mask);
  // Starts a new, empty current measurement under name (null: the default
  // name) and, when mask asks for it, opens the PLS result file.
  void WriteFileHeader(const char* name, DWORD mask);
  void EndMessung();

  // Per-tick input and sample storing (tick_input.cpp): ReadInputs always
  // returns 1, the two store operations 0.
  int ReadInputs();
  int StoreSample();
  int StoreSampleWithOffset();
  // One step of the dilution regulator (dilution.cpp).
  void RegulateDilution(int status);
  // Processing of the new sample s of a run (sample_processing.cpp).
  void SaveRun(int s);
  // Starters of the acquisition thread (acquisition.cpp).
  int StartThread();
  int StartZeroPointRun();

  // The time-stamped default name of a run begun at `when`.
  static std::string MakeRunName(std::time_t when);
};
