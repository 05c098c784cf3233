#pragma once
// A settings host that records what the settings store asks of it.
#include <vector>

#include "app/settings_host.h"

namespace kaz::test {

class FakeSettingsHost : public ISettingsHost {
 public:
  bool CompatibilityMode() const override { return compatibilityMode; }
  void RunCompatibilitySwitch(bool newMode) override {
    switches.push_back(newMode);
    compatibilityMode = newMode;
  }
  void StartFirstStepsTip() override { ++firstStepsTips; }
  void RefreshEngineCopies(const EngineSettings& copies) override { engineCopies.push_back(copies); }

  bool compatibilityMode = false;
  std::vector<bool> switches;  // the new mode of every switch, in order
  int firstStepsTips = 0;
  std::vector<EngineSettings> engineCopies;  // every refresh, in order
};

}  // namespace kaz::test
