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
    dlg.m_nPreview = 7;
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
