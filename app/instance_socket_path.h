#pragma once
// Where the running copy of the program listens for a second copy: a local
// socket in the user's runtime folder, named like the main window's class so
// that exactly one copy per user owns it.
#include <string>

namespace kaz {

inline constexpr const char* kInstanceName = "{83393463-BB29-4378-93A0-9009C0240DC4}";

// "<runtime folder>/{83393463-BB29-4378-93A0-9009C0240DC4}". The runtime
// folder is private to the user ($XDG_RUNTIME_DIR, or the fallback Qt makes).
std::string InstanceSocketPath();

}  // namespace kaz
