#pragma once
// The terminal's English string table from its sources, as the tests read it.
#include "platform/language.h"
#include "platform/testing/test_support.h"

namespace kdx {

inline void UseEnglishTexts() {
  platform::SetActiveStringTable(platform::LoadStringTableFromSources(
      velmora::testing::SourceDir() + "/kdx-terminal/resources/strings", "en"));
}

}  // namespace kdx
