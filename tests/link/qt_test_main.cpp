// The Qt link tests run under a plain QCoreApplication, as a window would
// provide one; no event loop runs unless the code under test asks for it.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
