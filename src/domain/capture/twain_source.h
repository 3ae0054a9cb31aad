#pragma once

#include "core/utils/json.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

// One TWAIN source as its driver describes itself.
struct TwainSourceDetail {
  QString name;
  QString version;
  QString manufacturer;

  // Each text empty when its key is absent, null or not a text.
  static TwainSourceDetail fromJson(const Json& object);
  // "Acme Sensor X v2.1": the manufacturer and the version only when known.
  QString label() const;

  friend bool operator==(const TwainSourceDetail&, const TwainSourceDetail&) = default;
};

// The sources a listing found. `failed` says the worker's list could not be
// read (then `error` holds its code), as opposed to a computer with no source.
struct SourceEnumeration {
  bool failed = false;
  QStringList sources;
  std::optional<QString> error;

  friend bool operator==(const SourceEnumeration&, const SourceEnumeration&) = default;
};

}  // namespace qiv
