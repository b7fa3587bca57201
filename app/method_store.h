#pragma once
// Where stored methods live for the method browser and the instrument
// settings pages: method files (*.mtd) in a folder, or subkeys of a registry
// key under HKEY_CURRENT_USER. A store lists its methods with their comments,
// reads and writes one method, deletes one, and (files only) exports the
// listed methods as one table.
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/method_params.h"

namespace velmora::app {

// The two stores, as the browser numbers them.
constexpr int STORE_FILES = 0;
constexpr int STORE_REGISTRY = 1;

// A result of a store whose data-layer operation is not in this build.
constexpr int kStoreNotAvailable = -32768;

struct StoredMethod {
  std::string name;     // file title or subkey name
  std::string comment;  // UTF-8, lines joined by "\r\n"
};

// The comment of a method file's text (Windows-1252): the non-empty lines
// after a "[Comment]" line (any case) up to the next line that begins with
// "[", each line at most 255 characters, joined by "\r\n" and trimmed of
// line ends.
std::string ParseMethodFileComment(std::string_view bytes);

// A name the operator typed may only name a method inside the store: no path
// separators, no "." or "..", no control characters, not empty.
bool IsPlainMethodName(const std::string& name);

// Joins a folder or key and a name with one separator.
std::string JoinStorePath(const std::string& base, char separator, const std::string& name);

class CMethodStore {
 public:
  virtual ~CMethodStore() = default;
  virtual int Kind() const = 0;
  // The methods of the store, in its order (empty when there are none).
  virtual std::vector<StoredMethod> List() const = 0;
  // The key path or file path of NAME.
  virtual std::string Location(const std::string& name) const = 0;
  // Reads the sections record.m_nSections asks for; the mask of the sections
  // found (also left in the record), 0 when none, kStoreNotAvailable.
  virtual int Load(CMethodParams& record, const std::string& name) const = 0;
  // Writes the sections of record's mask; with CREATED (a new method file)
  // the file is replaced and carries its creation time. The mask written
  // (> 0) on success, 0 or a negative code on failure.
  virtual int Save(CMethodParams& record, const std::string& name, const std::time_t* created) const = 0;
  virtual bool Remove(const std::string& name) const = 0;
  // Whether the load, save and export operations are in this build.
  virtual bool Available() const { return true; }
  // The sections a store can hold (the registry form has no calibration).
  virtual int StorableSections() const { return 0x7F; }
};

class CFileMethodStore : public CMethodStore {
 public:
  explicit CFileMethodStore(std::string folder, std::string extension = ".mtd");
  int Kind() const override { return STORE_FILES; }
  std::vector<StoredMethod> List() const override;
  std::string Location(const std::string& name) const override;
  int Load(CMethodParams& record, const std::string& name) const override;
  int Save(CMethodParams& record, const std::string& name, const std::time_t* created) const override;
  bool Remove(const std::string& name) const override;
  const std::string& Folder() const { return m_folder; }
  bool FolderExists() const;

 private:
  std::string m_folder;
  std::string m_extension;
};

class CRegistryMethodStore : public CMethodStore {
 public:
  explicit CRegistryMethodStore(std::string keyPath);
  int Kind() const override { return STORE_REGISTRY; }
  std::vector<StoredMethod> List() const override;
  std::string Location(const std::string& name) const override;
  int Load(CMethodParams& record, const std::string& name) const override;
  int Save(CMethodParams& record, const std::string& name, const std::time_t* created) const override;
  bool Remove(const std::string& name) const override;
  bool Available() const override;
  int StorableSections() const override { return 0x3F; }

 private:
  std::string m_key;
};

// The method table of the listed files (tab-separated with TAB, else
// comma-separated): the number of rows written, a negative code on failure,
// kStoreNotAvailable.
int ExportMethodFiles(const std::vector<std::string>& files, const std::string& outPath, bool tab);
bool MethodExportAvailable();

// ---- The data layer's registry and table forms of a method ----
// Connected in method_store_links.cpp.
// The sections asked for that were not found (0: all), kStoreNotAvailable.
int ReadMethodKey(CMethodParams& record, const std::string& keyPath);
// True when the key was created and every value written; false also when
// not available.
bool WriteMethodKey(const CMethodParams& record, const std::string& keyPath);
bool MethodKeysAvailable();
int ExportMethodTableFile(const std::vector<std::string>& files, const std::string& outPath, int choice);

}  // namespace velmora::app
