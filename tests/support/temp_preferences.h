#pragma once

#include "core/settings/preferences.h"

#include <QTemporaryDir>
#include <memory>

namespace qiv::test {

// A preferences store in a new temporary folder; `reopen` reads the same file
// anew, as the next run of the app would.
class TempPreferences {
 public:
  TempPreferences() : prefs_(std::make_unique<SettingsPreferences>(path())) {}
  Preferences& prefs() { return *prefs_; }
  Preferences& reopen() {
    prefs_ = std::make_unique<SettingsPreferences>(path());
    return *prefs_;
  }
  QString path() const { return dir_.filePath(QStringLiteral("prefs.ini")); }

 private:
  QTemporaryDir dir_;
  std::unique_ptr<Preferences> prefs_;
};

// A store that can be told to refuse writes or fail reads.
class FlakyPreferences : public Preferences {
 public:
  explicit FlakyPreferences(Preferences& inner) : inner_(inner) {}
  bool refuseWrites = false;
  bool failReads = false;
  std::optional<QVariant> value(const QString& key) const override {
    if (failReads) throw PreferencesException("unreadable");
    return inner_.value(key);
  }
  bool setValue(const QString& key, const QVariant& value) override {
    return !refuseWrites && inner_.setValue(key, value);
  }
  bool remove(const QString& key) override { return !refuseWrites && inner_.remove(key); }

 private:
  Preferences& inner_;
};

}  // namespace qiv::test
