#pragma once
// A pseudo-terminal pair for tests and the device simulators: the program
// opens a serial line on the slave path, the simulator or test talks to the
// master. The slave side is set to raw mode, so that bytes pass unchanged in
// both directions, and is kept open by this object so that the line stays up
// while the program opens and closes it. Reads on the master are meant for one
// thread at a time; a read may keep bytes beyond what it returned for the next one.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/win_types.h"

namespace platform {

class PseudoTerminal {
 public:
  PseudoTerminal();
  ~PseudoTerminal();  // closes both sides
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // Creates the pair; 0 or a Win32 code (ERROR_ALREADY_INITIALIZED when open).
  LONG Open();
  void Close();
  bool IsOpen() const { return m_master >= 0; }

  int MasterFd() const { return m_master; }
  const std::string& SlavePath() const { return m_slavePath; }

  // Writes all bytes to the master within the time-out; ERROR_TIMEOUT when
  // the slave side does not take them.
  LONG Write(std::string_view data, DWORD timeoutMs);
  // Reads exactly count bytes; ERROR_TIMEOUT with what came in *out.
  LONG Read(std::string* out, std::size_t count, DWORD timeoutMs);
  // Reads up to and including the delimiter; ERROR_TIMEOUT with what came,
  // ERROR_MORE_DATA when maxBytes came without the delimiter.
  LONG ReadUntil(std::string* out, std::string_view delimiter, DWORD timeoutMs,
                 std::size_t maxBytes = 65536);
  // Reads what arrives until the line has been quiet for quietMs (or until
  // timeoutMs in all); 0 also when nothing came.
  LONG ReadAvailable(std::string* out, DWORD quietMs, DWORD timeoutMs);
  // Drops everything received and not yet read.
  void Discard();

 private:
  // Moves what the master has into m_pending, waiting up to waitMs for it.
  LONG Fill(int waitMs);
  int m_master = -1;
  int m_slave = -1;
  std::string m_slavePath;
  std::string m_pending;
};

}  // namespace platform
