/*
 * Checks the notification order of the observer list and the report of unfilled ports.
 */
#include "platform/layer_ports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(LayerPorts, ObserversRunInTheOrderAddedUntilRemoved) {
  platform::ObserverList<int> list;
  EXPECT_TRUE(list.Empty());
  std::vector<std::string> calls;
  const auto a = list.Add([&](int v) { calls.push_back("a" + std::to_string(v)); });
  list.Add([&](int v) { calls.push_back("b" + std::to_string(v)); });
  list.Notify(1);
  // Add returned the token that Remove takes; b stays registered and alone sees the 2.
  list.Remove(a);
  list.Remove(a);  // twice is harmless
  list.Notify(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "b2"}));
  list.Clear();
  EXPECT_TRUE(list.Empty());
}

TEST(LayerPorts, OnlyEmptyRequiredPortsAreMissing) {
  // The first flag means required, the second filled, so only a.empty qualifies.
  const platform::PortReport report = {
      {"a.filled", true, true}, {"a.empty", true, false}, {"a.optional", false, false}};
  EXPECT_EQ(platform::MissingPorts(report), std::vector<std::string>{"a.empty"});
}

}  // namespace
