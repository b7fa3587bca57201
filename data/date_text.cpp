/*
 * Turns creation texts into checked CDateTime values and broken-down times back into text.
 * ParseDateText first tries six plain numbers, then passes the whole text to ParseLocaleDateText
 * for one language after another. For English and German, Lex cuts the text into tokens, and
 * ParseWithLanguage claims the time, then the words, then the date numbers, marking what it has
 * used. Each successful route ends in SetDateTime, which checks the ranges, so the parsers may
 * hand over unchecked numbers.
 */
#include "data/date_text.h"

#include <locale.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// 2016 and 2000 are leap years, while 1900 is not: it divides by 100 but not by 400.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must already be known to be 1..12, because it indexes the table.
int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// atoi without its undefined overflow: out-of-range values saturate.
int ToInt(const std::string& s) {
  // Text that does not start with a number gives 0, which SetDateTime refuses as a day or month.
  long v = std::strtol(s.c_str(), nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// Splits at any of the delimiters; runs of delimiters count once and leading or
// trailing delimiters give no empty tokens. Stops counting past `limit` tokens.
std::vector<std::string> SplitText(std::string_view text, const char* delimiters, size_t limit) {
  std::vector<std::string> tokens;
  size_t pos = text.find_first_not_of(delimiters);
  // The <= lets one token more than the limit through. With a limit of 6, a longer text yields 7
  // tokens, so a caller can tell it from one with exactly 6.
  while (pos != std::string_view::npos && tokens.size() <= limit) {
    size_t end = text.find_first_of(delimiters, pos);
    tokens.emplace_back(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
    if (end == std::string_view::npos) break;
    pos = text.find_first_not_of(delimiters, end);
  }
  return tokens;
}

// ---- Language-aware parser -------------------------------------------------

struct Token {
  enum Kind { Number, Word, Separator } kind = Number;
  long value = 0;      // Number
  // Counts the digits as written, leading zeros included; the year rules depend on it.
  int digits = 0;      // Number
  std::string word;    // Word, lower case (ASCII letters folded; other bytes kept)
  char sep = 0;        // Separator
  // Set once a parsing step has claimed the token, so that later steps pass over it.
  bool used = false;
};

// Lower-cases ASCII letters and the UTF-8 umlauts a German month name may carry.
std::string FoldWord(std::string w) {
  for (size_t i = 0; i < w.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(w[i]);
    if (c < 0x80) {
      w[i] = static_cast<char>(std::tolower(c));
    } else if (c == 0xC3 && i + 1 < w.size()) {
      unsigned char d = static_cast<unsigned char>(w[i + 1]);
      // The second byte 0x84 (Ä) becomes 0xA4 (ä). 0x97 is the multiplication sign and 0x9F is ß,
      // so both stay as they are.
      if (d >= 0x80 && d <= 0x9E && d != 0x97) w[i + 1] = static_cast<char>(d + 0x20);  // À..Þ -> à..þ
      ++i;
    }
  }
  return w;
}

// White space separates tokens but leaves none behind, so "20. 5. 2016" and "20.5.2016" give the
// same list. On false, out may already hold the tokens read so far.
bool Lex(const char* text, std::vector<Token>& out) {
  for (const char* p = text; *p;) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (std::isspace(c)) {
      ++p;
    } else if (std::isdigit(c)) {
      Token t;
      while (std::isdigit(static_cast<unsigned char>(*p))) {
        // Nine digits at most keep the value within 32 bits, so the later casts to int lose
        // nothing.
        if (++t.digits > 9) return false;
        t.value = t.value * 10 + (*p - '0');
        ++p;
      }
      out.push_back(t);
    } else if (std::isalpha(c) || c >= 0x80) {
      const char* start = p;
      while (*p && (std::isalpha(static_cast<unsigned char>(*p)) || static_cast<unsigned char>(*p) >= 0x80)) ++p;
      Token t;
      t.kind = Token::Word;
      t.word = FoldWord(std::string(start, p));
      out.push_back(t);
    } else if (std::strchr("/.-:,", c)) {
      Token t;
      t.kind = Token::Separator;
      t.sep = static_cast<char>(c);
      out.push_back(t);
      ++p;
    } else {
      return false;
    }
  }
  return true;
}

// The list must end with a null pointer. The first hit counts, so for "may", which stands in the
// English list twice, the index is 4.
int LookUp(const std::string& word, const char* const* names) {
  for (int i = 0; names[i]; ++i)
    if (word == names[i]) return i;
  return -1;
}

// Month number 1..12 for a month name of the language, else 0.
int MonthOf(const std::string& w, bool german) {
  static const char* const kEnglish[] = {"january", "february", "march",     "april",   "may",      "june",
                                         "july",    "august",   "september", "october", "november", "december",
                                         "jan",     "feb",      "mar",       "apr",     "may",      "jun",
                                         "jul",     "aug",      "sep",       "oct",     "nov",      "dec",
                                         "sept",    nullptr};
  static const char* const kGerman[] = {"januar", "februar", "m\xc3\xa4rz", "april",   "mai",      "juni",
                                        "juli",   "august",  "september",   "oktober", "november", "dezember",
                                        "jan",    "feb",     "m\xc3\xa4r",  "apr",     "mai",      "jun",
                                        "jul",    "aug",     "sep",         "okt",     "nov",      "dez",
                                        "sept",   "mrz",     "j\xc3\xa4n",  "j\xc3\xa4nner", "maerz", nullptr};
  int i = LookUp(w, german ? kGerman : kEnglish);
  if (i < 0) return 0;
  // The first 24 names are twelve long and twelve short ones in calendar order: "sep" has index
  // 20, and 20 % 12 + 1 = 9.
  if (i < 24) return i % 12 + 1;
  static const int kExtraEnglish[] = {9};
  // One month for each name after the first 24, in the same order: "sept", "mrz", "jän", "jänner",
  // "maerz". A name added at the end of a list needs its month added here.
  static const int kExtraGerman[] = {9, 3, 1, 1, 3};
  return german ? kExtraGerman[i - 24] : kExtraEnglish[i - 24];
}

bool IsWeekday(const std::string& w, bool german) {
  static const char* const kEnglish[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday",
                                         "sun",    "mon",    "tue",     "wed",       "thu",      "fri",    "sat",
                                         nullptr};
  static const char* const kGerman[] = {"sonntag", "montag", "dienstag", "mittwoch", "donnerstag", "freitag", "samstag",
                                        "sonnabend", "so", "mo", "di", "mi", "do", "fr", "sa", nullptr};
  return LookUp(w, german ? kGerman : kEnglish) >= 0;
}

// An index past the end gives false, so the parser can look ahead without checking the length
// itself.
bool IsSep(const std::vector<Token>& t, size_t i, char c) {
  return i < t.size() && t[i].kind == Token::Separator && t[i].sep == c;
}
bool IsNum(const std::vector<Token>& t, size_t i) { return i < t.size() && t[i].kind == Token::Number; }

// The written length decides, not the value: 16 becomes 2016 and 30 becomes 1930, but 0016 stays
// 16 and later fails the lower limit of 100.
int WindowYear(const Token& t) {
  if (t.digits > 2) return static_cast<int>(t.value);
  return static_cast<int>(t.value < 30 ? 2000 + t.value : 1900 + t.value);
}

bool ParseWithLanguage(CDateTime& out, const char* text, bool german) {
  std::vector<Token> t;
  if (!Lex(text, t)) return false;

  // The time: H:M[:S[.fraction]] [AM|PM]; at most one.
  int hour = 0, minute = 0, second = 0;
  bool haveTime = false;
  // The time is taken out first because its numbers would otherwise count as date numbers. "May 20
  // 14:14:25 2016" then leaves just 20 and 2016.
  for (size_t i = 0; i < t.size(); ++i) {
    if (!(IsNum(t, i) && IsSep(t, i + 1, ':') && IsNum(t, i + 2))) continue;
    if (haveTime) return false;
    haveTime = true;
    hour = static_cast<int>(t[i].value);
    minute = static_cast<int>(t[i + 2].value);
    size_t end = i + 3;
    if (IsSep(t, end, ':') && IsNum(t, end + 1)) {
      second = static_cast<int>(t[end + 1].value);
      end += 2;
      if ((IsSep(t, end, '.') || IsSep(t, end, ',')) && IsNum(t, end + 1)) end += 2;  // fraction of a second
    }
    if (!german && end < t.size() && t[end].kind == Token::Word && (t[end].word == "am" || t[end].word == "pm")) {
      if (hour < 1 || hour > 12) return false;
      bool pm = t[end].word == "pm";
      // The remainder turns 12 into 0 before the half day is added: 12 am gives 0, 12 pm gives 12
      // and 3 pm gives 15.
      hour = hour % 12 + (pm ? 12 : 0);
      ++end;
    }
    if (german && end < t.size() && t[end].kind == Token::Word && t[end].word == "uhr") ++end;
    // The colons are marked too, so a colon still unused in the date step is a stray one and fails
    // the text.
    for (size_t k = i; k < end; ++k) t[k].used = true;
    // The loop's own ++i then lands on the first token after the time.
    i = end - 1;
  }

  // Words: a month name, weekday names, nothing else.
  int month = 0;
  size_t monthPos = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].used || t[i].kind != Token::Word) continue;
    // Months are tried before weekdays. A second month name or an unknown word fails the whole
    // text. A weekday is not checked against the date.
    int m = MonthOf(t[i].word, german);
    if (m) {
      if (month) return false;
      month = m;
      monthPos = i;
    } else if (!IsWeekday(t[i].word, german)) {
      return false;
    }
    t[i].used = true;
  }

  // The remaining numbers form the date.
  std::vector<size_t> nums;
  // Other loose separators are let through here, which allows the comma in "May 20, 2016" and the
  // dot in "20. Mai 2016".
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].used) continue;
    if (t[i].kind == Token::Number) nums.push_back(i);
    else if (t[i].kind == Token::Separator && t[i].sep == ':') return false;
  }

  int year = 0, day = 0;
  if (month) {
    if (nums.size() != 2) return false;
    const Token& a = t[nums[0]];
    const Token& b = t[nums[1]];
    // A long number counts as the year only when it stands before the month name; otherwise the
    // day comes first, as in "20 May 2016" and "May 20 2016".
    if (a.digits >= 3 && nums[0] < monthPos) {  // 2016 May 20
      year = static_cast<int>(a.value);
      day = static_cast<int>(b.value);
    } else {
      day = static_cast<int>(a.value);
      year = WindowYear(b);
    }
  } else {
    if (nums.size() != 3) return false;
    // The numbers must be joined by one and the same separator.
    if (nums[1] != nums[0] + 2 || nums[2] != nums[1] + 2) return false;
    // The numbers lie two tokens apart, so exactly one token stands between each pair, and it must
    // be a separator.
    if (t[nums[0] + 1].kind != Token::Separator || t[nums[1] + 1].kind != Token::Separator) return false;
    char sep = t[nums[0] + 1].sep;
    if (t[nums[1] + 1].sep != sep) return false;
    const Token& a = t[nums[0]];
    const Token& b = t[nums[1]];
    const Token& c = t[nums[2]];
    if (a.digits >= 3) {  // year first, either language
      if (sep != '-' && sep != '/' && sep != '.') return false;
      year = static_cast<int>(a.value);
      month = static_cast<int>(b.value);
      day = static_cast<int>(c.value);
    } else if (german) {
      if (sep != '.' && sep != '-') return false;
      day = static_cast<int>(a.value);
      month = static_cast<int>(b.value);
      year = WindowYear(c);
    } else {
      // A dash is accepted in both languages with different meanings: "05-06-2016" is 6 May here
      // and 5 June in German. ParseDateText tries English first and so gets 6 May.
      if (sep != '/' && sep != '-') return false;
      month = static_cast<int>(a.value);
      day = static_cast<int>(b.value);
      year = WindowYear(c);
    }
  }
  return out.SetDateTime(year, month, day, hour, minute, second);
}

// The user's own date and time formats, through the C library's parser under
// the LC_TIME locale of the environment (the C locale when that cannot be had).
locale_t UserTimeLocale() {
  // Built once on the first call and kept for the life of the program. It is null only if the C
  // locale fails as well.
  static locale_t loc = [] {
    locale_t l = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (!l) l = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}

bool ParseWithUserLocale(CDateTime& out, const char* text) {
  locale_t loc = UserTimeLocale();
  if (!loc) return false;
  // This switches the locale of the calling thread only. The loop leaves by break, not by return,
  // so that the old locale is put back on every path.
  locale_t old = uselocale(loc);
  bool ok = false;
  for (const char* format : {"%c", "%x %X", "%x"}) {
    // A fresh zeroed tm for each format: a failed attempt may have filled some fields, and "%x"
    // leaves the time at 0.
    std::tm tm{};
    const char* end = strptime(text, format, &tm);
    if (!end) continue;
    while (std::isspace(static_cast<unsigned char>(*end))) ++end;
    // Text left over means the format did not cover everything, so a date followed by a time is
    // not accepted as a bare date.
    if (*end) continue;
    ok = out.SetDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    if (ok) break;
  }
  uselocale(old);
  return ok;
}

}  // namespace

// ---- CDateTime -------------------------------------------------------------

bool IsValidDateTime(int year, int month, int day, int hour, int minute, int second) {
  // The month is checked before DaysInMonth uses it as an index. The lower limit of 100 also keeps
  // out years still written with two digits.
  if (year < 100 || year > 9999 || month < 1 || month > 12) return false;
  if (day < 1 || day > DaysInMonth(year, month)) return false;
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

CDateTime::CDateTime(int year, int month, int day, int hour, int minute, int second) {
  SetDateTime(year, month, day, hour, minute, second);
}

bool CDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
  // The check comes before the fields are written, so a valid flag always goes with a complete,
  // real date.
  if (!IsValidDateTime(year, month, day, hour, minute, second)) {
    SetInvalid();
    return false;
  }
  m_bValid = true;
  m_nYear = year;
  m_nMonth = month;
  m_nDay = day;
  m_nHour = hour;
  m_nMinute = minute;
  m_nSecond = second;
  return true;
}

// All fields return to 0, so any two invalid values compare equal.
void CDateTime::SetInvalid() { *this = CDateTime(); }

int CDateTime::GetDayOfWeek() const {
  if (!m_bValid) return -1;
  // Sakamoto's method on the proleptic Gregorian calendar.
  static const int kOffset[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the year before, so a leap day takes effect only from March
  // on. For 20 May 2016 the sum is 2016 + 504 - 20 + 5 + 0 + 20 = 2525, and 2525 % 7 = 5, a
  // Friday.
  int y = m_nMonth < 3 ? m_nYear - 1 : m_nYear;
  return (y + y / 4 - y / 100 + y / 400 + kOffset[m_nMonth - 1] + m_nDay) % 7;
}

SYSTEMTIME CDateTime::GetAsSystemTime() const {
  SYSTEMTIME st{};
  if (!m_bValid) return st;
  st.wYear = static_cast<WORD>(m_nYear);
  st.wMonth = static_cast<WORD>(m_nMonth);
  st.wDayOfWeek = static_cast<WORD>(GetDayOfWeek());
  st.wDay = static_cast<WORD>(m_nDay);
  st.wHour = static_cast<WORD>(m_nHour);
  st.wMinute = static_cast<WORD>(m_nMinute);
  st.wSecond = static_cast<WORD>(m_nSecond);
  return st;
}

std::tm CDateTime::GetAsTm() const {
  std::tm t{};
  // An invalid value gives tm_mon -1 and tm_mday 0, for which FormatDateText returns an empty
  // text.
  t.tm_year = m_nYear - 1900;
  t.tm_mon = m_nMonth - 1;
  t.tm_mday = m_nDay;
  t.tm_hour = m_nHour;
  t.tm_min = m_nMinute;
  t.tm_sec = m_nSecond;
  t.tm_wday = m_bValid ? GetDayOfWeek() : 0;
  t.tm_isdst = -1;
  return t;
}

// ---- Parsing and formatting ------------------------------------------------

bool ParseDateText(CDateTime& out, const char* text) {
  out.SetInvalid();
  if (!text) return false;

  // Order of the fields: day, month, year, hour, minute, second.
  int f[6] = {0, 0, 0, 0, 0, 0};
  // "20.5.2016 14:14:25" gives six tokens here. "5/20/2016 14:14:25" gives only four, because the
  // slash is no delimiter, and is split again below.
  std::vector<std::string> tokens = SplitText(text, ".: ", 6);
  bool dayFirst = tokens.size() == 6;
  if (!dayFirst) tokens = SplitText(text, "/: ", 6);
  if (tokens.size() == 6) {
    for (int i = 0; i < 6; ++i) f[i] = ToInt(tokens[i]);
    if (!dayFirst) std::swap(f[0], f[1]);  // month/day/year -> day, month, year
    // Years 37 to 99 stay as they are and fail the check below. The language parsers then read
    // them: "5/20/98 10:11:12" ends up in 1998.
    if (f[2] < 37) f[2] += 2000;
  }
  // With any other number of tokens the fields are still 0, so this fails and the language parsers
  // take over.
  if (out.SetDateTime(f[2], f[1], f[0], f[3], f[4], f[5])) return true;

  for (unsigned language : {DATE_LANG_ENGLISH_US, DATE_LANG_GERMAN, DATE_LANG_USER_DEFAULT})
    if (ParseLocaleDateText(out, text, language)) return true;
  out.SetInvalid();
  return false;
}

bool ParseLocaleDateText(CDateTime& out, const char* text, unsigned language) {
  // Cleared first, so that a parser that gives up early leaves out invalid and not with its former
  // date.
  out.SetInvalid();
  if (!text) return false;
  switch (language) {
    case DATE_LANG_ENGLISH_US: return ParseWithLanguage(out, text, false);
    case DATE_LANG_GERMAN: return ParseWithLanguage(out, text, true);
    case DATE_LANG_USER_DEFAULT: return ParseWithUserLocale(out, text);
    default: return false;
  }
}

std::string FormatDateText(const std::tm& t) {
  // The year limits stand for 0 to 9999, so the remainder below is never negative. Second 60, a
  // leap second, is formatted although CDateTime does not accept it.
  if (t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour < 0 || t.tm_hour > 23 ||
      t.tm_min < 0 || t.tm_min > 59 || t.tm_sec < 0 || t.tm_sec > 60 || t.tm_year < -1900 || t.tm_year > 8099)
    return std::string();
  char buf[32];
  // The century is dropped. ParseDateText reads the text back to the same year for 1937 to 2036
  // only: 36 becomes 2036, while 37 becomes 1937.
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d %02d:%02d:%02d", t.tm_mon + 1, t.tm_mday, (t.tm_year + 1900) % 100,
                t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}
