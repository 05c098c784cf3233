#pragma once
// DocumentationAddress: where "Visit the KaZiderOD website" and the About box
// lead. The address configured at build time is the installed README; a
// program run from its build tree, or installed somewhere else, has its
// README in another place, and a link to a file that does not exist would
// open nothing.
#include <QString>
#include <QStringList>
#include <QUrl>

namespace kaz {

// The configured address when it is a web address or a file that exists;
// otherwise the first of the fallback files that exists; otherwise the
// configured address unchanged (opening it then fails with its name).
QUrl DocumentationAddress(const QString& configured, const QStringList& fallbackFiles);

// The README files a program in programFolder may have near it: installed
// under the same prefix, beside it, or the source tree it was built from.
QStringList ReadmeFilesNear(const QString& programFolder, const QString& sourceFolder);

}  // namespace kaz
