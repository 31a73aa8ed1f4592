// The window tests run inside one QApplication, set up as the program sets it up.
#include <gtest/gtest.h>

#include <QApplication>

#include "AppSetup.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (!vkp::app::SetUpApplication(app)) {
    std::fprintf(stderr, "Qt's Russian translation (qtbase_ru.qm) is missing\n");
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
