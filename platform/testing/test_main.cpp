/*
 * Runs the tests in the user's locale, but with C number formatting.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>

#include "platform/testing/test_support.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  // Must follow the LC_ALL call, which sets LC_NUMERIC too.
  std::setlocale(LC_NUMERIC, "C");
  ::testing::InitGoogleMock(&argc, argv);
  velmora::testing::InstallTestEnvironment();
  return RUN_ALL_TESTS();
}
