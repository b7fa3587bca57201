// The terminal's tests read the terminal's own English string table.
#include <gtest/gtest.h>

#include "platform/language.h"
#include "platform/testing/test_support.h"

namespace {

class KdxStrings : public ::testing::Environment {
 public:
  void SetUp() override {
    platform::SetActiveStringTable(platform::LoadStringTableFromSources(
        velmora::testing::SourceDir() + "/kdx-terminal/resources/strings", "en"));
  }
};

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new KdxStrings);

}  // namespace
