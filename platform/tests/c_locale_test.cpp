/*
 * Checks that the C-locale helpers format and parse numbers the same way whatever locale the
 * process has. The same set of checks runs first in the starting locale, then under one that
 * writes decimal commas, and there on a second thread as well. Locale and time zone belong to the
 * whole process, so the tests that change them also put them back.
 */
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "platform/c_locale.h"

using namespace platform;

namespace {

// Sets a locale whose decimal separator is a comma for the test's lifetime.
class CommaLocale {
 public:
  CommaLocale() {
    const char* old = std::setlocale(LC_ALL, nullptr);
    // Copied, because a later setlocale call may overwrite the string that was returned.
    saved_ = old ? old : "C";
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "de_DE@euro", "fr_FR.UTF-8",
                             "fr_FR.utf8", "nl_NL.UTF-8", "it_IT.UTF-8", "es_ES.UTF-8"}) {
      // A locale that loads is still not enough; its separator must really be a comma.
      if (std::setlocale(LC_ALL, name) && *std::localeconv()->decimal_point == ',') {
        active_ = true;
        return;
      }
    }
    // A candidate without a comma may have been set on the way, so the old locale is restored here
    // too.
    std::setlocale(LC_ALL, saved_.c_str());
  }
  ~CommaLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
  bool active() const { return active_; }

 private:
  std::string saved_;
  bool active_ = false;
};

void CheckFormattingAndParsing() {
  EXPECT_EQ(CFormat("%4.4f", 3.14159265), "3.1416");
  EXPECT_EQ(CFormat("%g|%d|%s", 2.3, -7, "x"), "2.3|-7|x");
  EXPECT_DOUBLE_EQ(CAtof("1.25"), 1.25);
  // Parsing stops at the comma, which is not a separator in the C locale, and leaves 1.
  EXPECT_DOUBLE_EQ(CAtof("1,25"), 1.0);
  float f = 0;
  EXPECT_EQ(CScan("0.5", "%f", &f), 1);
  EXPECT_FLOAT_EQ(f, 0.5f);
}

}  // namespace

TEST(CLocale, FormattingAndParsingIgnoreTheUserLocale) {
  CheckFormattingAndParsing();
  CommaLocale comma;
  if (!comma.active())
    GTEST_SKIP() << "no locale with a comma decimal separator is installed on this machine "
                    "(locale -a); the C-locale case above ran";
  // The process locale now writes commas; our helpers must not.
  ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
  CheckFormattingAndParsing();
  // A helper that prepared only the calling thread's locale would fail here.
  std::thread other(CheckFormattingAndParsing);
  other.join();
}

TEST(CLocale, LongOutputIsNotCut) {
  std::string big(1000, 'x');
  EXPECT_EQ(CFormat("%s%d", big.c_str(), 1), big + "1");
}

TEST(CLocale, UnreadableNumbersReadAsZero) {
  struct Case {
    const char* text;
    double d;
    long l;
  };
  const Case cases[] = {
      {"42", 42, 42},        {"  -3.5e2 rest", -350, -3}, {"+7", 7, 7},   {"abc", 0, 0},
      {"", 0, 0},            {".5", 0.5, 0},              {"1e", 1, 1},   {"\t12\r", 12, 12},
  };
  // The integer reader stops at the first character that is not a digit: "-3.5e2" is -350 as a
  // double but -3 as a long.
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(CAtof(c.text), c.d) << '"' << c.text << '"';
    EXPECT_EQ(CAtol(c.text), c.l) << '"' << c.text << '"';
  }
  EXPECT_EQ(CAtof(nullptr), 0.0);
  EXPECT_EQ(CAtoi(nullptr), 0);
  EXPECT_EQ(CAtoi("99999999999999"), INT_MAX);
  EXPECT_EQ(CAtoi("-99999999999999"), INT_MIN);

  char* end = nullptr;
  const char* text = "12.5;7";
  EXPECT_DOUBLE_EQ(CStrtod(text, &end), 12.5);
  // "12.5" takes four characters, so end stands on the semicolon and the next parse starts behind
  // it.
  EXPECT_EQ(end, text + 4);
  EXPECT_EQ(CStrtol(end + 1, &end, 10), 7);
}

TEST(CLocale, CreationTimeHasTheStoredForm) {
  const char* oldTz = std::getenv("TZ");
  std::string saved = oldTz ? oldTz : "";
  setenv("TZ", "UTC0", 1);
  tzset();
  EXPECT_EQ(FormatCreationTime(1797642660), "12/19/26 01:11:00");
  EXPECT_EQ(FormatCreationTime(1109977509), "03/04/05 23:05:09");
  if (oldTz)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  // Without this second tzset the C library would go on using UTC0.
  tzset();
}
