#pragma once
// The KDX unit as the program sees it on its serial line: command lines in,
// reply, status, progress and verdict lines out. Pure logic over bytes and a
// clock that the caller advances (milliseconds), so that tests can run it
// without a terminal and without waiting; UnitRunner (unit_runner.h) drives
// it on a pseudo-terminal in real time.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace kdxsim {

// Misbehaviour switches. Each applies to every reply line the unit sends
// while it is set (unsolicited status and progress lines included).
struct Faults {
  bool dropReplies = false;   // answer nothing
  std::uint32_t lateMs = 0;   // answer this much later
  bool garbage = false;       // line noise and an unknown reply in place of each reply
  bool truncate = false;      // reply lines cut after three characters (CR LF kept)
  bool hangUpOnCommand = false;  // hang up the line at the next command
  std::uint8_t errorByte = 0;    // when 128..133: "!D" answers this error byte
  std::uint8_t failingSections = 0;  // self-check sections (0x04..0x80) that fail
};

// The unit's method as it keeps it: the 19 values of "!Z" in their order.
struct UnitParameters {
  unsigned samplingTime = 30;
  unsigned postSamplingTime = 30;
  unsigned desorptionTime = 110;
  unsigned injectionTime = 60;
  unsigned cleaningTime = 60;
  unsigned coolingTime = 310;
  unsigned samplingTemperature = 25;
  unsigned samplingTemperature2 = 25;
  unsigned desorptionTemperature = 200;
  unsigned injectionTemperature = 200;
  unsigned cleaningTemperature = 220;
  unsigned samplingFlow = 300;
  unsigned transfer1Temperature = 100;
  unsigned transfer2Temperature = 100;
  unsigned valveConfig = 2;
  unsigned cyclicOperation = 0;
  unsigned cycleSeconds = 0;  // sent as minutes x 60
  unsigned shortInjection = 0;
  unsigned autoStart = 0;
};

struct UnitConfig {
  float firmware = 2.40f;
  // Unit seconds that pass per second of the clock (speeds up the cycle).
  unsigned cycleSpeed = 1;
  // Time one self-check section takes.
  std::uint32_t sectionMs = 300;
  // Time the unit waits for the parameter bytes that follow a command line.
  std::uint32_t parameterGapMs = 20;
  std::uint32_t parameterLinesMs = 500;
  // Status byte the unit starts with (17, waiting; 5 is stand-by).
  std::uint8_t initialStatus = 17;
  // Outside a cycle, a temperature line "!Y" with this value every
  // temperatureReportMs (0: none; a cycle sends its progress lines instead).
  std::uint32_t temperatureReportMs = 0;
  int temperature = 25;
  // The unit comes back to stand-by (5) after a cycle, a stop and a self
  // check, and announces it: both programs take 5 as the unit ready for the
  // next start. readyBeforeInjection also announces 5 before the injection
  // (a unit that lets a waiting run go on then); endStatus is the status a
  // cycle ends in.
  bool readyBeforeInjection = false;
  std::uint8_t endStatus = 5;
  // After a self check the unit equilibrates (16) this long before stand-by.
  std::uint32_t equilibrationMs = 2000;
};

// Status bytes of "!D".
enum UnitStatus : std::uint8_t {
  kStatusStopped = 1,
  kStatusBusy = 2,
  kStatusHeaterFault = 3,  // also after a failed self check
  kStatusStandby = 4,
  kStatusReady = 5,  // injection begins: a waiting run goes on
  kStatusSampling = 10,
  kStatusPostSampling = 11,
  kStatusDesorption = 13,
  kStatusInjection = 14,
  kStatusCleaning = 15,
  kStatusEquilibration = 16,
  kStatusIdle = 17,
  kStatusCooling = 19,
};

class UnitEngine {
 public:
  explicit UnitEngine(const UnitConfig& config = {});

  // Bytes from the program, arrived at nowMs (the clock never goes back).
  void Receive(std::string_view bytes, std::uint64_t nowMs);
  // Lets the unit's time run to nowMs: finishes waits for parameter bytes,
  // steps the cycle and the self check, and makes due lines available.
  void Advance(std::uint64_t nowMs);
  // Bytes due by the last Advance or Receive, removed from the unit.
  std::string TakeOutput();
  // When the unit next has something to do (UINT64_MAX: nothing planned).
  std::uint64_t NextDueMs() const;
  // Set once a command arrived while Faults::hangUpOnCommand was on.
  bool HangUpRequested() const { return m_hangUp; }

  Faults& faults() { return m_faults; }
  const UnitConfig& config() const { return m_config; }
  void SetFirmware(float v) { m_config.firmware = v; }

  // What the unit holds (for tests).
  const UnitParameters& parameters() const { return m_params; }
  UnitParameters& parameters() { return m_params; }
  std::uint8_t status() const { return m_status; }
  // Puts the unit into a status (a heater fault 3, ready 5, ...) as if it had reported it.
  void ForceStatus(std::uint8_t s) { m_status = s; }
  std::uint8_t flags() const { return m_flags; }
  std::uint8_t selection() const { return m_selection; }
  std::uint8_t result() const { return m_result; }
  bool cycleRunning() const { return m_phase >= 0; }
  int commandsSeen() const { return m_commands; }
  const std::string& lastCommand() const { return m_lastCommand; }

 private:
  enum class Await { None, FlagByte, TestBytes, ParameterLines, HeaterLines, HeaterBytes };
  struct Line {
    std::uint64_t due;
    std::string bytes;
  };

  void Parse(std::uint64_t nowMs);
  void Command(char letter, std::uint64_t nowMs);
  void FinishParameters(std::uint64_t nowMs, bool complete);
  void Reply(std::string line, std::uint64_t nowMs);
  void SetStatus(std::uint8_t s, std::uint64_t nowMs);
  void StartCycle(std::uint64_t nowMs);
  void StopAll(std::uint64_t nowMs);
  void StepCycle(std::uint64_t nowMs);
  void StepTest(std::uint64_t nowMs);
  void StepTemperature(std::uint64_t nowMs);
  std::string StateLine() const;
  std::string ParameterLine() const;
  std::string HeaterLine() const;

  UnitConfig m_config;
  Faults m_faults;
  UnitParameters m_params;
  std::string m_in;
  std::deque<Line> m_out;
  std::string m_ready;
  std::uint64_t m_now = 0;

  Await m_await = Await::None;
  std::uint64_t m_awaitDeadline = 0;
  std::size_t m_awaitStart = 0;

  std::uint8_t m_status;
  std::uint8_t m_flags = 0;
  // Self check: selection, done, result and power-on selection bytes.
  // As a unit that passed the check of all six sections last time.
  std::uint8_t m_selection = 0xFC;
  std::uint8_t m_done = 0xFC;
  std::uint8_t m_result = 0xFF;
  std::uint8_t m_powerOn = 0;
  std::uint8_t m_testPending = 0;  // sections still to test
  std::uint64_t m_testNextMs = 0;
  bool m_verdictDue = false;               // a self check runs: its last "!U" line is still to come
  std::uint64_t m_equilibrationDueMs = 0;  // equilibration begins then (0: none)
  std::uint64_t m_standbyDueMs = 0;        // equilibration ends in stand-by then (0: none)

  int m_phase = -1;  // index into the cycle's phases, -1 when no cycle runs
  std::uint64_t m_phaseStartMs = 0;
  std::uint64_t m_phaseEndMs = 0;
  std::uint64_t m_nextProgressMs = 0;
  std::uint64_t m_nextTemperatureMs = 0;

  double m_heater[9] = {0, 1.25, 0.5, 0.0125, 12.5, 3.5, 40.0, 2.0, 0.25};
  bool m_hangUp = false;
  int m_commands = 0;
  std::string m_lastCommand;
  unsigned m_noise = 1;
};

}  // namespace kdxsim
