#include "app/event_reg.h"

#include <QSettings>
#include <QVariant>

namespace kaz {

namespace {

const QString kEventsGroup = QStringLiteral("Events");

QString GroupOf(const std::string& name) { return kEventsGroup + u'/' + QString::fromStdString(name); }

// Integers are kept as text in the file; anything that does not parse as a
// 32-bit integer is a read error, like a value of the wrong type.
std::int32_t ReadInteger(const QSettings& store, const QString& group, const QString& key) {
  const QVariant value = store.value(group + u'/' + key);
  bool ok = false;
  const int number = value.isValid() ? value.toString().trimmed().toInt(&ok) : 0;
  if (!ok) {
    throw RegistryError("Invalid data type for '" + key.toStdString() + "' of event '" +
                         group.mid(kEventsGroup.size() + 1).toStdString() + "'");
  }
  return number;
}

}  // namespace

EventReg::EventReg(const QString& storeFile) : store_(std::make_unique<QSettings>(storeFile, QSettings::IniFormat)) {}

EventReg::~EventReg() { store_->sync(); }

void EventReg::WriteEvent(const std::string& name, const EventData& data) {
  const QString group = GroupOf(name);
  store_->setValue(group + QStringLiteral("/Event"), int{data.Event});
  store_->setValue(group + QStringLiteral("/Command"), QString::fromStdString(data.Command));
  store_->setValue(group + QStringLiteral("/Hidden"), data.Hidden ? 1 : 0);
  store_->setValue(group + QStringLiteral("/Priority"), data.Priority);
}

EventData EventReg::ReadEvent(const std::string& name) const {
  const QString group = GroupOf(name);
  EventData data;
  // Numbers beyond 8 bits cannot be a trigger; 255 keeps such an event from
  // ever firing instead of wrapping it onto a real trigger.
  const std::int32_t trigger = ReadInteger(*store_, group, QStringLiteral("Event"));
  data.Event = trigger >= 0 && trigger <= 255 ? static_cast<std::uint8_t>(trigger) : std::uint8_t{255};
  data.Command = store_->value(group + QStringLiteral("/Command")).toString().toStdString();
  data.Hidden = ReadInteger(*store_, group, QStringLiteral("Hidden")) != 0;
  data.Priority = ReadInteger(*store_, group, QStringLiteral("Priority"));
  return data;
}

std::vector<std::string> EventReg::ListNames() const {
  store_->beginGroup(kEventsGroup);
  const QStringList groups = store_->childGroups();
  store_->endGroup();
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(groups.size()));
  for (const QString& g : groups) names.push_back(g.toStdString());
  return names;
}

void EventReg::DeleteAll() { store_->remove(kEventsGroup); }

void EventReg::Flush() {
  store_->sync();
  if (store_->status() != QSettings::NoError) {
    throw RegistryError("Cannot write the events to " + store_->fileName().toStdString());
  }
}

}  // namespace kaz
