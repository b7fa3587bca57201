/*
 * Exercises typed registry access through CDatei's static get and set functions, the CRegistryKey
 * class, the DWORD array archive and CRegLookup. The fixture opens a scratch key below
 * HKEY_CURRENT_USER, and the tests plant values there, often straight through the registry API so
 * that malformed ones can exist. They then read the values back through both interfaces, whose
 * rules differ: CDatei keeps numbers as text, while CRegistryKey also works with DWORD and binary
 * values. Outputs are preset with marker values, so a failed read that still writes its output
 * shows up. Messages to the operator are counted through ui.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "data/reg_lookup.h"
#include "data/registry_key.h"
#include "data_fixture.h"

namespace {

const char* const kPath = "Software\\Quorvel\\Test";

// The key is opened after the base set-up and closed before the base tear-down, so the handle
// lives entirely within the environment the base fixture provides.
class RegistryAccessTest : public DataModelTest {
 protected:
  void SetUp() override {
    DataModelTest::SetUp();
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    RegCloseKey(key);
    DataModelTest::TearDown();
  }
  // Writes the bytes as given, so a test can store a wrong type or an unterminated text. ASSERT_EQ
  // in a helper returns from the helper alone: after a failure here the calling test still runs
  // on.
  void Raw(const char* name, DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(RegSetValueEx(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  }
  // The size includes the terminating zero, so an empty text is stored as one byte, not as a value
  // of size zero.
  void Text(const char* name, const std::string& text) {
    Raw(name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
  }
  HKEY key = nullptr;
};

}  // namespace

// Every value type: a missing value, one of another type, an empty text and
// a text that is no number. Failures leave the output as it was (so the
// loaders take their default); readable texts convert leniently.
TEST_F(RegistryAccessTest, BadValuesGiveDefaultOrSpecifiedResult) {
  const DWORD five = 5;
  Raw("dword", REG_DWORD, &five, 4);
  Raw("binary", REG_BINARY, "\x01\x02", 2);
  Text("empty", "");
  Text("word", "abc");
  // With its terminator this takes 251 bytes, more than the reader's 200-byte text buffer, which
  // gives ERROR_MORE_DATA in the table below.
  Text("long", std::string(250, '7'));

  struct Case {
    const char* value;
    LONG result;            // for numbers
    const char* converted;  // what a number reads as on success
  } cases[] = {
      {"missing", ERROR_FILE_NOT_FOUND, nullptr}, {"dword", ERROR_INVALID_DATA, nullptr},
      {"binary", ERROR_INVALID_DATA, nullptr},    {"empty", ERROR_SUCCESS, "0"},
      {"word", ERROR_SUCCESS, "0"},               {"long", ERROR_MORE_DATA, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // 42 marks an untouched output. The two readable texts, "" and "abc", convert to 0, so a
    // skipped write and a successful conversion cannot be confused.
    int i = 42;
    double d = 42;
    float f = 42;
    short s = 42;
    long l = 42;
    unsigned char u = 42;
    // The last argument 0 keeps a failure silent; VerboseFailuresAreReported covers the value 1.
    EXPECT_EQ(CDatei::GetRegValue(key, c.value, i, 0), c.result);
    EXPECT_EQ(CDatei::GetRegValue(key, c.value, d, 0), c.result);
    EXPECT_EQ(CDatei::GetRegValue(key, c.value, s, 0), c.result);
    EXPECT_EQ(CDatei::GetRegValue(key, c.value, l, 0), c.result);
    EXPECT_EQ(CDatei::GetRegValue(key, c.value, u, 0), c.result);
    LONG fr = CDatei::GetRegValue(key, c.value, f, 0);
    EXPECT_EQ(fr, c.result);
    const bool ok = c.result == ERROR_SUCCESS;
    EXPECT_EQ(i, ok ? 0 : 42);
    EXPECT_EQ(d, ok ? 0.0 : 42.0);
    EXPECT_EQ(s, ok ? 0 : 42);
    EXPECT_EQ(l, ok ? 0 : 42);
    EXPECT_EQ(u, ok ? 0 : 42);
    EXPECT_EQ(f, ok ? 0.0f : 42.0f);

    // Starts as true so that a failed read which stored false would be noticed. Bools are stricter
    // than numbers: a text that reads as 0 for an int is refused here.
    bool b = true;
    LONG br = CDatei::GetRegValue(key, c.value, b, 0);
    EXPECT_EQ(br, ok ? ERROR_INVALID_DATA : c.result);  // "" and "abc" are no bool
    EXPECT_TRUE(b);

    std::string text = "keep";
    LONG tr = CDatei::GetRegValue(key, c.value, text, 0);
    EXPECT_EQ(tr, c.result);
    EXPECT_EQ(text, ok ? (std::strcmp(c.value, "empty") == 0 ? "" : "abc") : "keep");

    // The block read fails in all six cases. Even the REG_BINARY value does not fit, because it
    // holds 2 bytes and the structure is larger.
    WindowPlacement wp;
    wp.left = 42;
    EXPECT_NE(CDatei::GetRegValue(key, c.value, &wp, sizeof wp, 0), ERROR_SUCCESS);
    EXPECT_EQ(wp.left, 42);

    // CRegistryKey sorts the same values differently: the REG_DWORD that CDatei refuses is
    // readable as a DWORD and as a bool, while the texts are readable as float and string.
    CRegistryKey rk(nullptr);
    ASSERT_TRUE(rk.Open(HKEY_CURRENT_USER, kPath));
    int dw = 42;
    float rf = 42;
    bool rb = true;
    std::string rs = "keep";
    // The two bytes 01 02 form a low-byte-first count of 0x0201 = 513 with no elements behind it,
    // so the binary value is refused as an array and the three nines stay.
    std::vector<DWORD> arr(3, 9);
    const bool isDword = std::strcmp(c.value, "dword") == 0;
    EXPECT_EQ(rk.ReadDword(c.value, dw), isDword);
    EXPECT_EQ(dw, isDword ? 5 : 42);
    EXPECT_EQ(rk.ReadBool(c.value, rb), isDword);
    EXPECT_TRUE(rb);
    EXPECT_EQ(rk.ReadFloat(c.value, rf), ok);
    EXPECT_EQ(rf, ok ? 0.0f : 42.0f);
    EXPECT_EQ(rk.ReadString(c.value, rs), ok);
    EXPECT_EQ(rk.ReadDwordArray(c.value, arr), false);
    EXPECT_EQ(arr, std::vector<DWORD>(3, 9));
  }
}

TEST_F(RegistryAccessTest, NumbersRoundTripAsText) {
  Text("sci", "1e3");
  int i = 0;
  double d = 0;
  EXPECT_EQ(CDatei::GetRegValue(key, "sci", i, 0), ERROR_SUCCESS);
  EXPECT_EQ(CDatei::GetRegValue(key, "sci", d, 0), ERROR_SUCCESS);
  // The integer conversion stops at the "e" and yields 1, while the floating-point one takes the
  // exponent and yields 1000.
  EXPECT_EQ(i, 1);
  EXPECT_EQ(d, 1000.0);

  CDatei::SetRegValue(key, "d", 0.125, 1);
  CDatei::SetRegValue(key, "f", 2.5f, 1);
  CDatei::SetRegValue(key, "i", -17, 1);
  CDatei::SetRegValue(key, "l", 1234567L, 1);
  CDatei::SetRegValue(key, "s", static_cast<short>(-3), 1);
  CDatei::SetRegValue(key, "u", static_cast<unsigned char>(200), 1);
  // A double is written in exponent form and a float with six fixed decimals, so the two types
  // leave differently shaped texts in the registry.
  EXPECT_EQ(UserText(kPath, "d"), "1.250000e-01");
  EXPECT_EQ(UserText(kPath, "f"), "2.500000");
  EXPECT_EQ(UserText(kPath, "i"), "-17");
  EXPECT_EQ(UserText(kPath, "l"), "1234567");
  EXPECT_EQ(UserText(kPath, "s"), "-3");
  EXPECT_EQ(UserText(kPath, "u"), "200");
  unsigned char u = 0;
  CDatei::GetRegValue(key, "u", u, 0);
  EXPECT_EQ(u, 200);
  // The writes above ran with reporting switched on, so a count of zero means that none of them
  // failed.
  EXPECT_EQ(ui.count(), 0u);
}

TEST_F(RegistryAccessTest, BoolsAndTexts) {
  Text("upper", "TRUE");
  Text("mixed", "False");
  bool b = false;
  EXPECT_EQ(CDatei::GetRegValue(key, "upper", b, 0), ERROR_SUCCESS);
  EXPECT_TRUE(b);
  EXPECT_EQ(CDatei::GetRegValue(key, "mixed", b, 0), ERROR_SUCCESS);
  EXPECT_FALSE(b);
  // The stored text is "true" for 1, but 2 gives "false": the writer does not treat every nonzero
  // number as true.
  CDatei::SetRegBool(key, "two", 2, 1);
  CDatei::SetRegBool(key, "one", 1, 1);
  EXPECT_EQ(UserText(kPath, "two"), "false");
  EXPECT_EQ(UserText(kPath, "one"), "true");

  // 199 characters fit the 200-byte buffer, 200 do not.
  Text("t199", std::string(199, 'x'));
  Text("t200", std::string(200, 'x'));
  // Three bytes without a terminating zero. Registry texts may be stored that way, so both readers
  // have to end the text by the stored size instead of searching for a zero.
  Raw("unterminated", REG_SZ, "abc", 3);
  std::string t = "keep";
  EXPECT_EQ(CDatei::GetRegValue(key, "t199", t, 0), ERROR_SUCCESS);
  EXPECT_EQ(t.size(), 199u);
  t = "keep";
  EXPECT_NE(CDatei::GetRegValue(key, "t200", t, 0), ERROR_SUCCESS);
  EXPECT_EQ(t, "keep");
  EXPECT_EQ(CDatei::GetRegValue(key, "unterminated", t, 0), ERROR_SUCCESS);
  EXPECT_EQ(t, "abc");
  CRegistryKey rk;
  ASSERT_TRUE(rk.Open(HKEY_CURRENT_USER, kPath));
  EXPECT_TRUE(rk.ReadString("unterminated", t));
  EXPECT_EQ(t, "abc");
  EXPECT_FALSE(rk.ReadString("t200", t));
}

TEST_F(RegistryAccessTest, VerboseFailuresAreReported) {
  int i = 0;
  CDatei::GetRegValue(key, "nothing", i, 0);
  EXPECT_EQ(ui.count(), 0u);
  CDatei::GetRegValue(key, "nothing", i, 1);
  ASSERT_EQ(ui.count(), 1u);
  EXPECT_EQ(ui.last().text, "GetRegValue [nothing] - " + SystemErrorText(ERROR_FILE_NOT_FOUND));
  // A null key makes the write fail. The check covers the start of the message alone, since the
  // rest is the system's error text.
  CDatei::SetRegValue(nullptr, "x", 1, 1);
  ASSERT_EQ(ui.count(), 2u);
  EXPECT_EQ(ui.last().text.rfind("SetRegValue [x] - ", 0), 0u);
}

TEST_F(RegistryAccessTest, RegistryKeyValues) {
  CRegistryKey rk;
  // Open does not create a missing key; Create, two lines down, does.
  EXPECT_FALSE(rk.Open(HKEY_CURRENT_USER, "Software\\Quorvel\\Nothing"));
  EXPECT_NE(rk.GetLastResult(), ERROR_SUCCESS);
  ASSERT_TRUE(rk.Create(HKEY_CURRENT_USER, "Software\\Quorvel\\Test\\Sub"));
  // REG_BINARY keeps the four raw bytes of the float, so the value comes back bit for bit without
  // passing through decimal text.
  ASSERT_TRUE(rk.WriteFloat("fb", 3.14159f, REG_BINARY));
  EXPECT_EQ(rk.GetLastType(), REG_BINARY);
  EXPECT_EQ(rk.GetLastSize(), 4u);
  ASSERT_TRUE(rk.WriteFloat("fs", 0.5f, REG_SZ));
  // A float cannot be written as REG_DWORD, and the refusal leaves no value behind.
  EXPECT_FALSE(rk.WriteFloat("fd", 1.0f, REG_DWORD));
  EXPECT_FALSE(rk.ValueExists("fd"));
  float f = 0;
  EXPECT_TRUE(rk.ReadFloat("fb", f));
  EXPECT_EQ(f, 3.14159f);
  EXPECT_TRUE(rk.ReadFloat("fs", f));
  EXPECT_EQ(f, 0.5f);

  ASSERT_TRUE(rk.WriteDword("dw", 0x12345678u));
  int dw = 0;
  unsigned short w = 0;
  bool b = false;
  EXPECT_TRUE(rk.ReadDword("dw", dw));
  EXPECT_EQ(dw, 0x12345678);
  // Reading the DWORD as a word keeps the low 16 bits: 0x12345678 gives 0x5678.
  EXPECT_TRUE(rk.ReadWord("dw", w));
  EXPECT_EQ(w, 0x5678);
  EXPECT_TRUE(rk.ReadBool("dw", b));
  EXPECT_TRUE(b);
  EXPECT_TRUE(rk.WriteString("s", "text"));
  EXPECT_FALSE(rk.ReadDword("s", dw));  // a text is no DWORD

  std::vector<DWORD> ten;
  for (DWORD i = 0; i < 10; ++i) ten.push_back(100 + i);
  ASSERT_TRUE(rk.WriteDwordArray("arr", ten));
  // The caller's vector fixes the number of elements. Ten stored values fill out[0] to out[9] and
  // the other eight become 0 instead of keeping 7; a vector of four gets the first four.
  std::vector<DWORD> out(18, 7);
  EXPECT_TRUE(rk.ReadDwordArray("arr", out));
  ASSERT_EQ(out.size(), 18u);
  EXPECT_EQ(out[9], 109u);
  EXPECT_EQ(out[10], 0u);
  EXPECT_EQ(out[17], 0u);
  std::vector<DWORD> small(4);
  EXPECT_TRUE(rk.ReadDwordArray("arr", small));
  EXPECT_EQ(small, (std::vector<DWORD>{100, 101, 102, 103}));

  // An archive whose count claims more than it holds is refused.
  const BYTE lying[] = {100, 0, 1, 0, 0, 0};
  // The raw handle is needed to plant a block whose count, 100, disagrees with its single element.
  HKEY sub = rk.GetKey();
  ASSERT_EQ(RegSetValueEx(sub, "lying", 0, REG_BINARY, lying, sizeof lying), ERROR_SUCCESS);
  std::vector<DWORD> keep(2, 5);
  EXPECT_FALSE(rk.ReadDwordArray("lying", keep));
  EXPECT_EQ(keep, std::vector<DWORD>(2, 5));
  rk.Close();
  EXPECT_EQ(rk.GetKey(), nullptr);

  // KeyExists tests the path without leaving the key open in the object.
  CRegistryKey probe;
  EXPECT_TRUE(probe.KeyExists(HKEY_CURRENT_USER, kPath));
  EXPECT_EQ(probe.GetKey(), nullptr);
  // "old" shows that the list is replaced, not extended. The deeper key Sub is not listed, because
  // direct children alone count, and a failed call empties the list.
  std::vector<std::string> subs{"old"};
  EXPECT_TRUE(CRegistryKey::EnumSubKeys(HKEY_CURRENT_USER, "Software\\Quorvel", subs));
  EXPECT_EQ(subs, std::vector<std::string>{"Test"});
  EXPECT_FALSE(CRegistryKey::EnumSubKeys(HKEY_CURRENT_USER, "Software\\Nowhere", subs));
  EXPECT_TRUE(subs.empty());
}

TEST(DwordArchive, LargeCountsUseTheLongHeader) {
  std::vector<DWORD> big(70000, 3);
  big[69999] = 9;
  std::vector<BYTE> block = SerializeDwordArray(big);
  // A count above 65535 does not fit the two-byte header. It is written as FF FF followed by a
  // four-byte count, so 70000 elements take 6 + 280000 = 280006 bytes.
  ASSERT_EQ(block.size(), 6u + 4u * 70000u);
  EXPECT_EQ(block[0], 0xFF);
  EXPECT_EQ(block[1], 0xFF);
  std::vector<DWORD> back;
  ASSERT_TRUE(DeserializeDwordArray(block.data(), block.size(), back));
  EXPECT_EQ(back, big);
  // One byte short of the announced elements is refused, and so is a single byte, which cannot
  // even hold the short header.
  EXPECT_FALSE(DeserializeDwordArray(block.data(), block.size() - 1, back));
  EXPECT_FALSE(DeserializeDwordArray(block.data(), 1, back));
}

TEST_F(RegistryAccessTest, LookupTakesUserRootBeforeMachineRoot) {
  PutText(HKEY_LOCAL_MACHINE, "Software\\Quorvel\\Both", "a", "1");
  PutText(HKEY_LOCAL_MACHINE, "Software\\Quorvel\\Both", "b", "2");
  PutText(HKEY_CURRENT_USER, "Software\\Quorvel\\Both", "b", "3");
  CRegLookup reg("Software\\Quorvel\\Both");
  int a = 0, b = 0, c = 0;
  // The result names the root that supplied the value: "a" exists in the machine root alone, "b"
  // in both, where the user's 3 hides the machine's 2, and "c" in neither, which gives the passed
  // default 9.
  EXPECT_EQ(reg.Read("a", a, 9), CRegLookup::kMachine);
  EXPECT_EQ(reg.Read("b", b, 9), CRegLookup::kUser);
  EXPECT_EQ(reg.Read("c", c, 9), CRegLookup::kDefault);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 3);
  EXPECT_EQ(c, 9);
}
