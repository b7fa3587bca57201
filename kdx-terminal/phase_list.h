#pragma once
// The rows of the phase list: the phases of the current cycle, the tests of
// a self check, or the equilibration, each with its duration and state.
#include <cstdint>
#include <string>
#include <vector>

#include "kdx-terminal/kdx_method.h"

namespace kdx {

// Row states.
constexpr std::uint16_t kRowCurrent = 1;  // current or still to come
constexpr std::uint16_t kRowDone = 10;
constexpr std::uint16_t kRowFailed = 20;

struct PhaseRow {
  int number = 0;  // 1-based
  std::string name;
  int duration = 0;  // seconds
  std::string okText;
  std::string errorText;
  std::uint32_t okColour = 0x00FF00;  // COLORREF
  std::uint32_t errorColour = 0x00FF00;
  std::uint16_t state = kRowCurrent;
  bool selected = false;
};

class CKdxPhaseList {
 public:
  void Clear() { m_rows.clear(); }
  // One row per phase of the method whose time is not 0; the row of CODE is
  // the current one, those before it are done.
  bool BuildCycle(const CKdxMethodParams& unit, int code);
  bool BuildSelfCheck(std::uint8_t selection, std::uint8_t result, std::uint8_t done);
  bool BuildEquilibration(int seconds);
  const std::vector<PhaseRow>& Rows() const { return m_rows; }

 private:
  void Append(UINT nameId, int duration, std::uint16_t state);
  std::vector<PhaseRow> m_rows;
};

}  // namespace kdx
