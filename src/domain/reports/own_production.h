#pragma once

// A provider's own figures picked out of the practice's per-provider ones:
// what "My production" and the home show a member who is also a provider.

#include "core/utils/money.h"

#include <QHash>
#include <QString>
#include <optional>

namespace qiv {

struct OwnProductionReport {
  bool linked = false;
  Money production;
  int chargeCount = 0;
  int booked = 0;  // not cancelled
  int completed = 0;
  int noShows = 0;
  std::optional<int> due;  // none when the caller gave no due figures
  QString providerName{};  // as the clinic's provider list names the member's provider; may be empty

  friend bool operator==(const OwnProductionReport&, const OwnProductionReport&) = default;
};

struct ProviderCharges {
  int chargeCount = 0;
  Money production;
};

struct ProviderVisits {
  int booked = 0;
  int completed = 0;
  int noShows = 0;
};

// The member's line, by the provider link (trimmed); a member linked to no
// provider gets the unlinked report.
OwnProductionReport ownProduction(const QHash<QString, ProviderCharges>& production,
                                  const std::optional<QString>& providerId,
                                  const QHash<QString, ProviderVisits>& visits,
                                  const std::optional<QHash<QString, int>>& due = std::nullopt);

}  // namespace qiv
