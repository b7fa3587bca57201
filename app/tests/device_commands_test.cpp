// The frame's countdown service opens the countdown window and drives it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "app/frame_services.h"

using velmora::app::FrameServices;

TEST(CountdownService, OpensTheWindowAndHidesIt) {
  // A window an earlier test left behind (no frame owned it) goes first.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "dialog_153") delete w;
  FrameServices services;
  EXPECT_FALSE(services.CountdownRunning());
  services.CountdownHide();  // no window yet: nothing
  services.CountdownSetMessage("Heating");
  services.CountdownStart(5);
  EXPECT_TRUE(services.CountdownRunning());
  QWidget* window = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "dialog_153") window = w;
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->isVisible());
  services.CountdownHide();
  EXPECT_FALSE(window->isVisible());
}
