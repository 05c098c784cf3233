/*
 * Joins Qt's runtime folder and kInstanceName with a slash into one path.
 */
#include "app/instance_socket_path.h"

#include <QStandardPaths>

namespace kaz {

std::string InstanceSocketPath() {
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString() + "/" + kInstanceName;
}

}  // namespace kaz
