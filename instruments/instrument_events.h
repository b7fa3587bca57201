#pragma once
// The main frame's listener of the instrument: the instrument drives the run
// itself and pushes its state changes, zero values, samples and results, and
// sends back its stored records; the sink stores them in the global data
// model as they come and writes the run's files. Every call comes from the
// instrument's reader thread.
#include "data/device_identity.h"
#include "instruments/device_interface.h"
#include "platform/win_types.h"

// A save of the run's measurement is due at the next phase event.
extern BYTE g_bRunFilePending;

// Event codes of the instrument's notifications.
constexpr int INSTRUMENT_EVENT_PHASE = 2;
constexpr int INSTRUMENT_EVENT_RUN = 3;
constexpr int INSTRUMENT_EVENT_ZERO = 4;
constexpr int INSTRUMENT_EVENT_SAMPLE = 5;
constexpr int INSTRUMENT_EVENT_RECORDS = 7;
constexpr int INSTRUMENT_EVENT_RESULTS = 9;

class CInstrumentEventSink : public CInstrumentListener {
 public:
  ~CInstrumentEventSink() override = default;
  // Parameters pushed by the instrument are not used: 0.
  int OnParameter(int code, CDataBlock& block) override;
  // 0 when handled; -1 for an event or value not handled; -2 for a block of
  // the wrong type or size; -3 when the measurement matrix is full.
  int OnEvent(int event, CDataBlock& block) override;

 private:
  int OnPhase(const CDataBlock& block);
  int OnRun(const CDataBlock& block);
  int OnZeroValues(const CDataBlock& block);
  int OnSample(const CDataBlock& block);
  int OnRecords(const CDataBlock& block);
  int OnResults(const CDataBlock& block);
};
