#pragma once
// Exceptions raised by the fingerprint store. Their messages are the
// program's own English texts; the workflow that called the store reports them.
#include <stdexcept>
#include <string>

namespace kaz {

// A store failure with a message meant for the user, e.g. "Invalid Filename"
// or "Wrong header in fingerprint.".
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bytes of a fingerprint file are not a valid container or record. The
// message may be empty (wrong magic, newer version, bad checksum); callers
// report "\"%s\" does not have the right file format" with the file name.
class FileFormatError : public StoreError {
 public:
  FileFormatError() : StoreError("") {}
  using StoreError::StoreError;
};

// A file could not be opened, created or written ("Cannot create file ...").
class FileStreamError : public StoreError {
 public:
  using StoreError::StoreError;
};

}  // namespace kaz
