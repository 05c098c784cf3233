/*
 * Builds the documentation address from a compiled-in website address and the README files near
 * the running program; the QCoreApplication must exist first.
 */
#include "ui/documentation_url.h"

#include <QCoreApplication>

#include "app/documentation_address.h"

namespace kaz::ui {

QUrl DocumentationUrl() {
  return DocumentationAddress(QStringLiteral(KAZ_WEBSITE_URL),
                              ReadmeFilesNear(QCoreApplication::applicationDirPath(), QStringLiteral(KAZ_SOURCE_FOLDER)));
}

}  // namespace kaz::ui
