// The core library's identity, so that the static library always has an object of its own.
namespace kaz {
extern const char* const kProgramName;
const char* const kProgramName = "KaZiderOD";
}  // namespace kaz
