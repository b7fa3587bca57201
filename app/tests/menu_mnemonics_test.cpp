// Every menu of both language bundles gives each of its entries a mnemonic
// of its own, and so does the menu bar: Alt and a letter never has two
// targets.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/qt/language_library.h"
#include "platform/testing/test_support.h"

namespace {

// The mnemonic letter of a menu text ("&&" is a literal ampersand), 0 when none.
QChar Mnemonic(const QString& text) {
  // The shortcut after the tab is cut off first, so "&Open\tCtrl+O" is searched as "&Open".
  const QString label = text.section(QLatin1Char('\t'), 0, 0);
  // Stopping one short of the end keeps label[i + 1] valid, and a lone ampersand at the end counts
  // as no mnemonic.
  for (qsizetype i = 0; i + 1 < label.size(); ++i) {
    if (label[i] != QLatin1Char('&')) continue;
    if (label[i + 1] == QLatin1Char('&')) {
      // Skips the second ampersand too, or it would be taken as the start of a mnemonic: "A && &B"
      // gives b.
      ++i;
      continue;
    }
    // Lower case makes "&File" and "&find" collide, as Alt and a letter ignores case.
    return label[i + 1].toLower();
  }
  return QChar();
}

// The map is new for each call, so letters must differ only within one menu; a submenu may reuse
// its parent's.
void CheckLevel(const std::vector<platform::MenuItem>& items, const std::string& where, const std::string& bundle) {
  std::map<QChar, QString> seen;
  for (const platform::MenuItem& item : items) {
    if (item.kind == platform::MenuItem::Separator) continue;
    const QChar m = Mnemonic(item.text);
    EXPECT_FALSE(m.isNull()) << bundle << " " << where << ": \"" << item.text.toStdString() << "\" has no mnemonic";
    if (!m.isNull()) {
      // emplace keeps the first entry on a clash, so the message can name both items.
      auto [it, fresh] = seen.emplace(m, item.text);
      EXPECT_TRUE(fresh) << bundle << " " << where << ": \"" << item.text.toStdString() << "\" and \""
                         << it->second.toStdString() << "\" share Alt+" << QString(m).toStdString();
    }
    if (item.kind == platform::MenuItem::Popup)
      CheckLevel(item.children, where + " > " + item.text.toStdString(), bundle);
  }
}

}  // namespace

TEST(MenuMnemonics, UniqueWithinEachMenuAndTheMenuBarInBothLanguages) {
  for (const char* bundle : {"vlrese", "vlresd"}) {
    auto loaded = platform::LanguageLibrary::Load(bundle, QString::fromStdString(velmora::testing::BinDir()));
    ASSERT_TRUE(loaded.library) << bundle;
    const auto menu = loaded.library->LoadMenu(138);
    // An empty menu would pass CheckLevel without a single check.
    ASSERT_FALSE(menu.empty()) << bundle;
    CheckLevel(menu, "menu bar", bundle);
  }
}

namespace {

// Searches depth first, children included. The result points into the vector passed in, which must
// outlive it; null means the id is absent.
const platform::MenuItem* FindCommand(const std::vector<platform::MenuItem>& items, UINT id) {
  for (const platform::MenuItem& item : items) {
    if (item.id == id) return &item;
    if (const platform::MenuItem* found = FindCommand(item.children, id)) return found;
  }
  return nullptr;
}

}  // namespace

TEST(MenuTexts, TheSensorValueCommandNamesItsWindowInBothLanguages) {
  for (const char* bundle : {"vlrese", "vlresd"}) {
    auto loaded = platform::LanguageLibrary::Load(bundle, QString::fromStdString(velmora::testing::BinDir()));
    ASSERT_TRUE(loaded.library) << bundle;
    const auto menu = loaded.library->LoadMenu(138);
    const platform::MenuItem* item = FindCommand(menu, 32805);
    ASSERT_NE(item, nullptr) << bundle;
    const std::string* title = loaded.library->Strings()->Find(4162);  // the window's title
    ASSERT_NE(title, nullptr) << bundle;
    // Shortcut and ampersands are removed because the window's title has neither.
    const std::string label = item->text.section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')).toStdString();
    EXPECT_EQ(label, *title) << bundle;
    const std::string* prompt = loaded.library->Strings()->Find(32805);  // status text and tool tip
    ASSERT_NE(prompt, nullptr) << bundle;
    // The prompt holds two texts parted by a line feed, and both must equal the title.
    EXPECT_EQ(*prompt, *title + "\n" + *title) << bundle;
  }
}
