#pragma once
// Registry stand-in: a tree of keys with typed values under two roots, with the
// Win32 calls and result codes the program uses. Each root is one SQLite
// database, so that Velmora and KDX can share it and a crash loses nothing:
//   user root     $XDG_CONFIG_HOME/Quorvel/registry/user.db (~/.config when unset)
//   machine root  /etc/Quorvel/registry/machine.db (read-only when not writable)
// QUORVEL_REGISTRY_DIR, when set, puts both databases (user.db, machine.db) in
// that folder. Key and value names are case-insensitive and keep their case;
// '\' separates key names in a path. Strings are UTF-8.
#include <string>

#include "platform/win_types.h"

struct RegKeyHandle;
using HKEY = RegKeyHandle*;
using REGSAM = DWORD;

inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u));

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Access rights (accepted; write access on a read-only root gives ERROR_ACCESS_DENIED).
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// The Win32 calls, with their semantics: sizes in bytes; strings are stored
// with their terminating zero; a buffer too small gives ERROR_MORE_DATA and
// the needed size; a null data pointer only asks for type and size.
// A string value always keeps a terminating zero (added when the caller's size
// left it out). A handle to a key that has been deleted gives ERROR_KEY_DELETED.
LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM sam, HKEY* result);
LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD reserved, char* cls, DWORD options,
                    REGSAM sam, void* security, HKEY* result, DWORD* disposition);
LONG RegCloseKey(HKEY key);
LONG RegQueryValueEx(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                     DWORD* cbData);
LONG RegSetValueEx(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data,
                   DWORD cbData);
LONG RegDeleteValue(HKEY key, const char* valueName);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise, as on Windows).
LONG RegDeleteKey(HKEY key, const char* subKey);
// Deletes a key with everything below it.
LONG RegDeleteTree(HKEY key, const char* subKey);
// Enumeration in name order (case-insensitive); cchName in characters, without the zero.
// A name buffer too small gives ERROR_MORE_DATA with the name's length in *cchName.
LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* cchName, DWORD* reserved, char* cls,
                  DWORD* cchClass, void* lastWriteTime);
LONG RegEnumValue(HKEY key, DWORD index, char* valueName, DWORD* cchValueName, DWORD* reserved,
                  DWORD* type, BYTE* data, DWORD* cbData);
LONG RegQueryInfoKey(HKEY key, char* cls, DWORD* cchClass, DWORD* reserved, DWORD* subKeys,
                     DWORD* maxSubKeyLen, DWORD* maxClassLen, DWORD* values, DWORD* maxValueNameLen,
                     DWORD* maxValueLen, DWORD* securityDescriptor, void* lastWriteTime);

namespace platform {

// Closes the open databases; the next call opens them again from the current
// environment. Handles opened before become invalid (ERROR_INVALID_HANDLE).
// Tests call it when they point QUORVEL_REGISTRY_DIR elsewhere.
void ResetRegistryStore();

// Messages about the store (a corrupt database moved aside, a read-only
// machine root), for the program to show once it has a user interface.
std::string TakeRegistryStoreMessages();
// Shows the messages gathered so far in one message box through the UI
// services (nothing when there are none); each message is shown once.
void ShowRegistryStoreMessages();

// Reports a value write that failed with result (text: the report of that
// value). Inside a RegistryBatch of this thread the report goes to the log
// (stderr) and is counted, and the end of the outermost batch shows one box
// per store naming the store, the cause and how many values were not stored;
// outside a batch the text is shown at once.
void ReportRegistryWriteFailure(HKEY key, const std::string& text, LONG result);

// Groups many writes of this thread into one transaction (a settings save);
// the reads inside it see one state of the store, whatever another process
// saves meanwhile.
class RegistryBatch {
 public:
  RegistryBatch();
  ~RegistryBatch();
  RegistryBatch(const RegistryBatch&) = delete;
  RegistryBatch& operator=(const RegistryBatch&) = delete;
};

}  // namespace platform
