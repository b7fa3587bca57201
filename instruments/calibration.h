#pragma once
// One calibration of the instrument's sensor channels: its description and
// reference values from a calibration file, the method of the calibration
// run, the instrument's configuration and correction values before the
// calibration, and the factors to send.
#include <newmat/newmat.h>

#include <string>
#include <vector>

#include "data/arrays.h"
#include "data/method_params.h"

class CInstrument;

// What the calibration needs of the instrument link; the instrument takes
// part through CInstrumentCalibrationDevice (calibration_device.h).
class CCalibrationDevice {
 public:
  virtual ~CCalibrationDevice() = default;
  virtual bool IsOpen() = 0;
  // 0 or the transport's error.
  virtual int Open() = 0;
  // Writes a parameter holding 32-bit floats. 0 or the transport's error;
  // when the instrument answered with an integer, hasIntReply is set and
  // replyValue holds the answer.
  virtual int SetParameter(int code, const std::vector<float>& values, bool& hasIntReply, DWORD& replyValue) = 0;
  // Reads the instrument's configuration into the sections of method's mask.
  virtual bool ReadConfiguration(CMethodParams& method) = 0;
  virtual bool WriteMethod(CMethodParams& method) = 0;
};

// Parameter codes of the correction factors by calibration type.
constexpr int PARAM_CALIBRATION_RATIO = 84;    // type 1
constexpr int PARAM_CALIBRATION_DIVISOR = 85;  // type 2
// Result of SendToDevice for an integer answer that is neither 0, 246 nor 255.
constexpr int CALIBRATION_ERR_ANSWER = -2000;
// Result of SendToDevice when there is nothing sound to send (no factors, or
// a factor that is not a finite number): nothing was sent.
constexpr int CALIBRATION_ERR_BAD_FACTORS = -2;

class CCalibration {
 public:
  CCalibration() = default;
  CCalibration(const CCalibration& src);
  CCalibration& operator=(const CCalibration& src);
  virtual ~CCalibration() = default;

  // Reads section "Calibration<index>" of the file; true when the result is valid.
  bool LoadFile(int index, const char* path);
  // The same on a file's contents held in memory.
  bool LoadText(int index, const std::string& text);
  bool IsValid() const;
  int GetType() const { return m_nType; }
  bool ReadDeviceValues(CCalibrationDevice& instrument);
  void ResetFactors();
  bool ComputeFactors(const CFloatMatrix& data);
  int SendToDevice(CCalibrationDevice& instrument);
  // The values dialog on copies; true on OK, when the edited factors are taken.
  bool EditValues();
  // Bit 0: the instrument's former factors are sent back; bit 1: its former
  // configuration is written back. True when every step taken succeeded.
  bool Restore(CCalibrationDevice& instrument, int flags);
  // The same on the instrument itself.
  bool ReadDeviceValues(CInstrument& instrument);
  int SendToDevice(CInstrument& instrument);
  bool Restore(CInstrument& instrument, int flags);

  CMethodParams m_DeviceMethod;
  CMethodParams m_CalMethod;
  std::string m_strCalibrationName;
  std::string m_strDescription;
  std::string m_strSubstanceName;
  std::string m_strSubstanceConcentration;
  NEWMAT::Matrix m_Reference;
  NEWMAT::Matrix m_Factors;
  NEWMAT::Matrix m_DeviceValues;
  int m_nType = 0;
};

// The values dialog is AcquisitionPorts::editCalibrationValues.

// Milliseconds Restore waits after sending the former factors (tests shorten it).
extern unsigned g_nCalibrationRestoreWaitMs;

// The calibration in use.
extern CCalibration g_Calibration;
