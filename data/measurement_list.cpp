#include "data/measurement_list.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "data/file_layer.h"
#include "data/globals.h"
#include "platform/text_file.h"

namespace {

constexpr const char* kBanner[] = {
    "!! File was generated automaticly  !!",
    "!!       Please do not edit        !!",
    "!! Datei wurde automatisch erzeugt !!",
    "!!      Bitte nicht editieren      !!",
};
constexpr const char* kNextFile = "[NEXTFILE]";
// Lines of a list file and a typed name hold at most this many characters.
constexpr std::size_t kLineLimit = 260;
constexpr std::size_t kCommentLineLimit = 255;

bool HasName(const std::vector<CMeasurementListItem>& items, const std::string& name) {
  return std::any_of(items.begin(), items.end(), [&](const CMeasurementListItem& i) { return i.name == name; });
}

std::string Extension(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of("\\/");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

}  // namespace

bool CMeasurementList::IsPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find_first_of("/\\") != std::string::npos) return false;
  // "C:name" names a file on another drive's current folder.
  if (name.find(':') != std::string::npos) return false;
  return true;
}

bool CMeasurementList::AddFiles(const std::string& typed, int count, const std::string& comment) {
  std::string file = typed.substr(0, std::min(typed.size(), kLineLimit - 1));
  if (Extension(file).empty() && file.find_last_of('.') == std::string::npos) file += ".nos";
  if (!IsPlainName(file)) return false;
  const std::size_t dot = file.find_last_of('.');
  const std::string base = file.substr(0, dot);
  const std::string ext = file.substr(dot + 1);
  count = std::clamp(count, 1, 9999);

  int pos = items.empty() || caret < 0 || caret >= static_cast<int>(items.size()) ? 0 : caret + 1;
  int k = 1;
  for (int n = 0; n < count; ++n) {
    std::string name;
    char buf[kLineLimit + 16];
    if (count == 1 && !base.empty()) {
      name = base + "." + ext;
      while (HasName(items, name)) {
        std::snprintf(buf, sizeof buf, "%s%04d.%s", base.c_str(), k++, ext.c_str());
        name = buf;
      }
    } else {
      do {
        std::snprintf(buf, sizeof buf, "%s%04d.%s", base.c_str(), k++, ext.c_str());
        name = buf;
      } while (HasName(items, name));
    }
    items.insert(items.begin() + pos, CMeasurementListItem{name, comment, true});
    caret = pos;
    ++pos;
  }
  return true;
}

void CMeasurementList::DeleteSelected() {
  for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i) {
    if (items[static_cast<std::size_t>(i)].selected) items.erase(items.begin() + i);
  }
  if (caret >= static_cast<int>(items.size())) caret = static_cast<int>(items.size()) - 1;
}

void CMeasurementList::MoveUp() {
  if (!CanMoveUp()) return;
  for (std::size_t i = 1; i < items.size(); ++i) {
    if (items[i].selected) std::swap(items[i - 1], items[i]);
  }
}

void CMeasurementList::MoveDown() {
  if (!CanMoveDown()) return;
  for (std::size_t i = items.size() - 1; i-- > 0;) {
    if (items[i].selected) std::swap(items[i + 1], items[i]);
  }
}

void CMeasurementList::SelectOnly(int index) {
  for (std::size_t i = 0; i < items.size(); ++i) items[i].selected = static_cast<int>(i) == index;
  caret = index;
}

void CMeasurementList::DeselectAll() {
  for (auto& i : items) i.selected = false;
}

bool CMeasurementList::CanMoveUp() const {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].selected) return i >= 1;
  }
  return false;
}

bool CMeasurementList::CanMoveDown() const {
  for (std::size_t i = items.size(); i-- > 0;) {
    if (items[i].selected) return i + 1 < items.size();
  }
  return false;
}

int CMeasurementList::SelectedCount() const {
  return static_cast<int>(std::count_if(items.begin(), items.end(), [](const auto& i) { return i.selected; }));
}

std::string CMeasurementList::SelectionComment() const {
  const CMeasurementListItem* first = nullptr;
  for (const auto& i : items) {
    if (!i.selected) continue;
    if (!first) first = &i;
    else if (i.comment != first->comment) return {};
  }
  return first ? first->comment : std::string();
}

void CMeasurementList::SetSelectionComment(const std::string& comment) {
  for (auto& i : items) {
    if (i.selected) i.comment = comment;
  }
}

std::string CMeasurementList::ListText() const {
  std::string out;
  for (const char* line : kBanner) out += std::string(line) + "\n";
  for (const auto& i : items) out += std::string(kNextFile) + "\n" + i.name + "\n" + i.comment + "\n";
  return out;
}

void CMeasurementList::ParseList(const std::string& text, int* refused) {
  items.clear();
  caret = -1;
  if (refused) *refused = 0;
  // Lines are read as the reader of the file does: at most 259 characters each.
  platform::TextLineReader reader(kLineLimit);
  reader.OpenBytes(platform::ToFileText(text));
  enum { Outside, NameNext, Inside, Skipping } state = Outside;
  std::string line;
  while (reader.ReadLine(line)) {
    if (line.empty()) continue;
    if (line == kNextFile) {
      state = NameNext;
      continue;
    }
    if (state == NameNext) {
      if (IsPlainName(line)) {
        items.push_back(CMeasurementListItem{line, {}, false});
        state = Inside;
      } else {
        if (refused) ++*refused;
        state = Skipping;
      }
    } else if (state == Inside) {
      items.back().comment += line + "\n";
    }
  }
  for (auto& i : items) {
    if (!i.comment.empty()) i.comment.pop_back();
  }
}

CMeasurementList::StartResult CMeasurementList::Start(std::string folder, bool useList,
                                                      const std::function<bool()>& askOverwrite,
                                                      std::vector<std::string>* names,
                                                      std::vector<std::string>* comments) {
  StartResult result;
  if (items.empty() && useList) {
    result.message = IDS_LIST_EMPTY;
    return result;
  }
  if (folder.empty()) {
    result.message = IDS_LIST_NO_FOLDER;
    return result;
  }
  if (folder.back() != '/' && folder.back() != '\\') folder += '/';

  std::vector<std::string> fullNames, itemComments;
  bool asked = false;
  for (std::size_t n = 0; n < items.size(); ++n) {
    const std::string full = folder + items[n].name;
    if (!IsPlainName(items[n].name) || !CDateiFileLayer::CanWriteFile(full.c_str())) {
      SelectOnly(static_cast<int>(n));
      result.message = IDS_LIST_FILE_CANNOT_BE_MADE;
      result.failedItem = static_cast<int>(n);
      return result;
    }
    if (!asked && CDateiFileLayer::FileExists(full.c_str())) {
      asked = true;
      if (!askOverwrite || !askOverwrite()) return result;
    }
    fullNames.push_back(full);
    itemComments.push_back(items[n].comment);
  }
  if (names) *names = std::move(fullNames);
  if (comments) *comments = std::move(itemComments);
  g_szLastMeasPath = folder;
  result.ok = true;
  return result;
}

bool ReadFileComment(const std::string& path, std::string& comment) {
  comment.clear();
  const std::string ext = Extension(path);
  if (strcasecmp(ext.c_str(), "nos") != 0 && strcasecmp(ext.c_str(), "mus") != 0 &&
      strcasecmp(ext.c_str(), "mtd") != 0)
    return false;
  platform::TextLineReader reader(kCommentLineLimit);
  if (!reader.Open(path)) return false;
  std::string line;
  bool found = false;
  while (reader.ReadLine(line)) {
    if (strcasecmp(line.c_str(), "[Comment]") == 0) {
      found = true;
      break;
    }
  }
  if (!found) return false;
  std::string text;
  while (reader.ReadLine(line)) {
    if (!line.empty() && line[0] == '[') break;
    if (!line.empty()) text += line + "\n";
  }
  const std::size_t first = text.find_first_not_of("\r\n");
  const std::size_t last = text.find_last_not_of("\r\n");
  comment = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  return true;
}
