#pragma once
// String resources by numeric id, without Qt.
//
// The language bundles (resources/) carry their string table as text files,
// one string a line:
//
//   <id><TAB><text>
//
// id is decimal, 1..65535; the text is UTF-8 and may use the escapes \n, \t
// and \\ (any other backslash is refused). Empty lines and lines that start
// with '#' are ignored; CR LF and LF line ends are both read. An id defined
// twice (in one file or across the files of a language) is refused and the
// first text kept.
//
// The program installs the table of its language bundle as the active table
// (platform/qt/language_library.h); core code reads it through LoadString and
// FormatString from any thread. Tests install the English table straight from
// the source tree.
#include <cstdarg>
#include <map>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_types.h"

// The framework's string id of the application title.
constexpr UINT AFX_IDS_APP_TITLE = 0xE000;

// Primary language ids (low ten bits of a language id).
constexpr WORD LANG_NEUTRAL = 0x00;
constexpr WORD LANG_GERMAN = 0x07;
constexpr WORD LANG_ENGLISH = 0x09;

namespace platform {

class StringTable {
 public:
  // Adds the strings of one file. NAME prefixes the error messages
  // ("NAME:LINE: ..."). Returns false when a line was refused; every good line
  // is kept.
  bool Parse(std::string_view text, const std::string& name, std::vector<std::string>* errors);

  // The text of ID, or null when the table has none.
  const std::string* Find(UINT id) const;
  const std::map<UINT, std::string>& Entries() const { return m_strings; }
  std::size_t Size() const { return m_strings.size(); }

 private:
  std::map<UINT, std::string> m_strings;
};

// Installs TABLE as the table LoadString reads (null: none); returns the
// previous one so that a caller can put it back.
std::shared_ptr<const StringTable> SetActiveStringTable(std::shared_ptr<const StringTable> table);
std::shared_ptr<const StringTable> ActiveStringTable();

// Reads every "*.LANGUAGE.txt" of DIR (in name order) into one table, as the
// bundle build does. Problems (unreadable folder, refused lines) are appended
// to ERRORS when given.
// Calls fn(lineNumber, line) for every line of a resource source text (a
// leading UTF-8 byte-order mark skipped, LF or CR LF line ends, the line
// without its end). The resource formats share this reading.
void ForEachSourceLine(std::string_view text,
                       const std::function<void(int, std::string_view)>& fn);

std::shared_ptr<StringTable> LoadStringTableFromSources(const std::string& dir,
                                                        const std::string& language,
                                                        std::vector<std::string>* errors = nullptr);

// Resolves the escapes \n, \t and \\ of a text of a resource file; false
// (with the reason in PROBLEM) on any other backslash.
bool UnescapeResourceText(std::string_view in, std::string* out, std::string* problem);

// The printf conversion specifiers of FORMAT in order ("%d", "%-5.4f", "%s"),
// without "%%". An unfinished specifier at the end is returned as it stands.
std::vector<std::string> PrintfConversions(std::string_view format);

// printf into a std::string.
std::string StringFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string StringFormatV(const char* format, va_list args);

// The language chosen by one command-line parameter: "lang:d" gives
// LANG_GERMAN, "lang:e" LANG_ENGLISH (either case, written bare or as a switch
// with a leading '-' or '/'); anything else LANG_NEUTRAL (no choice).
WORD ParseLanguageSwitch(std::string_view arg);

// The primary language of the user's locale: the first of LC_ALL, LC_MESSAGES
// and LANG that is set; "de..." gives LANG_GERMAN, "en..." LANG_ENGLISH, any
// other LANG_NEUTRAL.
WORD GetUserDefaultPrimaryLanguage();

// Name of the language bundle for LANGUAGE: "vlresd" for German, "vlrese" for
// any other.
std::string LanguageLibraryName(WORD language);

}  // namespace platform

// The text of string ID from the active table (UTF-8); empty when absent.
std::string LoadString(UINT id);

// String ID used as a printf format with the arguments given; empty when the
// string is absent. The bundles' texts carry exactly the conversions their
// callers pass (checked by a test for both languages).
std::string FormatString(UINT id, ...);
