/*
 * Plays the instrument's part on a thread of its own: it collects the bytes arriving at the master
 * side, cuts them at command boundaries, hands each frame to the current handler and writes the
 * answer back. The constructor enters the slave's path in the registry's port table, which is how
 * the program reaches it under a COM number. One mutex guards handler, recorded frames and
 * parameters, and it is held while a handler runs. A handler may therefore call Standard, but not
 * SetHandler, Frames, Param or SetParam, which would take the mutex again.
 */
#pragma once
// A small scripted instrument on the master side of a pseudo-terminal, for
// the link tests and the benchmark: it cuts the program's commands into
// frames and answers each through a handler (an empty answer sends nothing).
// The default handler keeps parameters and answers as the instrument does.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/com_ports.h"
#include "platform/pty.h"
#include "platform/registry.h"

namespace instrument_test {

// Lowest byte first: 1000 becomes E8 03 00 00.
inline std::string Word(std::uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

// Maps COMn to the path in the registry's port table.
inline bool MapComPort(int n, const std::string& path) {
  HKEY key = nullptr;
  // This call opens the key or creates it, so the table need not exist beforehand.
  if (RegCreateKeyEx(HKEY_CURRENT_USER, platform::kComPortsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const std::string name = "COM" + std::to_string(n);
  // The size of a REG_SZ value includes the terminating zero, hence the + 1.
  const LONG rc = RegSetValueEx(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                                static_cast<DWORD>(path.size() + 1));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

class Peer {
 public:
  using Handler = std::function<std::string(const std::string& frame)>;

  // If the terminal cannot be opened or mapped, ok() is false and no thread is started. The
  // handler is set before the thread that will call it.
  explicit Peer(int comPort) {
    m_ok = m_pty.Open() == 0 && MapComPort(comPort, m_pty.SlavePath());
    m_handler = [this](const std::string& f) { return Standard(f); };
    if (m_ok) m_thread = std::thread([this] { Run(); });
  }
  ~Peer() { Stop(); }

  bool ok() const { return m_ok; }
  // Waits for a running handler to return. An answer that handler has already given may still be
  // written afterwards, because Run writes without the lock.
  void SetHandler(Handler h) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_handler = std::move(h);
  }
  // Bytes pushed to the program unasked.
  void Push(const std::string& bytes) { m_pty.Write(bytes, 1000); }
  std::vector<std::string> Frames() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_frames;
  }
  std::uint32_t Param(int code) {
    std::lock_guard<std::mutex> lock(m_lock);
    // A code that was never written reads as 0, since the map creates the entry.
    return m_params[code];
  }
  void SetParam(int code, std::uint32_t v) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_params[code] = v;
  }
  // The line goes dead: the master side closes.
  void HangUp() {
    // The thread polls the master's descriptor, so it has to end before the descriptor is closed.
    Stop();
    m_pty.Close();
  }
  // May be called more than once, as by HangUp and then the destructor. The thread notices the
  // flag within one poll interval if it is idle.
  void Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }

  // Parameters kept and read back, identity, calibration factors.
  std::string Standard(const std::string& f) {
    // Takes no lock itself: Run already holds it when a handler gets here.
    const char letter = f[1];
    if (letter == 'P') {
      // The low seven bits are the code and the top bit marks a write: 0x40 reads parameter 64,
      // 0xC0 sets it.
      const int code = static_cast<unsigned char>(f[4]) & 0x7F;
      std::uint32_t value;
      std::memcpy(&value, f.data() + 5, 4);
      if (static_cast<unsigned char>(f[4]) & 0x80) {
        m_params[code] = value;
        // A write is answered with 0, the answer code for success, and not with the value stored.
        return std::string("!P\r\n") + f[4] + Word(0);
      }
      return std::string("!P\r\n") + f[4] + Word(m_params[code]);
    }
    if (letter == 'V') return "!V\r\nr" + std::string("VXN3          33017                     2.14") + std::string(40, ' ');
    // Announces two types of factors, 1 and 2, which the branch below then serves.
    if (letter == 'a') return std::string("!a\r\nr\x02\x01\x02", 8);
    if (letter == 'A' && (f[4] == 1 || f[4] == 2)) {
      std::string r = std::string("!A\r\n") + f[4] + '\x03';
      for (int i = 1; i <= 3; ++i) {
        const float v = static_cast<float>(f[4]) + 0.25f * i;
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        r += Word(bits);
      }
      return r;
    }
    return std::string("!") + letter + "\r\n" + '\0';
  }

 private:
  // Length of the command at the start of in: 0 wait for more, -1 not one.
  static long Length(const std::string& in) {
    if (in.size() < 4) return 0;
    if (in[0] != '?' || in[2] != '\r' || in[3] != '\n') return -1;
    const char letter = in[1];
    // Gives n once n bytes are there, otherwise 0, so that the caller keeps the bytes and reads
    // on.
    auto need = [&](std::size_t n) { return in.size() >= n ? static_cast<long>(n) : 0L; };
    switch (letter) {
      case 'P': return need(9);
      case 'C': case 'V': case 'a': case 'K': return need(5);
      case 'G': case 'E': case 'D': return 4;
      case 'Z': return need(13);
      case 'S': return need(14);
      case 'A':
        if (in.size() < 5) return 0;
        // Without the top bit this is a request of five bytes. With it, a count byte and that many
        // floats follow: 0x82 with count 2 makes 6 + 8 = 14 bytes.
        if (!(static_cast<unsigned char>(in[4]) & 0x80)) return 5;
        return in.size() < 6 ? 0 : need(6 + 4 * static_cast<unsigned char>(in[5]));
      case 'M': case 'Y': {
        if (in.size() < 5) return 0;
        if (in[4] != 'n') return 5;
        // A stored text carries no length. It ends with its "Used" line, ten characters including
        // the line end.
        std::size_t at = in.find("Used = 0\r\n", 5);
        if (at == std::string::npos) at = in.find("Used = 1\r\n", 5);
        return at == std::string::npos ? 0 : static_cast<long>(at + 10);
      }
      case 'L':
        if (in.size() < 5) return 0;
        // These two letters are followed by a three-digit record number, as in "d042".
        return (in[4] == 'd' || in[4] == 'i') ? need(8) : 5;
      default: return -1;
    }
  }

  void Run() {
    std::string in;
    while (!m_stop) {
      pollfd p{m_pty.MasterFd(), POLLIN, 0};
      // The short timeout lets the loop look at m_stop even when nothing arrives.
      if (::poll(&p, 1, 20) <= 0) continue;
      if (!(p.revents & POLLIN)) {
        // A closed far side makes poll return at once each time, so without this pause the loop
        // would spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the program's side is closed
        continue;
      }
      char chunk[4096];
      const ssize_t got = ::read(m_pty.MasterFd(), chunk, sizeof chunk);
      if (got <= 0) continue;
      in.append(chunk, static_cast<std::size_t>(got));
      for (;;) {
        const long n = Length(in);
        if (n < 0) {
          // Dropping a single byte and trying again finds the next command wherever it starts.
          in.erase(0, 1);
          continue;
        }
        if (n == 0) break;
        const std::string frame = in.substr(0, static_cast<std::size_t>(n));
        in.erase(0, static_cast<std::size_t>(n));
        std::string answer;
        {
          std::lock_guard<std::mutex> lock(m_lock);
          // Recorded before the answer goes out, so a caller that has its reply also finds its
          // command in Frames().
          m_frames.push_back(frame);
          answer = m_handler(frame);
        }
        // Written outside the lock, so a slow write does not hold up a test that reads frames or
        // parameters.
        if (!answer.empty()) m_pty.Write(answer, 1000);
      }
    }
  }

  platform::PseudoTerminal m_pty;
  bool m_ok = false;
  std::atomic<bool> m_stop{false};
  std::mutex m_lock;
  Handler m_handler;
  std::vector<std::string> m_frames;
  std::map<int, std::uint32_t> m_params;
  std::thread m_thread;
};

}  // namespace instrument_test
