// The print dialog with its preview button, and the page setup margins.
#include <QAbstractButton>
#include <QPrinter>
#include <QTimer>

#include "app/tests/frame_fixture.h"
#include "platform/qt/testing/qt_test_support.h"
#include "recognition/ui/preview_print_dialog.h"

using frametest::FrameTest;

TEST_F(FrameTest, PrintDialogPreviewButtonClosesAsOkWithThePreviewFlag) {
  QPrinter printer;
  for (const bool preview : {true, false}) {
    CPreviewPrintDlg dlg(&printer, frame);
    // Starts at 7, which neither way out leaves behind, so the 1 or 0 checked after exec() must
    // have been written by the dialog.
    dlg.m_nPreview = 7;
    // exec() blocks in its own event loop, so the click or the accept is queued first and runs
    // once that loop turns. The dialog is the timer's context object, which keeps the call from
    // running on a dialog that is gone.
    QTimer::singleShot(0, &dlg, [&dlg, preview] {
      auto* button = dlg.findChild<QAbstractButton*>("id_1264");
      ASSERT_TRUE(button);
      if (preview) {
        EXPECT_EQ(button->text(), "Pre&view");
        velmora::testing::SaveWidgetPng(&dlg, "print_dialog_preview");
        button->click();
      } else {
        dlg.accept();
      }
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_nPreview, preview ? 1 : 0);
  }
}

// Every string the instrument commands and the print dialog load, with the
// printf conversions their callers pass.
TEST(InstrumentCommandStrings, ExistInBothLanguagesWithTheCallersConversions) {
  struct Use {
    UINT id;
    std::vector<std::string> conversions;
  };
  // The lists are compared in order: 172 must take %s before %.2f. The ids added below have an
  // empty list, so a conversion in one of their texts fails too.
  std::vector<Use> uses = {{324, {"%d"}}, {172, {"%s", "%.2f"}}};
  for (UINT id : {245u, 270u, 308u, 468u, 4112u, 463u, 306u, 300u, 302u, 304u, 136u, 464u, 32870u, 462u, 338u, 213u,
                  152u, 241u, 4144u, 1264u})
    uses.push_back({id, {}});
  for (const char* language : {"en", "de"}) {
    auto table = platform::LoadStringTableFromSources(velmora::testing::SourceDir() + "/resources/strings", language);
    for (const Use& use : uses) {
      const std::string* text = table->Find(use.id);
      ASSERT_TRUE(text) << language << " " << use.id;
      EXPECT_EQ(platform::PrintfConversions(*text), use.conversions) << language << " " << use.id;
    }
  }
}
