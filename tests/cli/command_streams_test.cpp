// The real kaziderod-cli as a user meets it in a shell: which stream each
// message goes to, the exit codes, broken and too short files in a batch,
// the default fingerprint folder and Ctrl+C.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/test_signal.h"
#include "support/wav_file.h"

namespace kaz::cli {
namespace {

// The outcome of one run. The code stays -1 unless the shell ended normally, so it cannot be
// mistaken for an exit code the tests expect.
struct ProgramResult {
  int code = -1;
  std::string out;
  std::string err;
};

// Makes one shell word of any text. Inside single quotes only the single quote itself is special,
// so it closes the quotes, adds an escaped one and opens them again: it's becomes 'it'\''s'. Empty
// text becomes '', which still reaches the program as an argument; the case with an empty --name
// depends on that.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Reads in binary so that line ends are compared as written. A file that cannot be opened gives an
// empty string, not an error.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Counts matches that do not overlap, since the search resumes behind each one. The part must not
// be empty, or the position would never advance.
std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

class CommandStreamsTest : public testing::Test {
 protected:
  // Each test starts with an empty fingerprint folder, an empty home and three recordings. The two
  // of 6 seconds have different seeds and so different sound; the one of 0.2 seconds is there to
  // be rejected as too short.
  void SetUp() override {
    std::filesystem::create_directories(folder_);
    std::filesystem::create_directories(home_);
    Music("good.wav", 6.0, 1);
    Music("other.wav", 6.0, 2);
    Music("short.wav", 0.2, 3);
  }

  void Music(const std::string& name, double seconds, std::uint64_t seed) const {
    test_support::WriteWavFile(dir_.File(name), test_support::TestSignal(seed).Music(seconds, 11025, 1));
  }

  // Runs the program in the test's folder with its own home and settings,
  // no sound server and `input` as its standard input.
  ProgramResult Run(const std::vector<std::string>& args, const std::string& input = "") const {
    // The cd lets tests pass bare file names, which the program then repeats unchanged in its
    // messages. The variables are set for this one command only, so the environment of the test
    // process is left alone.
    std::string command = "cd " + Quote(dir_.Path().string()) + " && HOME=" + Quote(home_.string()) +
                          " XDG_CONFIG_HOME=" + Quote((home_ / ".config").string()) +
                          " PULSE_SERVER=unix:/nonexistent " + Quote(KAZ_CLI_PROGRAM);
    for (const auto& arg : args) command += " " + Quote(arg);
    const auto in = dir_.File("stdin.txt");
    // The temporary stream is closed at the end of this statement, so the whole input is on disk
    // before the shell opens it.
    std::ofstream(in, std::ios::binary) << input;
    command += " <" + Quote(in.string()) + " >" + Quote(dir_.File("out.txt").string()) + " 2>" +
               Quote(dir_.File("err.txt").string());
    // system() returns a wait status, not an exit code. WEXITSTATUS has a meaning only after a
    // normal exit, hence the check before it.
    const int status = std::system(command.c_str());
    ProgramResult result;
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The next run overwrites both files, so their text is copied into the result now.
    result.out = ReadText(dir_.File("out.txt"));
    result.err = ReadText(dir_.File("err.txt"));
    return result;
  }

  // Must stay the first member: the two paths below are built from it, and members are initialised
  // in the order of their declaration.
  test_support::TempDir dir_{"kaz-cli-streams"};
  std::filesystem::path folder_ = dir_.File("fp");
  std::filesystem::path home_ = dir_.File("home");
};

// One command line with everything it should produce. Both streams are compared whole, so a
// message on the wrong stream fails twice.
struct StreamCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  int code;
  std::string err;  // standard error exactly
  std::string out;  // standard output exactly
};

// Code 2 stands for a mistake in the command line or absent keys, code 1 for a well-formed command
// that fails on a file or folder. The notes.txt of the last case is never created, so its message
// has to come from the file name alone.
TEST_F(CommandStreamsTest, FailuresGoToStandardErrorWithTheirExitCodes) {
  std::filesystem::create_directories(dir_.File("a folder"));
  // The messages show the folder with a slash at its end although the option is given without one.
  const std::string missing = dir_.File("missing").string() + "/";
  const std::vector<StreamCase> cases = {
      {"no command", {}, "", 2, "kaziderod-cli: no command given\ntry 'kaziderod-cli --help'\n", ""},
      {"unknown command",
       {"frobnicate"},
       "",
       2,
       "kaziderod-cli: unknown command \"frobnicate\"\ntry 'kaziderod-cli --help'\n",
       ""},
      {"unknown option",
       {"dump", "--frob", "x.kaf"},
       "",
       2,
       "kaziderod-cli dump: unknown option --frob\ntry 'kaziderod-cli dump --help'\n",
       ""},
      {"pack with an empty name",
       {"pack", "--name", "", "x.kaf"},
       "00000001\n",
       2,
       "kaziderod-cli pack: --name needs a name\ntry 'kaziderod-cli pack --help'\n",
       ""},
      {"pack without keys",
       {"pack", "--name", "X", "x.kaf"},
       "",
       2,
       "kaziderod-cli pack: no keys given\ntry 'kaziderod-cli pack --help'\n",
       ""},
      {"pack with a folder for keys",
       {"pack", "--name", "X", "--keys", "a folder", "x.kaf"},
       "",
       1,
       "kaziderod-cli pack: \"a folder\" is a folder, not a file of keys\n",
       ""},
      {"extract into a missing folder",
       {"extract", "--folder", dir_.File("missing").string(), "good.wav"},
       "",
       1,
       "kaziderod-cli extract: the fingerprint folder \"" + missing + "\" does not exist; create it with: mkdir -p \"" +
           missing + "\"\n",
       ""},
      {"list of a missing folder",
       {"list", "--folder", dir_.File("missing").string()},
       "",
       1,
       "kaziderod-cli list: the fingerprint folder \"" + missing + "\" does not exist; create it with: mkdir -p \"" +
           missing + "\"\n",
       ""},
      {"a recording of another format",
       {"monitor", "--folder", folder_.string(), "--input", "notes.txt"},
       "",
       1,
       "kaziderod-cli monitor: Only .mp3, .wav, .flac, .ogg and .opus recordings can be scanned: \"notes.txt\"\n",
       ""},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult result = Run(c.args, c.input);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, c.out);
  }
  // All cases share one folder, so these two checks after the loop cover every run above: no
  // failed pack left a file, and no command created the missing folder.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("x.kaf")));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("missing")));
}

// A damaged fingerprint file is reported and the others load; the command
// failed on that file.
TEST_F(CommandStreamsTest, LoadingPastADamagedFingerprintFails) {
  ASSERT_EQ(Run({"extract", "--folder", folder_.string(), "good.wav"}).code, 0);
  std::ofstream(folder_ / "bad.kaf", std::ios::binary) << "garbage";
  const ProgramResult loaded = Run({"load", "--folder", folder_.string()});
  EXPECT_EQ(loaded.code, 1);
  EXPECT_EQ(loaded.out, "info: 1 fingerprint was loaded into memory\n");
  EXPECT_EQ(loaded.err, "attention: \"bad.kaf\" does not have the right file format\n");
  // With the damaged file gone the same command succeeds, which shows that this file alone caused
  // the exit code of 1.
  std::filesystem::remove(folder_ / "bad.kaf");
  EXPECT_EQ(Run({"load", "--folder", folder_.string()}).code, 0);
}

TEST_F(CommandStreamsTest, VersionAndHelpGoToStandardOutput) {
  const ProgramResult version = Run({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_TRUE(std::regex_match(version.out, std::regex("kaziderod-cli [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version.out;
  EXPECT_EQ(version.err, "");

  const ProgramResult help = Run({"help", "extract"});
  EXPECT_EQ(help.code, 0);
  // Both ways of asking for help must give the same text.
  EXPECT_EQ(help.out, Run({"extract", "--help"}).out);
  // rfind with position 0 can match only at the very start, so this tests a prefix.
  EXPECT_EQ(help.out.rfind("usage: kaziderod-cli extract", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");

  const ProgramResult unknown = Run({"help", "frobnicate"});
  EXPECT_EQ(unknown.code, 2);
  EXPECT_EQ(unknown.out, "");
}

// A broken and a too short file among good ones: each is reported on
// standard error with its name, the files after them are still
// fingerprinted, and the command exits with 1.
TEST_F(CommandStreamsTest, ABatchGoesOnPastBrokenFiles) {
  std::ofstream(dir_.File("tiny.mp3"), std::ios::binary) << "\xff\xfb\x90";
  std::ofstream(dir_.File("empty.mp3"), std::ios::binary) << "";
  // One worker and four must give identical output, so the messages have to follow the order of
  // the arguments and not the order in which workers finish.
  for (const char* workers : {"-j1", "-j4"}) {
    SCOPED_TRACE(workers);
    // Files from the first round would otherwise satisfy the checks of the second.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    const ProgramResult result =
        Run({"extract", workers, "--folder", folder_.string(), "empty.mp3", "good.wav", "tiny.mp3", "short.wav",
             "other.wav"});
    EXPECT_EQ(result.code, 1);
    // short.wav is announced here because its length is judged after extraction has begun;
    // empty.mp3 and tiny.mp3 fail before they are announced.
    EXPECT_EQ(result.out,
              "info: Extracting fingerprint from \"good.wav\"\n"
              "info: Extracting fingerprint from \"short.wav\"\n"
              "info: Extracting fingerprint from \"other.wav\"\n");
    EXPECT_EQ(result.err,
              "kaziderod-cli extract: \"empty.mp3\" has errors. No fingerprint created\n"
              "kaziderod-cli extract: \"tiny.mp3\" has errors. No fingerprint created\n"
              "attention: \"short.wav\" is too short to take a fingerprint\n");
    EXPECT_TRUE(std::filesystem::exists(folder_ / "good.kaf"));
    EXPECT_TRUE(std::filesystem::exists(folder_ / "other.kaf"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "short.kaf"));
  }
}

// Without settings and without --folder the fingerprints go to
// "~/My Fingerprints/": reading it before it exists says how to create it,
// the first extraction creates it.
TEST_F(CommandStreamsTest, TheDefaultFolderIsCreatedByTheFirstExtraction) {
  const std::string folder = (home_ / "My Fingerprints").string() + "/";
  // This has to run before any extraction, while the folder is still absent. As no --folder was
  // given, the message also offers that option, unlike the one for a folder named by the user.
  const ProgramResult before = Run({"list"});
  EXPECT_EQ(before.code, 1);
  EXPECT_EQ(before.err, "kaziderod-cli list: the fingerprint folder \"" + folder +
                            "\" does not exist; create it with: mkdir -p \"" + folder +
                            "\", or name another with --folder\n");

  const ProgramResult extracted = Run({"extract", "good.wav"});
  EXPECT_EQ(extracted.code, 0) << extracted.err;
  EXPECT_TRUE(std::filesystem::exists(home_ / "My Fingerprints" / "good.kaf"));

  const ProgramResult listed = Run({"list"});
  EXPECT_EQ(listed.code, 0) << listed.err;
  EXPECT_NE(listed.out.find(";good;"), std::string::npos) << listed.out;
}

// A title with a tab and a line break stays one field of one line.
TEST_F(CommandStreamsTest, TsvTitlesStayOnOneLine) {
  const ProgramResult keys = Run({"keys", "good.wav"});
  ASSERT_EQ(keys.code, 0) << keys.err;
  // The printed keys go straight back in as standard input, so odd.kaf holds the fingerprint of
  // good.wav under an awkward name and the scan below has to find it.
  ASSERT_EQ(Run({"pack", "--name", "Band\tSong\nLive", (folder_ / "odd.kaf").string()}, keys.out).code, 0);
  const ProgramResult monitored = Run({"monitor", "--folder", folder_.string(), "--input", "good.wav", "--tsv"});
  ASSERT_EQ(monitored.code, 0) << monitored.err;
  std::istringstream lines(monitored.out);
  std::string line;
  int detections = 0;
  while (std::getline(lines, line)) {
    const auto tabs = std::count(line.begin(), line.end(), '\t');
    // Five tabs make six fields. A tab kept from the title would make it six tabs, and a kept line
    // break would start a new line with "Live", which fails the check in the last branch.
    if (line.rfind("detect\t", 0) == 0) {
      ++detections;
      EXPECT_EQ(tabs, 5) << line;
      EXPECT_NE(line.find("\tBand Song Live\t"), std::string::npos) << line;
    } else if (line.rfind("entry\t", 0) == 0) {
      EXPECT_EQ(tabs, 4) << line;
    } else {
      EXPECT_EQ(line.rfind("none\t", 0), 0u) << line;
    }
  }
  // Without this the loop would also pass on output that has no detection at all.
  EXPECT_GE(detections, 1) << monitored.out;
}

// --speak on a machine without sound output says so once, and the sound
// libraries print nothing of their own.
TEST_F(CommandStreamsTest, SpeechWithoutSoundOutputSaysSoOnce) {
  // With a sound card the output might open, and the message expected below would not appear.
  if (std::filesystem::exists("/dev/snd")) GTEST_SKIP() << "this machine has a sound card";
  ASSERT_EQ(Run({"extract", "--folder", folder_.string(), "good.wav", "other.wav"}).code, 0);
  const ProgramResult result = Run({"monitor", "--folder", folder_.string(), "--input", "good.wav", "--speak"});
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.err,
            "attention: No sound output (no sound server answers and no sound card plays): new clips are not "
            "announced\n");
  // Both clips are in the folder, but the recording holds only good.wav, so one history line is
  // expected.
  EXPECT_EQ(CountOf(result.out, "history: "), 1u) << result.out;
}

// Ctrl+C during an extraction: "Cancelled", exit code 130, and no file
// half written.
TEST_F(CommandStreamsTest, CtrlCCancelsWithExitCode130) {
  // Many files, so the run is still busy when the signal comes.
  std::vector<std::string> args = {"extract", "--folder", folder_.string()};
  // Sixty files of 30 seconds are half an hour of sound. Each gets its own seed, from 100 to 159.
  for (int i = 0; i < 60; ++i) {
    const std::string name = "long" + std::to_string(i) + ".wav";
    test_support::WriteWavFile(dir_.File(name),
                               test_support::TestSignal(100 + static_cast<std::uint64_t>(i)).Noise(30.0, 11025, 1));
    args.push_back(name);
  }
  // The parentheses keep the cd in the foreground: without them the & would send the cd and the
  // program to the background together, and the commands after it would look for out.txt in the
  // wrong folder. A shell without job control starts background commands with SIGINT ignored, so
  // the program reacts only after installing its own handler. The wait for the first message ends
  // after 600 tries of 0.05 seconds, about 30 seconds, and the signal is then sent anyway.
  std::string command = "cd " + Quote(dir_.Path().string()) + " && (HOME=" + Quote(home_.string()) + " " +
                        Quote(KAZ_CLI_PROGRAM);
  for (const auto& arg : args) command += " " + Quote(arg);
  // The signal comes once the first file is being fingerprinted: earlier,
  // the program would not have set up its handling of Ctrl+C yet.
  command +=
      " >out.txt 2>err.txt & pid=$!; tries=0;"
      " while ! grep -q Extracting out.txt && [ $tries -lt 600 ]; do sleep 0.05; tries=$((tries+1)); done;"
      " kill -INT $pid; wait $pid; echo $? >code.txt)";
  // This is the status of the script, whose last command is the echo. The program's own code is in
  // code.txt.
  ASSERT_EQ(std::system(command.c_str()), 0);
  // 130 is 128 plus 2, the number of SIGINT, as shells report it.
  EXPECT_EQ(ReadText(dir_.File("code.txt")), "130\n");
  const std::string err = ReadText(dir_.File("err.txt"));
  // The expected line is 33 characters long and must be the last one; messages before it are
  // allowed. The size check keeps the unsigned subtraction from wrapping when the text is shorter.
  EXPECT_EQ(err.substr(err.size() >= 33 ? err.size() - 33 : 0), "kaziderod-cli extract: Cancelled\n") << err;
  std::size_t written = 0;
  // A leftover under another extension, such as a temporary file, fails here. Fewer than 60
  // results prove that the signal cut the run short.
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    EXPECT_EQ(entry.path().extension(), ".kaf") << entry.path();
    ++written;
  }
  EXPECT_LT(written, 60u);
}

}  // namespace
}  // namespace kaz::cli
