/*
 * Implements the small containers. The growable array sends writes beyond its block through Grow,
 * which swaps in a larger zeroed block, while reads never allocate. The tokenizer owns the copies
 * it cuts from a line and frees them at the next split or on destruction. The wildcard string's
 * Replace takes the first match from Find and then works on that literal text.
 */
#include "data/containers.h"

#include <algorithm>
#include <cstring>
#include <new>

int CNameArray::Find(const std::string& name, int start) const {
  if (start < 0) start = 0;
  for (std::size_t i = static_cast<std::size_t>(start); i < size(); ++i)
    if ((*this)[i] == name) return static_cast<int>(i);
  return -1;
}

// ---------------------------------------------------------------------------

CValueArray::CValueArray(int growBy) : m_growBy(growBy < 1 ? 1 : growBy) {}

CValueArray& CValueArray::operator=(const CValueArray& src) {
  if (this == &src) return *this;
  // The copy is complete before a member changes, so a failed allocation leaves the target as it
  // was. The step m_growBy is not taken over.
  std::unique_ptr<DWORD[]> copy;
  if (src.m_capacity > 0) {
    copy.reset(new DWORD[static_cast<std::size_t>(src.m_capacity)]);
    std::copy(src.m_data.get(), src.m_data.get() + src.m_capacity, copy.get());
  }
  m_data = std::move(copy);
  m_capacity = src.m_capacity;
  m_upper = src.m_upper;
  return *this;
}

bool CValueArray::Grow(int index) {
  // Index 10 with a step of 10 gives (10 / 10 + 1) * 10 = 20. The 64-bit product cannot overflow
  // for an index near the top of int.
  long long wanted = (static_cast<long long>(index) / m_growBy + 1) * m_growBy;
  if (wanted > 0x7FFFFFFF) return false;
  // The trailing () zeroes the block, so slots skipped by a write far ahead read as 0.
  std::unique_ptr<DWORD[]> block(new (std::nothrow) DWORD[static_cast<std::size_t>(wanted)]());
  if (!block) return false;
  if (m_capacity > 0) std::copy(m_data.get(), m_data.get() + m_capacity, block.get());
  m_data = std::move(block);
  m_capacity = static_cast<int>(wanted);
  return true;
}

bool CValueArray::SetAtGrow(int index, DWORD value) {
  if (index < 0) return false;
  if (index >= m_capacity && !Grow(index)) return false;
  m_data[static_cast<std::size_t>(index)] = value;
  if (index > m_upper) m_upper = index;
  return true;
}

DWORD CValueArray::GetAt(int index) const {
  if (index < 0 || index >= m_capacity) return 0;
  return m_data[static_cast<std::size_t>(index)];
}

// The reference holds only until the array next grows, because Grow replaces the block.
DWORD& CValueArray::ElementAt(int index) {
  if (index < 0) {
    m_scratch = 0;
    return m_scratch;
  }
  if (index >= m_capacity && !Grow(index)) throw std::bad_alloc();
  if (index > m_upper) m_upper = index;
  return m_data[static_cast<std::size_t>(index)];
}

// ---------------------------------------------------------------------------

CTokenizer::~CTokenizer() { Free(); }

void CTokenizer::Free() {
  for (int i = 0; i < m_count; ++i) {
    delete[] m_tokens[i];
    m_tokens[i] = nullptr;
  }
  m_count = 0;
}

int CTokenizer::Split(const char* text, const char* delimiters, char*** tokens) {
  // The old tokens go first, so text must not point into a token of the previous split.
  Free();
  if (tokens) *tokens = m_tokens;
  if (!text) return 0;
  if (!delimiters) delimiters = "";
  const char* p = text;
  while (*p) {
    std::size_t run = std::strcspn(p, delimiters);
    if (run > 0 && m_count < kMaxTokens) {
      char* tok = new char[run + 1];
      std::memcpy(tok, p, run);
      tok[run] = '\0';
      m_tokens[m_count++] = tok;
    }
    p += run;
    p += std::strspn(p, delimiters);
  }
  return m_count;
}

// ---------------------------------------------------------------------------

bool CWildcardString::Find(const char* pattern, int* first, int* last) const {
  if (!pattern || !*pattern) return false;
  const int plen = static_cast<int>(std::strlen(pattern));
  const int tlen = static_cast<int>(text.size());
  int i = 0, j = 0, start = -1;
  while (j < tlen && i < plen) {
    char pc = pattern[i];
    if (pc == '*' || pc == '?' || pc == text[static_cast<std::size_t>(j)]) {
      if (start == -1) start = j;
      ++i;
      ++j;
    } else if (i > 0 && pattern[i - 1] == '*') {
      // The '*' takes in one more character: for "a*b" in "axxb" it matched the first x and
      // swallows the second here.
      ++j;
    } else if (start >= 0) {
      // The attempt failed, so the search starts over one character after the place where it
      // began.
      i = 0;
      j = start + 1;
      start = -1;
    } else {
      ++j;
    }
  }
  if (start < 0 || i != plen) return false;
  // A trailing '*' reaches to the end of the text.
  if (pattern[plen - 1] == '*') j = tlen;
  if (first) *first = start;
  if (last) *last = j > start ? j - 1 : j;
  return true;
}

bool CWildcardString::Replace(const char* pattern, const char* replacement) {
  int first = 0, last = 0;
  if (!Find(pattern, &first, &last)) return false;
  const std::string match = text.substr(static_cast<std::size_t>(first),
                                        static_cast<std::size_t>(last - first + 1));
  const std::string with = replacement ? replacement : "";
  std::string out;
  std::size_t pos = 0;
  // Replacing "a?c" by "X" in "abc adc abc" gives "X adc X", as only the text "abc" is looked for.
  // The result is built apart, so inserted text is not searched again.
  for (std::size_t hit; (hit = text.find(match, pos)) != std::string::npos; pos = hit + match.size())
    out.append(text, pos, hit - pos).append(with);
  out.append(text, pos, std::string::npos);
  text = std::move(out);
  return true;
}

// ---------------------------------------------------------------------------

int CompareDwordAscending(const DWORD* a, const DWORD* b) {
  // Compared rather than subtracted: 0xFFFFFFFF - 0 read as an int would be -1, the wrong sign.
  if (*a > *b) return 1;
  if (*a < *b) return -1;
  return 0;
}

void SortDwordArray(std::vector<DWORD>& array, int (*compare)(const DWORD*, const DWORD*)) {
  if (!compare) return;
  std::sort(array.begin(), array.end(),
            [compare](const DWORD& a, const DWORD& b) { return compare(&a, &b) < 0; });
}

int GetOsPlatform() { return 0; }
