/*
 * Offers the Windows registry calls on two database stores, one for the user and one for the
 * machine. A call that works on a key locks the shared State, has Resolve turn the HKEY into a
 * root and a key id, and passes the work to the Store that GetStore opens on first use.
 * RegistryBatch lets writes be committed together when the last thread leaves its outermost batch.
 * Write failures reported during a batch are gathered per thread and shown when that thread's
 * batch ends.
 */
#include "platform/registry.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/registry_store.h"
#include "platform/ui_services.h"

using platform::registry_detail::KeyId;
using platform::registry_detail::KeyInfo;
using platform::registry_detail::kRootKeyId;
using platform::registry_detail::Store;
using platform::registry_detail::StoreMessage;

namespace {

constexpr std::size_t kMaxKeyNameLen = 255;      // per path element, as on Windows
constexpr std::size_t kMaxValueNameLen = 16383;
constexpr DWORD kMaxValueSize = 256u << 20;  // far above any setting; keeps sizes in SQLite's range

// The roots are indexes into State::stores and t_lost, and ~RegistryBatch loops over 0 and 1, so
// these values must not change.
constexpr int kUserRoot = 0;
constexpr int kMachineRoot = 1;

// A handle is a number looked up in the table, never a pointer that is
// followed, so a closed or made-up handle is reported instead of crashing.
struct OpenKey {
  int root;
  KeyId key;
};

// mu guards all the members. The key ids in handles belong to the open stores, so code that closes
// the stores clears the handles under the same lock. Each Store is given the address of messages,
// so this object has to outlive them.
struct State {
  std::mutex mu;
  std::unique_ptr<Store> stores[2];
  std::unordered_map<std::uintptr_t, OpenKey> handles;
  std::uintptr_t nextHandle = 0x10000;  // far below the predefined roots' values
  std::vector<StoreMessage> messages;
  int batchThreads = 0;  // threads inside a RegistryBatch
};

// Number of nested RegistryBatch objects on this thread. A batch must be destroyed on the thread
// that made it, or the depths of both threads go wrong.
thread_local int t_batchDepth = 0;

// Values of this thread's batch that a store did not take (per root).
struct LostWrites {
  std::string store;  // "user registry store <path>"
  LONG first = ERROR_SUCCESS;
  int count = 0;  // -1: the commit failed, every value of the save was lost
};
// Indexed by root. A thread reports only its own failed writes, except that a failed commit is
// charged to the thread that ended the last batch.
thread_local LostWrites t_lost[2];

void CloseStoresAtExit();

State& GetState() {
  // Never destroyed: other objects' destructors may still read settings at exit.
  static State* state = [] {
    auto* s = new State;
    std::atexit(CloseStoresAtExit);
    return s;
  }();
  return *state;
}

// Commits an unfinished batch and closes the databases cleanly.
void CloseStoresAtExit() {
  State& s = GetState();
  // Waiting for the mutex here could hang the exit. Since State itself lives on, a later call
  // opens its store anew, but handles from before give ERROR_INVALID_HANDLE.
  if (!s.mu.try_lock()) return;  // another thread is inside a call: leave it to SQLite's recovery
  for (auto& store : s.stores) store.reset();
  s.handles.clear();
  s.mu.unlock();
}

std::string HomeDir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

// The directory from QUORVEL_REGISTRY_DIR serves both roots and wins over the other places. The
// environment is read only when a store is opened, so a change has no effect on a store that is
// already open. An empty result means that no home directory was found.
std::string StorePath(int root) {
  const char* file = root == kUserRoot ? "user.db" : "machine.db";
  if (const char* dir = std::getenv("QUORVEL_REGISTRY_DIR"); dir && *dir)
    return std::string(dir) + "/" + file;
  if (root == kMachineRoot) return "/etc/Quorvel/registry/machine.db";
  std::string config;
  // Only an absolute path counts; a relative one is passed over as if the variable were unset.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
    config = xdg;
  } else {
    std::string home = HomeDir();
    if (home.empty()) return {};
    config = home + "/.config";
  }
  return config + "/Quorvel/registry/user.db";
}

Store& GetStore(State& s, int root) {
  if (!s.stores[root]) {
    s.stores[root] = std::make_unique<Store>(StorePath(root), root == kUserRoot ? "user" : "machine",
                                             &s.messages);
    // The RegistryBatch constructor tells only the stores that are already open, so one first
    // opened during a batch has to learn of it here.
    s.stores[root]->SetBatchActive(s.batchThreads > 0);
  }
  return *s.stores[root];
}

// Call with s.mu held. The predefined roots are not in the table and map to the root key of their
// store. ERROR_SUCCESS is 0, which the callers' "if (LONG r = ...) return r" relies on.
LONG Resolve(State& s, HKEY key, OpenKey* out) {
  auto value = reinterpret_cast<std::uintptr_t>(key);
  if (key == HKEY_CURRENT_USER) {
    *out = {kUserRoot, kRootKeyId};
  } else if (key == HKEY_LOCAL_MACHINE) {
    *out = {kMachineRoot, kRootKeyId};
  } else {
    auto it = s.handles.find(value);
    if (it == s.handles.end()) return ERROR_INVALID_HANDLE;
    *out = it->second;
  }
  return ERROR_SUCCESS;
}

// Values rise by 8 and are not used again: 0x10000, 0x10008, 0x10010. A closed handle therefore
// stays unknown, even after a reset, and cannot reach a key opened later.
HKEY NewHandle(State& s, OpenKey key) {
  std::uintptr_t value = s.nextHandle;
  s.nextHandle += 8;
  s.handles.emplace(value, key);
  return reinterpret_cast<HKEY>(value);
}

// Splits a key path at '\'; empty elements (a leading, doubled or trailing
// backslash) are skipped.
std::vector<std::string> SplitPath(const char* path) {
  std::vector<std::string> parts;
  if (!path) return parts;
  const char* start = path;
  for (const char* p = path;; ++p) {
    if (*p == '\\' || *p == '\0') {
      // The end of the text also ends an element, so the last one is added before the loop stops.
      // In \Soft\\App, p equals start at the first and at the doubled backslash, so only Soft and
      // App are added.
      if (p > start) parts.emplace_back(start, p);
      if (*p == '\0') break;
      start = p + 1;
    }
  }
  return parts;
}

std::string_view ValueName(const char* name) { return name ? std::string_view(name) : std::string_view(); }

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Strings are kept with their terminating zero (a multi-string with its final
// empty string), also when the caller's size left it out, so that a reader
// always gets a terminated text.
std::string StoredForm(DWORD type, const BYTE* data, DWORD cbData) {
  std::string bytes(reinterpret_cast<const char*>(data), data ? cbData : 0);
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    if (bytes.empty() || bytes.back() != '\0') bytes.push_back('\0');
  } else if (type == REG_MULTI_SZ) {
    // The three bytes a, zero, b become five: this line adds the zero that ends b, and the next
    // sees b before that zero and adds the final empty string. Empty data is stored as a single
    // zero.
    if (bytes.empty() || bytes.back() != '\0') bytes.push_back('\0');
    if (bytes.size() > 1 && bytes[bytes.size() - 2] != '\0') bytes.push_back('\0');
  }
  return bytes;
}

// Copies a name into a caller's buffer of *cch characters (with room for the zero).
LONG CopyName(const std::string& name, char* buffer, DWORD* cch) {
  // The zero needs room but is not counted: for the name Port, *cch must be at least 5 and comes
  // back as 4. A buffer that is too small is left unwritten and also gets 4, so the caller has to
  // add one for the retry.
  if (name.size() + 1 > *cch) {
    *cch = static_cast<DWORD>(name.size());
    return ERROR_MORE_DATA;
  }
  std::memcpy(buffer, name.data(), name.size());
  buffer[name.size()] = '\0';
  *cch = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// Hands a value's data to a caller: a null buffer asks for the size only.
LONG CopyData(const std::string& data, BYTE* buffer, DWORD* cbData) {
  auto size = static_cast<DWORD>(data.size());
  if (!buffer) {
    if (cbData) *cbData = size;
    return ERROR_SUCCESS;
  }
  // Tested before copying, so a short buffer stays untouched: with room for 4 bytes and 10 stored,
  // *cbData becomes 10. Callers have already refused a buffer without a size, so cbData is not
  // null here.
  if (*cbData < size) {
    *cbData = size;
    return ERROR_MORE_DATA;
  }
  if (size) std::memcpy(buffer, data.data(), size);
  *cbData = size;
  return ERROR_SUCCESS;
}

}  // namespace

LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD /*options*/, REGSAM /*sam*/, HKEY* result) {
  // Past this check the result is nulled before anything else can fail, so a failed open never
  // leaves an old handle in the caller's variable.
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  State& s = GetState();
  std::lock_guard lock(s.mu);
  OpenKey base{};
  if (LONG r = Resolve(s, key, &base)) return r;
  KeyId id = 0;
  if (LONG r = GetStore(s, base.root).OpenPath(base.key, SplitPath(subKey), &id)) return r;
  *result = NewHandle(s, {base.root, id});
  return ERROR_SUCCESS;
}

LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD /*reserved*/, char* /*cls*/,
                    DWORD /*options*/, REGSAM /*sam*/, void* /*security*/, HKEY* result,
                    DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::vector<std::string> parts = SplitPath(subKey);
  // Every element is checked before the store is touched, so one overlong name means that no key
  // of the path is created.
  for (const std::string& part : parts)
    if (part.size() > kMaxKeyNameLen) return ERROR_INVALID_PARAMETER;
  State& s = GetState();
  std::lock_guard lock(s.mu);
  OpenKey base{};
  if (LONG r = Resolve(s, key, &base)) return r;
  KeyId id = 0;
  bool created = false;
  if (LONG r = GetStore(s, base.root).CreatePath(base.key, parts, &id, &created)) return r;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = NewHandle(s, {base.root, id});
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  State& s = GetState();
  std::lock_guard lock(s.mu);
  // A second close of the same handle finds nothing to erase and fails. Each open made its own
  // entry, so closing one handle leaves others on the same key valid.
  return s.handles.erase(reinterpret_cast<std::uintptr_t>(key)) ? ERROR_SUCCESS
                                                               : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueEx(HKEY key, const char* valueName, DWORD* /*reserved*/, DWORD* type, BYTE* data,
                     DWORD* cbData) {
  if (data && !cbData) return ERROR_INVALID_PARAMETER;
  State& s = GetState();
  std::lock_guard lock(s.mu);
  OpenKey k{};
  if (LONG r = Resolve(s, key, &k)) return r;
  DWORD storedType = REG_NONE;
  std::string bytes;
  if (LONG r = GetStore(s, k.root).GetValue(k.key, ValueName(valueName), &storedType, &bytes))
    return r;
  // Set before CopyData checks the size, so a caller whose buffer is too small still learns the
  // type.
  if (type) *type = storedType;
  return CopyData(bytes, data, cbData);
}

LONG RegSetValueEx(HKEY key, const char* valueName, DWORD /*reserved*/, DWORD type,
                   const BYTE* data, DWORD cbData) {
  if ((!data && cbData > 0) || cbData > kMaxValueSize) return ERROR_INVALID_PARAMETER;
  std::string_view name = ValueName(valueName);
  if (name.size() > kMaxValueNameLen) return ERROR_INVALID_PARAMETER;
  // A string can be stored longer than cbData: REG_SZ text "on" passed as 2 bytes is kept as 3.
  // Other types are kept byte for byte.
  std::string bytes = IsStringType(type) ? StoredForm(type, data, cbData)
                                         : std::string(reinterpret_cast<const char*>(data),
                                                       data ? cbData : 0);
  State& s = GetState();
  std::lock_guard lock(s.mu);
  OpenKey k{};
  if (LONG r = Resolve(s, key, &k)) return r;
  return GetStore(s, k.root).SetValue(k.key, name, type, bytes);
}

LONG RegDeleteValue(HKEY key, const char* valueName) {
  State& s = GetState();
  std::lock_guard lock(s.mu);
  OpenKey k{};
  if (LONG r = Resolve(s, key, &k)) return r;
  return GetStore(s, k.root).DeleteValue(k.key, ValueName(valueName));
}

LONG RegDeleteKey(HKEY key, const char* subKey) {
  State& s = GetState();
  std::lock_guard lock(s.mu);
  OpenKey k{};
  if (LONG r = Resolve(s, key, &k)) return r;
  Store& store = GetStore(s, k.root);
  KeyId id = 0;
  if (LONG r = store.OpenPath(k.key, SplitPath(subKey), &id)) return r;
  return store.DeleteKey(id, true);
}

LONG RegDeleteTree(HKEY key, const char* subKey) {
  State& s = GetState();
  std::lock_guard lock(s.mu);
  OpenKey k{};
  if (LONG r = Resolve(s, key, &k)) return r;
  Store& store = GetStore(s, k.root);
  std::vector<std::string> parts = SplitPath(subKey);
  // Without a sub key the handle's own key stays and only what is below it goes, so the handle
  // remains usable.
  if (parts.empty()) return store.DeleteContents(k.key);
  KeyId id = 0;
  if (LONG r = store.OpenPath(k.key, parts, &id)) return r;
  return store.DeleteKey(id, false);
}

LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* cchName, DWORD* /*reserved*/, char* cls,
                  DWORD* cchClass, void* /*lastWriteTime*/) {
  if (!name || !cchName) return ERROR_INVALID_PARAMETER;
  State& s = GetState();
  std::lock_guard lock(s.mu);
  OpenKey k{};
  if (LONG r = Resolve(s, key, &k)) return r;
  std::string found;
  if (LONG r = GetStore(s, k.root).EnumKey(k.key, index, &found)) return r;
  // RegCreateKeyEx ignores the class it is given, so an empty one is returned. The room is tested
  // before *cchClass is set to 0, as the zero needs one character.
  if (cls && cchClass && *cchClass > 0) cls[0] = '\0';
  if (cchClass) *cchClass = 0;
  return CopyName(found, name, cchName);
}

LONG RegEnumValue(HKEY key, DWORD index, char* valueName, DWORD* cchValueName, DWORD* /*reserved*/,
                  DWORD* type, BYTE* data, DWORD* cbData) {
  if (!valueName || !cchValueName || (data && !cbData)) return ERROR_INVALID_PARAMETER;
  State& s = GetState();
  std::lock_guard lock(s.mu);
  OpenKey k{};
  if (LONG r = Resolve(s, key, &k)) return r;
  std::string found;
  std::string bytes;
  DWORD storedType = REG_NONE;
  if (LONG r = GetStore(s, k.root).EnumValue(k.key, index, &found, &storedType, &bytes)) return r;
  // If the name does not fit, type and data are not written and the same index can be asked for
  // again. If only the data is too large, name and type are already filled in.
  if (LONG r = CopyName(found, valueName, cchValueName)) return r;
  if (type) *type = storedType;
  return CopyData(bytes, data, cbData);
}

LONG RegQueryInfoKey(HKEY key, char* cls, DWORD* cchClass, DWORD* /*reserved*/, DWORD* subKeys,
                     DWORD* maxSubKeyLen, DWORD* maxClassLen, DWORD* values, DWORD* maxValueNameLen,
                     DWORD* maxValueLen, DWORD* securityDescriptor, void* /*lastWriteTime*/) {
  State& s = GetState();
  std::lock_guard lock(s.mu);
  OpenKey k{};
  if (LONG r = Resolve(s, key, &k)) return r;
  KeyInfo info;
  if (LONG r = GetStore(s, k.root).QueryInfo(k.key, &info)) return r;
  if (cls && cchClass && *cchClass > 0) cls[0] = '\0';
  if (cchClass) *cchClass = 0;
  // Each output pointer may be null, so a caller can ask for just the figures it needs.
  if (subKeys) *subKeys = info.subKeys;
  if (maxSubKeyLen) *maxSubKeyLen = info.maxSubKeyLen;
  if (maxClassLen) *maxClassLen = 0;
  if (values) *values = info.values;
  if (maxValueNameLen) *maxValueNameLen = info.maxValueNameLen;
  if (maxValueLen) *maxValueLen = info.maxValueLen;
  if (securityDescriptor) *securityDescriptor = 0;
  return ERROR_SUCCESS;
}

namespace platform {

void ResetRegistryStore() {
  State& s = GetState();
  std::lock_guard lock(s.mu);
  for (auto& store : s.stores) store.reset();
  // The key ids came from the closed stores, so callers must open their keys again. batchThreads
  // is kept, so a store reopened during a batch still joins it.
  s.handles.clear();
}

std::string TakeRegistryStoreMessages() {
  State& s = GetState();
  std::lock_guard lock(s.mu);
  std::string text;
  for (const StoreMessage& m : s.messages) {
    if (!text.empty()) text += '\n';
    text += StoreMessageText(m);
  }
  // Emptied under the same lock as the reading, so each message is handed out once.
  s.messages.clear();
  return text;
}

namespace {

// Each text completes the sentence built in ~RegistryBatch, as in "did not store 3 values: the
// disk is full."
std::string LostWritesCause(LONG result) {
  switch (result) {
    case ERROR_SHARING_VIOLATION: return "another program holds its lock";
    case ERROR_ACCESS_DENIED: return "it is read-only";
    case ERROR_DISK_FULL: return "the disk is full";
    default: return "error " + std::to_string(result);
  }
}

}  // namespace

void ReportRegistryWriteFailure(HKEY key, const std::string& text, LONG result) {
  // Outside a batch the operator is told at once. Inside one, 40 failed values of one store lead
  // to a single box at the end instead of 40.
  if (t_batchDepth == 0) {
    MessageBoxText(text, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  std::fprintf(stderr, "registry: %s\n", text.c_str());
  State& s = GetState();
  std::lock_guard lock(s.mu);
  OpenKey k{};
  // A failure on a handle that no longer resolves is still counted, under the user store.
  if (Resolve(s, key, &k) != ERROR_SUCCESS) k.root = kUserRoot;
  LostWrites& lost = t_lost[k.root];
  // Only the first failure fixes the cause and the store's name; later ones just raise the count.
  if (lost.count++ == 0) {
    lost.first = result;
    Store& store = GetStore(s, k.root);
    lost.store = store.label() + " registry store " + store.path();
  }
}

RegistryBatch::RegistryBatch() {
  State& s = GetState();
  std::lock_guard lock(s.mu);
  // The && leaves batchThreads alone for a nested batch. With two threads, one of them three
  // batches deep, depths are 3 and 1 but batchThreads is 2.
  if (t_batchDepth++ == 0 && s.batchThreads++ == 0)
    for (auto& store : s.stores)
      if (store) store->SetBatchActive(true);
}

RegistryBatch::~RegistryBatch() {
  State& s = GetState();
  std::vector<std::string> reports;
  {
    std::lock_guard lock(s.mu);
    if (--t_batchDepth == 0 && --s.batchThreads == 0) {
      for (int root = 0; root < 2; ++root) {
        const auto& store = s.stores[root];
        if (!store) continue;
        const LONG r = store->CommitBatch();
        store->SetBatchActive(false);
        // A failed commit loses the whole save, so -1 replaces the count and cause gathered so far
        // for this root.
        if (r != ERROR_SUCCESS) t_lost[root] = {store->label() + " registry store " + store->path(), r, -1};
      }
    }
    // Also reached while other threads are still in a batch: a thread reports its own failures as
    // soon as its outermost batch ends, and clears them for the next one.
    if (t_batchDepth == 0) {
      for (LostWrites& lost : t_lost) {
        if (lost.count == 0) continue;
        const std::string what = lost.count < 0    ? "the values of this save"
                                 : lost.count == 1 ? "1 value"
                                                   : std::to_string(lost.count) + " values";
        reports.push_back("The " + lost.store + " did not store " + what + ": " + LostWritesCause(lost.first) + ".");
        lost = LostWrites{};
      }
    }
  }
  // Shown with the store unlocked: the box waits for the operator.
  for (const std::string& text : reports) MessageBoxText(text, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace platform
