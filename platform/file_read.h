#pragma once
// Opening and reading files that come from the user: only regular files are
// read. A FIFO, a device such as /dev/zero or a folder is refused before the
// first byte is read (the open itself never blocks), and a whole-file read
// stops at a size limit, so no reader can hang or fill the memory on them.
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <string>

namespace platform {

// Largest file the readers take whole (far above any measurement or pattern
// set the program writes).
constexpr std::size_t kMaxReadFileBytes = std::size_t{512} << 20;

// Opens path for reading when it is a regular file; -1 (errno set: EINVAL for
// anything else) otherwise. The descriptor blocks as usual once open.
int OpenRegularFile(const std::string& path);
// The same as a stdio stream ("rb") for a file of at most limit bytes (a
// reader line by line reads no more than the whole-file readers take);
// nullptr on failure.
std::FILE* OpenRegularFileStream(const std::string& path, std::size_t limit = kMaxReadFileBytes);

// Reads a whole regular file of at most limit bytes into bytes; mtime (when
// given) receives its modification time. False when it is no regular file,
// larger than limit, or cannot be read.
bool ReadRegularFile(const std::string& path, std::string& bytes, std::size_t limit = kMaxReadFileBytes,
                     std::time_t* mtime = nullptr);

}  // namespace platform
