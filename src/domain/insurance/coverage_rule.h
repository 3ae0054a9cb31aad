#pragma once

#include "core/utils/json.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// One per-procedure exception of a payer contract.
struct CoverageRule {
  QString code;  // matched exactly, as stored
  bool covered = true;
  std::optional<double> percent;  // the insurer's share; none: the contract's split
  std::optional<double> cap;      // the largest part of a fee the share is taken of

  // Throws JsonShapeError for a value of the wrong JSON type.
  static CoverageRule fromJson(const Json& value);
  // "code", then "covered" only when false, "percent" and "cap" when set, as reals.
  Json toJson() const;
  // A contract's rule list; damaged text reads as no rules at all.
  static QList<CoverageRule> decode(const QString& text);
  static QString encode(const QList<CoverageRule>& rules);

  friend bool operator==(const CoverageRule&, const CoverageRule&) = default;
};

}  // namespace qiv
