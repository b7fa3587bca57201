/*
 * Checks reading dates from text, the validity rules of CDateTime and the writing of the stored
 * form. ParseDateText tries the numeric form first and falls back to the language parsers, while
 * ParseLocaleDateText asks one language alone. A successful parse must leave a valid date and a
 * failed one an invalid date, whatever the object held before. The last test closes the circle by
 * parsing what FormatDateText wrote.
 */
#include "data/date_text.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace {

struct DateCase {
  const char* text;
  int year, month, day, hour, minute, second;
};

// The ASSERT ends only this helper, so one unreadable spelling doesn't keep the caller's loop from
// trying the rest.
void ExpectDate(const DateCase& c) {
  CDateTime d;
  ASSERT_TRUE(ParseDateText(d, c.text)) << c.text;
  EXPECT_TRUE(d.IsValid());
  EXPECT_EQ(d, CDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second)) << c.text;
}

TEST(ParseDateText, NumericFormsOfStoredFiles) {
  // The separator decides the order: dots mean day first, slashes month first. Two-digit years up
  // to 36 get 2000 added, so 16 becomes 2016.
  const DateCase cases[] = {
      {"20.05.16 14:14:25", 2016, 5, 20, 14, 14, 25},     // day.month.yy
      {"05/20/2016 14:14:25", 2016, 5, 20, 14, 14, 25},   // month/day/yyyy
      {"20.05.1998 14:14:25", 1998, 5, 20, 14, 14, 25},   // four-digit year kept
      {"12/19/26 01:11:00", 2026, 12, 19, 1, 11, 0},      // what the writers put into "Created"
      {"12/19/36 01:11:00", 2036, 12, 19, 1, 11, 0},      // last year that gets 2000 added
      {" 19.12.2026  01:11:00\r\n", 2026, 12, 19, 1, 11, 0},  // blanks around and doubled; line end kept
      {"29.02.2024 23:59:59", 2024, 2, 29, 23, 59, 59},
      {"20.05.16 14:14:25;", 2016, 5, 20, 14, 14, 25},    // identity line: CR shown as ';'
  };
  for (const DateCase& c : cases) ExpectDate(c);
}

TEST(ParseDateText, InvalidNumericFormFallsBackToLanguageParsers) {
  // The year 98 is below 100, so the numeric form is invalid; the German parser
  // reads the dotted date with a two-digit year window.
  ExpectDate({"20.05.98 14:14:25", 1998, 5, 20, 14, 14, 25});
  // "37" stays 37: invalid, and no language reads a slash date with month 20.
  CDateTime d;
  EXPECT_FALSE(ParseDateText(d, "20/05/37 14:14:25"));
  EXPECT_FALSE(d.IsValid());
}

TEST(ParseDateText, LanguageForms) {
  // 12:05 AM is five past midnight, hour 0, and 2 PM is hour 14. A date without a time gets
  // midnight. The upper-case German month holds a UTF-8 umlaut, so ignoring case must work beyond
  // ASCII.
  const DateCase cases[] = {
      {"May 20, 2016 2:14:25 PM", 2016, 5, 20, 14, 14, 25},
      {"Friday, May 20, 2016 12:05 AM", 2016, 5, 20, 0, 5, 0},
      {"Fri May 20 14:14:25 2016", 2016, 5, 20, 14, 14, 25},
      {"20 May 2016", 2016, 5, 20, 0, 0, 0},
      {"2016-05-20 14:14:25", 2016, 5, 20, 14, 14, 25},
      {"5/20/2016", 2016, 5, 20, 0, 0, 0},
      {"Freitag, 20. Mai 2016 14:14", 2016, 5, 20, 14, 14, 0},
      {"3. M\xc3\x84RZ 2015 08:00:00 Uhr", 2015, 3, 3, 8, 0, 0},
      {"20.05.2016", 2016, 5, 20, 0, 0, 0},
  };
  for (const DateCase& c : cases) ExpectDate(c);
}

TEST(ParseLocaleDateText, LanguagesReadNumericDatesTheirOwnWay) {
  CDateTime d;
  // The same text is 6 May for US English and 5 June for German, so the language alone decides
  // which number is the month.
  ASSERT_TRUE(ParseLocaleDateText(d, "05-06-2016 10:00", DATE_LANG_ENGLISH_US));
  EXPECT_EQ(d, CDateTime(2016, 5, 6, 10, 0, 0));
  ASSERT_TRUE(ParseLocaleDateText(d, "05-06-2016 10:00", DATE_LANG_GERMAN));
  EXPECT_EQ(d, CDateTime(2016, 6, 5, 10, 0, 0));
  // Each language accepts only its own separators here: dots fail in English, slashes in German.
  // AM/PM fails in German, and 13 PM fails in English because the hour exceeds 12.
  EXPECT_FALSE(ParseLocaleDateText(d, "05.06.2016", DATE_LANG_ENGLISH_US));
  EXPECT_FALSE(ParseLocaleDateText(d, "05/06/2016", DATE_LANG_GERMAN));
  EXPECT_FALSE(ParseLocaleDateText(d, "20. May 2016", DATE_LANG_GERMAN));  // English month name
  EXPECT_FALSE(ParseLocaleDateText(d, "10:00 PM 05/06/2016", DATE_LANG_GERMAN));
  EXPECT_FALSE(ParseLocaleDateText(d, "13:00 PM 05/06/2016", DATE_LANG_ENGLISH_US));
  EXPECT_FALSE(ParseLocaleDateText(d, "05/06/2016", 9999));
  // The object last held 5 June 2016, so this shows that a refused text clears an earlier result.
  EXPECT_FALSE(d.IsValid());
}

TEST(ParseDateText, UnreadableTextsGiveFalseAndInvalid) {
  // Besides days, hours and minutes out of range there are a time alone, a month without a day, a
  // second time after the first, and a number too long for 64 bits, which must fail and not wrap
  // round.
  const char* texts[] = {
      "", "   ", "hello world", "31.04.2016 10:00:00", "30.02.2016 10:00:00", "20.05.2016 24:00:00",
      "20.05.2016 10:60:00", "14:14:25", "May 2016", "20.05.2016 14:14:25 12:00", "20.13.16 10:00:00",
      "99999999999999999999.5.2016 1:2:3",
  };
  for (const char* text : texts) {
    // Starts out valid, so the check below proves that the parser itself made it invalid.
    CDateTime d(2000, 1, 1, 0, 0, 0);
    EXPECT_FALSE(ParseDateText(d, text)) << text;
    EXPECT_FALSE(d.IsValid()) << text;
  }
  CDateTime d;
  EXPECT_FALSE(ParseDateText(d, nullptr));
}

TEST(CDateTime, ValidityAndConversions) {
  EXPECT_FALSE(CDateTime().IsValid());
  // Valid years run from 100 to 9999. 1900 is no leap year, being divisible by 100 but not by 400;
  // 2000 is one.
  EXPECT_FALSE(CDateTime(99, 1, 1, 0, 0, 0).IsValid());
  EXPECT_FALSE(CDateTime(1900, 2, 29, 0, 0, 0).IsValid());
  EXPECT_TRUE(CDateTime(2000, 2, 29, 0, 0, 0).IsValid());
  EXPECT_TRUE(CDateTime(100, 1, 1, 0, 0, 0).IsValid());
  EXPECT_FALSE(CDateTime(10000, 1, 1, 0, 0, 0).IsValid());

  CDateTime d(2016, 5, 20, 14, 14, 25);
  SYSTEMTIME st = d.GetAsSystemTime();
  EXPECT_EQ(st.wYear, 2016);
  EXPECT_EQ(st.wMonth, 5);
  EXPECT_EQ(st.wDay, 20);
  EXPECT_EQ(st.wDayOfWeek, 5);  // a Friday
  EXPECT_EQ(st.wHour, 14);
  EXPECT_EQ(st.wSecond, 25);
  EXPECT_EQ(CDateTime().GetAsSystemTime().wYear, 0);

  std::tm t = d.GetAsTm();
  // tm counts years from 1900 and months from 0, so 2016 gives 116 and May gives 4. The -1 leaves
  // daylight saving for the C library to determine.
  EXPECT_EQ(t.tm_year, 116);
  EXPECT_EQ(t.tm_mon, 4);
  EXPECT_EQ(t.tm_isdst, -1);
}

TEST(FormatDateText, WritesTheStoredFormAndParsesBack) {
  std::tm t = CDateTime(2026, 12, 19, 1, 11, 0).GetAsTm();
  std::string text = FormatDateText(t);
  EXPECT_EQ(text, "12/19/26 01:11:00");
  CDateTime back;
  ASSERT_TRUE(ParseDateText(back, text.c_str()));
  EXPECT_EQ(back, CDateTime(2026, 12, 19, 1, 11, 0));

  std::tm bad{};
  // Months run from 0 to 11 in tm; one outside must give an empty text.
  bad.tm_mon = -1;
  EXPECT_EQ(FormatDateText(bad), "");
}

}  // namespace
