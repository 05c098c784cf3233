/*
 * Fetches the server's list of sources as one blocking call. The library delivers the sources one
 * by one to OnSourceInfo, which gathers them in a SourceListing on the caller's stack; a last call
 * without a source sets Finished and signals the waiting ListPulseSources. Errors are turned into
 * text under the connection's lock and thrown after it is released.
 */
#include "audio/pulse_source_list.h"

#include <pulse/introspect.h>
#include <pulse/operation.h>

#include <algorithm>
#include <exception>

#include "audio/pulse_error.h"

namespace kaz {
namespace {

struct SourceListing {
  PulseConnection* Connection = nullptr;
  std::vector<PulseSource> Sources;
  bool Finished = false;
  bool Failed = false;
};

void OnSourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata) {
  auto* listing = static_cast<SourceListing*>(userdata);
  // A positive eol ends the list and a negative one reports an error; info must not be read in
  // either case.
  if (eol != 0) {
    listing->Failed = eol < 0;
    listing->Finished = true;
    listing->Connection->Signal();
    return;
  }
  // An exception must not unwind through the library's C frames.
  try {
    listing->Sources.push_back(
        {info->name != nullptr ? info->name : "", info->description != nullptr ? info->description : "", info->index});
  } catch (const std::exception&) {
    listing->Failed = true;
  }
}

}  // namespace

std::vector<PulseSource> ListPulseSources(PulseConnection& connection, std::chrono::milliseconds timeout) {
  SourceListing listing;
  listing.Connection = &connection;
  std::string failure;
  {
    PulseConnection::ScopedLock lock(connection);
    failure = connection.Await(pa_context_get_source_info_list(connection.Context(), &OnSourceInfo, &listing),
                               [&listing] { return listing.Finished; }, timeout);
    if (failure.empty() && listing.Failed) failure = connection.ErrorText();
  }
  if (!failure.empty()) throw PulseError("Cannot list the sound inputs: " + failure);
  std::sort(listing.Sources.begin(), listing.Sources.end(),
            [](const PulseSource& a, const PulseSource& b) { return a.Index < b.Index; });
  // A member of a local is not moved implicitly, so without std::move the whole vector would be
  // copied.
  return std::move(listing.Sources);
}

}  // namespace kaz
