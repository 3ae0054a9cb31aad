/*
 * Defines the follow_ups table and the factory for a new follow-up of a given kind.
 */
#include "data/local/tables/follow_ups_table.h"

namespace qiv {

QIV_DEFINE_TABLE(FollowUpsTable, QIV_FOLLOW_UPS_COLUMNS)

FollowUpsCompanion FollowUpsCompanion::insert(QString id, QString kind, DateTime anchorOn, DateTime createdAt,
                                              QString clinicId, DateTime updatedAt) {
  FollowUpsCompanion c;
  c.id = std::move(id);
  c.kind = std::move(kind);
  // anchorOn and createdAt are both DateTime and adjacent, so a swap goes unnoticed.
  c.anchorOn = std::move(anchorOn);
  c.createdAt = std::move(createdAt);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
