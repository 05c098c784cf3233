#pragma once
// Qt needs an application object for its event queue; the app tests share one
// that lives until the process ends.
#include <QCoreApplication>

namespace kaz::test {

inline void EnsureQtApplication() {
  static int argc = 1;
  static char name[] = "app_tests";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
}

}  // namespace kaz::test
