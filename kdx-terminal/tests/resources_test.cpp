// The terminal's two language bundles carry the same texts with the same
// printf conversions, and the resources the program loads by id.
#include <gtest/gtest.h>

#include <QString>
#include <QWidget>

#include "kdx-terminal/kdx_app.h"
#include "platform/language.h"
#include "platform/qt/language_library.h"
#include "platform/testing/test_support.h"

namespace kdx {
namespace {

// Equal sizes plus a lookup of each English id in the German table show that neither bundle has an
// id the other lacks. The conversions must agree because one set of arguments has to fit the text
// of either language.
TEST(KdxResources, BothLanguagesHaveEveryTextWithTheSameConversions) {
  const std::string dir = velmora::testing::SourceDir() + "/kdx-terminal/resources/strings";
  std::vector<std::string> errors;
  auto en = platform::LoadStringTableFromSources(dir, "en", &errors);
  auto de = platform::LoadStringTableFromSources(dir, "de", &errors);
  EXPECT_TRUE(errors.empty()) << errors.front();
  // A floor on the size keeps two tables that loaded next to nothing from passing as equal.
  ASSERT_GT(en->Size(), 80u);
  EXPECT_EQ(en->Size(), de->Size());
  for (const auto& [id, text] : en->Entries()) {
    const std::string* other = de->Find(id);
    ASSERT_NE(other, nullptr) << id;
    EXPECT_EQ(platform::PrintfConversions(text), platform::PrintfConversions(*other)) << id;
  }
  EXPECT_EQ(*de->Find(57344), "QMR Vedozodi");
  EXPECT_EQ(*en->Find(57344), "QMR Instrument Control Panel");
}

TEST(KdxResources, BundlesLoadWithMenusToolBarAndDialogs) {
  for (WORD language : {LANG_ENGLISH, LANG_GERMAN}) {
    auto loaded = platform::LanguageLibrary::Load(KdxBundleName(language),
                                                  QString::fromStdString(velmora::testing::BinDir()));
    // The assertion ends the test before the library is dereferenced below, and the loader's
    // message tells what went wrong.
    ASSERT_TRUE(loaded.library) << loaded.message;
    const auto& lib = *loaded.library;
    EXPECT_FALSE(lib.LoadMenu(128).empty());
    EXPECT_FALSE(lib.LoadMenu(166).empty());
    EXPECT_EQ(lib.LoadAccelerators(128).size(), 3u);
    const platform::ToolBarTemplate bar = lib.LoadToolBar(128);
    EXPECT_EQ(bar.items.size(), 9u);
    EXPECT_FALSE(bar.ButtonImage(5).isNull());
    for (UINT dialog : {100u, 103u}) {
      // LoadDialog hands over a bare pointer, so the unique_ptr deletes each dialog before the
      // next id is loaded.
      std::unique_ptr<QWidget> w(lib.LoadDialog(dialog));
      EXPECT_TRUE(w) << dialog;
    }
  }
}

}  // namespace
}  // namespace kdx
