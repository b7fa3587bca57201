/*
 * Lets CCalibration work on a real instrument through the CCalibrationDevice interface.
 * SetParameter translates between float vectors and the instrument's data blocks, while the other
 * methods forward their calls. The CCalibration overloads wrap the instrument in an adapter that
 * lives for one call and then run the interface version.
 */
#include "instruments/calibration_device.h"

#include "instruments/instrument.h"

bool CInstrumentCalibrationDevice::IsOpen() { return m_instrument.IsOpen(); }

int CInstrumentCalibrationDevice::Open() { return m_instrument.Open(); }

int CInstrumentCalibrationDevice::SetParameter(int code, const std::vector<float>& values, bool& hasIntReply,
                                               DWORD& replyValue) {
  // Cleared first, so that the error returns below never leave an old answer with the caller.
  hasIntReply = false;
  replyValue = 0;
  CDataBlock block(DATA_FLOAT, 0);
  if (!block.Assign(DATA_FLOAT, values.data(), static_cast<unsigned>(values.size())))
    return INSTRUMENT_BAD_ARGUMENT;
  const int rc = m_instrument.SetParameter(code, block);
  if (rc != 0) return rc;
  // On success the block holds the reply.
  unsigned count = 0;
  // The block went out as floats; DATA_INT with a count of 0 marks a single integer in the reply.
  // Other replies leave hasIntReply false, which SendToDevice takes as success.
  if (block.GetType(&count) == DATA_INT && count == 0) {
    hasIntReply = true;
    replyValue = block.GetValue();
  }
  return 0;
}

bool CInstrumentCalibrationDevice::ReadConfiguration(CMethodParams& method) {
  return m_instrument.ReadConfiguration(method);
}

bool CInstrumentCalibrationDevice::WriteMethod(CMethodParams& method) { return m_instrument.WriteMethod(method); }

bool CCalibration::ReadDeviceValues(CInstrument& instrument) {
  CInstrumentCalibrationDevice device(instrument);
  return ReadDeviceValues(device);
}

int CCalibration::SendToDevice(CInstrument& instrument) {
  CInstrumentCalibrationDevice device(instrument);
  return SendToDevice(device);
}

bool CCalibration::Restore(CInstrument& instrument, int flags) {
  CInstrumentCalibrationDevice device(instrument);
  return Restore(device, flags);
}
