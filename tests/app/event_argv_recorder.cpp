// Writes its arguments (without the program name), one per line, to the file
// named by the environment variable KAZ_ARGV_OUT. It writes beside that file
// and renames it into place, so a reader never sees it half-written.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* target = std::getenv("KAZ_ARGV_OUT");
  if (target == nullptr) return 2;
  const std::string partial = std::string(target) + ".part";
  std::FILE* out = std::fopen(partial.c_str(), "wb");
  if (!out) return 1;
  for (int i = 1; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
  std::fclose(out);
  return std::rename(partial.c_str(), target) == 0 ? 0 : 1;
}
