// The terminal's tests read the terminal's own English string table.
#include <gtest/gtest.h>

#include "kdx-terminal/tests/kdx_texts.h"

namespace {

class KdxStrings : public ::testing::Environment {
 public:
  void SetUp() override { kdx::UseEnglishTexts(); }
};

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new KdxStrings);

}  // namespace
