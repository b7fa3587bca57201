/*
 * Tests the conversion between Windows-1252 bytes and UTF-8. Every byte must survive the way there
 * and back, and what 1252 can't hold becomes a question mark.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/text_codec.h"

using platform::Cp1252ToUtf8;
using platform::Utf8ToCp1252;

TEST(TextCodec, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string utf8 = Cp1252ToUtf8(all);
  EXPECT_EQ(Utf8ToCp1252(utf8), all);
}

TEST(TextCodec, KnownCharacters) {
  struct Case {
    unsigned char byte;
    const char* utf8;
  };
  // 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no character in 1252; they map to the control code of the
  // same number, which keeps the round trip lossless.
  const Case cases[] = {
      {'A', "A"},          {0x80, "\u20AC"},  // euro sign
      {0x81, "\u0081"},    {0x8D, "\u008D"},    {0x8F, "\u008F"},    {0x90, "\u0090"},
      {0x9D, "\u009D"},    {0x9F, "\u0178"},    {0x96, "\u2013"},    {0xA0, "\u00A0"},
      {0xB5, "\u00B5"},    {0xE4, "\u00E4"},  // a umlaut
      {0xDF, "\u00DF"},    {0xFF, "\u00FF"},
  };
  for (const Case& c : cases) {
    std::string one(1, static_cast<char>(c.byte));
    EXPECT_EQ(Cp1252ToUtf8(one), c.utf8) << "byte " << int(c.byte);
    EXPECT_EQ(Utf8ToCp1252(c.utf8), one) << "byte " << int(c.byte);
  }
}

TEST(TextCodec, CharactersOutside1252AndMalformedUtf8BecomeQuestionMarks) {
  EXPECT_EQ(Utf8ToCp1252("G/G0 \u03A9 \u4E2D"), "G/G0 ? ?");
  // A valid four-byte sequence is one character and gives one mark.
  EXPECT_EQ(Utf8ToCp1252("\U0001F600x"), "?x");
  // A lone continuation byte, a truncated sequence, an overlong '/' and a surrogate.
  EXPECT_EQ(Utf8ToCp1252("a\x80" "b"), "a?b");
  EXPECT_EQ(Utf8ToCp1252("a\xC3"), "a?");
  // Malformed input gives a mark for each rejected byte: two here, three for the surrogate below.
  EXPECT_EQ(Utf8ToCp1252("\xC0\xAF"), "??");
  EXPECT_EQ(Utf8ToCp1252("\xED\xA0\x80"), "???");
}
