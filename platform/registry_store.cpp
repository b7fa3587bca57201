/*
 * Keeps a tree of keys and typed values in one SQLite database and answers each operation with a
 * Win32 result code. Constructing a Store opens the file for writing, or falls back to reading it,
 * or goes on as an empty store, which is the state where db_ is null. Reads step cached statements
 * directly; writes first call OpenWritableLater, give up through DenyWrite when there is no
 * writable database, and then run inside a WriteScope. Names are compared through their folded
 * form, stored beside the original spelling. Connections are opened without SQLite's own mutexes,
 * so calls on one Store must not overlap.
 */
#include "platform/registry_store.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/language.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

namespace platform::registry_detail {
namespace {

// The store's messages (string ids of the language libraries) and their English words.
constexpr UINT kMsgWriteLost = 5560, kMsgNoLocation = 5561, kMsgDamagedKept = 5562, kMsgUserNotOpened = 5563,
               kMsgNotMovedAside = 5564, kMsgMovedAside = 5565, kMsgReadOnly = 5566, kMsgSaveLost = 5567,
               kMsgUserLabel = 5568, kMsgMachineLabel = 5569, kMsgDiskFull = 5570;

// Note prints these words to stderr, and StoreMessageText falls back on them when the language
// library has no text. The "%s" fields are filled by position, so their order must match the
// arguments given to Note for that id.
const char* EnglishText(UINT id) {
  switch (id) {
    case kMsgWriteLost:
      return "Registry store %s: a write failed and the settings written before it in the same save were lost.";
    case kMsgNoLocation:
      return "The %s registry store has no location (no home folder); its settings cannot be kept.";
    case kMsgDamagedKept:
      return "The %s registry store %s is damaged (%s) and cannot be moved aside; continuing with an empty store.";
    case kMsgUserNotOpened:
      return "The user registry store %s cannot be opened (%s); settings cannot be saved.";
    case kMsgNotMovedAside:
      return "The %s registry store %s is damaged (%s) and cannot be moved aside (%s); continuing with an empty "
             "store.";
    case kMsgMovedAside:
      return "The %s registry store %s was damaged (%s) and has been moved to %s; continuing with an empty store.";
    case kMsgReadOnly:
      return "The %s registry store %s is read-only; changes to it are refused.";
    case kMsgDiskFull:
      return "The %s registry store %s is on a full disk; changes to it are refused.";
    case kMsgSaveLost:
      return "Registry store %s: saving the settings failed (%s); the changes of this save were lost.";
    default:
      return "";
  }
}

// TEXT with its "%s" fields filled in order (a field's text is taken as it stands).
std::string FillFields(const std::string& text, const std::vector<std::string>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
      // A field with no argument left disappears from the text, and a '%' not followed by 's' is
      // copied unchanged.
      if (next < args.size()) out += args[next++];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// Long enough for another process's settings save or checkpoint to finish.
std::atomic<int> g_busyTimeoutMs{10000};

// The low byte of an extended result is its primary code, so SQLITE_BUSY_SNAPSHOT (517, or 0x205)
// counts as SQLITE_BUSY (5).
bool IsBusy(int rc) { return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED; }

// Whether the file system of dir has (next to) no room left: a store there
// cannot even set up its journal, which is no read-only store.
bool NoSpaceLeft(const std::string& dir) {
  struct statvfs vfs{};
  // When the file system cannot be asked, the answer is "not full", and the caller treats the
  // store as merely read-only.
  if (statvfs(dir.c_str(), &vfs) != 0) return false;
  // Blocks reserved for root count as free only when the process runs as root.
  const unsigned long long free = static_cast<unsigned long long>(geteuid() == 0 ? vfs.f_bfree : vfs.f_bavail);
  // With 4096-byte blocks, 15 free blocks (61440 bytes) count as full and 16 (65536 bytes) do not.
  return free * vfs.f_frsize < 64 * 1024;
}

// The results end up in the fold columns of the database, so changing a mapping here would make
// rows already stored under the old folding impossible to find. A result must stay below 0x800,
// because AppendUtf8 writes at most two bytes.
char32_t FoldCodePoint(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 0x20;
  if (c < 0xC0) return c;
  if (c <= 0xDE) return c == 0xD7 ? c : c + 0x20;  // Latin-1 capitals, not the multiplication sign
  if (c >= 0x100 && c <= 0x177) {                    // Latin Extended-A pairs
    // The pair rule below would turn 0x130 into 0x131 and 0x138 into 0x139, which are different
    // letters.
    if (c == 0x130 || c == 0x131 || c == 0x138) return c;
    // Capitals are even in most of this block but odd from 0x139 to 0x148: 0x100 becomes 0x101 and
    // 0x139 becomes 0x13A, while 0x13A stays.
    bool oddCapital = c >= 0x139 && c <= 0x148;
    return ((c & 1) != 0) == oddCapital ? c + 1 : c;
  }
  if (c == 0x178) return 0xFF;
  if (c >= 0x179 && c <= 0x17E) return (c & 1) ? c + 1 : c;
  // 0x3A2 is unassigned; shifted like its neighbours it would land on 0x3C2, the final sigma.
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 0x20;  // Greek
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;                 // Cyrillic
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  return c;
}

// For example 0xE4 gives the bytes C3 A4: 0xE4 >> 6 is 3, and the low six bits are 0x24.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else {  // every folded code point lies below 0x800
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Local time to the second, so two calls within one second give the same text; MoveAside adds a
// counter for that case.
std::string TimeStamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

// Run at every read-write open, so each statement must be harmless when its work is already done.
// Row 1 is the top of the tree; its parent 0 is the id of no key. AUTOINCREMENT never gives out an
// id again, so a handle to a deleted key cannot come to mean a newer key.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
    " name TEXT NOT NULL, fold TEXT NOT NULL, UNIQUE(parent, fold))",
    "CREATE TABLE IF NOT EXISTS vals(key INTEGER NOT NULL, fold TEXT NOT NULL, name TEXT NOT NULL,"
    " type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, fold)) WITHOUT ROWID",
    "INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES(1, 0, '', '')",
};

const char kFindChild[] = "SELECT id FROM keys WHERE parent=?1 AND fold=?2";
const char kInsertKey[] = "INSERT INTO keys(parent, name, fold) VALUES(?1, ?2, ?3)";
const char kKeyExists[] = "SELECT 1 FROM keys WHERE id=?1";
const char kHasChild[] = "SELECT 1 FROM keys WHERE parent=?1 LIMIT 1";
const char kGetValue[] = "SELECT type, data FROM vals WHERE key=?1 AND fold=?2";
// The EXISTS test makes a write to a deleted key change no row, which SetValue reports as
// ERROR_KEY_DELETED. An update leaves the name column alone: a value first written as "Width" and
// then as "WIDTH" is still listed as "Width".
const char kSetValue[] =
    "INSERT INTO vals(key, fold, name, type, data) SELECT ?1, ?2, ?3, ?4, ?5"
    " WHERE EXISTS(SELECT 1 FROM keys WHERE id=?1)"
    " ON CONFLICT(key, fold) DO UPDATE SET type=excluded.type, data=excluded.data";
const char kDeleteValue[] = "DELETE FROM vals WHERE key=?1 AND fold=?2";
// The walk finds descendants through the rows of keys, so this must run before kTreeKeys removes
// those rows; otherwise the values of deeper keys would stay behind.
const char kTreeVals[] =
    "WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent=t.id)"
    " DELETE FROM vals WHERE key IN t";
const char kTreeKeys[] =
    "WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent=t.id)"
    " DELETE FROM keys WHERE id IN t";
// The index is a position among the present rows, not an identity: once the key at index 0 is
// deleted, the one that was at 1 answers to 0.
const char kEnumKey[] = "SELECT name FROM keys WHERE parent=?1 ORDER BY fold LIMIT 1 OFFSET ?2";
const char kEnumValue[] =
    "SELECT name, type, data FROM vals WHERE key=?1 ORDER BY fold LIMIT 1 OFFSET ?2";
const char kChildren[] = "SELECT id FROM keys WHERE parent=?1";
const char kValsOfKey[] = "DELETE FROM vals WHERE key=?1";
// The cast to BLOB makes length() count bytes instead of characters, so a name of one two-byte
// letter counts 2. The coalesce turns the NULL that max() gives for no rows into 0.
const char kInfoKeys[] =
    "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0) FROM keys WHERE parent=?1";
const char kInfoVals[] =
    "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0),"
    " coalesce(max(length(data)), 0) FROM vals WHERE key=?1";

// PrepareAll compiles this list when a database is opened. The operations bind and step what Stmt
// returns without testing it, so each statement they use has to be listed here.
const char* const kAllStatements[] = {kFindChild, kInsertKey, kKeyExists, kHasChild, kGetValue,
                                      kSetValue,  kDeleteValue, kTreeVals, kTreeKeys, kEnumKey,
                                      kEnumValue, kChildren, kValsOfKey, kInfoKeys, kInfoVals};

// A true answer leads EnsureOpen to move the file aside, so only codes that speak of the file's
// content belong here, not lock or I/O errors.
bool IsCorruption(int rc) {
  int primary = rc & 0xFF;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// An empty view may hold a null pointer, which SQLite would bind as NULL and the NOT NULL columns
// would refuse. SQLITE_TRANSIENT makes SQLite copy the text, which is needed because callers pass
// temporaries such as the result of FoldName.
void BindText(sqlite3_stmt* st, int index, std::string_view text) {
  sqlite3_bind_text(st, index, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                    SQLITE_TRANSIENT);
}

// Copies by byte count, so zeros inside the data survive. The copy has to be made before the
// statement is reset, since the column's pointer is invalid afterwards; SQLite gives a null
// pointer for an empty blob.
std::string ColumnBytes(sqlite3_stmt* st, int column) {
  const void* p = sqlite3_column_blob(st, column);
  int n = sqlite3_column_bytes(st, column);
  return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}

// Resets a cached statement when the operation that used it ends.
class StmtUse {
 public:
  explicit StmtUse(sqlite3_stmt* st) : st_(st) {}
  ~StmtUse() {
    if (st_) {
      // A statement that stopped on a row keeps its read open and refuses new bindings until it is
      // reset. Clearing the bindings also releases the copies of names and data that SQLite holds.
      sqlite3_reset(st_);
      sqlite3_clear_bindings(st_);
    }
  }
  StmtUse(const StmtUse&) = delete;
  StmtUse& operator=(const StmtUse&) = delete;

 private:
  sqlite3_stmt* st_;
};

}  // namespace

// An open connection keeps the timeout it got in TryOpen; ExecWhileBusy and the retry delay read
// the new value at their next use.
void SetBusyTimeoutForTesting(int ms) { g_busyTimeoutMs = ms; }

// The result has the same number of bytes as the name, since each folded letter keeps its encoded
// length. Malformed UTF-8 is no error: such bytes pass through unchanged.
std::string FoldName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    auto b = static_cast<unsigned char>(name[i]);
    if (b < 0x80) {
      out.push_back(b >= 'A' && b <= 'Z' ? static_cast<char>(b + 0x20) : static_cast<char>(b));
      ++i;
      continue;
    }
    // Two-byte sequences cover every letter folded here; anything else is copied.
    if (b >= 0xC2 && b <= 0xDF && i + 1 < name.size() &&
        (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80) {
      // The bytes D0 96 give (0x10 << 6) | 0x16 = 0x416, which folds to 0x436 and is written as D0
      // B6.
      char32_t c = (static_cast<char32_t>(b & 0x1F) << 6) |
                   (static_cast<unsigned char>(name[i + 1]) & 0x3F);
      AppendUtf8(out, FoldCodePoint(c));
      i += 2;
      continue;
    }
    // Longer sequences pass byte by byte: E2 82 AC has no byte from C2 to DF, so none of it is
    // taken for a two-byte letter.
    out.push_back(name[i]);
    ++i;
  }
  return out;
}

// A write operation runs in its own immediate transaction, or, inside a batch,
// in a savepoint of the batch's transaction, so that a failed operation leaves
// nothing half done.
class Store::WriteScope {
 public:
  explicit WriteScope(Store& s) : s_(s) {
    // A batch may still lack its transaction, because SetBatchActive found the lock taken or the
    // store was not yet writable. The first write tries again here; if that fails too, the
    // operation runs in a transaction of its own.
    if (s_.batchActive_ && !s_.inBatchTxn_) {
      if (sqlite3_exec(s_.db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK)
        s_.inBatchTxn_ = true;
    }
    savepoint_ = s_.inBatchTxn_;
    // IMMEDIATE takes the write lock at the start, so what the operation checks, such as whether a
    // key exists, still holds when it writes.
    rc_ = sqlite3_exec(s_.db_, savepoint_ ? "SAVEPOINT op" : "BEGIN IMMEDIATE", nullptr, nullptr,
                       nullptr);
  }
  // Leaving the scope without calling Done counts as a failure and undoes the operation.
  ~WriteScope() {
    if (!done_) Done(ERROR_GEN_FAILURE);
  }
  WriteScope(const WriteScope&) = delete;
  WriteScope& operator=(const WriteScope&) = delete;

  bool ok() const { return rc_ == SQLITE_OK; }
  LONG error() const { return s_.MapError(rc_); }

  // Ends the operation and returns the result the caller should pass on, which can be an error
  // even when RESULT was success. A successful result keeps the changes; any other undoes them.
  LONG Done(LONG result) {
    done_ = true;
    // The transaction or savepoint never started, so there is nothing to end.
    if (rc_ != SQLITE_OK) return result;
    sqlite3* db = s_.db_;
    if (savepoint_) {
      if (sqlite3_get_autocommit(db)) {  // an I/O or memory error ended the whole transaction
        s_.inBatchTxn_ = false;
        s_.Note(kMsgWriteLost, {s_.path_}, true);
        // The savepoint went with the transaction, so even an operation that thought it had
        // succeeded left nothing stored.
        return result == ERROR_SUCCESS ? ERROR_GEN_FAILURE : result;
      }
      // ROLLBACK TO undoes the changes but keeps the savepoint itself, so the RELEASE below is
      // needed in both cases.
      if (result != ERROR_SUCCESS) sqlite3_exec(db, "ROLLBACK TO op", nullptr, nullptr, nullptr);
      sqlite3_exec(db, "RELEASE op", nullptr, nullptr, nullptr);
      return result;
    }
    if (result == ERROR_SUCCESS) {
      int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
      if (rc == SQLITE_OK) return result;
      result = s_.MapError(rc);
    }
    // Reached after a failed operation or a failed COMMIT. SQLite may have rolled back by itself
    // already, in which case there is no transaction left to end.
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return result;
  }

 private:
  Store& s_;
  bool savepoint_ = false;
  bool done_ = false;
  int rc_ = SQLITE_OK;
};

std::string StoreMessageText(const StoreMessage& message) {
  std::vector<std::string> args = message.args;
  // The root's label is a word of the language as well.
  if (!args.empty() && (args[0] == "user" || args[0] == "machine")) {
    // Only the two known labels are translated; with no translation the English word stays.
    const std::string label = LoadString(args[0] == "user" ? kMsgUserLabel : kMsgMachineLabel);
    if (!label.empty()) args[0] = label;
  }
  // A translated text must keep its fields in the order of the English one, since FillFields knows
  // only positions.
  const std::string text = LoadString(message.id);
  return FillFields(text.empty() ? EnglishText(message.id) : text, args);
}

// The messages vector is not owned. It must not be null and must outlive the store, because the
// destructor's CommitBatch can still add to it.
Store::Store(std::string path, std::string label, std::vector<StoreMessage>* messages)
    : path_(std::move(path)), label_(std::move(label)), messages_(messages) {
  EnsureOpen();
}

Store::~Store() {
  // Must come before closing: SQLite rolls back a transaction that is still open when its
  // connection goes.
  CommitBatch();
  CloseDb();
}

void Store::Note(UINT id, std::vector<std::string> args, bool toStderr) {
  StoreMessage message{id, std::move(args)};
  // The arguments have been moved into message by now, so they are read from there. Keeping the id
  // and arguments instead of finished text lets StoreMessageText translate them later.
  if (toStderr) std::fprintf(stderr, "%s\n", FillFields(EnglishText(id), message.args).c_str());
  messages_->push_back(std::move(message));
}

void Store::EnsureOpen() {
  if (opened_) return;
  opened_ = true;
  // Every early return below thus leaves a store that refuses writes; only a successful read-write
  // open clears the flag.
  readOnly_ = true;
  if (path_.empty()) {
    Note(kMsgNoLocation, {label_}, true);
    return;
  }
  std::error_code ec;
  fs::create_directories(fs::path(path_).parent_path(), ec);

  std::string problem;
  // The second attempt exists for a damaged file: after MoveAside it creates a fresh database
  // under the same path. Damage found again ends the attempts, so the loop cannot keep moving
  // files.
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool corrupt = false;
    problem.clear();
    if (TryOpen(true, &problem, &corrupt)) {
      readOnly_ = false;
      return;
    }
    if (busy_) {
      // Another process holds the write lock longer than we wait. That is no
      // read-only store: read what is there, and open it for writing when
      // the first change comes.
      openLater_ = true;
      std::string roProblem;
      bool roCorrupt = false;
      // The result does not matter: if reading fails as well, db_ stays null and the store looks
      // empty until a write reopens it.
      TryOpen(false, &roProblem, &roCorrupt);
      return;
    }
    if (!corrupt) break;
    if (attempt == 1 || !MoveAside(problem)) return;  // go on with an empty store
  }
  // Not writable: read what is there, or go on with an empty store.
  diskFull_ = NoSpaceLeft(fs::path(path_).parent_path().string());
  if (fs::exists(path_, ec)) {
    bool corrupt = false;
    std::string roProblem;
    if (TryOpen(false, &roProblem, &corrupt)) return;
    // Only an undamaged file is worth another way of opening; a damaged one goes on to the message
    // below.
    if (!corrupt && TryOpenImmutable()) return;
    if (corrupt) {
      Note(kMsgDamagedKept, {label_, path_, roProblem}, true);
      return;
    }
    // The reason the read-write open failed is preferred, as it came first; the read-only one only
    // fills a gap.
    if (problem.empty()) problem = roProblem;
  }
  // A machine store that cannot be opened gives no message at this point and simply acts as empty.
  if (label_ == "user") Note(kMsgUserNotOpened, {path_, problem}, true);
}

// On false, the connection is closed and problem, corrupt and busy_ describe the cause. True
// normally means an open database with its statements compiled, but a read-only open of a file
// without the tables also returns true, with db_ null.
bool Store::TryOpen(bool readWrite, std::string* problem, bool* corrupt) {
  busy_ = false;
  int flags = SQLITE_OPEN_NOMUTEX | (readWrite ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                                               : SQLITE_OPEN_READONLY);
  int rc = sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    *problem = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    *corrupt = IsCorruption(rc);
    // The error text belongs to the connection, so it has to be copied into problem before
    // closing.
    CloseDb();
    return false;
  }
  sqlite3_busy_timeout(db_, g_busyTimeoutMs);
  // SQLite opens a file it may not write to as read-only even when asked for read-write, and
  // reports success, so the mode has to be checked separately.
  if (readWrite && sqlite3_db_readonly(db_, "main") == 1) {
    *problem = "the file is read-only";
    CloseDb();
    return false;
  }
  if (!(readWrite ? SetUpReadWrite(problem, corrupt) : CheckIntegrity(problem, corrupt))) {
    CloseDb();
    return false;
  }
  // Compiling the statements also proves that the tables and columns they name exist; in a
  // read-write open a failure therefore means a foreign layout, and the file is treated as
  // damaged.
  if (!PrepareAll()) {
    if (!readWrite) {  // a read-only file without our tables (an empty file) is an empty store
      CloseDb();
      return true;
    }
    *problem = "not a registry store: " + std::string(sqlite3_errmsg(db_));
    *corrupt = true;
    CloseDb();
    return false;
  }
  return true;
}

// A read-only database in WAL mode needs its -shm file; in a folder we may not
// write to, open it as an unchanging file instead.
bool Store::TryOpenImmutable() {
  std::string uri = "file:";
  for (char c : path_) {
    // In a URI '?' starts the parameters, '#' the fragment and '%' an escape, so they must be
    // encoded: "a#b" becomes "a%23b". The buffer holds '%', two hex digits and the terminating
    // zero.
    if (c == '?' || c == '#' || c == '%') {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
      uri += buf;
    } else {
      uri += c;
    }
  }
  // SQLite then takes no locks and does not watch for changes, so this is the last resort, after
  // the ordinary read-only open.
  uri += "?immutable=1";
  int rc = sqlite3_open_v2(uri.c_str(), &db_,
                           SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI, nullptr);
  std::string problem;
  bool corrupt = false;
  if (rc != SQLITE_OK || !CheckIntegrity(&problem, &corrupt) || !PrepareAll()) {
    CloseDb();
    return false;
  }
  return true;
}

// Runs a statement again while another process holds the lock: the busy
// handler does not cover every step of opening a store (the switch to WAL
// while the other program sets the same file up, for one).
static int ExecWhileBusy(sqlite3* db, const char* sql) {
  using clock = std::chrono::steady_clock;
  // The statement runs at least once, even with a timeout of 0. One started just before the
  // deadline may still wait in the connection's own busy handler, so the total can exceed the
  // timeout.
  const auto deadline = clock::now() + std::chrono::milliseconds(g_busyTimeoutMs);
  for (;;) {
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (!IsBusy(rc) || clock::now() >= deadline) return rc;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Leaves busy_ set when a lock stood in the way, which EnsureOpen must tell apart from a file that
// is damaged or not writable.
bool Store::SetUpReadWrite(std::string* problem, bool* corrupt) {
  int rc = ExecWhileBusy(db_, "PRAGMA journal_mode=WAL");
  if (rc == SQLITE_OK)
    rc = ExecWhileBusy(db_, "PRAGMA synchronous=NORMAL");
  if (rc != SQLITE_OK) {
    *problem = sqlite3_errmsg(db_);
    *corrupt = IsCorruption(rc);
    busy_ = IsBusy(rc);
    return false;
  }
  // The tables are created only in a file that passed the check, so a damaged file is not built
  // upon.
  if (!CheckIntegrity(problem, corrupt)) return false;
  // One transaction for the whole schema: another process sees either none of it or the tables
  // together with the top row.
  rc = ExecWhileBusy(db_, "BEGIN IMMEDIATE");
  if (IsBusy(rc)) {
    *problem = sqlite3_errmsg(db_);
    busy_ = true;
    return false;
  }
  for (const char* sql : kSchema)
    if (rc == SQLITE_OK) rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  // A plain SQLITE_ERROR counts as damage too: a keys table lacking the fold column, for instance,
  // passes CREATE TABLE IF NOT EXISTS but makes the INSERT fail.
  if (rc != SQLITE_OK) {
    *problem = sqlite3_errmsg(db_);
    *corrupt = IsCorruption(rc) || (rc & 0xFF) == SQLITE_ERROR;  // e.g. a foreign table layout
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  return true;
}

bool Store::CheckIntegrity(std::string* problem, bool* corrupt) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &st, nullptr);
  std::string first;
  if (rc == SQLITE_OK) {
    // One step is enough, because a sound database yields the single row "ok" and otherwise the
    // first row already names a problem. If no row comes at all, first stays empty and the file
    // counts as damaged.
    rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(st, 0);
      first = text ? reinterpret_cast<const char*>(text) : "";
      rc = SQLITE_OK;
    }
  }
  // Read before the statement is finalized, while the connection still describes this error.
  if (rc != SQLITE_OK && rc != SQLITE_DONE) *problem = sqlite3_errmsg(db_);
  sqlite3_finalize(st);
  if (rc != SQLITE_OK && rc != SQLITE_DONE) {
    *corrupt = IsCorruption(rc);
    busy_ = IsBusy(rc);
    return false;
  }
  if (first != "ok") {
    *problem = "integrity check: " + first;
    *corrupt = true;
    return false;
  }
  return true;
}

bool Store::PrepareAll() {
  for (const char* sql : kAllStatements)
    if (!Stmt(sql)) return false;
  return true;
}

// Statements go first, since sqlite3_close_v2 keeps a connection alive until its last statement is
// finalized. Calling this with nothing open does no harm.
void Store::CloseDb() {
  for (auto& [sql, st] : stmts_) sqlite3_finalize(st);
  stmts_.clear();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

bool Store::MoveAside(const std::string& problem) {
  CloseDb();
  std::error_code ec;
  std::string target = path_ + ".corrupt-" + TimeStamp();
  // A second file moved within the same second gets "-2" at the end, the next one "-3", so that an
  // earlier copy is not overwritten.
  for (int n = 2; fs::exists(target, ec); ++n) target = path_ + ".corrupt-" + TimeStamp() + "-" + std::to_string(n);
  if (std::rename(path_.c_str(), target.c_str()) != 0) {
    // Counts as success, so that EnsureOpen makes its second attempt with whatever now stands at
    // the path.
    if (errno == ENOENT) return true;  // another process moved it already
    Note(kMsgNotMovedAside, {label_, path_, problem, std::error_code(errno, std::generic_category()).message()}, true);
    return false;
  }
  // The write-ahead log belongs to the damaged file; the shared-memory index is rebuilt.
  std::rename((path_ + "-wal").c_str(), (target + "-wal").c_str());
  fs::remove(path_ + "-shm", ec);
  Note(kMsgMovedAside, {label_, path_, problem, target}, true);
  return true;
}

// The write operations call this before they look at db_ or readOnly_, because it can replace the
// connection and change both.
void Store::OpenWritableLater() {
  if (!openLater_) return;
  using clock = std::chrono::steady_clock;
  if (clock::now() < retryAt_) return;  // failed a moment ago: the writes of this save fail fast
  // No batch transaction can be lost here: while openLater_ is set the store is read-only, and
  // neither SetBatchActive nor WriteScope starts a transaction then.
  CloseDb();
  std::string problem;
  bool corrupt = false;
  if (TryOpen(true, &problem, &corrupt)) {
    openLater_ = false;
    readOnly_ = false;
    return;
  }
  if (!busy_) openLater_ = false;  // no longer busy, but not writable: read-only after all
  // One failed attempt can wait the full timeout. With 10000 ms, a save of 50 values would
  // otherwise wait for each of them; this way the rest fail at once until the time has passed.
  retryAt_ = clock::now() + std::chrono::milliseconds(g_busyTimeoutMs);
  std::string roProblem;
  // Brings reading back after the failed attempt. It has to follow the test of busy_ above,
  // because TryOpen resets that flag.
  TryOpen(false, &roProblem, &corrupt);
}

// The message is noted once per store, while each refused write still gets its error code.
LONG Store::DenyWrite() {
  if (openLater_) return ERROR_SHARING_VIOLATION;  // still in use by another process
  if (!deniedReported_) {
    deniedReported_ = true;
    Note(diskFull_ ? kMsgDiskFull : kMsgReadOnly, {label_, path_}, true);
  }
  return diskFull_ ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED;
}

// SQLITE_DONE and SQLITE_ROW map to success, so a caller for whom "no row" means "not found" must
// handle SQLITE_DONE before coming here.
LONG Store::MapError(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
      return ERROR_SUCCESS;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return ERROR_ACCESS_DENIED;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return ERROR_SHARING_VIOLATION;
    case SQLITE_NOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_FULL:
      return ERROR_DISK_FULL;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return ERROR_BADDB;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// The statement belongs to the cache and is shared by all uses of the same text, so callers wrap
// it in StmtUse and do not finalize it. Null means it could not be compiled.
sqlite3_stmt* Store::Stmt(const char* sql) {
  auto it = stmts_.find(sql);
  if (it != stmts_.end()) return it->second;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return nullptr;
  }
  stmts_.emplace(sql, st);
  return st;
}

LONG Store::KeyExists(KeyId key) {
  // Without a database only the root exists, so a handle to another key is treated as deleted.
  if (!db_) return key == kRootKeyId ? ERROR_SUCCESS : ERROR_KEY_DELETED;
  sqlite3_stmt* st = Stmt(kKeyExists);
  StmtUse use(st);
  sqlite3_bind_int64(st, 1, key);
  int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) return ERROR_SUCCESS;
  return rc == SQLITE_DONE ? ERROR_KEY_DELETED : MapError(rc);
}

// Explains a miss: the key is there but lacks what was sought, or the key itself is gone. It does
// not return success.
LONG Store::LookupBase(KeyId key) {
  LONG r = KeyExists(key);
  return r == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : r;
}

// Expects a name already folded. OUT is written only on a hit.
LONG Store::FindChild(KeyId parent, const std::string& fold, KeyId* out) {
  sqlite3_stmt* st = Stmt(kFindChild);
  StmtUse use(st);
  sqlite3_bind_int64(st, 1, parent);
  BindText(st, 2, fold);
  int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) {
    *out = sqlite3_column_int64(st, 0);
    return ERROR_SUCCESS;
  }
  return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : MapError(rc);
}

LONG Store::OpenPath(KeyId base, const std::vector<std::string>& parts, KeyId* out) {
  if (parts.empty()) {
    LONG r = KeyExists(base);
    if (r == ERROR_SUCCESS) *out = base;
    return r;
  }
  if (!db_) return LookupBase(base);
  KeyId id = base;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    LONG r = FindChild(id, FoldName(parts[i]), &id);
    // A miss at the first part may mean that the base key was deleted. Further down the parent has
    // just been found, so a plain "not found" is right.
    if (r == ERROR_FILE_NOT_FOUND && i == 0) return LookupBase(base);
    if (r != ERROR_SUCCESS) return r;
  }
  *out = id;
  return ERROR_SUCCESS;
}

LONG Store::CreatePath(KeyId base, const std::vector<std::string>& parts, KeyId* out,
                       bool* created) {
  *created = false;
  OpenWritableLater();
  // A path that already exists needs no write, so it can be opened this way even in a read-only
  // store.
  LONG r = OpenPath(base, parts, out);
  if (r != ERROR_FILE_NOT_FOUND) return r;
  if (!db_ || readOnly_) return DenyWrite();
  WriteScope scope(*this);
  if (!scope.ok()) return scope.Done(scope.error());
  // Checked again under the write lock: another process may have deleted the base since OpenPath
  // looked, and the new rows would then hang below a missing parent.
  r = KeyExists(base);
  if (r != ERROR_SUCCESS) return scope.Done(r);
  KeyId id = base;
  for (const std::string& part : parts) {
    std::string fold = FoldName(part);
    KeyId child = 0;
    // Each part is looked up again for the same reason, as another process may have created it
    // meanwhile. The flag left by the last part decides created: for A\B\C with only A present, B
    // and C are inserted and it ends true.
    r = FindChild(id, fold, &child);
    if (r == ERROR_FILE_NOT_FOUND) {
      sqlite3_stmt* st = Stmt(kInsertKey);
      StmtUse use(st);
      sqlite3_bind_int64(st, 1, id);
      BindText(st, 2, part);
      BindText(st, 3, fold);
      int rc = sqlite3_step(st);
      if (rc != SQLITE_DONE) return scope.Done(MapError(rc));
      child = sqlite3_last_insert_rowid(db_);
      *created = true;
    } else if (r != ERROR_SUCCESS) {
      return scope.Done(r);
    } else {
      *created = false;
    }
    id = child;
  }
  r = scope.Done(ERROR_SUCCESS);
  // Handed out only after the commit, so the caller never gets the id of a key that was rolled
  // back.
  if (r == ERROR_SUCCESS) *out = id;
  return r;
}

LONG Store::GetValue(KeyId key, std::string_view name, DWORD* type, std::string* data) {
  if (!db_) return LookupBase(key);
  {
    sqlite3_stmt* st = Stmt(kGetValue);
    StmtUse use(st);
    sqlite3_bind_int64(st, 1, key);
    BindText(st, 2, FoldName(name));
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      *type = static_cast<DWORD>(sqlite3_column_int64(st, 0));
      *data = ColumnBytes(st, 1);
      return ERROR_SUCCESS;
    }
    if (rc != SQLITE_DONE) return MapError(rc);
  }
  // No row can mean a missing value or a deleted key; LookupBase tells which.
  return LookupBase(key);
}

LONG Store::SetValue(KeyId key, std::string_view name, DWORD type, std::string_view data) {
  OpenWritableLater();
  if (!db_ || readOnly_) return DenyWrite();
  WriteScope scope(*this);
  if (!scope.ok()) return scope.Done(scope.error());
  sqlite3_stmt* st = Stmt(kSetValue);
  int rc;
  {
    StmtUse use(st);
    sqlite3_bind_int64(st, 1, key);
    BindText(st, 2, FoldName(name));
    BindText(st, 3, name);
    sqlite3_bind_int64(st, 4, type);
    // Empty data is bound as an empty blob, because a null pointer would become NULL and the data
    // column does not allow that.
    sqlite3_bind_blob(st, 5, data.empty() ? "" : data.data(), static_cast<int>(data.size()),
                      SQLITE_TRANSIENT);
    rc = sqlite3_step(st);
  }
  if (rc != SQLITE_DONE) return scope.Done(MapError(rc));
  if (sqlite3_changes(db_) == 0) return scope.Done(ERROR_KEY_DELETED);
  return scope.Done(ERROR_SUCCESS);
}

LONG Store::DeleteValue(KeyId key, std::string_view name) {
  OpenWritableLater();
  // With no database there is nothing to delete, so the answer is "not found" or "key deleted".
  // While openLater_ is set the file may well hold the value, and the write is refused as busy
  // instead.
  if (!db_) return openLater_ ? DenyWrite() : LookupBase(key);
  if (readOnly_) return DenyWrite();
  WriteScope scope(*this);
  if (!scope.ok()) return scope.Done(scope.error());
  sqlite3_stmt* st = Stmt(kDeleteValue);
  int rc;
  {
    StmtUse use(st);
    sqlite3_bind_int64(st, 1, key);
    BindText(st, 2, FoldName(name));
    rc = sqlite3_step(st);
  }
  if (rc != SQLITE_DONE) return scope.Done(MapError(rc));
  if (sqlite3_changes(db_) == 0) return scope.Done(LookupBase(key));
  return scope.Done(ERROR_SUCCESS);
}

LONG Store::DeleteKey(KeyId key, bool onlyIfLeaf) {
  // The top row must stay, or each operation on the root would report a deleted key.
  if (key == kRootKeyId) return ERROR_ACCESS_DENIED;
  OpenWritableLater();
  if (!db_ || readOnly_) return DenyWrite();
  WriteScope scope(*this);
  if (!scope.ok()) return scope.Done(scope.error());
  LONG r = KeyExists(key);
  if (r != ERROR_SUCCESS) return scope.Done(r);
  // The test runs inside the write transaction, so no other process can add a subkey between it
  // and the deletion.
  if (onlyIfLeaf) {
    sqlite3_stmt* st = Stmt(kHasChild);
    StmtUse use(st);
    sqlite3_bind_int64(st, 1, key);
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) return scope.Done(ERROR_ACCESS_DENIED);
    if (rc != SQLITE_DONE) return scope.Done(MapError(rc));
  }
  for (const char* sql : {kTreeVals, kTreeKeys}) {
    sqlite3_stmt* st = Stmt(sql);
    StmtUse use(st);
    sqlite3_bind_int64(st, 1, key);
    int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) return scope.Done(MapError(rc));
  }
  return scope.Done(ERROR_SUCCESS);
}

LONG Store::DeleteContents(KeyId key) {
  OpenWritableLater();
  if (!db_) return openLater_ ? DenyWrite() : KeyExists(key);
  if (readOnly_) return DenyWrite();
  WriteScope scope(*this);
  if (!scope.ok()) return scope.Done(scope.error());
  LONG r = KeyExists(key);
  if (r != ERROR_SUCCESS) return scope.Done(r);
  // The ids are collected first, because changing keys while a SELECT still walks over it could
  // skip rows or return them twice.
  std::vector<KeyId> children;
  {
    sqlite3_stmt* st = Stmt(kChildren);
    StmtUse use(st);
    sqlite3_bind_int64(st, 1, key);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) children.push_back(sqlite3_column_int64(st, 0));
    if (rc != SQLITE_DONE) return scope.Done(MapError(rc));
  }
  // The key's own values go first, then each child's subtree with its values before its keys. The
  // key itself stays.
  std::vector<std::pair<const char*, KeyId>> steps{{kValsOfKey, key}};
  for (KeyId child : children) {
    steps.emplace_back(kTreeVals, child);
    steps.emplace_back(kTreeKeys, child);
  }
  for (auto [sql, id] : steps) {
    sqlite3_stmt* st = Stmt(sql);
    StmtUse use(st);
    sqlite3_bind_int64(st, 1, id);
    int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) return scope.Done(MapError(rc));
  }
  return scope.Done(ERROR_SUCCESS);
}

LONG Store::EnumKey(KeyId key, DWORD index, std::string* name) {
  if (!db_) return key == kRootKeyId ? ERROR_NO_MORE_ITEMS : ERROR_KEY_DELETED;
  {
    sqlite3_stmt* st = Stmt(kEnumKey);
    StmtUse use(st);
    sqlite3_bind_int64(st, 1, key);
    sqlite3_bind_int64(st, 2, index);
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      *name = ColumnBytes(st, 0);
      return ERROR_SUCCESS;
    }
    if (rc != SQLITE_DONE) return MapError(rc);
  }
  // A position past the end and a deleted key both yield no row; the caller needs to tell the end
  // of the list from an error.
  LONG r = KeyExists(key);
  return r == ERROR_SUCCESS ? ERROR_NO_MORE_ITEMS : r;
}

LONG Store::EnumValue(KeyId key, DWORD index, std::string* name, DWORD* type, std::string* data) {
  if (!db_) return key == kRootKeyId ? ERROR_NO_MORE_ITEMS : ERROR_KEY_DELETED;
  {
    sqlite3_stmt* st = Stmt(kEnumValue);
    StmtUse use(st);
    sqlite3_bind_int64(st, 1, key);
    sqlite3_bind_int64(st, 2, index);
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      *name = ColumnBytes(st, 0);
      *type = static_cast<DWORD>(sqlite3_column_int64(st, 1));
      *data = ColumnBytes(st, 2);
      return ERROR_SUCCESS;
    }
    if (rc != SQLITE_DONE) return MapError(rc);
  }
  LONG r = KeyExists(key);
  return r == ERROR_SUCCESS ? ERROR_NO_MORE_ITEMS : r;
}

LONG Store::QueryInfo(KeyId key, KeyInfo* info) {
  *info = KeyInfo{};
  LONG r = KeyExists(key);
  // An empty store reports success for the root, with the counts and lengths left at their initial
  // values.
  if (r != ERROR_SUCCESS || !db_) return r;
  {
    sqlite3_stmt* st = Stmt(kInfoKeys);
    StmtUse use(st);
    sqlite3_bind_int64(st, 1, key);
    int rc = sqlite3_step(st);
    // An aggregate query yields one row even for a key with nothing below it, so a missing row is
    // an error. Keys and values are counted by separate statements; outside a batch another
    // process may save between them.
    if (rc != SQLITE_ROW) return MapError(rc);
    info->subKeys = static_cast<DWORD>(sqlite3_column_int64(st, 0));
    info->maxSubKeyLen = static_cast<DWORD>(sqlite3_column_int64(st, 1));
  }
  sqlite3_stmt* st = Stmt(kInfoVals);
  StmtUse use(st);
  sqlite3_bind_int64(st, 1, key);
  int rc = sqlite3_step(st);
  if (rc != SQLITE_ROW) return MapError(rc);
  info->values = static_cast<DWORD>(sqlite3_column_int64(st, 0));
  info->maxValueNameLen = static_cast<DWORD>(sqlite3_column_int64(st, 1));
  info->maxValueLen = static_cast<DWORD>(sqlite3_column_int64(st, 2));
  return ERROR_SUCCESS;
}

void Store::SetBatchActive(bool active) {
  // Clearing the flag does not commit; CommitBatch does that. If the transaction below cannot
  // start, the flag stays set and the first WriteScope tries again.
  batchActive_ = active;
  // Another process's save lands before the batch's reads or after them, never between two.
  if (active && db_ && !readOnly_ && !inBatchTxn_ &&
      sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK)
    inBatchTxn_ = true;
}

LONG Store::CommitBatch() {
  // A batch that never got its transaction has nothing left to store here, so this is success.
  if (!inBatchTxn_) return ERROR_SUCCESS;
  inBatchTxn_ = false;
  int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    // Copied before the ROLLBACK, which would replace the connection's error text.
    std::string why = sqlite3_errmsg(db_);
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    Note(kMsgSaveLost, {path_, why}, true);
  }
  return MapError(rc);
}

}  // namespace platform::registry_detail
