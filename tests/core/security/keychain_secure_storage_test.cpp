#include "core/security/keychain_secure_storage.h"
#include "data/local/encrypted_database.h"
#include "support/backend/run_task.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// With no secret service to reach, every operation fails loudly, and in a way
// start-up recognises as the secure storage (not a damaged database).
class KeychainWithoutServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qiv-test-bus");
  }
  void TearDown() override {
    if (saved_.isEmpty()) qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else qputenv("DBUS_SESSION_BUS_ADDRESS", saved_);
  }
  QByteArray saved_;
  KeychainSecureStorage storage_{QStringLiteral("qiv_desk_test")};
};

TEST_F(KeychainWithoutServiceTest, ReadAndWriteFailAsSecureStorageFailures) {
  const std::exception_ptr failures[] = {
      test::failureOf(storage_.read(QStringLiteral("iks_pv_sokrje_mso_y8"))),
      test::failureOf(storage_.write(QStringLiteral("iks_pv_sokrje_mso_y8"), QStringLiteral("k"))),
  };
  for (const auto& failure : failures) {
    ASSERT_TRUE(failure);
    try {
      std::rethrow_exception(failure);
    } catch (const SecureStorageException& e) {
      EXPECT_TRUE(e.text().startsWith(u"SecureStorageException: secure storage failed: ")) << e.text().toStdString();
      EXPECT_TRUE(looksLikeKeychainError(e));
    }
  }
}

}  // namespace
}  // namespace qiv
