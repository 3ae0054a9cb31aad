#pragma once

#include "core/utils/json.h"

#include <QString>
#include <optional>

namespace qiv {

// One procedure line of an insurance claim.
struct ClaimProcedure {
  QString code;
  QString description;
  double fee = 0;
  std::optional<int> tooth;

  // "tooth" only when set.
  Json toJson() const;
  // A plain text is a bare code; an object reads its keys. Any other value,
  // or a present key of the wrong kind, throws JsonShapeError.
  static ClaimProcedure fromJson(const Json& value);

  friend bool operator==(const ClaimProcedure&, const ClaimProcedure&) = default;
};

}  // namespace qiv
