#pragma once
// One root of the registry stand-in: a SQLite database holding a tree of keys
// with typed values. Used by registry.cpp only, which serialises every call
// with one mutex; nothing here locks on its own.
//
// Tables: keys(id, parent, name, fold) and vals(key, fold, name, type, data).
// `fold` is the case-folded name that lookups, uniqueness and enumeration
// order use; `name` keeps the case the key or value was created with. Key 1
// is the root. Key ids are never reused, so a handle to a deleted key cannot
// come to mean another key.
#include <sqlite3.h>

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_types.h"

namespace platform::registry_detail {

using KeyId = sqlite3_int64;
constexpr KeyId kRootKeyId = 1;

// Case folding of key and value names: ASCII, Latin-1, Latin Extended-A, Greek
// and Cyrillic capitals map to their small letters; other bytes stay as they are.
std::string FoldName(std::string_view name);

// For tests: how long an operation waits for another process's lock (ms).
void SetBusyTimeoutForTesting(int ms);

struct KeyInfo {
  DWORD subKeys = 0;
  DWORD maxSubKeyLen = 0;
  DWORD values = 0;
  DWORD maxValueNameLen = 0;
  DWORD maxValueLen = 0;
};

// A message about a store: the string id of its text and the texts of its
// "%s" fields in order.
struct StoreMessage {
  UINT id = 0;
  std::vector<std::string> args;
};
// The message in the words of the loaded language library (English without one).
std::string StoreMessageText(const StoreMessage& message);

class Store {
 public:
  // label names the root in messages ("user", "machine").
  Store(std::string path, std::string label, std::vector<StoreMessage>* messages);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::string& path() const { return path_; }
  const std::string& label() const { return label_; }

  // Results are Win32 codes.
  LONG KeyExists(KeyId key);
  LONG OpenPath(KeyId base, const std::vector<std::string>& parts, KeyId* out);
  LONG CreatePath(KeyId base, const std::vector<std::string>& parts, KeyId* out, bool* created);
  LONG GetValue(KeyId key, std::string_view name, DWORD* type, std::string* data);
  LONG SetValue(KeyId key, std::string_view name, DWORD type, std::string_view data);
  LONG DeleteValue(KeyId key, std::string_view name);
  // Deletes the key; with onlyIfLeaf a key that has subkeys is refused.
  LONG DeleteKey(KeyId key, bool onlyIfLeaf);
  // Deletes every value and subkey of the key, keeping the key.
  LONG DeleteContents(KeyId key);
  LONG EnumKey(KeyId key, DWORD index, std::string* name);
  LONG EnumValue(KeyId key, DWORD index, std::string* name, DWORD* type, std::string* data);
  LONG QueryInfo(KeyId key, KeyInfo* info);

  // Batching: while batchActive is set, one transaction stays open until
  // CommitBatch. It opens when the batch starts, so that the batch's reads see
  // one state of the store; where that waited in vain, the first write opens it.
  void SetBatchActive(bool active);
  // The result of the commit: a failed one lost every change of the batch.
  LONG CommitBatch();

 private:
  class WriteScope;
  void EnsureOpen();
  // Opens a store that was busy at start-up for writing (bounded wait).
  void OpenWritableLater();
  bool TryOpen(bool readWrite, std::string* problem, bool* corrupt);
  bool TryOpenImmutable();
  bool SetUpReadWrite(std::string* problem, bool* corrupt);
  bool CheckIntegrity(std::string* problem, bool* corrupt);
  bool PrepareAll();
  void CloseDb();
  bool MoveAside(const std::string& problem);  // false: the file stays where it is
  // Keeps the message (string ID with its fields) and writes it to stderr in English.
  void Note(UINT id, std::vector<std::string> args, bool toStderr);
  LONG DenyWrite();
  LONG MapError(int rc);
  sqlite3_stmt* Stmt(const char* sql);
  LONG FindChild(KeyId parent, const std::string& fold, KeyId* out);
  LONG LookupBase(KeyId key);

  std::string path_;
  std::string label_;
  std::vector<StoreMessage>* messages_;
  sqlite3* db_ = nullptr;
  bool opened_ = false;
  bool readOnly_ = true;
  bool busy_ = false;       // the last open attempt failed on another process's lock
  bool openLater_ = false;  // busy at open: opened for writing on the first write
  std::chrono::steady_clock::time_point retryAt_{};
  bool deniedReported_ = false;
  bool diskFull_ = false;  // not writable because its file system is full
  bool batchActive_ = false;
  bool inBatchTxn_ = false;
  std::map<const char*, sqlite3_stmt*> stmts_;
};

}  // namespace platform::registry_detail
