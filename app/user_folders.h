#pragma once
// The user's standard folders that the settings fall back on.
#include <QString>

namespace kaz {

// The user's home, documents and music folders. A folder that the system
// does not know is an empty text. Passed to the settings store so that tests
// can put every fallback folder into a temporary directory.
struct UserFolders {
  QString home;
  QString documents;  // where fingerprints go when none is configured
  QString music;      // where batch extraction looks when none is configured

  // The current user's folders as the desktop reports them.
  static UserFolders FromSystem();
};

// folder with a "/" appended when it does not end in one. Folder settings are
// kept in this form so that file names can be appended directly; an empty
// text becomes "/", the root folder.
QString WithTrailingSlash(QString folder);

}  // namespace kaz
