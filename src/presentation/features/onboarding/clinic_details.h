#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

struct ClinicSettings;

// The six identity details every clinic must hold, each under the name of
// the clinic setting it comes from.
struct ClinicDetails {
  QString clinicName;
  QString clinicPhone;
  QString clinicMobile;
  QString clinicCountry;
  QString clinicCity;
  QString clinicAddress;

  static ClinicDetails of(const ClinicSettings& settings);
  // The setting keys of the missing details, in the order above: an empty
  // text; a mobile the phone check refuses; a country the built-in list does
  // not know.
  QList<QString> missing() const;
  bool isComplete() const { return missing().isEmpty(); }

  friend bool operator==(const ClinicDetails&, const ClinicDetails&) = default;
};

// What a typed value of one of the six settings would be refused for, in the
// interface language; nothing for an acceptable or empty text.
std::optional<QString> clinicDetailProblem(const QString& key, const QString& text, bool fa);
// The longest text each detail takes.
int clinicDetailMaxLength(const QString& key);

}  // namespace qiv
