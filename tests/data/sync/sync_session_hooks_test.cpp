// The sync engine's view of the signed-in member.

#include "data/sync/sync_session_hooks.h"
#include "data/session/clinic_session.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// Only a lab member's seat is narrowed by role, and a member whose role is
// unknown (or whose membership ended) gets no wider pull than that.
TEST(SyncSessionHooks, AnUnknownRoleGetsNoMoreThanALabSeat) {
  ClinicSession session;
  const SyncEngineHooks hooks = sessionHooks(session, {});
  const std::pair<const char*, bool> cases[] = {{"owner", false}, {"dentist", false},  {"receptionist", false},
                                                {"lab", true},    {"hygienist", true}, {"", true}};
  for (const auto& [role, lab] : cases) {
    session.role = userRoleFromString(QString::fromLatin1(role));
    EXPECT_EQ(hooks.labSeat(), lab) << role;
  }
}

}  // namespace
}  // namespace qiv::test
