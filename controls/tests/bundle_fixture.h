#pragma once
// Loads a built language bundle as the program's resource source for the
// duration of a test.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/qt/language_library.h"
#include "platform/testing/test_support.h"

class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override { Use("vlrese"); }
  void TearDown() override {
    platform::SetResourceLibrary(nullptr);
    platform::SetActiveStringTable(previous_);
  }
  void Use(const std::string& name) {
    if (!previous_) previous_ = platform::ActiveStringTable();
    auto loaded = platform::LanguageLibrary::Load(name, QString::fromStdString(velmora::testing::BinDir()));
    ASSERT_TRUE(loaded.library) << loaded.message;
    platform::SetResourceLibrary(std::move(loaded.library));
  }

 private:
  std::shared_ptr<const platform::StringTable> previous_;
};
