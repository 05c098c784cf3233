#pragma once
// A C stdio file that closes itself.
#include <cstdio>
#include <memory>

namespace kaz {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace kaz
