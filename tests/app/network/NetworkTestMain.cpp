// The network tests' main: the proxy window needs a QApplication. Child processes of the tests
// get an environment of their own, so the offscreen platform is chosen here, not by CTest.

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
