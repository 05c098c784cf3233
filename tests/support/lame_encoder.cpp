/*
 * Makes MP3 files by running lame as a child process and waiting for it to end. The WAV file must
 * be on disk first, and it is left there for the caller to remove.
 */
#include "support/lame_encoder.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "support/wav_file.h"

extern char** environ;

namespace kaz::test_support {

void EncodeMp3WithLame(const std::filesystem::path& wav, const std::filesystem::path& mp3,
                       const LameOptions& options) {
  std::vector<std::string> args = {"lame", "--quiet", "-b", std::to_string(options.BitrateKbps)};
  switch (options.Tags) {
    case LameOptions::TagMode::None: break;
    case LameOptions::TagMode::Id3v1: args.push_back("--id3v1-only"); break;
    case LameOptions::TagMode::Id3v2: args.push_back("--id3v2-only"); break;
    case LameOptions::TagMode::Id3v1AndV2: args.push_back("--add-id3v2"); break;
  }
  // Left out for None, since a title or artist would make lame write a tag.
  if (options.Tags != LameOptions::TagMode::None) {
    args.insert(args.end(), {"--tt", options.Title, "--ta", options.Artist});
  }
  args.insert(args.end(), options.ExtraArgs.begin(), options.ExtraArgs.end());
  args.push_back(wav.string());
  args.push_back(mp3.string());

  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must not change until the process has
  // started.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, "lame", nullptr, nullptr, argv.data(), environ);
  // posix_spawnp returns the error number itself, so the message uses rc and not errno.
  if (rc != 0) {
    throw std::runtime_error(std::string("cannot run lame (install the Debian package lame): ") + std::strerror(rc));
  }
  int status = 0;
  // A signal can interrupt the wait, which is then started again.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waiting for lame failed");
  }
  // The raw status also covers death by a signal; on Linux an exit code of 1 shows up in the
  // message as 256.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("lame failed on " + wav.string() + " (status " + std::to_string(status) + ")");
  }
}

void MakeMp3(const InterleavedAudio& audio, const std::filesystem::path& wavPath, const std::filesystem::path& mp3Path,
             const LameOptions& options) {
  WriteWavFile(wavPath, audio, 16);
  EncodeMp3WithLame(wavPath, mp3Path, options);
}

}  // namespace kaz::test_support
