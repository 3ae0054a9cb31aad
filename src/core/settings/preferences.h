#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <stdexcept>

class QSettings;

namespace qiv {

// A read of the preferences store failed (the store itself, not a missing key).
class PreferencesException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Small per-device values of the signed-in user. Writes reach the store at
// once; a write answers false when the store refused it. Reads of a key that
// holds a value of another kind answer the fallback.
class Preferences {
 public:
  virtual ~Preferences() = default;

  // The stored value; none when the key is absent. Throws PreferencesException
  // when the store cannot be read.
  virtual std::optional<QVariant> value(const QString& key) const = 0;
  virtual bool setValue(const QString& key, const QVariant& value) = 0;
  virtual bool remove(const QString& key) = 0;

  bool contains(const QString& key) const { return value(key).has_value(); }

  std::optional<QString> getString(const QString& key) const;
  std::optional<bool> getBool(const QString& key) const;
  std::optional<qint64> getInt(const QString& key) const;
  std::optional<double> getDouble(const QString& key) const;
  std::optional<QStringList> getStringList(const QString& key) const;

  bool setString(const QString& key, const QString& value) { return setValue(key, value); }
  bool setBool(const QString& key, bool value) { return setValue(key, value); }
  bool setInt(const QString& key, qint64 value) { return setValue(key, value); }
  bool setDouble(const QString& key, double value) { return setValue(key, value); }
  bool setStringList(const QString& key, const QStringList& value) { return setValue(key, value); }
};

// The preferences of the signed-in user of this computer, kept by QSettings:
// the platform's per-user store, or an INI file (tests use one in a
// temporary folder).
class SettingsPreferences : public Preferences {
 public:
  // The per-user store of the application.
  SettingsPreferences();
  // An INI file at `iniPath`.
  explicit SettingsPreferences(const QString& iniPath);
  ~SettingsPreferences() override;

  std::optional<QVariant> value(const QString& key) const override;
  bool setValue(const QString& key, const QVariant& value) override;
  bool remove(const QString& key) override;

 private:
  bool flush();
  std::unique_ptr<QSettings> settings_;
};

}  // namespace qiv
