// The engine's settings have one set of defaults: the settings before
// anything is stored, the engine's copies and the copies handed to the
// engine all start from the values the first start writes.
#include "app/engine_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/settings_model.h"
#include "engine/engine_copies.h"

namespace kaz {
namespace {

struct DefaultCase {
  std::string key;  // the stored value's name
  bool documented;  // its value on the first start
  std::function<bool(const SettingsModel&)> model;
  std::function<bool(const EngineSettings&)> settings;
  std::function<bool(const EngineCopies&)> copies;
};

const std::vector<DefaultCase> kDefaults = {
    {"DeepSearch", true, [](const SettingsModel& m) { return m.deepSearch; },
     [](const EngineSettings& s) { return s.deepSearch; }, [](const EngineCopies& c) { return c.DeepSearch; }},
    {"Balloon", true, [](const SettingsModel& m) { return m.balloon; },
     [](const EngineSettings& s) { return s.balloon; }, [](const EngineCopies& c) { return c.BalloonTips; }},
    {"DuplicateKeep", true,
     [](const SettingsModel& m) { return m.duplicateKeep == SettingsModel::DuplicateKeep::Longest; },
     [](const EngineSettings& s) { return s.keepLongest; }, [](const EngineCopies& c) { return c.KeepLongest; }},
    {"Highquality", false, [](const SettingsModel& m) { return m.highIntegrity; },
     [](const EngineSettings& s) { return s.highIntegrity; }, [](const EngineCopies& c) { return c.HighIntegrity; }},
    {"SpeedTolerant", false, [](const SettingsModel& m) { return m.speedTolerant; },
     [](const EngineSettings& s) { return s.speedTolerant; }, [](const EngineCopies& c) { return c.SpeedTolerant; }},
};

TEST(EngineSettingsDefaults, SettingsEngineCopiesAndTheEngineAgreeWithTheFirstStart) {
  const SettingsModel model(QStringLiteral("/home/someone"));
  const EngineSettings settings;
  const EngineCopies copies;
  for (const DefaultCase& row : kDefaults) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(row.model(model), row.documented) << "SettingsModel";
    EXPECT_EQ(row.settings(settings), row.documented) << "EngineSettings";
    EXPECT_EQ(row.copies(copies), row.documented) << "EngineCopies";
  }
  // What the settings hand to the engine before anything is read is the
  // engine's own start.
  EXPECT_EQ(model.EngineCopies(), settings);
}

}  // namespace
}  // namespace kaz
