#pragma once

#include "domain/entities/follow_up.h"

#include <QSet>
#include <QString>
#include <optional>

namespace qiv {

// One change the follow-up engine plans for the `follow_ups` table. `changed`
// names the columns of `after` that differ from `before` (empty for a new
// row), from "status", "closed_at", "closed_reason", "epoch", "anchor_on",
// "reason_json", "priority", "provider_id" and "rules_version"; `updated_at`
// always comes from `after` and is never listed.
struct FollowUpWrite {
  std::optional<FollowUp> before;
  FollowUp after;
  QSet<QString> changed;

  bool isInsert() const { return !before.has_value(); }
};

}  // namespace qiv
