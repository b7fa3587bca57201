/*
 * Plays the unit's side of the serial protocol as a state machine with no clock and no thread of
 * its own: the caller supplies the time. Receive collects bytes and parses out commands, and a
 * known command either queues its reply or waits for parameter bytes up to a deadline. Advance
 * runs the timers of the self check, the cycle and the temperature reports, then releases the
 * queued lines that are due, which TakeOutput hands over. NextDueMs tells the caller when Advance
 * next has work. The engine holds no lock, so calls must not overlap.
 */
#include "tools/kdx-sim/unit_engine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace kdxsim {
namespace {

// Self-check sections in test order, with the result bits each sets when in order.
struct Section {
  std::uint8_t bit;
  std::uint8_t passBits;
};
constexpr Section kSections[] = {{0x04, 0x01}, {0x08, 0x06}, {0x10, 0x18},
                                 {0x20, 0x20}, {0x40, 0x40}, {0x80, 0x80}};

// The limit keeps the columns of the fixed-width lines in place: 12000 with %04u and limit 9999
// gives 9999, not five digits.
std::string Format(const char* fmt, unsigned v, unsigned max) {
  char buf[16];
  std::snprintf(buf, sizeof buf, fmt, std::min(v, max));
  return buf;
}

}  // namespace

UnitEngine::UnitEngine(const UnitConfig& config)
    : m_config(config), m_status(config.initialStatus), m_nextTemperatureMs(config.temperatureReportMs) {}

void UnitEngine::Receive(std::string_view bytes, std::uint64_t nowMs) {
  // The clock never runs backwards, even if a caller passes an older time. Parsing comes before
  // Advance, so bytes that complete a parameter are taken before its deadline is looked at.
  m_now = std::max(m_now, nowMs);
  m_in.append(bytes);
  Parse(m_now);
  Advance(m_now);
}

void UnitEngine::Parse(std::uint64_t nowMs) {
  for (;;) {
    // While parameters are awaited, no byte is read as a command, so a binary parameter byte with
    // the value of '!' is not mistaken for one. An incomplete parameter stays in m_in for the next
    // Receive or the deadline.
    if (m_await != Await::None) {
      const std::string_view rest = std::string_view(m_in).substr(m_awaitStart);
      bool complete = false;
      switch (m_await) {
        case Await::FlagByte: complete = rest.size() >= 1; break;
        case Await::TestBytes: complete = rest.size() >= 2; break;
        case Await::HeaterBytes: complete = rest.size() >= 32; break;
        case Await::ParameterLines:
          complete = std::count(rest.begin(), rest.end(), '\n') >= 19;
          break;
        case Await::HeaterLines:
          complete = std::count(rest.begin(), rest.end(), '\n') >= 6;
          break;
        case Await::None: break;
      }
      if (!complete) return;
      FinishParameters(nowMs, true);
      continue;
    }
    // Bytes before the start of a command are line noise.
    const std::size_t bang = m_in.find('!');
    if (bang == std::string::npos) {
      m_in.clear();
      return;
    }
    m_in.erase(0, bang);
    if (m_in.size() < 4) return;
    if (m_in[2] != '\r' || m_in[3] != '\n') {
      // Only the '!' goes, since a real command may start right behind it: !!V CR LF becomes !V CR
      // LF in the next turn.
      m_in.erase(0, 1);
      continue;
    }
    const char letter = m_in[1];
    m_in.erase(0, 4);
    Command(letter, nowMs);
  }
}

void UnitEngine::Command(char letter, std::uint64_t nowMs) {
  ++m_commands;
  m_lastCommand = std::string("!") + letter;
  if (m_faults.hangUpOnCommand) {
    m_hangUp = true;
    return;
  }
  auto await = [&](Await what, std::uint32_t ms) {
    m_await = what;
    m_awaitStart = 0;
    m_awaitDeadline = nowMs + ms;
  };
  switch (letter) {
    case 'V': {
      char buf[16];
      std::snprintf(buf, sizeof buf, "!V%4.2f", static_cast<double>(m_config.firmware));
      Reply(buf, nowMs);
      break;
    }
    case 'A':
      if (m_phase >= 0) {
        m_phase = -1;
        m_status = kStatusStandby;
      }
      Reply("!A", nowMs);
      break;
    case 'S':
      Reply("!S", nowMs);
      // A self check still under way is dropped, or its lines and its stand-by would break into
      // the cycle.
      m_testPending = 0;
      m_verdictDue = false;
      m_equilibrationDueMs = 0;
      m_standbyDueMs = 0;
      StartCycle(nowMs);
      break;
    case 'D': {
      // The error byte replaces only the answer to the query; m_status and the lines from
      // SetStatus keep the real status.
      const std::uint8_t b =
          (m_faults.errorByte >= 128 && m_faults.errorByte <= 133) ? m_faults.errorByte : m_status;
      Reply(std::string("!D") + static_cast<char>(b), nowMs);
      break;
    }
    case 'M': await(Await::FlagByte, m_config.parameterGapMs); break;
    case 'B': Reply("!B", nowMs); break;
    case 'U': Reply(StateLine(), nowMs); break;
    case 'X':
      StopAll(nowMs);
      Reply("!X", nowMs);
      SetStatus(kStatusReady, nowMs);  // back in stand-by
      break;
    case 'T': await(Await::TestBytes, m_config.parameterGapMs); break;
    case 'Z': await(Await::ParameterLines, m_config.parameterLinesMs); break;
    case 'P': Reply(ParameterLine(), nowMs); break;
    case 'L': Reply(HeaterLine(), nowMs); break;
    case 'K':
      if (m_config.firmware < 2.4f)
        await(Await::HeaterLines, m_config.parameterLinesMs);
      else
        await(Await::HeaterBytes, m_config.parameterLinesMs);
      break;
    default: break;  // unknown commands go unanswered
  }
}

// Called by Parse when all bytes are there and by Advance when the deadline passes with too few.
// The variable used is the number of bytes this parameter takes; what follows them stays in m_in
// as the next command. The view rest points into m_in, so m_in may change only at the erase at the
// end.
void UnitEngine::FinishParameters(std::uint64_t nowMs, bool complete) {
  const Await what = m_await;
  m_await = Await::None;
  std::string_view rest = std::string_view(m_in).substr(m_awaitStart);
  std::size_t used = rest.size();
  switch (what) {
    case Await::FlagByte:
      // A zero flag byte is never transmitted: silence means 0.
      m_flags = rest.empty() ? 0 : static_cast<std::uint8_t>(rest[0]);
      used = std::min<std::size_t>(rest.size(), 1);
      Reply("!M", nowMs);
      break;
    case Await::TestBytes: {
      used = std::min<std::size_t>(rest.size(), 2);
      m_selection = used > 0 ? static_cast<std::uint8_t>(rest[0]) : 0;
      m_powerOn = used > 1 ? static_cast<std::uint8_t>(rest[1]) : 0;
      Reply("!T", nowMs);
      m_done = 0;
      m_result = 0;
      m_testPending = m_selection & 0xFC;
      m_testNextMs = nowMs + m_config.sectionMs;
      m_verdictDue = true;  // also without a section: one verdict line
      m_equilibrationDueMs = 0;
      m_standbyDueMs = 0;
      m_status = kStatusBusy;
      break;
    }
    case Await::ParameterLines: {
      if (!complete) {
        used = rest.size();  // an incomplete method is thrown away unanswered
        break;
      }
      unsigned v[19];
      std::size_t pos = 0;
      for (unsigned& x : v) {
        const std::size_t nl = rest.find('\n', pos);
        x = static_cast<unsigned>(std::strtoul(std::string(rest.substr(pos, nl - pos)).c_str(), nullptr, 10));
        pos = nl + 1;
      }
      used = pos;
      UnitParameters& p = m_params;
      // The order is that of the lines received, and ParameterLine sends the fields back in the
      // same order; a change here has to be made there too.
      unsigned* fields[19] = {&p.samplingTime, &p.postSamplingTime, &p.desorptionTime,
                              &p.injectionTime, &p.cleaningTime, &p.coolingTime,
                              &p.samplingTemperature, &p.samplingTemperature2,
                              &p.desorptionTemperature, &p.injectionTemperature,
                              &p.cleaningTemperature, &p.samplingFlow, &p.transfer1Temperature,
                              &p.transfer2Temperature, &p.valveConfig, &p.cyclicOperation,
                              &p.cycleSeconds, &p.shortInjection, &p.autoStart};
      for (int i = 0; i < 19; ++i) *fields[i] = v[i];
      Reply("!Z", nowMs);
      break;
    }
    case Await::HeaterLines:
    case Await::HeaterBytes:
      if (complete) {
        if (what == Await::HeaterBytes) {
          used = 32;
          // Eight floats in the machine's byte order go to slots 1 to 8; the text layout fills 0
          // and 4 to 8 instead. HeaterLine picks the same slots for each firmware. memcpy is used
          // because the bytes may not be aligned for a float.
          for (int i = 0; i < 8; ++i) {
            float f;
            std::memcpy(&f, rest.data() + 4 * i, 4);
            m_heater[i + 1] = f;
          }
        } else {
          std::size_t pos = 0;
          const int slots[6] = {0, 4, 5, 6, 7, 8};
          for (int slot : slots) {
            const std::size_t nl = rest.find('\n', pos);
            m_heater[slot] = std::atof(std::string(rest.substr(pos, nl - pos)).c_str());
            pos = nl + 1;
          }
          used = pos;
        }
        Reply("!K", nowMs);
      }
      break;
    case Await::None: break;
  }
  m_in.erase(m_awaitStart, used);
}

void UnitEngine::Reply(std::string line, std::uint64_t nowMs) {
  if (m_faults.dropReplies) return;
  if (m_faults.garbage) {
    // Noise before a line, then a line of a kind the program does not know.
    line.clear();
    for (int i = 0; i < 5; ++i) {
      m_noise = m_noise * 1103515245u + 12345u;
      char c = static_cast<char>('#' + (m_noise >> 16) % 60);
      if (c == '!') c = '?';
      line += c;
    }
    line += "!Qz";
  } else if (m_faults.truncate && line.size() > 3) {
    // The line end is added afterwards, so a cut reply is still a whole line: !V2.40 goes out as
    // !V2. Lines of two characters such as !B are not touched.
    line.resize(3);
  }
  // The due time counts from the time passed in for the event, not from the moment of the call, so
  // events caught up on in a late Advance keep their spacing.
  m_out.push_back({nowMs + m_faults.lateMs, line + "\r\n"});
}

void UnitEngine::SetStatus(std::uint8_t s, std::uint64_t nowMs) {
  m_status = s;
  Reply(std::string("!D") + static_cast<char>(s), nowMs);
}

namespace {
struct Phase {
  std::uint8_t status;
  unsigned UnitParameters::*seconds;
};
constexpr Phase kCycle[] = {
    {kStatusSampling, &UnitParameters::samplingTime},
    {kStatusPostSampling, &UnitParameters::postSamplingTime},
    {kStatusDesorption, &UnitParameters::desorptionTime},
    {kStatusReady, nullptr},
    {kStatusInjection, &UnitParameters::injectionTime},
    {kStatusCleaning, &UnitParameters::cleaningTime},
    {kStatusCooling, &UnitParameters::coolingTime},
};
constexpr int kCyclePhases = static_cast<int>(sizeof kCycle / sizeof kCycle[0]);
}  // namespace

void UnitEngine::StartCycle(std::uint64_t nowMs) {
  m_phase = 0;
  m_phaseStartMs = nowMs;
  const unsigned s = m_params.*kCycle[0].seconds;
  // Seconds become milliseconds, shortened by the speed: 1200 s at speed 10 take 1200 * 1000 / 10
  // = 120000 ms. The 64-bit product cannot overflow, and a speed of 0 counts as 1.
  m_phaseEndMs = nowMs + static_cast<std::uint64_t>(s) * 1000 / std::max(1u, m_config.cycleSpeed);
  m_nextProgressMs = nowMs + 1000;
  SetStatus(kCycle[0].status, nowMs);
}

void UnitEngine::StopAll(std::uint64_t) {
  m_phase = -1;
  m_testPending = 0;
  m_verdictDue = false;
  m_equilibrationDueMs = 0;
  m_standbyDueMs = 0;
  m_status = kStatusStopped;
}

void UnitEngine::StepCycle(std::uint64_t nowMs) {
  while (m_phase >= 0) {
    if (nowMs >= m_phaseEndMs) {
      // The next phase starts at the planned end of the last one, not at nowMs, so a late call
      // does not stretch the cycle.
      const std::uint64_t at = m_phaseEndMs;
      if (++m_phase >= kCyclePhases) {
        if (m_params.cyclicOperation) {
          m_phase = -1;
          StartCycle(at);
          continue;
        }
        m_phase = -1;
        SetStatus(m_config.endStatus, at);
        return;
      }
      if (kCycle[m_phase].status == kStatusReady && !m_config.readyBeforeInjection) ++m_phase;
      const Phase& ph = kCycle[m_phase];
      const unsigned s = ph.seconds ? m_params.*ph.seconds : 0;
      m_phaseStartMs = at;
      m_phaseEndMs = at + static_cast<std::uint64_t>(s) * 1000 / std::max(1u, m_config.cycleSpeed);
      SetStatus(ph.status, at);
      continue;
    }
    if (nowMs >= m_nextProgressMs) {
      // At least 1, so a phase without length does not divide by zero. In a phase of 2000 ms the
      // report after 1000 ms gives 1000 * 100 / 2000 = 50.
      const std::uint64_t span = std::max<std::uint64_t>(1, m_phaseEndMs - m_phaseStartMs);
      const unsigned pct =
          static_cast<unsigned>(std::min<std::uint64_t>(100, (m_nextProgressMs - m_phaseStartMs) * 100 / span));
      Reply("!Y" + Format("%03u", pct, 999), m_nextProgressMs);
      m_nextProgressMs += 1000;
      continue;
    }
    return;
  }
}

// One "!U" line per section; the last one carries the verdict. After a
// passed check the unit equilibrates and comes back to stand-by, announcing both.
void UnitEngine::StepTest(std::uint64_t nowMs) {
  while (m_verdictDue && nowMs >= m_testNextMs) {
    // Takes the first pending section of the table and stops, so one turn of the outer loop is one
    // section time. With nothing selected no section matches, and the single line sent is the
    // verdict.
    for (const Section& s : kSections) {
      if (!(m_testPending & s.bit)) continue;
      m_testPending &= static_cast<std::uint8_t>(~s.bit);
      m_done |= s.bit;
      if (!(m_faults.failingSections & s.bit)) m_result |= s.passBits;
      break;
    }
    const std::uint64_t at = m_testNextMs;
    Reply(StateLine(), at);
    m_testNextMs += m_config.sectionMs;
    if (!m_testPending) {
      // A passed check: equilibration begins one section time after the
      // verdict. A failed one leaves the unit to be checked again.
      m_verdictDue = false;
      bool passed = true;
      for (const Section& sec : kSections)
        if ((m_selection & sec.bit) && (m_result & sec.passBits) != sec.passBits) passed = false;
      m_status = passed ? kStatusBusy : kStatusHeaterFault;
      // A due time of 0 means none, so at least 1 is added to keep it from being 0.
      if (passed) m_equilibrationDueMs = at + std::max<std::uint32_t>(m_config.sectionMs, 1);
    }
  }
  // Placed after the loop and in this order so that one late call can go through verdict,
  // equilibration and stand-by, each with its own time.
  if (m_equilibrationDueMs && nowMs >= m_equilibrationDueMs) {
    const std::uint64_t at = m_equilibrationDueMs;
    m_equilibrationDueMs = 0;
    SetStatus(kStatusEquilibration, at);
    m_standbyDueMs = at + std::max<std::uint32_t>(m_config.equilibrationMs, 1);
  }
  if (m_standbyDueMs && nowMs >= m_standbyDueMs) {
    const std::uint64_t at = m_standbyDueMs;
    m_standbyDueMs = 0;
    SetStatus(kStatusReady, at);
  }
}

void UnitEngine::StepTemperature(std::uint64_t nowMs) {
  if (!m_config.temperatureReportMs) return;
  while (nowMs >= m_nextTemperatureMs) {
    // In a cycle !Y carries the progress, so no temperature is sent then; the due time still moves
    // on and keeps the rhythm.
    if (m_phase < 0) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "!Y%03d", std::clamp(m_config.temperature, -99, 999));
      Reply(buf, m_nextTemperatureMs);
    }
    m_nextTemperatureMs += m_config.temperatureReportMs;
  }
}

std::string UnitEngine::StateLine() const {
  std::string s = "!U";
  std::uint8_t sel = static_cast<std::uint8_t>(m_selection & 0xFC);
  if (m_testPending) sel |= 0x01;  // still testing
  s += static_cast<char>(sel);
  s += static_cast<char>(m_done);
  s += static_cast<char>(m_result);
  s += static_cast<char>(m_powerOn);
  return s;
}

std::string UnitEngine::ParameterLine() const {
  const UnitParameters& p = m_params;
  std::string s = "!P " + Format("%04u", p.samplingTime, 9999);
  const unsigned three[] = {p.postSamplingTime, p.desorptionTime, p.injectionTime,
                            p.cleaningTime, p.coolingTime, p.samplingTemperature,
                            p.samplingTemperature2, p.desorptionTemperature,
                            p.injectionTemperature, p.cleaningTemperature, p.samplingFlow,
                            p.transfer1Temperature, p.transfer2Temperature, p.valveConfig,
                            p.cyclicOperation};
  for (unsigned v : three) s += " " + Format("%03u", v, 999);
  s += " " + Format("%04u", p.cycleSeconds, 9999);
  s += " " + Format("%03u", p.shortInjection, 999);
  s += " " + Format("%03u", p.autoStart, 999);
  return s;
}

std::string UnitEngine::HeaterLine() const {
  std::string s = "!L";
  char buf[32];
  if (m_config.firmware < 2.4f) {
    const int slots[6] = {0, 4, 5, 6, 7, 8};
    for (int i : slots) {
      std::snprintf(buf, sizeof buf, " %8.3f", m_heater[i]);
      s += buf;
    }
  } else {
    for (int i = 1; i <= 8; ++i) {
      std::snprintf(buf, sizeof buf, " %9.4f", m_heater[i]);
      s += buf;
    }
  }
  return s;
}

void UnitEngine::Advance(std::uint64_t nowMs) {
  m_now = std::max(m_now, nowMs);
  if (m_await != Await::None && m_now >= m_awaitDeadline) {
    // The deadline is passed as the time, so the reply is due from there even if Advance comes
    // late.
    FinishParameters(m_awaitDeadline, false);
    Parse(m_now);
  }
  StepTest(m_now);
  StepCycle(m_now);
  StepTemperature(m_now);
  // Lines leave in queue order: one that is not due yet holds back those behind it, even if they
  // are due.
  while (!m_out.empty() && m_out.front().due <= m_now) {
    m_ready += m_out.front().bytes;
    m_out.pop_front();
  }
}

std::string UnitEngine::TakeOutput() {
  std::string out;
  out.swap(m_ready);
  return out;
}

std::uint64_t UnitEngine::NextDueMs() const {
  // The largest value means that nothing is planned. Each timer that Advance acts on needs its
  // entry here, or a caller that sleeps until this time would wake too late for it.
  std::uint64_t next = std::numeric_limits<std::uint64_t>::max();
  if (!m_out.empty()) next = std::min(next, m_out.front().due);
  if (m_await != Await::None) next = std::min(next, m_awaitDeadline);
  if (m_verdictDue) next = std::min(next, m_testNextMs);
  if (m_equilibrationDueMs) next = std::min(next, m_equilibrationDueMs);
  if (m_standbyDueMs) next = std::min(next, m_standbyDueMs);
  if (m_phase >= 0) next = std::min({next, m_phaseEndMs, m_nextProgressMs});
  if (m_config.temperatureReportMs) next = std::min(next, m_nextTemperatureMs);
  return next;
}

}  // namespace kdxsim
