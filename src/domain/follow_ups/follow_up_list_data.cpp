/*
 * Finds which clinic member is linked to a provider; an absent or empty id finds none.
 */
#include "domain/follow_ups/follow_up_list_data.h"

namespace qiv {

std::optional<QString> FollowUpListData::memberForProvider(const std::optional<QString>& providerId) const {
  if (!providerId || providerId->isEmpty()) return std::nullopt;
  for (const FollowUpTeamMember& m : members)
    if (m.providerId == providerId) return m.userId;
  return std::nullopt;
}

}  // namespace qiv
