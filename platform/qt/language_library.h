#pragma once
// The language library: a Qt binary resource bundle (NAME.rcc) in the program
// folder that supplies every string, dialog template, menu, accelerator table,
// tool bar and bitmap of Velmora by numeric id. Its layout inside the bundle:
//
//   version.txt               "1.6.2.22"
//   strings/AREA.txt          string table (format in platform/language.h)
//   dialogs/ID.ui             Qt Designer form; a control with numeric id N
//                             has the object name "id_N" (see DialogItem)
//   menus/ID.menu             menu template (ParseMenuTemplate)
//   accelerators/ID.accel     accelerator table (ParseAccelerators)
//   toolbars/ID.toolbar       tool bar (ParseToolBar); its buttons' images
//                             are the strip bitmaps/ID.png or .bmp
//   bitmaps/ID.png, ID.bmp    bitmaps
//
// resources/README.md describes the sources the bundles are built from.
#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QSize>
#include <QString>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/language.h"

class QMenu;
class QMenuBar;
class QWidget;

namespace platform {

// The version the library must carry: the program's own.
inline constexpr char kLanguageLibraryVersion[] = "1.6.2.22";
// File name suffix of a bundle ("vlrese" is the file vlrese.rcc).
inline constexpr char kLanguageLibrarySuffix[] = ".rcc";

// The failure texts of loading. They are built into the program, since no
// library is loaded when they are needed.
inline constexpr char kTextUnableToLoad[] = "Unable to load %s";
inline constexpr char kTextVersionFailed[] = "Get ressource-DLL version failed";
inline constexpr char kTextIncompatibleVersion[] =
    "Incompatible version of %s.\nVelmora needs version %s.";

enum class LanguageLoadStatus {
  Loaded,
  NotLoaded,     // no such file, or not a resource bundle
  NoVersion,     // no readable version in the bundle
  WrongVersion,  // a version other than kLanguageLibraryVersion
};

// One entry of a menu template.
struct MenuItem {
  enum Kind { Popup, Command, Separator };
  Kind kind = Command;
  UINT id = 0;                      // command id (Command only)
  QString text;                     // "&Open...\tCtrl+O": after a tab, the key text
  std::vector<MenuItem> children;   // Popup only
};

struct Accelerator {
  QKeySequence keys;
  UINT id = 0;
};

struct ToolBarTemplate {
  QSize buttonSize;
  std::vector<UINT> items;  // command ids in order; 0 is a separator
  QImage bitmap;            // the button images side by side, one per non-separator item

  bool IsNull() const { return items.empty(); }
  // Image of the BUTTON-th button (separators not counted); null when the
  // strip is too short.
  QImage ButtonImage(int button) const;
};

// Menu template, one entry a line, fields separated by a tab (leading blanks
// and tabs are indentation and ignored; '#' starts a comment line):
//   popup<TAB>TEXT      opens a sub-menu, closed by "end"
//   item<TAB>ID<TAB>TEXT
//   separator
//   end
// TEXT takes the escapes of the string table (\t before the key text).
bool ParseMenuTemplate(std::string_view text, std::vector<MenuItem>* items, std::string* error);

// Accelerator table: "KEYS<TAB>ID" a line, KEYS in QKeySequence's portable
// form ("Ctrl+O", "F5", "Shift+Del").
bool ParseAccelerators(std::string_view text, std::vector<Accelerator>* table, std::string* error);

// Tool bar: "size<TAB>W<TAB>H" first, then "button<TAB>ID" or "separator" a line.
bool ParseToolBar(std::string_view text, ToolBarTemplate* bar, std::string* error);

class LanguageLibrary {
 public:
  struct LoadResult {
    std::unique_ptr<LanguageLibrary> library;  // null unless status is Loaded
    LanguageLoadStatus status = LanguageLoadStatus::NotLoaded;
    std::string message;                       // the failure text, formatted (UTF-8)
  };

  // Loads NAME.rcc from FOLDER: registers it, checks its version and reads its
  // string table. A failed load leaves nothing registered.
  static LoadResult Load(const std::string& name, const QString& folder);

  ~LanguageLibrary();
  LanguageLibrary(const LanguageLibrary&) = delete;
  LanguageLibrary& operator=(const LanguageLibrary&) = delete;

  const QString& FileName() const { return m_fileName; }  // "vlrese.rcc"
  const QString& Version() const { return m_version; }
  std::shared_ptr<const StringTable> Strings() const { return m_strings; }
  // Lines of the string files that were refused (empty for a sound bundle).
  const std::vector<std::string>& StringErrors() const { return m_stringErrors; }

  // The dialog template ID as a new widget (a child of PARENT, else owned by
  // the caller); null when the bundle has no such template or it is broken.
  QWidget* LoadDialog(UINT id, QWidget* parent = nullptr) const;
  // Empty when absent or malformed (a malformed file is reported by qWarning).
  std::vector<MenuItem> LoadMenu(UINT id) const;
  std::vector<Accelerator> LoadAccelerators(UINT id) const;
  ToolBarTemplate LoadToolBar(UINT id) const;
  // Null image when absent. A QImage, so painters on any thread can use it.
  QImage LoadBitmap(UINT id) const;

 private:
  LanguageLibrary() = default;
  QString ResourceFile(const char* kind, UINT id, const char* ext) const;
  bool ReadResource(const QString& path, std::string* data) const;

  QString m_path;      // the bundle file
  QString m_root;      // where it is mapped in the resource tree, ":/..."
  QString m_fileName;
  QString m_version;
  std::shared_ptr<const StringTable> m_strings;
  std::vector<std::string> m_stringErrors;
};

// Object name of the control with numeric id ID in a dialog template ("id_1008").
QString DialogItemName(int id);
// The control ID of a dialog loaded from a template, or null.
QWidget* DialogItem(QWidget* dialog, int id);

// Adds the entries of a menu template; each command's QAction carries its id
// as data() (an unsigned int).
void FillMenuBar(QMenuBar* bar, const std::vector<MenuItem>& items);
void FillMenu(QMenu* menu, const std::vector<MenuItem>& items);

// The program's resource source. Setting a library also makes its string
// table the active one (LoadString); setting null releases the library and
// leaves the active table as it is.
void SetResourceLibrary(std::unique_ptr<LanguageLibrary> library);
LanguageLibrary* ResourceLibrary();
// Bitmap ID of the loaded bundle as an icon; FALLBACK when the bundle has none.
QIcon BundleIcon(UINT id, const QIcon& fallback);

}  // namespace platform
