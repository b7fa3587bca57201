#pragma once
// Small containers and text utilities shared by the file readers and the
// analyses: a string list with a name search, a growable array of 32-bit
// values, a line splitter, a string with wildcard find and replace, a DWORD
// sort, and the platform kind.
#include <memory>
#include <string>
#include <vector>

#include "platform/win_types.h"

// The string list of the program (descriptor names and the like).
using CStringArray = std::vector<std::string>;

// Substance names of the pattern set, class names of a net.
class CNameArray : public std::vector<std::string> {
 public:
  using std::vector<std::string>::vector;
  virtual ~CNameArray() = default;
  // Index of the first entry from start on that equals name exactly, or -1.
  int Find(const std::string& name, int start = 0) const;
};

// Growable array of 32-bit values (the colours of the PCA classes).
class CValueArray {
 public:
  explicit CValueArray(int growBy = 10);
  CValueArray(const CValueArray&) = delete;
  virtual ~CValueArray() = default;
  // Copies all of src: its values, its capacity and its upper bound.
  CValueArray& operator=(const CValueArray& src);

  // Grows the block to the next multiple of growBy above index when needed.
  // False for a negative index or when the memory cannot be had.
  bool SetAtGrow(int index, DWORD value);
  // The value, or 0 outside the allocated block.
  DWORD GetAt(int index) const;
  int GetUpperBound() const { return m_upper; }
  int GetCapacity() const { return m_capacity; }
  // Grows like SetAtGrow (throws std::bad_alloc when memory is exhausted) and
  // raises the upper bound. A negative index yields a scratch value that
  // belongs to no element, so nothing before the block is ever written.
  DWORD& ElementAt(int index);

 private:
  bool Grow(int index);

  std::unique_ptr<DWORD[]> m_data;
  int m_capacity = 0;
  int m_growBy = 10;
  int m_upper = -1;
  DWORD m_scratch = 0;
};

// Splits a line at a set of delimiter characters into at most 100 tokens.
class CTokenizer {
 public:
  static constexpr int kMaxTokens = 100;
  CTokenizer() = default;
  CTokenizer(const CTokenizer&) = delete;
  CTokenizer& operator=(const CTokenizer&) = delete;
  virtual ~CTokenizer();
  // Frees the previous tokens; runs of delimiters give no empty tokens.
  // Returns the count; *tokens (when not null) receives the token table,
  // valid until the next Split or the destructor.
  int Split(const char* text, const char* delimiters, char*** tokens = nullptr);
  const char* Token(int i) const { return i >= 0 && i < m_count ? m_tokens[i] : nullptr; }
  int Count() const { return m_count; }

 private:
  void Free();
  char* m_tokens[kMaxTokens] = {};
  int m_count = 0;
};

// A text with wildcard search: "?" one character, "*" one or more.
class CWildcardString {
 public:
  CWildcardString() = default;
  explicit CWildcardString(std::string text) : text(std::move(text)) {}
  virtual ~CWildcardString() = default;
  bool Find(const char* pattern, int* first, int* last) const;
  // Replaces every occurrence of the first match's text by replacement.
  bool Replace(const char* pattern, const char* replacement);

  std::string text;
};

int CompareDwordAscending(const DWORD* a, const DWORD* b);
void SortDwordArray(std::vector<DWORD>& array, int (*compare)(const DWORD*, const DWORD*));

// -1 unknown, 0 a platform without direct port access, 1 a platform that
// allows direct port input and output. Linux gives 0: ports are reached
// through the port layer of the instruments, never directly.
int GetOsPlatform();
