// Fuzzes the measurement list file (.lst) reader: any bytes as the file the
// list dialog loads, then the list written as the save command writes it and
// read once more, which must give the same list.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/measurement_list.h"
#include "platform/text_codec.h"
#include "platform/text_file.h"

namespace {

bool SameItems(const CMeasurementList& a, const CMeasurementList& b) {
  if (a.items.size() != b.items.size()) return false;
  for (std::size_t i = 0; i < a.items.size(); ++i) {
    if (a.items[i].name != b.items[i].name || a.items[i].comment != b.items[i].comment) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  // The dialog reads the file whole, converted as a text file.
  const std::string text = platform::FromFileText(std::string(reinterpret_cast<const char*>(data), size));
  CMeasurementList list;
  int refused = -1;
  list.ParseList(text, &refused);
  if (refused < 0 || list.caret != -1 || list.SelectedCount() != 0) __builtin_trap();
  for (const CMeasurementListItem& item : list.items) {
    // Every name stays inside the list's folder and fits a line of the file.
    if (!CMeasurementList::IsPlainName(item.name)) __builtin_trap();
    if (platform::Utf8ToCp1252(item.name).size() > 259) __builtin_trap();
    // Comment lines are joined by line feeds, without empty lines.
    const std::string& c = item.comment;
    if (!c.empty() && (c.front() == '\n' || c.back() == '\n')) __builtin_trap();
    if (c.find("\n\n") != std::string::npos) __builtin_trap();
  }
  // Saved and loaded again: the same names and comments, nothing refused.
  const std::string saved = platform::ToFileText(list.ListText());
  CMeasurementList back;
  int refusedBack = -1;
  back.ParseList(platform::FromFileText(saved), &refusedBack);
  if (refusedBack != 0 || !SameItems(list, back)) __builtin_trap();
  return 0;
}
