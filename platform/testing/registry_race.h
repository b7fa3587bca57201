#pragma once
// Two processes writing the registry store at once, watched by a third that
// reads values in one snapshot of the store (one SQLite read), as no
// sequence of registry calls can: whether values written together also land
// together.
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace velmora::testing {

// Runs write(0) and write(1), each `rounds` times, in two child processes at
// once, and meanwhile reads the values `names` of the key named `keyName`
// (its last path element; the first key of that name) of the current user.
// Returns every combination seen, a missing value as "(missing)"; a child
// whose write failed gives the combination {"(write failed)"}.
std::set<std::vector<std::string>> WatchTwoWriters(const std::function<bool(int who)>& write, int rounds,
                                                   const std::string& keyName, const std::vector<std::string>& names);

}  // namespace velmora::testing
