/*
 * Forks two children that write through the caller's function while the parent polls the SQLite
 * file behind the registry and collects the distinct combinations of values it reads. The parent
 * goes to the database directly because one SELECT sees one committed state, whereas several
 * registry calls could fall on both sides of a commit. Polling goes on until both children are
 * reaped, and a child reports failure through its exit code alone.
 */
#include "platform/testing/registry_race.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

#include "platform/registry.h"

namespace velmora::testing {
namespace {

std::string AsciiFold(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Text(sqlite3_stmt* st, int column) {
  // A subselect that finds no row yields NULL, so a missing value stays distinct from an empty
  // one.
  if (sqlite3_column_type(st, column) == SQLITE_NULL) return "(missing)";
  const char* p = static_cast<const char*>(sqlite3_column_blob(st, column));
  std::string s(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, column)));
  // One trailing NUL is dropped, so the three bytes 'a', 'b', 0 are reported as "ab".
  if (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

}  // namespace

std::set<std::vector<std::string>> WatchTwoWriters(const std::function<bool(int who)>& write, int rounds,
                                                   const std::string& keyName, const std::vector<std::string>& names) {
  std::set<std::vector<std::string>> seen;
  platform::ResetRegistryStore();  // the children open the store on their own
  pid_t children[2];
  for (int who = 0; who < 2; ++who) {
    children[who] = fork();
    if (children[who] == 0) {
      bool ok = true;
      for (int i = 0; i < rounds && ok; ++i) ok = write(who);
      platform::ResetRegistryStore();
      // _exit skips the exit handlers and stream buffers inherited from the parent, which would
      // otherwise run or be flushed a second time.
      _exit(ok ? 0 : 1);
    }
  }
  std::string sql = "SELECT";
  for (std::size_t i = 0; i < names.size(); ++i)
    sql +=
        std::string(i ? "," : "") + " (SELECT data FROM vals WHERE key=k.id AND fold=?" + std::to_string(i + 2) + ")";
  // Two names give one row with two subselects, bound as ?2 and ?3, while ?1 is the key.
  sql += " FROM keys k WHERE k.fold=?1 ORDER BY k.id LIMIT 1";
  const char* dir = std::getenv("QUORVEL_REGISTRY_DIR");
  sqlite3* db = nullptr;
  sqlite3_stmt* st = nullptr;
  // The wait for a writer's lock is set before the statement is prepared:
  // preparing reads the schema, which a committing child may hold locked.
  if (dir &&
      sqlite3_open_v2((std::string(dir) + "/user.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_busy_timeout(db, 10000) == SQLITE_OK &&
      sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
    // SQLITE_TRANSIENT makes SQLite copy the text, as the folded temporary dies with this
    // statement.
    sqlite3_bind_text(st, 1, AsciiFold(keyName).c_str(), -1, SQLITE_TRANSIENT);
    for (std::size_t i = 0; i < names.size(); ++i)
      sqlite3_bind_text(st, static_cast<int>(i + 2), AsciiFold(names[i]).c_str(), -1, SQLITE_TRANSIENT);
    int running = 2;
    while (running > 0) {
      if (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<std::string> values;
        for (std::size_t i = 0; i < names.size(); ++i) values.push_back(Text(st, static_cast<int>(i)));
        seen.insert(values);
      }
      // The reset ends the read, so the next step sees what was committed since.
      sqlite3_reset(st);
      for (pid_t& child : children) {
        int status = 0;
        if (child > 0 && waitpid(child, &status, WNOHANG) == child) {
          child = -1;
          --running;
          if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) seen.insert({"(write failed)"});
        }
      }
    }
  } else {
    for (pid_t child : children) waitpid(child, nullptr, 0);
    seen.insert({"(cannot read the store)"});
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return seen;
}

}  // namespace velmora::testing
