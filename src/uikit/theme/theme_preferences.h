#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace qiv {

// The few typed reads and writes of the device's preferences that the display
// settings need. A write that fails throws and leaves the value unchanged.
class ThemePreferences {
 public:
  virtual ~ThemePreferences() = default;
  virtual std::optional<QString> getString(const QString& key) const = 0;
  virtual std::optional<double> getDouble(const QString& key) const = 0;
  virtual std::optional<bool> getBool(const QString& key) const = 0;
  virtual QCoro::Task<> setString(QString key, QString value) = 0;
  virtual QCoro::Task<> setDouble(QString key, double value) = 0;
  virtual QCoro::Task<> setBool(QString key, bool value) = 0;
};

}  // namespace qiv
