/*
 * Checks how error codes become message boxes: a code selects a string id, the string is formatted
 * with the place, the code and the operation, and the box's answer goes back to the caller. The
 * recorder stands in for the real box, so it must exist before the call that shows one.
 */
#include <gtest/gtest.h>

#include "data/containers.h"
#include "data/error_report.h"
#include "platform/language.h"
#include "platform/testing/recording_ui_services.h"

TEST(ErrorReport, CodesSelectTheirFormats) {
  // Codes without an entry, 0 among them, fall back to 210, but -2008 shares 198 with -2004.
  const struct {
    int code;
    unsigned id;
  } table[] = {{-2999, 203}, {-2016, 206}, {-2015, 205}, {-2014, 204}, {-2013, 202}, {-2010, 201},
               {-2009, 191}, {-2007, 199}, {-2004, 198}, {-2003, 196}, {-2000, 195}, {-1012, 194},
               {-1011, 192}, {-1009, 190}, {-1000, 189}, {-1, 208},    {-2005, 210}, {-7, 210},
               {0, 210},     {-2008, 198}};
  for (const auto& t : table) EXPECT_EQ(ErrorFormatId(t.code), t.id) << t.code;
}

TEST(ErrorReport, ShowErrorFormatsInTheOrderTextCodeText) {
  velmora::testing::RecordingUiServices ui;
  ui.QueueAnswer(IDOK);
  EXPECT_EQ(ShowError("InitInstance", -2003, "Init(Datei)"), IDOK);
  ASSERT_EQ(ui.count(), 1u);
  const auto box = ui.last();
  EXPECT_TRUE(box.error);
  EXPECT_EQ(box.stringId, 196u);
  EXPECT_EQ(box.style & 0x0F, MB_OK);
  // The format consumes a text, a number and a text in that order; a string resource that swapped
  // them would read the wrong argument types.
  EXPECT_EQ(box.text, platform::StringFormat(LoadString(196).c_str(), "InitInstance", -2003, "Init(Datei)"));
  const auto in = box.text.find("InitInstance"), code = box.text.find("-2003"), op = box.text.find("Init(Datei)");
  ASSERT_NE(in, std::string::npos);
  ASSERT_NE(code, std::string::npos);
  ASSERT_NE(op, std::string::npos);
  EXPECT_LT(in, code);
  EXPECT_LT(code, op);

  ShowError("OnDateiOpen", -2005, "OnDateiOpen");  // no format of its own
  EXPECT_EQ(ui.last().stringId, 210u);
  EXPECT_NE(ui.last().text.find("-2005"), std::string::npos);
}

TEST(ErrorReport, FileDialogErrors) {
  velmora::testing::RecordingUiServices ui;
  // Code 0 is how the common dialogs report a cancel, so it must stay silent; 12 shows no box
  // either.
  EXPECT_EQ(ShowFileDialogError(0), 0);
  EXPECT_EQ(ShowFileDialogError(12), 0);
  EXPECT_EQ(ui.count(), 0u);
  ShowFileDialogError(0x3003);
  ASSERT_EQ(ui.count(), 1u);
  EXPECT_EQ(ui.last().stringId, 208u);
  EXPECT_NE(ui.last().text.find("FNERR_BUFFERTOOSMALL"), std::string::npos);
  EXPECT_NE(ui.last().text.find("OnDateiLaden"), std::string::npos);
  ShowFileDialogError(1);
  EXPECT_NE(ui.last().text.find("CDERR_STRUCTSIZE"), std::string::npos);
}

TEST(ErrorReport, FormatResString) {
  EXPECT_EQ(FormatResString(210, "a", 5, "b"), platform::StringFormat(LoadString(210).c_str(), "a", 5, "b"));
  // An id without a string gives an empty text.
  EXPECT_EQ(FormatResString(64999), "");
}
