#pragma once
// Text files in the Windows byte format that stored files and the instruments
// rely on: Windows-1252 bytes with CR LF line ends on disk, UTF-8 with LF
// inside the program.
//
// Writing: every line feed written becomes CR LF (as a text-mode stream does;
// a CR written before it is kept, so "\r\n" becomes "\r\r\n"), and UTF-8 is
// converted to 1252. Replacing a file is atomic: the text goes to a new file
// beside the target, which is flushed, synced and renamed over the target
// only when everything was written; a failed save leaves the old file as it
// was.
//
// Reading: lines end in LF or CR LF and are read with a length limit as a
// stream's getline(buffer, limit) does: at most limit - 1 characters are
// kept. The rest of a longer line is skipped (the line is truncated, not
// split), and the reader says so, so a long line is never taken for two.
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

// Whole-text conversions. ToFileText: UTF-8 with LF -> 1252 with CR LF.
// FromFileText: 1252 with LF or CR LF -> UTF-8 with LF (a lone CR is kept).
std::string ToFileText(std::string_view utf8);
std::string FromFileText(std::string_view bytes);

// Reads a whole text file, converted by FromFileText; false when it cannot be read.
bool ReadTextFile(const std::string& path, std::string& utf8);

// Writes a whole file atomically. The text form converts by ToFileText.
bool SaveFileAtomic(const std::string& path, std::string_view bytes);
bool SaveTextFileAtomic(const std::string& path, std::string_view utf8);

// Line reader with a length limit.
class TextLineReader {
 public:
  explicit TextLineReader(std::size_t limit = 256);
  ~TextLineReader();
  TextLineReader(const TextLineReader&) = delete;
  TextLineReader& operator=(const TextLineReader&) = delete;

  bool Open(const std::string& path);
  // Reads from bytes held in memory (a file's contents) in place of a file.
  void OpenBytes(std::string bytes);
  bool is_open() const { return file_ || memory_; }
  void Close();

  // Limit in characters including the terminator of the old fixed buffers,
  // so at most limit - 1 characters are returned (limit 0 counts as 1).
  void SetLimit(std::size_t limit) { limit_ = limit; }
  std::size_t limit() const { return limit_; }

  // The next line in UTF-8 without its line end; false at the end of the file.
  // A last line without a line end is still a line.
  bool ReadLine(std::string& line);
  // Whether the line just read was longer than the limit and was cut.
  bool truncated() const { return truncated_; }
  // Number of the line just read, from 1.
  long lineNumber() const { return lineNumber_; }

 private:
  int NextByte();

  std::FILE* file_ = nullptr;
  bool memory_ = false;
  std::string buffer_;
  std::size_t pos_ = 0;
  std::size_t limit_;
  bool truncated_ = false;
  long lineNumber_ = 0;
};

// Writer of a text file. Replace mode is the atomic save described above;
// Append mode adds to the end of an existing file (created when missing),
// cannot be atomic, and writes out when destroyed uncommitted; a failed
// append cuts the file back to its length before the append. Write errors
// are kept: Commit reports the first one.
class TextFileWriter {
 public:
  enum class Mode { Replace, Append };

  TextFileWriter() = default;
  // Abandons an uncommitted replace (the target stays as it was).
  ~TextFileWriter();
  TextFileWriter(const TextFileWriter&) = delete;
  TextFileWriter& operator=(const TextFileWriter&) = delete;

  bool Open(const std::string& path, Mode mode = Mode::Replace);
  bool is_open() const { return fd_ >= 0; }

  // Text in UTF-8, converted to 1252 with CR LF line ends.
  bool Write(std::string_view utf8);
  // printf-style text in the C locale, converted like Write.
  bool Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Bytes written exactly as given.
  bool WriteBytes(std::string_view bytes);

  // Writes out, syncs and (Replace) renames over the target. True only when
  // every write and step succeeded; on false the target is unchanged
  // (Replace) and the temporary file is gone.
  bool Commit();
  // Drops an uncommitted replace.
  void Abandon();

  bool failed() const { return error_ != 0; }
  // errno of the first failure, 0 when none.
  int error() const { return error_; }

 private:
  bool FlushBuffer();
  bool WriteOut(std::string_view bytes);
  void Fail(int err);

  std::string target_;
  std::string tempPath_;
  std::string buffer_;
  Mode mode_ = Mode::Replace;
  int fd_ = -1;
  int error_ = 0;
  off_t appendStart_ = 0;
};

// For tests: makes the next replace fail at one step, once.
enum class FileWriteFault { None, Write, Sync, Rename };
void SetFileWriteFaultForTesting(FileWriteFault fault);

}  // namespace platform
