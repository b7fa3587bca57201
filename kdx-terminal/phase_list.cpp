/*
 * Builds the rows for a cycle, a self check or an equilibration. Each builder clears the old rows,
 * then adds its own through Append, which numbers them and loads their texts. The texts are stored
 * in the rows, so a change of language shows after the next build.
 */
#include "kdx-terminal/phase_list.h"

#include <algorithm>

#include "platform/language.h"

namespace kdx {
namespace {

constexpr UINT IDS_OK = 61263;
constexpr UINT IDS_ROW_ERROR = 61207;

}  // namespace

void CKdxPhaseList::Append(UINT nameId, int duration, std::uint16_t state) {
  PhaseRow row;
  row.number = static_cast<int>(m_rows.size()) + 1;
  row.name = LoadString(nameId);
  row.duration = duration;
  row.okText = LoadString(IDS_OK);
  row.state = state;
  m_rows.push_back(std::move(row));
}

bool CKdxPhaseList::BuildCycle(const CKdxMethodParams& u, int code) {
  Clear();
  struct Phase {
    UINT name;
    int code;
    int duration;
  };
  std::vector<Phase> phases = {{61250, 10, u.samplingTime},
                               {61252, 11, u.postSamplingTime},
                               {61253, 13, u.desorptionTime},
                               {61251, 14, u.injectionTime}};
  // From firmware 3.0 on, cleaning and cooling get a row each; below that they share one row with
  // their sum, under code 15.
  if (!(u.firmware < 3.0f)) {
    phases.push_back({61254, 15, u.cleaningTime});
    phases.push_back({61255, 19, u.coolingTime});
  } else if (u.cleaningTime != 0 || u.coolingTime != 0) {
    phases.push_back({61268, 15, u.cleaningTime + u.coolingTime});
  }
  bool matched = false;
  for (const Phase& p : phases) {
    // Skipped before the match, so the code of a phase of 0 s marks no row as current.
    if (p.duration == 0) continue;
    if (p.code == code) matched = true;
    Append(p.name, p.duration, matched ? kRowCurrent : kRowDone);
  }
  if (!matched)
    for (PhaseRow& r : m_rows) r.state = kRowDone;
  // The wait is what the phases leave of the cycle: 12 min with 600 s of phases gives 720 - 600 =
  // 120 s.
  if (code == 17 && u.cyclicOperation) {
    const int phasesTotal =
        u.samplingTime + u.postSamplingTime + u.desorptionTime + u.injectionTime + u.cleaningTime + u.coolingTime;
    // A cycle time shorter than its phases leaves nothing to wait.
    Append(61272, std::max(0, u.cycleTime * 60 - phasesTotal), kRowCurrent);
  }
  for (PhaseRow& r : m_rows) r.errorColour = r.okColour;
  return true;
}

bool CKdxPhaseList::BuildSelfCheck(std::uint8_t sel, std::uint8_t res, std::uint8_t done) {
  Clear();
  struct Test {
    std::uint8_t bit;
    UINT name;
    std::uint8_t needs;
  };
  // Result bits do not line up with selection bits: test 0x10 passes only if the result holds both
  // 0x10 and 0x08.
  const Test tests[] = {{0x80, 61256, 0x80}, {0x40, 61257, 0x40}, {0x20, 61258, 0x20},
                        {0x10, 61261, 0x18}, {0x08, 61260, 0x06}, {0x04, 61259, 0x01}};
  const bool running = sel & 0x01;
  for (const Test& t : tests) {
    if (!(sel & t.bit)) continue;
    std::uint16_t state;
    // sel holds the bit here, so the exclusive or leaves it set just when done lacks it.
    if (running && ((sel ^ done) & t.bit))
      state = kRowCurrent;
    else
      state = (res & t.needs) == t.needs ? kRowDone : kRowFailed;
    Append(t.name, 0, state);
    m_rows.back().errorText = LoadString(IDS_ROW_ERROR);
    m_rows.back().errorColour = 0x0000FF;
  }
  return true;
}

bool CKdxPhaseList::BuildEquilibration(int seconds) {
  Clear();
  Append(61262, seconds, kRowCurrent);
  m_rows.back().errorText = LoadString(IDS_ROW_ERROR);
  m_rows.back().selected = true;
  return true;
}

}  // namespace kdx
