#pragma once
// WindowStateFlags: the visibility of the main window and the tray icon, kept
// by the window thread for the engine thread to sample.
#include <atomic>

#include "engine/window_state.h"

namespace kaz {

class WindowStateFlags final : public IWindowState {
 public:
  // Window thread.
  void SetWindowVisible(bool visible) { window_.store(visible, std::memory_order_relaxed); }
  void SetTrayVisible(bool visible) { tray_.store(visible, std::memory_order_relaxed); }

  // Any thread.
  bool WindowVisible() const override { return window_.load(std::memory_order_relaxed); }
  bool TrayVisible() const override { return tray_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> window_{true};
  std::atomic<bool> tray_{false};
};

}  // namespace kaz
