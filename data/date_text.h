#pragma once
// Date and time values and the parser of the creation texts that every data
// file and the instruments' identity lines carry.
#include <ctime>
#include <string>

#include "platform/win_types.h"

// A calendar date and time with a validity state. Valid are the years 100 to
// 9999, the real days of each month, hours 0..23 and minutes and seconds 0..59.
// A default-constructed value is invalid.
class CDateTime {
 public:
  CDateTime() = default;
  CDateTime(int year, int month, int day, int hour, int minute, int second);

  // Takes the fields and returns whether they form a valid date and time.
  // An invalid combination leaves the value invalid with all fields 0.
  bool SetDateTime(int year, int month, int day, int hour, int minute, int second);
  void SetInvalid();

  bool IsValid() const { return m_bValid; }
  int GetYear() const { return m_nYear; }
  int GetMonth() const { return m_nMonth; }
  int GetDay() const { return m_nDay; }
  int GetHour() const { return m_nHour; }
  int GetMinute() const { return m_nMinute; }
  int GetSecond() const { return m_nSecond; }
  // 0 Sunday .. 6 Saturday; -1 when invalid.
  int GetDayOfWeek() const;

  // The fields as a SYSTEMTIME (day of week filled in, milliseconds 0); all 0 when invalid.
  SYSTEMTIME GetAsSystemTime() const;
  // The fields as a local broken-down time with daylight saving left to mktime (tm_isdst -1).
  std::tm GetAsTm() const;

  bool operator==(const CDateTime&) const = default;

 private:
  bool m_bValid = false;
  int m_nYear = 0;
  int m_nMonth = 0;
  int m_nDay = 0;
  int m_nHour = 0;
  int m_nMinute = 0;
  int m_nSecond = 0;
};

// True when the fields form a valid date and time in the sense of CDateTime.
bool IsValidDateTime(int year, int month, int day, int hour, int minute, int second);

// Languages for ParseLocaleDateText.
constexpr unsigned DATE_LANG_ENGLISH_US = 1033;
constexpr unsigned DATE_LANG_GERMAN = 1031;
constexpr unsigned DATE_LANG_USER_DEFAULT = 1024;

// Parses a creation text: "d.m.y H:M:S" or "m/d/y H:M:S" (a year below 37 is
// taken as 20yy), else the text as a whole by ParseLocaleDateText in English,
// German and the user's own format, in that order. True when out holds a valid
// date and time; otherwise out is invalid. A null text gives false.
bool ParseDateText(CDateTime& out, const char* text);

// Language-aware parse of a date with an optional time.
// English (1033): m/d/y, y-m-d, month names ("May 20, 2016", "20 May 2016",
//   "Fri May 20 14:14:25 2016"), times "H:M[:S]" with optional AM/PM.
// German (1031): d.m.y, d-m-y, y-m-d, month names ("20. Mai 2016"), "Uhr" allowed.
// User default (1024): the date and time formats of the user's LC_TIME locale.
// Two-digit years of the first two languages are 2000..2029 for 00..29, else 19yy.
// Weekday names are accepted and ignored; a text without a date gives false.
bool ParseLocaleDateText(CDateTime& out, const char* text, unsigned language);

// Formats a broken-down time in the form stored files carry: "MM/DD/YY HH:MM:SS"
// (the Windows C runtime's "%c" in the C locale). Empty for out-of-range fields.
std::string FormatDateText(const std::tm& t);
