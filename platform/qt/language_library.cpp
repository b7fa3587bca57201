/*
 * Loads a language bundle as a Qt resource file and builds menus, accelerators, tool bars, dialogs
 * and images from the files in it. Load registers the bundle under its own root, checks the
 * version and parses the string files; the other loaders then find their file by kind and number
 * below that root. The text formats share one splitter that cuts lines into tab-separated fields,
 * and their parsers stop at the first bad line with its number. One library at a time is the
 * active one, owned here and replaced through SetResourceLibrary.
 */
#include "platform/qt/language_library.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QResource>
#include <QUiLoader>
#include <QWidget>
#include <atomic>

namespace platform {
namespace {

// A version file holds one short line; anything longer is not a version.
constexpr qint64 kMaxVersionFileSize = 64;

// Owns the active library; a pointer got from ResourceLibrary() is valid only until the next
// SetResourceLibrary.
std::unique_ptr<LanguageLibrary> g_resourceLibrary;

// The meaningful lines of a resource text file, split at tabs, with the line
// number. Leading blanks and tabs are indentation; '#' starts a comment line.
struct Line {
  int number;
  // Views into the text given to SplitLines, which must outlive them. There is at least one field.
  std::vector<std::string_view> fields;
};

// An indented line "item<TAB>100<TAB>Open" gives the three fields "item", "100" and "Open". Only
// leading tabs are dropped: two tabs in a row further on give an empty field, which counts when
// the parsers check the number of fields.
std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  ForEachSourceLine(text, [&](int number, std::string_view line) {
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos || line[start] == '#') return;
    line.remove_prefix(start);
    Line l{number, {}};
    std::size_t from = 0;
    while (true) {
      std::size_t tab = line.find('\t', from);
      l.fields.push_back(line.substr(from, tab == std::string_view::npos ? line.npos : tab - from));
      if (tab == std::string_view::npos) break;
      from = tab + 1;
    }
    lines.push_back(std::move(l));
  });
  return lines;
}

// Accepts 1 to 65535 in plain digits and leaves *id alone on failure. The limit of five digits
// keeps the sum at 99999 or less, so it cannot overflow before the range check. Refusing 0 matters
// to the tool bar, where 0 stands for a separator.
bool ParseId(std::string_view field, UINT* id) {
  if (field.empty() || field.size() > 5) return false;
  unsigned long value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  if (value < 1 || value > 65535) return false;
  *id = static_cast<UINT>(value);
  return true;
}

std::string Where(const Line& line, const std::string& what) {
  return "line " + std::to_string(line.number) + ": " + what;
}

// "1.6.2.22" from the version file's text, or empty when it is not four
// numbers of 0..65535 separated by dots.
QString CanonicalVersion(const QByteArray& data) {
  const QList<QByteArray> parts = data.trimmed().split('.');
  if (parts.size() != 4) return {};
  QStringList numbers;
  for (const QByteArray& part : parts) {
    if (part.isEmpty() || part.size() > 5) return {};
    for (char c : part) {
      if (c < '0' || c > '9') return {};
    }
    const int value = part.toInt();
    if (value > 65535) return {};
    numbers << QString::number(value);
  }
  return numbers.join('.');
}

// Exactly one of menu and bar is set. The bar matters only at the top level, as popups recurse
// with their own menu.
void AddMenuItems(QMenu* menu, QMenuBar* bar, const std::vector<MenuItem>& items) {
  for (const MenuItem& item : items) {
    switch (item.kind) {
      case MenuItem::Separator:
        if (menu) menu->addSeparator();
        else bar->addSeparator();
        break;
      case MenuItem::Popup: {
        QMenu* sub = menu ? menu->addMenu(item.text) : bar->addMenu(item.text);
        AddMenuItems(sub, nullptr, item.children);
        break;
      }
      case MenuItem::Command: {
        QAction* action = menu ? menu->addAction(item.text) : bar->addAction(item.text);
        // The command id travels in the action's data; no signal is connected here.
        action->setData(item.id);
        break;
      }
    }
  }
}

}  // namespace

// The bitmap is a strip of equal buttons from left to right. With buttons 16 wide, button 2 starts
// at x = 32 and needs a bitmap at least 48 wide; a button not wholly inside gives a null image.
QImage ToolBarTemplate::ButtonImage(int button) const {
  if (button < 0 || buttonSize.isEmpty()) return {};
  const int x = button * buttonSize.width();
  if (x + buttonSize.width() > bitmap.width() || buttonSize.height() > bitmap.height()) return {};
  return bitmap.copy(x, 0, buttonSize.width(), buttonSize.height());
}

bool ParseMenuTemplate(std::string_view text, std::vector<MenuItem>* items, std::string* error) {
  items->clear();
  // Stack of the lists being filled, the caller's at the bottom. The pointers stay valid although
  // they point into vectors: while a popup is open only the innermost list grows, so the list that
  // holds the popup cannot move it.
  std::vector<std::vector<MenuItem>*> open{items};
  std::string unescaped, problem;
  for (const Line& line : SplitLines(text)) {
    const std::string_view keyword = line.fields[0];
    std::vector<MenuItem>& into = *open.back();
    if (keyword == "popup" && line.fields.size() == 2) {
      if (!UnescapeResourceText(line.fields[1], &unescaped, &problem)) {
        *error = Where(line, problem);
        return false;
      }
      into.push_back({MenuItem::Popup, 0, QString::fromStdString(unescaped), {}});
      open.push_back(&into.back().children);
    } else if (keyword == "item" && line.fields.size() == 3) {
      UINT id;
      if (!ParseId(line.fields[1], &id)) {
        *error = Where(line, "bad command id");
        return false;
      }
      if (!UnescapeResourceText(line.fields[2], &unescaped, &problem)) {
        *error = Where(line, problem);
        return false;
      }
      into.push_back({MenuItem::Command, id, QString::fromStdString(unescaped), {}});
    } else if (keyword == "separator" && line.fields.size() == 1) {
      into.push_back({MenuItem::Separator, 0, {}, {}});
    } else if (keyword == "end" && line.fields.size() == 1) {
      // The caller's list at the bottom must stay, so an "end" at this depth has no popup to
      // close.
      if (open.size() == 1) {
        *error = Where(line, "\"end\" without \"popup\"");
        return false;
      }
      open.pop_back();
    } else {
      *error = Where(line, "not a menu entry");
      return false;
    }
  }
  // On this and the other failures *items keeps the entries read so far; LoadMenu clears them.
  if (open.size() != 1) {
    *error = "\"popup\" without \"end\"";
    return false;
  }
  return true;
}

bool ParseAccelerators(std::string_view text, std::vector<Accelerator>* table, std::string* error) {
  table->clear();
  for (const Line& line : SplitLines(text)) {
    UINT id;
    // The field count is tested first, because fields[1] exists only when there are two.
    if (line.fields.size() != 2 || !ParseId(line.fields[1], &id)) {
      *error = Where(line, "expected KEYS<TAB>ID");
      return false;
    }
    // The portable form has fixed key names such as "Ctrl+O", so the file reads the same under
    // every user language.
    const QKeySequence keys = QKeySequence::fromString(
        QString::fromUtf8(line.fields[0].data(), static_cast<qsizetype>(line.fields[0].size())),
        QKeySequence::PortableText);
    if (keys.isEmpty() || keys[0].key() == Qt::Key_unknown) {
      *error = Where(line, "unknown keys");
      return false;
    }
    table->push_back({keys, id});
  }
  return true;
}

bool ParseToolBar(std::string_view text, ToolBarTemplate* bar, std::string* error) {
  *bar = ToolBarTemplate();
  bool haveSize = false;
  for (const Line& line : SplitLines(text)) {
    const std::string_view keyword = line.fields[0];
    // Until the size is known no other entry is accepted. ParseId makes both sides at least 1, so
    // a parsed bar has a non-empty button size.
    if (!haveSize) {
      UINT w, h;
      if (keyword != "size" || line.fields.size() != 3 || !ParseId(line.fields[1], &w) ||
          !ParseId(line.fields[2], &h)) {
        *error = Where(line, "expected size<TAB>W<TAB>H first");
        return false;
      }
      bar->buttonSize = QSize(static_cast<int>(w), static_cast<int>(h));
      haveSize = true;
    } else if (keyword == "button" && line.fields.size() == 2) {
      UINT id;
      if (!ParseId(line.fields[1], &id)) {
        *error = Where(line, "bad command id");
        return false;
      }
      bar->items.push_back(id);
    } else if (keyword == "separator" && line.fields.size() == 1) {
      // ParseId never yields 0, so this mark cannot be mistaken for a command.
      bar->items.push_back(0);
    } else {
      *error = Where(line, "not a tool bar entry");
      return false;
    }
  }
  // Reached with a file that is empty or holds only comments and blank lines.
  if (!haveSize) {
    *error = "no size";
    return false;
  }
  return true;
}

// On failure the result carries a status and a message but no library. Faults in the string files
// do not fail the load; they are collected in m_stringErrors.
LanguageLibrary::LoadResult LanguageLibrary::Load(const std::string& name, const QString& folder) {
  static std::atomic<int> s_loads{0};
  LoadResult result;
  std::unique_ptr<LanguageLibrary> lib(new LanguageLibrary);
  lib->m_fileName = QString::fromStdString(name) + kLanguageLibrarySuffix;
  lib->m_path = QDir(folder).filePath(lib->m_fileName);
  const std::string fileName = lib->m_fileName.toStdString();

  // A root of its own for every load, so that two bundles never overlap.
  const QString mapRoot = QStringLiteral("/velmora-language-%1").arg(++s_loads);
  // On this path m_root is still empty, which tells the destructor that there is nothing to
  // unregister.
  if (!QFileInfo(lib->m_path).isFile() || !QResource::registerResource(lib->m_path, mapRoot)) {
    result.status = LanguageLoadStatus::NotLoaded;
    result.message = StringFormat(kTextUnableToLoad, fileName.c_str());
    return result;
  }
  // The colon makes this a path that QFile and QDir look up among the resources. From here on the
  // destructor unregisters the bundle on every return that drops lib.
  lib->m_root = ":" + mapRoot;

  QFile versionFile(lib->m_root + "/version.txt");
  QByteArray versionData;
  // A missing or too long file leaves the data empty, which then fails as a version that cannot be
  // read.
  if (versionFile.open(QIODevice::ReadOnly) && versionFile.size() <= kMaxVersionFileSize) {
    versionData = versionFile.readAll();
  }
  lib->m_version = CanonicalVersion(versionData);
  if (lib->m_version.isEmpty()) {
    result.status = LanguageLoadStatus::NoVersion;
    result.message = kTextVersionFailed;
    return result;  // the destructor unregisters the bundle
  }
  if (lib->m_version != QLatin1String(kLanguageLibraryVersion)) {
    result.status = LanguageLoadStatus::WrongVersion;
    result.message = StringFormat(kTextIncompatibleVersion, fileName.c_str(), kLanguageLibraryVersion);
    return result;
  }

  auto strings = std::make_shared<StringTable>();
  const QDir stringDir(lib->m_root + "/strings");
  // The files are parsed in name order into one table, so the order does not depend on how the
  // bundle was built.
  for (const QString& entry : stringDir.entryList(QDir::Files, QDir::Name)) {
    std::string text;
    if (!lib->ReadResource(stringDir.filePath(entry), &text)) {
      lib->m_stringErrors.push_back(entry.toStdString() + ": cannot be read");
      continue;
    }
    strings->Parse(text, entry.toStdString(), &lib->m_stringErrors);
  }
  lib->m_strings = std::move(strings);

  result.status = LanguageLoadStatus::Loaded;
  result.library = std::move(lib);
  return result;
}

LanguageLibrary::~LanguageLibrary() {
  // Registration used the root without the colon, so it is cut off again here; path and root must
  // match those of the registration.
  if (!m_root.isEmpty()) QResource::unregisterResource(m_path, m_root.mid(1));
}

// Menu 128 of the first bundle loaded is ":/velmora-language-1/menus/128.menu".
QString LanguageLibrary::ResourceFile(const char* kind, UINT id, const char* ext) const {
  return QStringLiteral("%1/%2/%3.%4").arg(m_root, QLatin1String(kind)).arg(id).arg(QLatin1String(ext));
}

bool LanguageLibrary::ReadResource(const QString& path, std::string* data) const {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  data->assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return true;
}

// Null when the template is missing, without a warning, or when the loader cannot build it, with
// one.
QWidget* LanguageLibrary::LoadDialog(UINT id, QWidget* parent) const {
  QFile file(ResourceFile("dialogs", id, "ui"));
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  QUiLoader loader;
  // Lets the template name images and other files relative to the dialogs folder.
  loader.setWorkingDirectory(QDir(m_root + "/dialogs"));
  QWidget* widget = loader.load(&file, parent);
  if (!widget) qWarning("dialog template %u: %s", id, qPrintable(loader.errorString()));
  return widget;
}

// A missing menu and a faulty one both come back empty, the faulty one with a warning, so callers
// never get half a menu.
std::vector<MenuItem> LanguageLibrary::LoadMenu(UINT id) const {
  std::vector<MenuItem> items;
  std::string text, error;
  if (!ReadResource(ResourceFile("menus", id, "menu"), &text)) return items;
  if (!ParseMenuTemplate(text, &items, &error)) {
    qWarning("menu %u: %s", id, error.c_str());
    items.clear();
  }
  return items;
}

std::vector<Accelerator> LanguageLibrary::LoadAccelerators(UINT id) const {
  std::vector<Accelerator> table;
  std::string text, error;
  if (!ReadResource(ResourceFile("accelerators", id, "accel"), &text)) return table;
  if (!ParseAccelerators(text, &table, &error)) {
    qWarning("accelerators %u: %s", id, error.c_str());
    table.clear();
  }
  return table;
}

ToolBarTemplate LanguageLibrary::LoadToolBar(UINT id) const {
  ToolBarTemplate bar;
  std::string text, error;
  if (!ReadResource(ResourceFile("toolbars", id, "toolbar"), &text)) return bar;
  if (!ParseToolBar(text, &bar, &error)) {
    qWarning("tool bar %u: %s", id, error.c_str());
    return ToolBarTemplate();
  }
  // The button strip has the same number as the tool bar; without such a bitmap the items are
  // still returned.
  bar.bitmap = LoadBitmap(id);
  return bar;
}

QImage LanguageLibrary::LoadBitmap(UINT id) const {
  for (const char* ext : {"png", "bmp"}) {
    const QString path = ResourceFile("bitmaps", id, ext);
    // The first file that exists decides: a PNG that cannot be decoded gives a null image, and the
    // BMP is not tried.
    if (QFile::exists(path)) return QImage(path);
  }
  return {};
}

QString DialogItemName(int id) { return QStringLiteral("id_%1").arg(id); }

// Searches nested children too, by the name from DialogItemName, for example "id_1001" for 1001.
// Null without a dialog or a match.
QWidget* DialogItem(QWidget* dialog, int id) {
  return dialog ? dialog->findChild<QWidget*>(DialogItemName(id)) : nullptr;
}

void FillMenuBar(QMenuBar* bar, const std::vector<MenuItem>& items) { AddMenuItems(nullptr, bar, items); }
void FillMenu(QMenu* menu, const std::vector<MenuItem>& items) { AddMenuItems(menu, nullptr, items); }

void SetResourceLibrary(std::unique_ptr<LanguageLibrary> library) {
  // A null library leaves the active string table as it was.
  if (library) SetActiveStringTable(library->Strings());
  // Destroys the previous library, which unregisters its bundle, so its resource paths stop
  // working.
  g_resourceLibrary = std::move(library);
}

LanguageLibrary* ResourceLibrary() { return g_resourceLibrary.get(); }

QIcon BundleIcon(UINT id, const QIcon& fallback) {
  const LanguageLibrary* library = ResourceLibrary();
  const QImage image = library ? library->LoadBitmap(id) : QImage();
  // The image is null without a library, without a bitmap of that number or when it cannot be
  // decoded; the fallback covers all three.
  return image.isNull() ? fallback : QIcon(QPixmap::fromImage(image));
}

}  // namespace platform
