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
  // The program's data folder, where a log file given without a folder is
  // written: $XDG_DATA_HOME/KaZiderOD, ~/.local/share/KaZiderOD when that is
  // not set. Empty: such a name is taken from the working directory.
  QString data;

  // The current user's folders as the desktop reports them (the data
  // folder from the environment at the time of the call).
  static UserFolders FromSystem();
};

// The file that the log file setting `logFileName` (as the user typed it)
// names: an absolute name as it is, a relative one inside `dataFolder`
// (see UserFolders::data), so that the log does not land in whatever folder
// the program happened to be started from. An empty name stays empty.
QString ResolveLogFile(const QString& logFileName, const QString& dataFolder);

// folder with a "/" appended when it does not end in one. Folder settings are
// kept in this form so that file names can be appended directly; an empty
// text becomes "/", the root folder.
QString WithTrailingSlash(QString folder);

}  // namespace kaz
