/*
 * Loads the English and the German string table from the source folder and checks that each listed
 * text exists and holds exactly the printf conversions its callers pass, in the same order.
 */
#include <gtest/gtest.h>

#include "platform/language.h"
#include "platform/testing/test_support.h"

// Every string the measurement commands and the report handlers load, with
// the printf conversions they pass.
TEST(FrameStrings, ExistInBothLanguagesWithTheCallersConversions) {
  struct Use { UINT id; std::vector<std::string> conversions; };
  std::vector<Use> uses = {
      {172, {"%s", "%.2f"}}, {359, {"%s"}},       {4076, {"%d"}},       {4164, {"%d", "%d"}},
      {4163, {"%d", "%d"}},  {4165, {"%d", "%d"}}, {4166, {"%d", "%d"}},
  };
  for (UINT id : {4130u, 177u, 214u, 338u, 370u, 269u, 4138u, 245u, 213u, 216u, 217u, 4084u, 237u, 459u, 460u,
                  4151u, 4156u, 4158u, 4154u, 4157u, 130u, 162u, 4089u, 215u, 218u, 219u, 150u, 220u, 4092u, 4108u,
                  224u, 318u, 4113u, 461u, 320u, 262u, 263u, 264u, 265u, 266u, 267u, 268u, 230u, 232u, 226u, 227u,
                  228u, 229u, 183u, 185u, 163u, 4142u}) {
    // The empty list is a check as well: a conversion in a text that is used unformatted fails the
    // test.
    uses.push_back({id, {}});
  }
  for (const char* language : {"en", "de"}) {
    auto table = platform::LoadStringTableFromSources(velmora::testing::SourceDir() + "/resources/strings", language);
    for (const Use& use : uses) {
      const std::string* text = table->Find(use.id);
      // Has to be an ASSERT, since the next line dereferences the pointer.
      ASSERT_TRUE(text) << language << " " << use.id;
      EXPECT_EQ(platform::PrintfConversions(*text), use.conversions) << language << " " << use.id;
    }
  }
}
