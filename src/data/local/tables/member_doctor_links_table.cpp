/*
 * Builds the change set of a new member_doctor_links row, which ties one member id to another. All
 * four ids are QString, and the clinic comes second here, not next to last.
 */
#include "data/local/tables/member_doctor_links_table.h"

namespace qiv {

QIV_DEFINE_TABLE(MemberDoctorLinksTable, QIV_MEMBER_DOCTOR_LINKS_COLUMNS)

MemberDoctorLinksCompanion MemberDoctorLinksCompanion::insert(QString id, QString clinicId, QString memberId,
                                                              QString doctorMemberId, DateTime updatedAt) {
  MemberDoctorLinksCompanion c;
  c.id = std::move(id);
  c.clinicId = std::move(clinicId);
  c.memberId = std::move(memberId);
  c.doctorMemberId = std::move(doctorMemberId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
