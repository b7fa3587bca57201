/*
 * Checks the message box, wait cursor and invalidation functions against whichever services object
 * GetUiServices returns. The first test runs without a recorder, so boxes go to stderr and answer
 * their default button. The others create a RecordingUiServices, which stands in as the current
 * services while it lives and keeps what was asked of it.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/testing/recording_ui_services.h"
#include "platform/ui_services.h"

using namespace platform;
using velmora::testing::RecordingUiServices;

TEST(UiServices, WithoutUserInterfaceBoxesAnswerTheirDefaultButtonOnStderr) {
  struct Case {
    UINT style;
    int answer;
  };
  // The default is picked by position: MB_YESNOCANCEL offers Yes, No, Cancel, so MB_DEFBUTTON3
  // answers IDCANCEL. Without such a flag the first button counts.
  const Case cases[] = {
      {MB_OK, IDOK},
      {MB_OK | MB_ICONERROR, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_RETRYCANCEL, IDRETRY},
      {MB_OKCANCEL | MB_DEFBUTTON3, IDOK},  // no third button: the first one
      {0x0E, IDOK},                         // unknown button set
  };
  // Capture starts and ends within each pass, so a row is compared with its own output alone.
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxText("Measurement saved", c.style, "Velmora"), c.answer) << c.style;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Velmora: Measurement saved\n");
  }
  ::testing::internal::CaptureStderr();
  // With only an id set, the number in brackets stands in for the text.
  MessageBoxRequest r;
  r.stringId = 4167;
  EXPECT_EQ(GetUiServices().ShowErrorBox(r), IDOK);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "error: [message 4167]\n");
  // The rest is harmless without a user interface.
  { WaitCursor wait; }
  InvalidateView(3);
  InvalidateFrame(kNoWindow);
}

TEST(UiServices, RecordingServicesRecordBoxesAndAnswerFromTheScript) {
  // Kept to show at the end that destroying the recorder puts the earlier services back.
  UiServices* before = &GetUiServices();
  {
    RecordingUiServices ui;
    EXPECT_EQ(&GetUiServices(), &ui);
    // Answers are used up in order; the third box finds none left and gets its default, No by
    // MB_DEFBUTTON2.
    ui.QueueAnswers({IDNO, IDCANCEL});
    EXPECT_EQ(MessageBoxText("Save?", MB_YESNOCANCEL), IDNO);
    EXPECT_EQ(MessageBoxId(4168, "Zero point: 3 s", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBoxId(1415, MB_YESNO | MB_DEFBUTTON2, 460), IDNO);  // script used up

    auto boxes = ui.boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "Save?");
    EXPECT_EQ(boxes[0].style, MB_YESNOCANCEL);
    EXPECT_EQ(boxes[1].stringId, 4168u);
    EXPECT_EQ(boxes[1].text, "Zero point: 3 s");
    EXPECT_EQ(boxes[2].stringId, 1415u);
    EXPECT_EQ(boxes[2].helpId, 460u);
    EXPECT_FALSE(boxes[2].error);

    EXPECT_EQ(ShowErrorBox(210, "Error -2005 in OnDateiOpen"), IDOK);
    EXPECT_TRUE(ui.last().error);
    EXPECT_EQ(ui.last().stringId, 210u);
    EXPECT_EQ(ui.last().text, "Error -2005 in OnDateiOpen");

    {
      // Wait cursors nest: the depth falls back to 0 as both go out of scope, while the count of
      // begins stays at 2.
      WaitCursor outer;
      WaitCursor inner;
      EXPECT_EQ(ui.waitCursorDepth(), 2);
    }
    EXPECT_EQ(ui.waitCursorDepth(), 0);
    EXPECT_EQ(ui.waitCursorBegins(), 2);

    InvalidateView(7);
    InvalidateFrame(8);
    EXPECT_EQ(ui.invalidatedViews(), std::vector<WindowId>{7});
    EXPECT_EQ(ui.invalidatedFrames(), std::vector<WindowId>{8});
  }
  EXPECT_EQ(&GetUiServices(), before);
}

TEST(UiServices, BoxesByIdTakeTheirTextFromTheStringLoader) {
  RecordingUiServices ui;
  SetStringLoader([](UINT id) { return id == 1415 ? std::string("No measurement loaded") : ""; });
  MessageBoxId(1415);
  EXPECT_EQ(ui.last().text, "No measurement loaded");
  // Removing the loader keeps it from reaching later tests; a box by id then has empty text but
  // still records its id.
  SetStringLoader(nullptr);
  MessageBoxId(1415);
  EXPECT_EQ(ui.last().text, "");
  EXPECT_EQ(ui.last().stringId, 1415u);
}
