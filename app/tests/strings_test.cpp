/*
 * Loads the English and the German string table from the resource sources and compares the printf
 * conversions of each listed id with those its callers pass, so a translation that drops or
 * reorders a conversion fails.
 */
#include <gtest/gtest.h>

#include "platform/language.h"
#include "platform/testing/test_support.h"

// Every string the shell loads, with the printf conversions its callers pass.
TEST(ShellStrings, ExistInBothLanguagesWithTheCallersConversions) {
  struct Use { UINT id; std::vector<std::string> conversions; };
  std::vector<Use> uses = {
      {4074, {"%s", "%s"}}, {4177, {"%.1f"}}, {4178, {"%.1f"}}, {111, {"%lu"}}, {112, {"%lu", "%s"}},
  };
  for (UINT id : {4075u, 4090u, 4098u, 4160u, 4144u, 4095u, 4096u, 4204u, 4205u, 311u, 113u, 260u, 114u,
                  1416u, 243u, 57345u, 61715u}) {
    uses.push_back({id, {}});
  }
  for (UINT id = 1428; id <= 1444; ++id) {
    // 1442 is left out, so the range adds 16 ids.
    if (id != 1442) uses.push_back({id, {}});
  }
  for (const char* language : {"en", "de"}) {
    auto table = platform::LoadStringTableFromSources(velmora::testing::SourceDir() + "/resources/strings", language);
    for (const Use& use : uses) {
      const std::string* text = table->Find(use.id);
      // A missing id ends the test here, because the next line dereferences the pointer.
      ASSERT_TRUE(text) << language << " " << use.id;
      EXPECT_EQ(platform::PrintfConversions(*text), use.conversions) << language << " " << use.id;
    }
  }
}
