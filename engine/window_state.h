#pragma once
// IWindowState: whether the main window and the tray icon are visible, as the
// engine thread samples them between rounds.
namespace kaz {

class IWindowState {
 public:
  virtual ~IWindowState() = default;
  // Both are called on the engine thread; implementations must be safe to
  // call from there (for example by reading flags the window thread keeps).
  virtual bool WindowVisible() const = 0;
  virtual bool TrayVisible() const = 0;
};

}  // namespace kaz
