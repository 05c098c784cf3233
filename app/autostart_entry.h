#pragma once
// AutostartEntry: the desktop entry in the user's autostart folder that has
// the desktop session start the program, minimised, at every login.
//
// Layout of the file (UTF-8, the desktop entry format; every desktop that
// follows the XDG autostart rules starts what it names):
//
//   [Desktop Entry]
//   Type=Application
//   Name=KaZiderOD
//   Comment=<kComment>
//   Exec=<program> --minimized
//   Icon=io.github.kaziderod.KaZiderOD
//   X-GNOME-Autostart-enabled=true
//
// <program> is the bare name "kaziderod" when the program runs from the bin
// folder of /usr or /usr/local (on every session's PATH), else the absolute
// path of the running executable, quoted as the format asks when it holds
// blanks or other reserved characters (ProgramCommand, ExecValue).
//
// Whether the program starts with the session is the entry itself, not a
// setting: the file exists, is an entry and does not switch itself off (the desktop's
// own start-up tools write Hidden=true or X-GNOME-Autostart-enabled=false
// into it instead of deleting it).
//
// Failures: Install and Remove throw AutostartError, whose message names the
// file and the reason. Thread rule: any thread; the object only names files.
#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace kaz {

class AutostartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AutostartEntry {
 public:
  static constexpr const char* kFileName = "io.github.kaziderod.KaZiderOD.desktop";
  static constexpr const char* kProgramName = "kaziderod";
  // The program's icon, by the name its installed icons carry.
  static constexpr const char* kIcon = "io.github.kaziderod.KaZiderOD";
  static constexpr const char* kComment =
      "Recognise songs and sound clips in live audio by their acoustic fingerprints";

  // file: where the entry lives; program: the program as Exec names it
  // (already chosen by ProgramCommand, not yet quoted).
  AutostartEntry(QString file, QString program);

  // The current user's entry for the running program: UserFile() and
  // ProgramCommand(the running executable).
  static AutostartEntry ForRunningProgram();

  // $XDG_CONFIG_HOME/autostart/<kFileName>, ~/.config/autostart/... when the
  // variable is not set; read from the environment on every call.
  static QString UserFile();

  // How the entry names the program at `executable` (an absolute path): the
  // bare name when it is <prefix>/bin/kaziderod for the prefix /usr or
  // /usr/local, where every session's PATH looks, else the path itself, so
  // that a copy run from a build folder or a private prefix starts as well.
  static QString ProgramCommand(const QString& executable);

  // The value of the Exec key for `program`: the program (quoted when it
  // must be) followed by " --minimized", escaped as the format's strings are.
  static QString ExecValue(const QString& program);

  // The whole file for `program`, as laid out above.
  static QByteArray Content(const QString& program);

  const QString& File() const { return file_; }
  const QString& Program() const { return program_; }

  // The entry exists, has its "[Desktop Entry]" group and does not switch
  // itself off.
  bool Enabled() const;

  // Writes the entry, replacing a file of that name as a whole (never half
  // written), and creates the autostart folder when missing.
  void Install() const;

  // Removes the entry; nothing happens when there is none.
  void Remove() const;

  // Installs the entry when `on` and it is not Enabled(); removes it when
  // not `on` and the file exists. An entry that is on already is left as it
  // is.
  void SetEnabled(bool on) const;

 private:
  QString file_;
  QString program_;
};

}  // namespace kaz
