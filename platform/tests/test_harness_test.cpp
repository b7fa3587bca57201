#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/testing/test_support.h"

// Every test runs with its own registry folder, never the user's.
TEST(TestHarness, EachTestHasAPrivateRegistryFolder) {
  const char* dir = std::getenv("QUORVEL_REGISTRY_DIR");
  ASSERT_NE(dir, nullptr);
  EXPECT_EQ(std::string(dir).rfind(velmora::testing::TestDir(), 0), 0u);
  EXPECT_TRUE(std::filesystem::is_directory(dir));
}
