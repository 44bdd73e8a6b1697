// The main of the application's test executables: widgets need a QApplication before any test.

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QApplication::setOrganizationName(QStringLiteral("ZentiqTest"));
  QApplication::setApplicationName(QStringLiteral("ZentiqTest"));
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
