#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace qiv {

// Where this installation sends staff for a maker's driver: one table of the
// deployment, brand to download page, written in the environment file as
// SENSOR_DRIVER_PAGES="Vatech=https://…; Dürr Dental=https://…". The app
// ships none: a maker's download page is for whoever deploys the app to
// check, and staff without one are told to ask their dealer.
class SensorDriverPages {
 public:
  static inline const QString kSettingKey = QStringLiteral("SENSOR_DRIVER_PAGES");

  // The pages of `text`: entries apart by ';' or a line break, each a brand,
  // '=' and an https address with a host; a later entry of a brand wins.
  // Every entry left out is named in `skipped` with why.
  static SensorDriverPages parse(const QString& text, QStringList* skipped = nullptr);

  // The page set for `brand`, its case ignored; none when there is none.
  std::optional<QUrl> pageFor(const QString& brand) const;
  bool isEmpty() const { return byBrand_.isEmpty(); }

 private:
  QHash<QString, QUrl> byBrand_;
};

}  // namespace qiv
