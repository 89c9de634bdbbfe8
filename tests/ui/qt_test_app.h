#pragma once
// One QApplication for a widget test binary, made on first use (offscreen unless a display is set
// up on purpose, e.g. for screenshots under Xvfb).
#include <QApplication>
#include <cstdlib>

namespace testsupport {

inline QApplication& qtApp() {
  static int argc = 1;
  static char name[] = "zemyo-ui-test";
  static char* argv[] = {name, nullptr};
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication* app = new QApplication(argc, argv);  // lives to the end of the process
  return *app;
}

}  // namespace testsupport
