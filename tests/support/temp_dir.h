#pragma once
// A temporary folder for the files a test makes.
#include <filesystem>
#include <string>

namespace kaz::test_support {

// Creates a fresh folder under the system's temporary directory and removes
// it with everything in it on destruction. Raises std::runtime_error when
// the folder cannot be made.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "kaz-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Path of a file named name inside the folder.
  std::filesystem::path File(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace kaz::test_support
