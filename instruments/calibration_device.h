#pragma once
// The instrument as the calibration's device: the factor block goes out as a
// float array through the instrument's parameter command, and an integer
// reply (the status of the factor write) is handed back as the instrument's
// answer.
#include "instruments/calibration.h"

class CInstrument;

class CInstrumentCalibrationDevice : public CCalibrationDevice {
 public:
  explicit CInstrumentCalibrationDevice(CInstrument& instrument) : m_instrument(instrument) {}

  bool IsOpen() override;
  int Open() override;
  int SetParameter(int code, const std::vector<float>& values, bool& hasIntReply, DWORD& replyValue) override;
  bool ReadConfiguration(CMethodParams& method) override;
  bool WriteMethod(CMethodParams& method) override;

 private:
  CInstrument& m_instrument;
};
