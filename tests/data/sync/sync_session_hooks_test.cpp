// The sync engine's view of the signed-in member.

#include "data/sync/sync_session_hooks.h"
#include "backend/app_tls.h"
#include "core/errors/backend_errors.h"
#include "data/session/clinic_session.h"
#include "support/test_paths.h"

#include <QFile>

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

// The status names the route the traffic takes: the backup once a
// certificate failure of the API host has moved it there.
TEST(SyncSessionHooks, TheBackupRouteIsReadFromTheProcesssNetworkOverrides) {
  ClinicSession session;
  const SyncEngineHooks hooks = sessionHooks(session, {});
  EXPECT_FALSE(hooks.backupRoute()) << "no overrides installed";
  QFile ca(qiv::test::testSourceDir() + QStringLiteral("/support/backend/tls/ca.pem"));
  ASSERT_TRUE(ca.open(QIODevice::ReadOnly));
  AppHttpOverrides::install(
      std::make_unique<AppHttpOverrides>(std::nullopt, QStringLiteral("api.example"),
                                         BackupTlsRoute{QStringLiteral("backup.example"), 443, ca.readAll()}));
  AppHttpOverrides& tls = *AppHttpOverrides::installed();
  EXPECT_FALSE(hooks.backupRoute());
  ASSERT_TRUE(tls.openWindowAfter(
      tls.connection(QUrl(QStringLiteral("https://api.example/rest/v1/patients"))),
      NetworkException(NetworkException::Kind::tlsHandshake, QStringLiteral("SSL handshake failed"),
                       QStringLiteral("CERTIFICATE_VERIFY_FAILED: unable to get local issuer certificate"))));
  EXPECT_TRUE(hooks.backupRoute());
  AppHttpOverrides::install(nullptr);
  EXPECT_FALSE(hooks.backupRoute());
}

}  // namespace
}  // namespace qiv::test
