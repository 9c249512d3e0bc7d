// GoogleTest main for the Qt tests: one QApplication for all tests, set up
// as the program sets up its own, on the offscreen platform unless the
// environment asks for another.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/application.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  korvend::ui::Set_Up_Application(app);
  return RUN_ALL_TESTS();
}
