#include "audio/sndfile_handle.h"

#include <sndfile.h>

#include <cstdio>
#include <limits>

namespace kaz {

// The library's virtual I/O table. Each callback catches everything: an
// exception must not unwind through the library, so it is held in the
// handle and the callback answers as a failed call would.
struct SndfileHandle::Callbacks {
  static SndfileHandle& Of(void* user) { return *static_cast<SndfileHandle*>(user); }

  static sf_count_t Length(void* user) { return Of(user).source_->Size(); }

  static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    SndfileHandle& self = Of(user);
    try {
      std::int64_t base = 0;
      if (whence == SEEK_CUR) {
        base = self.source_->Position();
      } else if (whence == SEEK_END) {
        base = self.source_->Size();
      } else if (whence != SEEK_SET) {
        return -1;
      }
      // Offsets come from the file's own bytes: refuse what would overflow
      // or lie before the start instead of passing it on.
      if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) || base + offset < 0) return -1;
      self.source_->Seek(base + offset);
      return self.source_->Position();
    } catch (...) {
      self.heldError_ = std::current_exception();
      return -1;
    }
  }

  static sf_count_t Read(void* dest, sf_count_t count, void* user) {
    SndfileHandle& self = Of(user);
    if (count <= 0 || self.heldError_) return 0;
    try {
      return static_cast<sf_count_t>(self.source_->Read(dest, static_cast<std::size_t>(count)));
    } catch (...) {
      self.heldError_ = std::current_exception();
      return 0;
    }
  }

  static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }

  static sf_count_t Tell(void* user) { return Of(user).source_->Position(); }
};

void SndfileHandle::CloseFile::operator()(sf_private_tag* file) const { sf_close(file); }

SndfileHandle::SndfileHandle(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {}

SndfileHandle::~SndfileHandle() = default;

std::unique_ptr<SndfileHandle> SndfileHandle::Open(std::unique_ptr<ByteSource> source) {
  std::unique_ptr<SndfileHandle> handle(new SndfileHandle(std::move(source)));
  SF_VIRTUAL_IO io{};
  io.get_filelen = &Callbacks::Length;
  io.seek = &Callbacks::Seek;
  io.read = &Callbacks::Read;
  io.write = &Callbacks::Write;
  io.tell = &Callbacks::Tell;
  SF_INFO info{};  // format 0: the library finds it from the bytes
  handle->file_.reset(sf_open_virtual(&io, SFM_READ, &info, handle.get()));
  handle->RaiseHeldError();
  if (!handle->file_) return nullptr;
  handle->format_ = info.format;
  handle->channels_ = info.channels;
  handle->sampleRate_ = info.samplerate;
  handle->frames_ = info.frames;
  return handle;
}

void SndfileHandle::RaiseHeldError() {
  if (!heldError_) return;
  std::exception_ptr error = heldError_;
  heldError_ = nullptr;
  std::rethrow_exception(error);
}

std::size_t SndfileHandle::ReadFrames(double* dest, std::size_t frames) {
  std::size_t done = 0;
  // The library normally fills the whole request; the loop only makes sure
  // that a short answer really is the end.
  while (done < frames) {
    const sf_count_t n = sf_readf_double(file_.get(), dest + done * static_cast<std::size_t>(channels_),
                                         static_cast<sf_count_t>(frames - done));
    RaiseHeldError();
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  framesRead_ += static_cast<std::int64_t>(done);
  return done;
}

bool SndfileHandle::DecodeFailed() const { return sf_error(file_.get()) != SF_ERR_NO_ERROR; }

std::optional<std::string> SndfileHandle::Tag(int kind) const {
  const char* text = sf_get_string(file_.get(), kind);
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

}  // namespace kaz
