#pragma once

#include "data/access/access.h"
#include "data/access/permissions.h"
#include "data/session/clinic_session.h"

namespace qiv::test {

// A signed-in, active member of the real clinic "c1" with the given role,
// over the app's real access rules.
struct AccessWorld {
  ClinicSession session;
  Permissions permissions{session};
  Access access{permissions};

  explicit AccessWorld(UserRole role = UserRole::owner) {
    session.clinicId = QStringLiteral("c1");
    session.status = MemberStatus::active;
    session.scopeKnown = true;
    session.role = role;
  }
};

}  // namespace qiv::test
