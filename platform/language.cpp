/*
 * Turns resource text files into a table of strings by id and serves it to the program, next to
 * printf-style formatting and the choice of a language. LoadStringTableFromSources hands each file
 * to StringTable::Parse, which takes its lines from ForEachSourceLine and stores those that pass
 * its checks. LoadString and FormatString see a loaded table only once SetActiveStringTable has
 * installed it; with none installed they return an empty string.
 */
#include "platform/language.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {
namespace {

// Guards the pointer only, not the strings behind it: a table is handed out as const, and a
// reader's shared pointer keeps it alive after a switch.
std::mutex g_tableMutex;
std::shared_ptr<const StringTable> g_activeTable;

// True when TEXT is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t extra;
    unsigned int cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // i + extra is the index of the sequence's last byte, so a sequence cut off by the end of the
    // text is refused before the loop could read past it.
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Smallest code point that needs each number of extra bytes, which catches overlong forms: C0
    // 80 decodes to 0, below 0x80, and is refused. Entry 0 is a filler, as extra is 1 to 3 here.
    static const unsigned int kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

bool UnescapeResourceText(std::string_view in, std::string* out, std::string* problem) {
  out->clear();
  out->reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c != '\\') {
      out->push_back(c);
      continue;
    }
    if (i + 1 >= in.size()) {
      *problem = "backslash at the end of the text";
      return false;
    }
    char e = in[++i];
    switch (e) {
      case 'n': out->push_back('\n'); break;
      case 't': out->push_back('\t'); break;
      case '\\': out->push_back('\\'); break;
      default:
        *problem = std::string("unknown escape \\") + e;
        return false;
    }
  }
  return true;
}

bool StringTable::Parse(std::string_view text, const std::string& name,
                        std::vector<std::string>* errors) {
  bool ok = true;
  auto refuse = [&](int line, const std::string& why) {
    ok = false;
    if (errors) errors->push_back(name + ":" + std::to_string(line) + ": " + why);
  };
  ForEachSourceLine(text, [&](int lineNo, std::string_view line) {
    if (line.empty() || line.front() == '#') return;
    if (std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; })) return;

    std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) {
      refuse(lineNo, "no tab between id and text");
      return;
    }
    std::string_view idText = line.substr(0, tab);
    if (idText.empty() || idText.size() > 5 ||
        !std::all_of(idText.begin(), idText.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      refuse(lineNo, "bad id \"" + std::string(idText) + "\"");
      return;
    }
    unsigned long id = std::strtoul(std::string(idText).c_str(), nullptr, 10);
    if (id < 1 || id > 65535) {
      refuse(lineNo, "id " + std::string(idText) + " outside 1..65535");
      return;
    }
    std::string_view raw = line.substr(tab + 1);
    if (!IsValidUtf8(raw)) {
      refuse(lineNo, "text is not UTF-8");
      return;
    }
    std::string value, problem;
    if (!UnescapeResourceText(raw, &value, &problem)) {
      refuse(lineNo, problem);
      return;
    }
    // m_strings also holds the ids of earlier Parse calls on this table, which is how an id
    // repeated in a second file is found.
    if (m_strings.count(static_cast<UINT>(id))) {
      refuse(lineNo, "id " + std::to_string(id) + " defined twice");
      return;
    }
    m_strings.emplace(static_cast<UINT>(id), std::move(value));
  });
  return ok;
}

const std::string* StringTable::Find(UINT id) const {
  auto it = m_strings.find(id);
  return it == m_strings.end() ? nullptr : &it->second;
}

std::shared_ptr<const StringTable> SetActiveStringTable(std::shared_ptr<const StringTable> table) {
  std::lock_guard<std::mutex> lock(g_tableMutex);
  std::swap(g_activeTable, table);
  return table;
}

std::shared_ptr<const StringTable> ActiveStringTable() {
  std::lock_guard<std::mutex> lock(g_tableMutex);
  return g_activeTable;
}

std::shared_ptr<StringTable> LoadStringTableFromSources(const std::string& dir,
                                                        const std::string& language,
                                                        std::vector<std::string>* errors) {
  auto table = std::make_shared<StringTable>();
  const std::string suffix = "." + language + ".txt";
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string fileName = it->path().filename().string();
    // A name that is nothing but the suffix, such as ".en.txt", is left out. An error from
    // is_regular_file skips that entry alone, because increment resets ec before the loop tests
    // it.
    if (fileName.size() > suffix.size() &&
        fileName.compare(fileName.size() - suffix.size(), suffix.size(), suffix) == 0 &&
        it->is_regular_file(ec)) {
      files.push_back(it->path());
    }
  }
  if (ec) {
    if (errors) errors->push_back(dir + ": " + ec.message());
    return table;
  }
  // Directory order is unspecified; sorting fixes which file's text is kept when two define the
  // same id.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    // An empty file passes: inserting no characters sets the fail state of content, not of in, and
    // Parse then sees no lines.
    if (!in) {
      if (errors) errors->push_back(file.string() + ": cannot be read");
      continue;
    }
    table->Parse(content.str(), file.filename().string(), errors);
  }
  return table;
}

std::vector<std::string> PrintfConversions(std::string_view format) {
  std::vector<std::string> result;
  std::size_t i = 0;
  // Each pass takes one specifier and resumes behind it: "%d %% %-5.4f%" gives "%d", "%-5.4f" and
  // the unfinished "%", while the doubled sign is stepped over as a pair.
  while ((i = format.find('%', i)) != std::string_view::npos) {
    if (i + 1 < format.size() && format[i + 1] == '%') {
      i += 2;
      continue;
    }
    std::size_t j = i + 1;
    auto isOneOf = [&](const char* set) { return j < format.size() && std::strchr(set, format[j]); };
    while (isOneOf("-+ #0'")) ++j;
    while (isOneOf("0123456789*")) ++j;
    if (isOneOf(".")) {
      ++j;
      while (isOneOf("0123456789*")) ++j;
    }
    while (isOneOf("hlLqjzt")) ++j;
    if (j < format.size()) ++j;  // the conversion character
    result.emplace_back(format.substr(i, j - i));
    i = j;
  }
  return result;
}

std::string StringFormatV(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  // The first pass only measures, and on a copy, because vsnprintf uses up its va_list and the
  // second pass needs args from the start.
  int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (needed <= 0) return {};
  std::string out(static_cast<std::size_t>(needed) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<std::size_t>(needed));
  return out;
}

std::string StringFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = StringFormatV(format, args);
  va_end(args);
  return out;
}

WORD ParseLanguageSwitch(std::string_view arg) {
  if (!arg.empty() && (arg.front() == '-' || arg.front() == '/')) arg.remove_prefix(1);
  // Five characters of prefix and one letter: "/lang:D" passes, while "lang:de" has seven and
  // counts as no choice.
  if (arg.size() != 6) return LANG_NEUTRAL;
  static constexpr std::string_view kPrefix = "lang:";
  for (std::size_t i = 0; i < kPrefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(arg[i])) != kPrefix[i]) return LANG_NEUTRAL;
  }
  switch (arg[5]) {
    case 'd': case 'D': return LANG_GERMAN;
    case 'e': case 'E': return LANG_ENGLISH;
    default: return LANG_NEUTRAL;
  }
}

WORD GetUserDefaultPrimaryLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // The first variable with a value decides alone: LC_ALL=C with LANG=de_DE gives LANG_NEUTRAL,
    // as LANG is not looked at.
    if (!value || !*value) continue;
    std::string_view v(value);
    // A letter in third place rules the match out: "de_DE.UTF-8" counts as "de", a three-letter
    // code such as "deu" does not.
    auto starts = [&](std::string_view p) {
      return v.size() >= p.size() && std::tolower(static_cast<unsigned char>(v[0])) == p[0] &&
             std::tolower(static_cast<unsigned char>(v[1])) == p[1] &&
             (v.size() == 2 || !std::isalpha(static_cast<unsigned char>(v[2])));
    };
    if (starts("de")) return LANG_GERMAN;
    if (starts("en")) return LANG_ENGLISH;
    return LANG_NEUTRAL;
  }
  return LANG_NEUTRAL;
}

std::string LanguageLibraryName(WORD language) {
  return language == LANG_GERMAN ? "vlresd" : "vlrese";
}

void ForEachSourceLine(std::string_view text,
                       const std::function<void(int, std::string_view)>& fn) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int lineNo = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // Stepping over the line feed also ends the loop after a final one, so a text of "a" and a
    // line feed is one line, not two. Blank lines are still passed on and counted, which keeps the
    // numbers in error messages right.
    pos = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    fn(lineNo, line);
  }
}

}  // namespace platform

std::string LoadString(UINT id) {
  // The local pointer keeps the table alive while text points into it, even if another thread
  // installs a new one meanwhile.
  auto table = platform::ActiveStringTable();
  const std::string* text = table ? table->Find(id) : nullptr;
  return text ? *text : std::string();
}

std::string FormatString(UINT id, ...) {
  auto table = platform::ActiveStringTable();
  const std::string* text = table ? table->Find(id) : nullptr;
  if (!text) return {};
  va_list args;
  va_start(args, id);
  std::string out = platform::StringFormatV(text->c_str(), args);
  va_end(args);
  return out;
}
