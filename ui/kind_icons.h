#pragma once
// The small image list that the activity list and the fingerprint lists
// share. An activity line's kind is the index of its icon, and the
// fingerprint lists use the two first images for enabled and disabled
// fingerprints:
//   0 enabled fingerprint    1 disabled fingerprint
//   2 information            3 attention
//   4 error                  5 history entry
//
// The images are drawn in code, each at 16 pixels and at 32 pixels so that a
// high-density screen gets a sharp one.
//
// Ownership and threads: the main window owns one object and lends it to the
// lists, which must not outlive it. Create and use it on the window thread,
// after the QApplication exists (pixmaps need the GUI).
#include <QIcon>
#include <array>

#include "common/activity_sink.h"

namespace kaz::ui {

class KindIcons {
 public:
  static constexpr int kEnabledFingerprint = 0;
  static constexpr int kDisabledFingerprint = 1;
  static constexpr int kCount = 6;
  // The edge lengths of the two pixmaps in each icon.
  static constexpr int kSmallSize = 16;
  static constexpr int kLargeSize = 32;

  KindIcons();
  KindIcons(const KindIcons&) = delete;
  KindIcons& operator=(const KindIcons&) = delete;

  // The icon at index; an index outside 0..5 gives an empty icon, so that a
  // line with a kind the list does not know shows without one.
  const QIcon& KindIcon(int index) const;
  const QIcon& KindIcon(ActivityKind kind) const { return KindIcon(static_cast<int>(kind)); }

 private:
  std::array<QIcon, kCount> icons_;
  QIcon none_;
};

}  // namespace kaz::ui
