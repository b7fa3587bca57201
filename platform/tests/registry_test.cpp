/*
 * Exercises the Reg* calls against a store kept in SQLite files, from path handling and buffer
 * sizes to damaged files, locks, processes and threads. Small helpers open a key, write a value
 * and read its bytes back, and the tests compare the result with what was written. user.db and
 * machine.db lie in the directory named by QUORVEL_REGISTRY_DIR, and ResetRegistryStore ends the
 * open handles so that the next call opens the files again. That reset has to come before a fork,
 * before a file is altered from outside and before a test shows that data were really stored. The
 * tests count on starting without leftovers: two of them list the subkeys of the same Methods key
 * and expect different names.
 */
#include "platform/registry.h"
#include "platform/registry_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/language.h"
#include "platform/testing/test_support.h"

namespace fs = std::filesystem;

namespace {

// Three levels below a root. Creating this path also creates the parents that are missing, so
// tests can start with it on an empty store.
const char* const kPath = "Software\\Quorvel\\Velmora";

// The variable must be set, since a path cannot be built from a null pointer. It is read anew at
// each call, so a test that unsets it has to fetch the directory first.
fs::path RegistryDir() { return std::getenv("QUORVEL_REGISTRY_DIR"); }

// Opens the key or creates it; disposition, when given, tells which. A failure is recorded but
// does not stop the test, which then goes on with the handle it got. The caller closes the handle.
HKEY Create(HKEY root, const char* path, DWORD* disposition = nullptr) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyEx(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                           &key, disposition),
            ERROR_SUCCESS)
      << path;
  return key;
}

// Counts the terminating zero as data, so "COM3" is stored as 5 bytes. The result code is returned
// unchecked because some tests expect a particular error.
LONG SetText(HKEY key, const char* name, const std::string& text) {
  return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1));
}

// Hands over the number's bytes as they lie in memory: on a little-endian machine 49 is stored as
// 31 00 00 00, which the batch test compares.
LONG SetDword(HKEY key, const char* name, DWORD v) {
  return RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
}

// The stored bytes of a value, or nullopt when the query fails.
std::optional<std::string> Query(HKEY key, const char* name, DWORD* type = nullptr) {
  // Two calls: the first has a null data pointer and yields only the size, the second fills a
  // buffer of that size.
  DWORD size = 0;
  if (RegQueryValueEx(key, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  std::string data(size, '\0');
  // For an empty value size is 0, but data.data() is still not null, so this stays a request for
  // data and gives an empty string, not nullopt.
  if (RegQueryValueEx(key, name, nullptr, type, reinterpret_cast<BYTE*>(data.data()), &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  // The second call sets size again. If another writer shortened the value between the two calls,
  // the unused tail is cut off here; if it grew, the call above fails and the result is nullopt.
  data.resize(size);
  return data;
}

// Collects the names by counting the index up until ERROR_NO_MORE_ITEMS, in the order in which the
// store delivers them. The key must not change meanwhile, or the indexes shift.
std::vector<std::string> SubKeys(HKEY key) {
  std::vector<std::string> names;
  char name[256];
  for (DWORD i = 0;; ++i) {
    // Goes in as the size of the buffer and comes out as the length of the name without its zero,
    // so it must be set again in each round. 256 bytes hold the longest key name of 255 characters
    // and the zero.
    DWORD cch = sizeof name;
    LONG r = RegEnumKeyEx(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    EXPECT_EQ(r, ERROR_SUCCESS);
    // EXPECT_EQ only records the error. Without this break a call that keeps failing, as on a bad
    // handle, would loop forever.
    if (r != ERROR_SUCCESS) break;
    EXPECT_EQ(cch, std::strlen(name));
    names.emplace_back(name);
  }
  return names;
}

// The same loop as in SubKeys, for values. The null type and data pointers ask for names only; a
// key's default value would appear as an empty name.
std::vector<std::string> ValueNames(HKEY key) {
  std::vector<std::string> names;
  char name[256];
  for (DWORD i = 0;; ++i) {
    DWORD cch = sizeof name;
    LONG r = RegEnumValue(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    EXPECT_EQ(r, ERROR_SUCCESS);
    if (r != ERROR_SUCCESS) break;
    names.emplace_back(name);
  }
  return names;
}

// Binary mode keeps the bytes unchanged for comparison. A file that cannot be opened gives an
// empty string, not an error.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs body in a child process and returns the child's exit status (0 = fine).
template <class Body>
int InChild(Body body) {
  platform::ResetRegistryStore();  // the child must not share the parent's connections
  pid_t pid = fork();
  // _exit skips the exit handlers and the flushing of buffers inherited from the parent, which
  // would otherwise run twice. A failed EXPECT in the child would be recorded only there, so body
  // has to report through its return value.
  if (pid == 0) _exit(body());
  // Stays -1 if waitpid fails, which does not decode as a normal exit and so ends up as 128 below.
  int status = -1;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives 128, which is distinct from the small step numbers a body
  // returns.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

}  // namespace

TEST(Registry, CreatesPathsAndOpensThemWithoutRegardToCase) {
  DWORD disposition = 0;
  // The closing backslash adds no further element: the same key is found below without it.
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Quorvel\\KDX Vedozodi\\settings\\", &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  ASSERT_EQ(SetText(key, "ActiveConfig", "default"), ERROR_SUCCESS);
  RegCloseKey(key);

  // Differs from the first path only in case, so it must find that key and create nothing.
  key = Create(HKEY_CURRENT_USER, "SOFTWARE\\quorvel\\kdx vedozodi\\SETTINGS", &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  // The length 8 is needed for the expected string, since a plain literal would end at the zero:
  // seven letters and the terminator.
  EXPECT_EQ(Query(key, "activeconfig"), std::string("default\0", 8));
  RegCloseKey(key);

  HKEY sw = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "software\\QUORVEL", 0, KEY_READ, &sw), ERROR_SUCCESS);
  EXPECT_EQ(SubKeys(sw), std::vector<std::string>{"KDX Vedozodi"});  // the case it was made with

  // "" and null open the same key again, as a handle of its own.
  for (const char* same : {"", static_cast<const char*>(nullptr)}) {
    HKEY again = nullptr;
    ASSERT_EQ(RegOpenKeyEx(sw, same, 0, KEY_READ, &again), ERROR_SUCCESS);
    EXPECT_NE(again, sw);
    EXPECT_EQ(SubKeys(again), std::vector<std::string>{"KDX Vedozodi"});
    EXPECT_EQ(RegCloseKey(again), ERROR_SUCCESS);
  }
  RegCloseKey(sw);

  // Non-ASCII letters fold too.
  HKEY umlaut = Create(HKEY_CURRENT_USER, "Software\\Überwachung\\Größe");
  RegCloseKey(umlaut);
  // Ü and ö change case between the two spellings, while ß is written alike in both.
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "software\\überwachung\\GRÖßE", 0, KEY_READ, &umlaut),
            ERROR_SUCCESS);
  RegCloseKey(umlaut);
}

TEST(Registry, MissingKeysValuesAndBadHandles) {
  // Starts with a value that is not null, so the check below proves that the failed open itself
  // cleared the handle.
  HKEY key = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x1234));
  // A failed open leaves a null handle, on which every read fails.
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Nowhere", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(RegQueryValueEx(key, "x", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);

  // From here the handle is valid, so the errors say that the name is missing and no longer that
  // the handle is bad.
  key = Create(HKEY_CURRENT_USER, kPath);
  EXPECT_EQ(RegQueryValueEx(key, "missing", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValue(key, "missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKey(key, "missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteTree(key, "missing"), ERROR_FILE_NOT_FOUND);
  // Key names are limited to 255 characters per element, as on Windows.
  HKEY sub = nullptr;
  // One character over the limit. pop_back then brings the name to exactly 255, which must be
  // accepted, so both sides of the limit are covered.
  std::string longName(256, 'k');
  EXPECT_EQ(RegCreateKeyEx(key, longName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
            ERROR_INVALID_PARAMETER);
  longName.pop_back();
  EXPECT_EQ(RegCreateKeyEx(key, longName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(sub);
  // The variable keeps its old value after the close, and the loop below uses it as the closed
  // handle.
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  // Closed and made-up handles are refused by every call.
  HKEY made_up = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0xdeadbeef));
  for (HKEY bad : {key, made_up}) {
    DWORD v = 1, size = sizeof v;
    char name[16];
    DWORD cch = sizeof name;
    HKEY sub = nullptr;
    // For the first handle this is a second close, which must be refused like a close of a handle
    // that never existed.
    EXPECT_EQ(RegCloseKey(bad), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyEx(bad, "", 0, KEY_READ, &sub), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCreateKeyEx(bad, "x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueEx(bad, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetDword(bad, "v", 1), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegDeleteValue(bad, "v"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegDeleteTree(bad, nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegEnumKeyEx(bad, 0, name, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryInfoKey(bad, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr),
              ERROR_INVALID_HANDLE);
  }
  // The predefined roots need no opening and survive a close.
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  // Shows that the close of the root had no effect: a path still opens from it.
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kPath, 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST(Registry, TypedValuesKeepTheirBytesAndType) {
  // One row of the table: what is written under a type and what must come back, which differs
  // where the store adds terminators.
  struct Case {
    DWORD type;
    std::string given;   // bytes handed to RegSetValueEx
    std::string stored;  // bytes read back
  };
  // Eight different bytes, so a swapped or cut value would show. Both columns take them from
  // memory, which makes the row independent of byte order.
  const std::uint64_t q = 0x0123456789ABCDEFull;
  // Strings with zeros inside need their length spelled out. Text gets a missing terminator, so an
  // empty REG_SZ comes back as 1 byte, while an empty REG_BINARY stays at 0 bytes. A REG_MULTI_SZ
  // needs two zeros at its end, one for the last string and one for the list: the 4 bytes a, 0, b,
  // c become 6.
  const Case cases[] = {
      {REG_SZ, std::string("COM3\0", 5), std::string("COM3\0", 5)},
      {REG_SZ, "no zero", std::string("no zero\0", 8)},  // a terminator is always stored
      {REG_SZ, "", std::string("\0", 1)},
      {REG_EXPAND_SZ, std::string("%HOME%\0", 7), std::string("%HOME%\0", 7)},
      {REG_MULTI_SZ, std::string("a\0bc\0\0", 6), std::string("a\0bc\0\0", 6)},
      {REG_MULTI_SZ, std::string("a\0bc", 4), std::string("a\0bc\0\0", 6)},
      {REG_BINARY, std::string("\x00\x01\xFF\x00", 4), std::string("\x00\x01\xFF\x00", 4)},
      {REG_BINARY, "", ""},
      {REG_DWORD, std::string("\x2A\0\0\0", 4), std::string("\x2A\0\0\0", 4)},
      {REG_QWORD, std::string(reinterpret_cast<const char*>(&q), 8),
       std::string(reinterpret_cast<const char*>(&q), 8)},
  };
  HKEY key = Create(HKEY_CURRENT_USER, kPath);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    // The names run from v0 to v9 in table order; the check after the reopening relies on v9
    // belonging to cases[9].
    std::string name = "v" + std::to_string(n++);
    ASSERT_EQ(RegSetValueEx(key, name.c_str(), 0, c.type,
                            reinterpret_cast<const BYTE*>(c.given.data()),
                            static_cast<DWORD>(c.given.size())),
              ERROR_SUCCESS);
    DWORD type = REG_NONE;
    EXPECT_EQ(Query(key, name.c_str(), &type), c.stored);
    EXPECT_EQ(type, c.type);
  }
  // The data survive closing and reopening the databases.
  RegCloseKey(key);
  // Ends the connections, so the query below has to get its data from the file.
  platform::ResetRegistryStore();
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kPath, 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(Query(key, "v9"), cases[9].stored);
  RegCloseKey(key);
}

TEST(Registry, QueryBufferSizes) {
  HKEY key = Create(HKEY_CURRENT_USER, kPath);
  ASSERT_EQ(SetText(key, "Port", "/dev/ttyS0"), ERROR_SUCCESS);  // 11 bytes with the zero
  DWORD type = 0, size = 0;
  // A null data pointer only asks for type and size; a null size too is just an existence test.
  EXPECT_EQ(RegQueryValueEx(key, "Port", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(size, 11u);
  EXPECT_EQ(RegQueryValueEx(key, "Port", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);

  char buf[32];
  // A known filling makes it visible whether a refused query touched the buffer.
  std::memset(buf, 'x', sizeof buf);
  // One byte short of the 11 needed. The call must report the full size so that the caller can try
  // again with enough room.
  size = 10;
  EXPECT_EQ(RegQueryValueEx(key, "Port", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 11u);
  EXPECT_EQ(buf[0], 'x');  // nothing half written
  size = 11;
  EXPECT_EQ(RegQueryValueEx(key, "Port", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(buf, "/dev/ttyS0");
  // Room for data but no size: the call could not know how much it may write, so it is refused.
  EXPECT_EQ(RegQueryValueEx(key, "Port", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), nullptr),
            ERROR_INVALID_PARAMETER);
  // Four bytes are announced but the pointer is null, so there is nothing to copy from.
  EXPECT_EQ(RegSetValueEx(key, "Port", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
}

TEST(Registry, ValueNamesAndTheDefaultValue) {
  HKEY key = Create(HKEY_CURRENT_USER, kPath);
  ASSERT_EQ(SetText(key, "graph.m_xPoints", "100"), ERROR_SUCCESS);
  // Names match without regard to case, so this replaces the data, while the value keeps the
  // spelling of its first write, as the list below shows.
  ASSERT_EQ(SetText(key, "GRAPH.M_XPOINTS", "200"), ERROR_SUCCESS);  // the same value
  EXPECT_EQ(ValueNames(key), std::vector<std::string>{"graph.m_xPoints"});
  EXPECT_EQ(Query(key, "Graph.M_xPoints"), std::string("200\0", 4));

  // A key's default value: the empty and the null name.
  EXPECT_EQ(RegQueryValueEx(key, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  // Null and "" are one name: what is written through either is read through the other. Until this
  // write the default value does not exist.
  ASSERT_EQ(SetText(key, nullptr, "standard"), ERROR_SUCCESS);
  EXPECT_EQ(Query(key, ""), std::string("standard\0", 9));
  ASSERT_EQ(SetText(key, "", "other"), ERROR_SUCCESS);
  EXPECT_EQ(Query(key, nullptr), std::string("other\0", 6));
  // Deletes only the default value. The named value next to it must still be there, which the
  // queries below confirm.
  EXPECT_EQ(RegDeleteValue(key, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(Query(key, ""), std::nullopt);
  EXPECT_EQ(Query(key, "graph.m_xPoints"), std::string("200\0", 4));

  // Names that look like SQL are names like any other.
  const char* odd = "x'); DROP TABLE vals; --";
  ASSERT_EQ(SetText(key, odd, "kept"), ERROR_SUCCESS);
  EXPECT_EQ(Query(key, odd), std::string("kept\0", 5));
  // An older value is still readable, so the odd name was stored as data and not run as part of a
  // statement.
  EXPECT_EQ(Query(key, "graph.m_xPoints"), std::string("200\0", 4));
  RegCloseKey(key);
}

TEST(Registry, EnumerationAndKeyInfo) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Quorvel\\Methods");
  // Made in an order that is not sorted, so the sorted list below cannot simply be the order of
  // creation.
  for (const char* name : {"beta", "Alpha", "gamma-long-name", "Delta"}) RegCloseKey(Create(key, name));
  ASSERT_EQ(SetText(key, "b", "12345"), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, "A", 7), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, "Comment", 7), ERROR_SUCCESS);

  // Sorted without regard to case. By plain byte order the capitals would come first, with "Delta"
  // before "beta" and "Comment" before "b".
  EXPECT_EQ(SubKeys(key), (std::vector<std::string>{"Alpha", "beta", "Delta", "gamma-long-name"}));
  EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"A", "b", "Comment"}));

  // A name buffer without room for the zero gives ERROR_MORE_DATA and the length needed.
  char name[16];
  // "Alpha" has 5 letters and needs 6 bytes with its zero. The length reported on failure leaves
  // the zero out, so a caller must add one before trying again.
  DWORD cch = 5;
  EXPECT_EQ(RegEnumKeyEx(key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  EXPECT_EQ(cch, 5u);
  cch = 6;
  EXPECT_EQ(RegEnumKeyEx(key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Alpha");
  EXPECT_EQ(cch, 5u);

  // Values enumerate with type and data, with the same buffer rules as a query.
  DWORD type = 0, size = 2;
  BYTE data[8];
  cch = sizeof name;
  EXPECT_EQ(RegEnumValue(key, 1, name, &cch, nullptr, &type, data, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u);
  // Both sizes are set again because the failed call may have changed them.
  size = sizeof data;
  cch = sizeof name;
  EXPECT_EQ(RegEnumValue(key, 1, name, &cch, nullptr, &type, data, &size), ERROR_SUCCESS);
  EXPECT_STREQ(name, "b");
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_STREQ(reinterpret_cast<char*>(data), "12345");
  cch = sizeof name;
  // Three values have the indexes 0 to 2, so 3 is the first one past the end.
  EXPECT_EQ(RegEnumValue(key, 3, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  DWORD subKeys = 0, maxSubKeyLen = 0, values = 0, maxNameLen = 0, maxValueLen = 0;
  ASSERT_EQ(RegQueryInfoKey(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKeyLen, nullptr, &values,
                            &maxNameLen, &maxValueLen, nullptr, nullptr),
            ERROR_SUCCESS);
  // The name lengths leave out the zero: "gamma-long-name" gives 15 and "Comment" 7. The longest
  // data count it: "12345" takes 6 bytes, against 4 for each DWORD.
  EXPECT_EQ(subKeys, 4u);
  EXPECT_EQ(maxSubKeyLen, 15u);
  EXPECT_EQ(values, 3u);
  EXPECT_EQ(maxNameLen, 7u);
  EXPECT_EQ(maxValueLen, 6u);

  // A key without subkeys must end the enumeration at index 0.
  HKEY leaf = nullptr;
  ASSERT_EQ(RegOpenKeyEx(key, "Alpha", 0, KEY_READ, &leaf), ERROR_SUCCESS);
  cch = sizeof name;
  EXPECT_EQ(RegEnumKeyEx(leaf, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(leaf);
  RegCloseKey(key);
}

TEST(Registry, DeletingKeysAndTrees) {
  HKEY methods = Create(HKEY_CURRENT_USER, "Software\\Quorvel\\Methods");
  // Creates all three levels and returns the handle of the lowest, Deep. This handle later shows
  // that deleting A reaches the keys two levels down.
  HKEY a = Create(methods, "A\\Inner\\Deep");
  ASSERT_EQ(SetDword(a, "x", 1), ERROR_SUCCESS);
  // Creates B and closes it at once; the next line then opens the key that already exists.
  RegCloseKey(Create(methods, "B"));
  HKEY b = Create(methods, "B");
  ASSERT_EQ(SetDword(b, "y", 2), ERROR_SUCCESS);

  // RegDeleteKey refuses a key with subkeys, as on Windows.
  EXPECT_EQ(RegDeleteKey(methods, "A"), ERROR_ACCESS_DENIED);
  // B holds a value but no subkeys, so it may go, and its value goes with it. The lower-case name
  // finds it too.
  EXPECT_EQ(RegDeleteKey(methods, "b"), ERROR_SUCCESS);
  EXPECT_EQ(SubKeys(methods), std::vector<std::string>{"A"});

  // A handle to a deleted key stays a valid handle but finds nothing, and a
  // new key of the same name does not bring the old handle back.
  DWORD v = 0, size = sizeof v;
  EXPECT_EQ(RegQueryValueEx(b, "y", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size),
            ERROR_KEY_DELETED);
  // B exists again now, but b still belongs to the deleted key. If handles were matched by path
  // alone, the write below would land in the new key.
  RegCloseKey(Create(methods, "B"));
  EXPECT_EQ(SetDword(b, "y", 3), ERROR_KEY_DELETED);
  // A handle of a deleted key is still open and has to be closed like any other.
  EXPECT_EQ(RegCloseKey(b), ERROR_SUCCESS);

  // RegDeleteTree takes everything below; with a null name it empties the key itself.
  EXPECT_EQ(RegDeleteTree(methods, "a\\"), ERROR_SUCCESS);
  EXPECT_EQ(SetDword(a, "x", 1), ERROR_KEY_DELETED);
  RegCloseKey(a);
  HKEY gone = nullptr;
  EXPECT_EQ(RegOpenKeyEx(methods, "A\\Inner", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
  // Gives the key a value and a nested subkey, so that emptying it has both kinds of content to
  // remove.
  ASSERT_EQ(SetDword(methods, "z", 1), ERROR_SUCCESS);
  RegCloseKey(Create(methods, "C\\D"));
  EXPECT_EQ(RegDeleteTree(methods, nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(SubKeys(methods).empty());
  EXPECT_TRUE(ValueNames(methods).empty());
  ASSERT_EQ(SetDword(methods, "z", 2), ERROR_SUCCESS);  // the key itself is still there

  // A root cannot be deleted.
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);
  RegCloseKey(methods);
}

TEST(Registry, RootsAreSeparateFilesAndHandlesEndWithAReset) {
  HKEY user = Create(HKEY_CURRENT_USER, kPath);
  HKEY machine = Create(HKEY_LOCAL_MACHINE, kPath);
  // The same path under both roots, but different value names: a shared store would let one root
  // see the other's value.
  ASSERT_EQ(SetText(user, "where", "user"), ERROR_SUCCESS);
  ASSERT_EQ(SetText(machine, "only", "machine"), ERROR_SUCCESS);
  EXPECT_EQ(Query(user, "only"), std::nullopt);
  EXPECT_EQ(Query(machine, "where"), std::nullopt);
  EXPECT_TRUE(fs::exists(RegistryDir() / "user.db"));
  EXPECT_TRUE(fs::exists(RegistryDir() / "machine.db"));

  // Deliberately without closing first: the two handles are still open here and must be refused
  // afterwards, even by RegCloseKey.
  platform::ResetRegistryStore();
  EXPECT_EQ(SetText(user, "where", "x"), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(machine), ERROR_INVALID_HANDLE);
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kPath, 0, KEY_READ, &machine), ERROR_SUCCESS);
  EXPECT_EQ(Query(machine, "only"), std::string("machine\0", 8));
  RegCloseKey(machine);
}

TEST(Registry, UserRootFollowsTheEnvironment) {
  const fs::path base = velmora::testing::TestDir();
  // A setting of XDG_CONFIG_HOME and the file that must then appear. An absolute path is used;
  // otherwise the store lies under .config in HOME.
  struct Case {
    std::optional<std::string> xdg;  // nullopt: unset
    fs::path expected;
  };
  const Case cases[] = {
      {(base / "xdg").string(), base / "xdg/Quorvel/registry/user.db"},
      {std::nullopt, base / "home/.config/Quorvel/registry/user.db"},
      {"relative/path", base / "home/.config/Quorvel/registry/user.db"},  // not absolute: ignored
  };
  // The old settings are copied into strings before anything is changed, because setenv and
  // unsetenv can invalidate the pointers that getenv returned.
  std::string savedDir = RegistryDir();
  const char* savedHome = std::getenv("HOME");
  std::string home = savedHome ? savedHome : "";
  const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
  // Keeps unset apart from set but empty, so that the restore at the end can bring back either
  // state.
  std::optional<std::string> xdg = savedXdg ? std::optional<std::string>(savedXdg) : std::nullopt;

  // This variable names the directory outright, so it has to go before the other two can decide
  // the place.
  unsetenv("QUORVEL_REGISTRY_DIR");
  setenv("HOME", (base / "home").c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::error_code ec;
    // The second and third case expect the same file. Without this the file left by the second
    // would let the third pass.
    fs::remove_all(base / "home", ec);
    if (c.xdg) setenv("XDG_CONFIG_HOME", c.xdg->c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
    // Drops the store opened for the previous case, so that Create has to work out the path again.
    platform::ResetRegistryStore();
    HKEY key = Create(HKEY_CURRENT_USER, kPath);
    RegCloseKey(key);
    EXPECT_TRUE(fs::exists(c.expected));
  }
  // Lets go of the last case's store before the variables return, so later calls open the usual
  // directory. The loop uses EXPECT and not ASSERT, so a failed check still reaches this restore.
  platform::ResetRegistryStore();
  setenv("QUORVEL_REGISTRY_DIR", savedDir.c_str(), 1);
  if (savedHome) setenv("HOME", home.c_str(), 1); else unsetenv("HOME");
  if (xdg) setenv("XDG_CONFIG_HOME", xdg->c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
}

// A damaged store is moved aside, reported, and the program goes on with an empty one.
TEST(Registry, CorruptStoreIsMovedAsideAndReplaced) {
  // Two kinds of damage: a file that is no database at all, and a real one with a single block
  // overwritten.
  enum Damage { kNotADatabase, kDamagedPage };
  for (Damage damage : {kNotADatabase, kDamagedPage}) {
    SCOPED_TRACE(damage);
    platform::ResetRegistryStore();
    std::error_code ec;
    // Also clears away what the first round moved aside; otherwise the second round would count
    // two such files.
    for (const auto& entry : fs::directory_iterator(RegistryDir())) fs::remove(entry.path(), ec);
    const fs::path db = RegistryDir() / "user.db";
    if (damage == kNotADatabase) {
      // Without a valid database header this cannot be read as a store at all.
      std::ofstream(db, std::ios::binary) << std::string(5000, 'Q') << "\r\n";
    } else {
      HKEY key = Create(HKEY_CURRENT_USER, kPath);
      // Joins the 2000 writes into one transaction. It ends with this block, after key has been
      // closed, and commits then.
      platform::RegistryBatch batch;
      for (int i = 0; i < 2000; ++i)
        SetText(key, ("value" + std::to_string(i)).c_str(), std::string(40, 'a'));
      RegCloseKey(key);
    }
    // The store must be closed before its file is altered, or an open connection could write over
    // the damage or answer from its cache.
    platform::ResetRegistryStore();
    if (damage == kDamagedPage) {
      // The block overwritten next covers bytes 8192 to 12287. The file must be longer than 16384,
      // so the damage lies inside it and does not extend it.
      ASSERT_GT(fs::file_size(db), 4u * 4096);
      std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
      // Skips the first two blocks of 4096 bytes, so the header stays valid and the file still
      // looks like a database. Opening for both reading and writing keeps the rest of the
      // contents.
      f.seekp(2 * 4096);
      f << std::string(4096, '\xA5');
    }
    // Taken after the damage was done, since this is the state that the file set aside must
    // preserve.
    const std::string original = ReadFile(db);
    // Throws away messages from earlier steps, so those taken below come from this open alone.
    platform::TakeRegistryStoreMessages();

    ::testing::internal::CaptureStderr();
    HKEY key = nullptr;
    // The first access finds the damage. In the second round the key did exist, so not finding it
    // shows that an empty store has taken over.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kPath, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    std::string err = ::testing::internal::GetCapturedStderr();
    std::string messages = platform::TakeRegistryStoreMessages();
    EXPECT_NE(messages.find(db.string()), std::string::npos) << messages;
    EXPECT_NE(messages.find("moved to"), std::string::npos) << messages;
    EXPECT_NE(err.find(messages), std::string::npos) << err;
    // Taking the messages also clears them, so a second call gives nothing.
    EXPECT_EQ(platform::TakeRegistryStoreMessages(), "");

    std::vector<fs::path> aside;
    // The prefix leaves out the new user.db, and a write-ahead log moved along with the damaged
    // file is not counted as a second copy.
    for (const auto& entry : fs::directory_iterator(RegistryDir()))
      if (entry.path().filename().string().rfind("user.db.corrupt-", 0) == 0 &&
          entry.path().extension() != ".db-wal")
        aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadFile(aside[0]), original);  // kept byte for byte for a person to look at

    key = Create(HKEY_CURRENT_USER, kPath);
    ASSERT_EQ(SetText(key, "fresh", "yes"), ERROR_SUCCESS);
    RegCloseKey(key);
    // The replacement has to be a lasting store: the value must survive a reopening, and no new
    // damage may be reported.
    platform::ResetRegistryStore();
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kPath, 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, "fresh"), std::string("yes\0", 4));
    RegCloseKey(key);
    EXPECT_EQ(platform::TakeRegistryStoreMessages(), "");
  }
}

// The machine root is read where it cannot be written; writes give ERROR_ACCESS_DENIED.
TEST(Registry, ReadOnlyMachineRoot) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, kPath);
  ASSERT_EQ(SetText(key, "Port", "COM3"), ERROR_SUCCESS);
  RegCloseKey(key);
  // Closes the writable connection, so the child opens the store under the permissions set below.
  platform::ResetRegistryStore();
  // The child may run as another user and has to be able to pass through this directory to reach
  // the registry.
  fs::permissions(velmora::testing::TestDir(), fs::perms(0755));
  // Protects the directory as well as the file, so no journal or replacement file can be created
  // next to the database.
  fs::permissions(RegistryDir(), fs::perms(0555));
  fs::permissions(RegistryDir() / "machine.db", fs::perms(0444));

  // Runs in a child because giving up root cannot be undone in the test process. Each step returns
  // its own number, so a failed status names the step.
  int status = InChild([] {
    if (geteuid() == 0 && setuid(65534) != 0) return 10;  // root writes anywhere: be nobody
    HKEY k = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kPath, 0, KEY_READ, &k) != ERROR_SUCCESS) return 1;
    if (Query(k, "Port") != std::string("COM3\0", 5)) return 2;
    if (SetText(k, "Port", "COM4") != ERROR_ACCESS_DENIED) return 3;
    if (RegDeleteValue(k, "Port") != ERROR_ACCESS_DENIED) return 4;
    if (RegDeleteTree(HKEY_LOCAL_MACHINE, "Software") != ERROR_ACCESS_DENIED) return 5;
    HKEY sub = nullptr;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                       &sub, nullptr) != ERROR_ACCESS_DENIED)
      return 6;
    DWORD disposition = 0;  // an existing key opens
    // Asking for full access to an existing key is no write: it must open here, while creating a
    // new key was refused just above.
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub,
                       &disposition) != ERROR_SUCCESS ||
        disposition != static_cast<DWORD>(REG_OPENED_EXISTING_KEY))
      return 7;
    std::string messages = platform::TakeRegistryStoreMessages();
    if (messages.find("read-only") == std::string::npos) return 8;
    // The refused writes must have left both the value and the handle usable.
    if (Query(k, "Port") != std::string("COM3\0", 5)) return 9;
    return 0;
  });
  // Comes before the check, so the directory can be emptied again whatever the child reported.
  fs::permissions(RegistryDir(), fs::perms(0755));
  EXPECT_EQ(status, 0);
}

TEST(Registry, BatchIsOneTransactionAndNests) {
  HKEY key = Create(HKEY_CURRENT_USER, kPath);
  // Its handle outlives the key and supplies the write that must fail within the batch.
  HKEY doomed = Create(key, "Doomed");
  ASSERT_EQ(RegDeleteKey(key, "Doomed"), ERROR_SUCCESS);

  // Another connection counts what has been committed.
  sqlite3* observer = nullptr;
  // A separate connection sees only committed rows, whereas queries through the registry calls
  // would also see the batch's own writes.
  ASSERT_EQ(sqlite3_open_v2((RegistryDir() / "user.db").c_str(), &observer, SQLITE_OPEN_READONLY,
                            nullptr),
            SQLITE_OK);
  auto committed = [&] {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(observer, "SELECT count(*) FROM vals", -1, &st, nullptr);
    // -1 marks a failed count, so it cannot pass for an empty table. Finalizing the statement ends
    // its read, and the next count sees newer commits.
    int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
  };
  {
    platform::RegistryBatch outer;
    ASSERT_EQ(SetDword(key, "first", 1), ERROR_SUCCESS);
    {
      // The end of this inner batch must not commit: the observer still counts 0 right after it,
      // and only the end of outer makes the rows visible.
      platform::RegistryBatch inner;
      for (DWORD i = 0; i < 50; ++i)
        ASSERT_EQ(SetDword(key, ("n" + std::to_string(i)).c_str(), i), ERROR_SUCCESS);
      // A failing write inside the batch fails alone.
      EXPECT_EQ(SetDword(doomed, "x", 1), ERROR_KEY_DELETED);
      // 49 is 0x31, with the low byte first.
      EXPECT_EQ(Query(key, "n49"), std::string("\x31\0\0\0", 4));  // our own writes are visible
    }
    EXPECT_EQ(committed(), 0);
    ASSERT_EQ(SetDword(key, "last", 1), ERROR_SUCCESS);
    EXPECT_EQ(committed(), 0);
  }
  // 1 for "first", 50 from the loop and 1 for "last". The refused write to the deleted key adds
  // nothing, and neither does it undo the others.
  EXPECT_EQ(committed(), 52);
  ASSERT_EQ(SetDword(key, "after", 1), ERROR_SUCCESS);  // back to one transaction per write
  EXPECT_EQ(committed(), 53);
  sqlite3_close(observer);
  RegCloseKey(doomed);
  RegCloseKey(key);
}

// Two processes writing the same key at once lose nothing.
TEST(Registry, TwoProcessesWritingTheSameKeyLoseNothing) {
  constexpr int kWrites = 300;
  // Builds the work for one process. It returns 0 or the number of the step that failed, which
  // becomes the child's exit status.
  auto writer = [](int who) {
    return [who] {
      HKEY key = nullptr;
      for (int i = 0; i < kWrites; ++i) {
        // Both create the same keys, then write their own values and a shared one.
        if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Quorvel\\Shared", 0, nullptr, 0,
                           KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
          return 1;
        HKEY sub = nullptr;
        // i % 20 gives only k0 to k19, so both processes keep creating and opening the same 20
        // keys.
        if (RegCreateKeyEx(key, ("k" + std::to_string(i % 20)).c_str(), 0, nullptr, 0,
                           KEY_ALL_ACCESS, nullptr, &sub, nullptr) != ERROR_SUCCESS)
          return 2;
        RegCloseKey(sub);
        std::string name = "p" + std::to_string(who) + "-" + std::to_string(i);
        if (SetDword(key, name.c_str(), static_cast<DWORD>(i)) != ERROR_SUCCESS) return 3;
        if (SetDword(key, "shared", static_cast<DWORD>(i)) != ERROR_SUCCESS) return 4;
        RegCloseKey(key);
      }
      // _exit runs no destructors, so the connections are closed here by hand.
      platform::ResetRegistryStore();
      return 0;
    };
  };
  // An SQLite connection must not be carried across a fork, so each child has to open its own.
  platform::ResetRegistryStore();
  pid_t pids[2];
  // Both children are started before either is waited for, so that their writes can overlap.
  for (int who = 0; who < 2; ++who) {
    pids[who] = fork();
    if (pids[who] == 0) _exit(writer(who)());
  }
  for (pid_t pid : pids) {
    int status = -1;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Quorvel\\Shared", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  DWORD values = 0, subKeys = 0;
  ASSERT_EQ(RegQueryInfoKey(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                            nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 20u);
  // 300 values of its own from each process and the one shared value make 601. One lost write
  // would lower the count.
  EXPECT_EQ(values, 2u * kWrites + 1);
  for (int who = 0; who < 2; ++who)
    for (int i = 0; i < kWrites; ++i) {
      std::string name = "p" + std::to_string(who) + "-" + std::to_string(i);
      // Starts with a number that no writer stores, so a query that leaves v untouched is noticed.
      DWORD v = ~0u, size = sizeof v;
      ASSERT_EQ(RegQueryValueEx(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size),
                ERROR_SUCCESS)
          << name;
      EXPECT_EQ(v, static_cast<DWORD>(i));
    }
  RegCloseKey(key);
}

// Threads share the handles; one of them saves in a batch meanwhile.
TEST(Registry, ThreadsShareHandles) {
  HKEY key = Create(HKEY_CURRENT_USER, kPath);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([key, t] {
      // Only thread 0 fills this, and its batch lasts until the thread ends. The other threads
      // write and read through the same handle meanwhile.
      std::optional<platform::RegistryBatch> batch;
      if (t == 0) batch.emplace();
      for (int i = 0; i < 100; ++i) {
        std::string name = "t" + std::to_string(t) + "-" + std::to_string(i);
        EXPECT_EQ(SetDword(key, name.c_str(), static_cast<DWORD>(i)), ERROR_SUCCESS);
        EXPECT_TRUE(Query(key, name.c_str()).has_value());
        // Opens and closes a handle of its own in each round, so the handle table changes while
        // other threads are looking up key.
        HKEY own = nullptr;
        EXPECT_EQ(RegOpenKeyEx(key, "", 0, KEY_READ, &own), ERROR_SUCCESS);
        EXPECT_EQ(RegCloseKey(own), ERROR_SUCCESS);
      }
    });
  // All threads must be done before the reset below, which ends the handle they share. That is
  // also why key is not closed first.
  for (auto& th : threads) th.join();
  platform::ResetRegistryStore();
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kPath, 0, KEY_READ, &key), ERROR_SUCCESS);
  // Four threads with 100 names each; as no name occurs twice, every write must have left its own
  // value.
  EXPECT_EQ(ValueNames(key).size(), 400u);
  RegCloseKey(key);
}

// Reads inside a batch see one state of the store: another program's save of
// two values (the unit's port and its baud rate) lands before both reads or
// after both, never between them.
TEST(Registry, ReadsInABatchSeeOneStateOfTheStore) {
  HKEY key = Create(HKEY_CURRENT_USER, kPath);
  ASSERT_EQ(SetText(key, "ComPort", "COM1"), ERROR_SUCCESS);
  ASSERT_EQ(SetText(key, "Baudrate", "57600"), ERROR_SUCCESS);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((RegistryDir() / "user.db").c_str(), &other), SQLITE_OK);
  // The save below runs on the thread that holds the batch, so waiting for the batch to end could
  // never succeed. The short limit makes it return as busy instead.
  sqlite3_busy_timeout(other, 100);
  // The other program's save: both values in one transaction.
  const char* save =
      "UPDATE vals SET data = CASE fold WHEN 'comport' THEN X'434F4D3500' ELSE X'313932303000' END"
      " WHERE fold IN ('comport', 'baudrate')";
  std::optional<std::string> port, baud;
  int rc = SQLITE_OK;
  {
    platform::RegistryBatch batch;
    port = Query(key, "ComPort");
    // Falls exactly between the two reads. It may succeed, with the batch still reading the old
    // state, or be refused as busy; rc keeps which, and both outcomes are allowed.
    rc = sqlite3_exec(other, save, nullptr, nullptr, nullptr);
    baud = Query(key, "Baudrate");
  }
  // Both values must be the old ones. The new baud rate next to the old port would mean that the
  // batch had let the save in between.
  EXPECT_EQ(port, std::string("COM1\0", 5));
  EXPECT_EQ(baud, std::string("57600\0", 6));
  if (rc != SQLITE_OK) {  // it waited for the batch: it saves now
    EXPECT_EQ(sqlite3_exec(other, save, nullptr, nullptr, nullptr), SQLITE_OK);
  }
  sqlite3_close(other);
  // Outside the batch the saved pair must show, so the earlier reads did not pin the old state for
  // good.
  EXPECT_EQ(Query(key, "ComPort"), std::string("COM5\0", 5));
  EXPECT_EQ(Query(key, "Baudrate"), std::string("19200\0", 6));
  RegCloseKey(key);
}

// Another process holding the write lock while the store opens makes it busy,
// not read-only: it is read meanwhile and written once the lock is gone.
TEST(Registry, StoreBusyAtOpenIsWrittenOnceTheLockIsGone) {
  HKEY key = Create(HKEY_CURRENT_USER, kPath);
  ASSERT_EQ(SetText(key, "before", "1"), ERROR_SUCCESS);
  RegCloseKey(key);
  platform::ResetRegistryStore();
  platform::TakeRegistryStoreMessages();
  // Shortens the wait for a lock, so the write that is meant to fail does so after 200 ms. It is
  // set back to 10000 further down.
  platform::registry_detail::SetBusyTimeoutForTesting(200);

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((RegistryDir() / "user.db").c_str(), &other), SQLITE_OK);
  // Takes the write lock at once without changing anything; other connections can still read.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kPath, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  EXPECT_EQ(Query(key, "before"), std::string("1\0", 2));
  // A passing lock gives a sharing violation. ERROR_ACCESS_DENIED is the answer of a store that
  // cannot be written at all, as in ReadOnlyMachineRoot.
  EXPECT_EQ(SetText(key, "during", "2"), ERROR_SHARING_VIOLATION);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(platform::TakeRegistryStoreMessages().find("read-only"), std::string::npos);

  // Nothing was changed, so this only releases the lock.
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  std::this_thread::sleep_for(std::chrono::milliseconds(250));  // past the retry pause
  EXPECT_EQ(SetText(key, "after", "3"), ERROR_SUCCESS);
  RegCloseKey(key);
  // Reopening shows that the late write reached the file and did not merely stay in memory.
  platform::ResetRegistryStore();
  platform::registry_detail::SetBusyTimeoutForTesting(10000);
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kPath, 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(Query(key, "after"), std::string("3\0", 2));
  RegCloseKey(key);
  EXPECT_EQ(platform::TakeRegistryStoreMessages(), "");
}

// The store's messages are shown in the language of the loaded bundle.
TEST(Registry, StoreMessagesTakeTheWordsOfTheActiveLanguage) {
  platform::ResetRegistryStore();
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(RegistryDir())) fs::remove(entry.path(), ec);
  const fs::path db = RegistryDir() / "user.db";
  std::ofstream(db, std::ios::binary) << std::string(5000, 'Q');
  platform::TakeRegistryStoreMessages();
  ::testing::internal::CaptureStderr();
  HKEY key = nullptr;
  // The result does not matter here; the call only makes the store find the damaged file and
  // report it.
  RegOpenKeyEx(HKEY_CURRENT_USER, kPath, 0, KEY_READ, &key);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("has been moved to"), std::string::npos) << "stderr in English: " << err;
  // Loaded after the message arose. The text taken below is German nevertheless, so the words are
  // chosen when the messages are taken, while stderr was already written in English.
  auto german = platform::LoadStringTableFromSources(velmora::testing::SourceDir() + "/resources/strings", "de");
  ASSERT_TRUE(german);
  auto previous = platform::SetActiveStringTable(german);
  const std::string messages = platform::TakeRegistryStoreMessages();
  // Put back before the checks, so a failed one does not leave later tests with German texts.
  platform::SetActiveStringTable(previous);
  // The literal is split after the two UTF-8 bytes of the umlaut because the next letter, d, is a
  // hex digit and would be read as part of the escape.
  EXPECT_NE(messages.find("Der Benutzer-Einstellungsspeicher " + db.string() +
                          " war besch\xC3\xA4"
                          "digt"),
            std::string::npos)
      << messages;
  EXPECT_NE(messages.find("wurde nach " + db.string() + ".corrupt-"), std::string::npos) << messages;
}
