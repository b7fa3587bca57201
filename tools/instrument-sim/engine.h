#pragma once
// The simulated instrument as a protocol engine: command bytes in, reply and
// notification bytes out, on a simulated clock that the caller drives. No
// threads, no I/O: the pty runner (pty_runner.h) feeds it from a pseudo-
// terminal in real time, tests feed it by hand and advance the time at will.
//
// The instrument keeps its parameters, clock, calibration factors, pattern set,
// PLS model, stored file and a log of stored records. A start command runs its
// measurement cycle: per cycle a measurement phase (baseline for the pre-
// sampling time, then sample gas for the rest of the measurement time), a
// flush phase and, with an autosampler, a change of sample; a sample every
// sampling interval, pushed as a notification. Each finished cycle is stored
// as a record in the log.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "tools/instrument-sim/sensor_model.h"
#include "tools/instrument-sim/wire.h"

namespace instrument_sim {

// A fault the instrument is told to show, for tests of the program's error paths.
struct Misbehaviour {
  enum class Kind {
    kDrop,      // the reply is not sent
    kLate,      // the reply comes delayMs late (and everything after it)
    kGarbage,   // bytes that form no frame come before the reply
    kTruncate,  // only the first half of the reply is sent
    kHangUp,    // the line goes dead (no reply, nothing more)
  };
  Kind kind = Kind::kDrop;
  char letter = 0;   // command letter it applies to; 0: every command
  int skip = 0;      // matching commands that pass unharmed first
  int count = 1;     // matching commands affected after those; -1: all
  int delayMs = 0;   // kLate: the delay; kHangUp without letter: hang up at this time
};

// "drop", "late,ms=800", "garbage,letter=P,skip=2,count=-1", "hangup,after=5000":
// the kind, then key=value pairs letter, skip, count, ms (or after).
bool ParseMisbehaviour(const std::string& text, Misbehaviour* out, std::string* error);

struct StoredRecord {
  int id = 0;
  wire::TimeStamp start;
  std::vector<double> zeros;
  std::vector<std::vector<float>> samples;  // n + 3 values each
  int firstBlock = 0;
  int lastBlock = 0;
  int SizeBytes() const { return (lastBlock - firstBlock + 1) * wire::kLogBlockSize; }
};

// The model an instrument of this serial number is ("VXN3" for 33000 to
// 33999, "HVK" for 31000 to 31999, ...), as every program of the maker names
// it from the serial; "?" for a serial outside the instrument ranges.
std::string ModelOfSerial(int serial);

struct Config {
  std::string model;  // empty: the model of the serial number

  int serial = 33017;
  std::string firmware = "2.14";
  wire::TimeStamp firmwareDate{2024, 3, 2, 12, 9, 30, 0};
  wire::TimeStamp clockStart{2024, 5, 3, 1, 14, 5, 9};  // Wednesday 1 May 2024 14:05:09
  int sensors = 10;              // 1..124
  std::uint32_t noiseSeed = 1;
  int maxRecords = wire::kMaxDirectoryCount;  // up to 999
  int lineBytesPerSecond = 5760;              // pace of record transfers (57600 baud)
  int autosamplerChangeMs = 5000;
  int substance = 1;  // the sample gas: 1, 2, ... (each sensor answers each differently)
};

class Engine {
 public:
  // Limits of the instrument's input: a command longer than this (only an
  // upload can be) is refused and its bytes dropped.
  static constexpr std::size_t kMaxInput = wire::kMaxStoredText + 64;
  static constexpr std::size_t kReceivedLogSize = 256;

  explicit Engine(Config config = {});

  // Bytes from the program. Complete commands are answered at once (at Now()).
  void Feed(const std::string& bytes);
  void Feed(const void* data, std::size_t n);
  // Lets simulated time pass: runs, transfers and late replies move on.
  void Advance(std::int64_t ms);
  // Bytes due for the program, in order.
  std::string TakeOutput();
  // Starts a run as the instrument's own keys do (no command, no reply), so
  // that a program meets an instrument that is already measuring.
  void StartOwnRun();
  std::int64_t Now() const { return now_; }
  // Milliseconds until output is due or the run or a transfer moves on; -1: nothing pending.
  std::int64_t MsUntilNextEvent() const;
  bool HungUp() const { return hungUp_; }

  void AddMisbehaviour(const Misbehaviour& m);
  void ClearMisbehaviours() { misbehaviours_.clear(); }

  // --- state, for tests and the executable ---------------------------------
  const Config& config() const { return config_; }
  std::uint32_t Parameter(int code) const;
  void SetParameterValue(int code, std::uint32_t value);
  bool Running() const { return run_.active; }
  int PhaseState() const { return phase_; }
  int Cycle() const { return run_.cycle; }
  bool Transferring() const { return transfer_.active; }
  wire::TimeStamp Clock() const;
  std::string IdentityText() const;
  const std::string& StoredText(char letter) const;  // 'M', 'Y' or 'K'
  void SetStoredText(char letter, std::string text);
  std::vector<float> Factors(int type) const;
  const std::vector<StoredRecord>& Records() const { return records_; }
  // Adds a record of the given number of samples made with the sensor model
  // (a full cycle's shape); returns its id or -1 when the log is full.
  int AddRecord(const wire::TimeStamp& start, int samples);
  std::vector<double> ZeroValues() const { return model_.Baseline(); }
  const SensorModel& Model() const { return model_; }
  int OutputState(int index) const { return outputs_[index & 15]; }
  int Mode() const { return mode_; }
  std::uint8_t LastMarkClass() const { return markClass_; }
  const wire::TimeStamp& LastMarkTime() const { return markTime_; }
  // The next upload of LETTER ('M' or 'Y') is refused with STATUS (the
  // instrument's own checks of a text's channels and method).
  void RefuseNextUpload(char letter, std::uint8_t status) { refusals_[letter] = status; }
  // The clock runs SECONDS off the time it is set to (a slow real-time clock).
  void SetClockSkew(int seconds) { clockSkewSeconds_ = seconds; }
  // The last commands received, whole frames, oldest first.
  const std::deque<std::string>& Received() const { return received_; }
  std::size_t SkippedBytes() const { return skipped_; }

 private:
  struct Run {
    bool active = false;
    int cycle = 0;
    std::int64_t startMs = 0;
    std::int64_t phaseStartMs = 0;
    std::int64_t phaseEndMs = 0;
    std::int64_t nextSampleMs = 0;
    std::int64_t intervalMs = 1000;
    std::int64_t preSamplingMs = 0;
    bool recording = false;
    StoredRecord record;
  };
  struct Transfer {
    bool active = false;
    std::deque<std::string> frames;
    std::int64_t nextMs = 0;
  };
  struct OutItem {
    std::int64_t due;
    std::string bytes;
  };
  struct ActiveMisbehaviour {
    Misbehaviour m;
    int seen = 0;
    int applied = 0;
  };
  enum class After { kNone, kStart, kStop, kTransfer };

  void Parse();
  // Length of the command at the start of the buffer; 0: incomplete; -1: not a command here.
  long CommandLength();
  void Handle(const std::string& frame);
  void HandleParameter(const std::string& f);
  void HandleState(std::uint8_t b);
  void HandleFactors(const std::string& f);
  void HandleText(char letter, const std::string& f);
  void HandleLog(const std::string& f);
  void Reply(char letter, const std::string& bytes);
  void Emit(const std::string& bytes, std::int64_t delay = 0);
  void HangUp();

  // The values asked for while no run of its own is active follow a run that
  // the program clocks (see FollowPolledRun in engine.cpp).
  void FollowPolledRun();
  void StartRun();
  void StopRun();
  void BeginCycle();
  void EnterPhase(int phase, std::int64_t durationMs);
  void PhaseEnded();
  void TakeSample();
  void FinishRecord();
  bool StoreRecord(StoredRecord r);
  std::int64_t NextEventMs() const;
  void StartTransfer(int id);
  std::string Directory() const;

  Config config_;
  SensorModel model_;
  std::int64_t now_ = 0;
  std::string in_;
  std::size_t uploadScan_ = 0;
  bool discardUpload_ = false;
  std::map<char, std::uint8_t> refusals_;
  int clockSkewSeconds_ = 0;
  std::deque<OutItem> out_;
  std::int64_t lastDue_ = 0;
  bool hungUp_ = false;
  std::vector<ActiveMisbehaviour> misbehaviours_;
  After after_ = After::kNone;
  const Misbehaviour* effect_ = nullptr;  // the fault the command being handled meets
  int afterRecord_ = 0;

  std::uint32_t params_[128] = {};
  bool known_[128] = {};
  std::int64_t clockBaseSeconds_ = 0;  // instrument clock at clockBaseMs_
  std::int64_t clockBaseMs_ = 0;
  std::vector<float> factors_[3];
  std::string pattern_, pls_, stored_;
  std::vector<StoredRecord> records_;
  int outputs_[16] = {};
  int mode_ = 0;
  int phase_ = wire::kPhaseStandby;
  std::uint8_t markClass_ = 0;
  wire::TimeStamp markTime_;
  Run run_;
  std::int64_t lastPollMs_ = -1;  // the last values query outside a run
  std::int64_t pollStartMs_ = 0;  // where the clocked run those queries belong to began
  Transfer transfer_;
  std::deque<std::string> received_;
  std::size_t skipped_ = 0;
};

// Calendar helpers of the instrument's clock (proleptic Gregorian, seconds).
std::int64_t SecondsFromTimeStamp(const wire::TimeStamp& t);
wire::TimeStamp TimeStampFromSeconds(std::int64_t seconds);
bool ValidDate(const wire::TimeStamp& t);

}  // namespace instrument_sim
