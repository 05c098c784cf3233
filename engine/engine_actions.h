#pragma once
// Engine actions: what the recognition step asks the window to do. Any
// thread may post; the window thread handles them in the order posted
// (the activity lines travel separately, through IActivitySink).
#include <cstdint>
#include <memory>
#include <string>

#include "store/ifingerprint.h"

namespace kaz {

enum EngineAction : int {
  kActionTrayHint = 2,            // text: the tray icon's hint
  kActionShowBalloon = 3,         // text pair: balloon title and text
  kActionHideBalloon = 4,         // no argument
  kActionAnnounce = 7,            // text pair: clip title, channel display name
  kActionMarkDisabled = 8,        // fingerprint: mark it disabled in the clip list
};

class IEngineActions {
 public:
  virtual ~IEngineActions() = default;
  // An action with an integer argument (0 when it has none).
  virtual void PostAction(int action, std::intptr_t value) = 0;
  // Texts are UTF-8; each is cut to 255 characters.
  virtual void PostActionText(int action, const std::string& text) = 0;
  virtual void PostActionTextPair(int action, const std::string& first, const std::string& second) = 0;
  // Action 8: the receiver holds the fingerprint until it has handled the action.
  virtual void PostActionFingerprint(int action, std::shared_ptr<IFingerprint> fingerprint) = 0;
};

}  // namespace kaz
