#pragma once
// Private temporary files. They live in a per-user folder that only the user
// can enter (mode 0700, owned by the user, not a symbolic link):
// $TMPDIR (else /tmp) + "/velmora-<uid>". When that path exists but is not
// such a folder, a fresh folder made with mkdtemp is used instead. Names are
// unique and every file is created exclusively (O_EXCL, mode 0600), so no
// other user can plant or read one.
#include <string>

namespace platform {

// The private folder, created on first use; empty when it cannot be made.
std::string PrivateTempDir();

// A folder of this process inside the private folder ("p" + process id,
// mode 0700), created on first use; empty when it cannot be made. Files of
// one running program there are never touched by another.
std::string ProcessTempDir();

// Creates a new file DIR/PREFIX + six random characters + SUFFIX exclusively
// with the given mode; returns its descriptor (O_RDWR, O_CLOEXEC) and stores
// its path, or returns -1 (errno set) when no name could be taken.
int CreateUniqueFile(const std::string& dir, const std::string& prefix, const std::string& suffix,
                     unsigned mode, std::string* path);

// Removes the files PREFIX*SUFFIX of the private folder (the program's
// left-over result files at shut-down); returns how many were removed.
int RemovePrivateTempFiles(const std::string& prefix, const std::string& suffix);

// A temporary file of the private folder, removed when the object goes.
class TempFile {
 public:
  TempFile() = default;
  // Creates the file at once; ok() says whether that worked.
  explicit TempFile(const std::string& prefix, const std::string& suffix = ".tmp");
  ~TempFile();
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  // Open descriptor of the file (-1 after Close or when creation failed).
  int fd() const { return fd_; }
  // Closes the descriptor; the file stays until Remove or destruction.
  void Close();
  // Closes and deletes the file now.
  void Remove();

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace platform
