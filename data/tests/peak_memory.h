#pragma once
// Growth of the process's peak resident memory, for checks that a reader
// holds bounded state. Each test runs in its own process under CTest, so the
// peak before the step is that of the test's set-up.
#include <sys/resource.h>

#include <cstddef>

namespace velmora::testing {

inline std::size_t PeakResidentBytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<std::size_t>(u.ru_maxrss) * 1024;
}

}  // namespace velmora::testing
