/*
 * Pins how exceptions from the backend layers are sorted into a SyncErrorKind, which of them count
 * as transient, and how they become a code and a one-line description. The exceptions are built by
 * hand, so no server takes part. The kind, the transient flag and the text are checked separately
 * because the same failure can be judged differently by each.
 */
#include "backend/backend_failure.h"
#include "core/errors/backend_errors.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

using Kind = NetworkException::Kind;

// Rows with an empty code show the message deciding the kind, whatever its letter case:
// "CONNECTION closed" is still a network failure.
TEST(BackendFailure, RestRefusalsByCode) {
  struct Case {
    const char* code;
    const char* message;
    SyncErrorKind expected;
  };
  // The expected kinds are narrower than whole number ranges: 503 and 524 are server trouble, 501
  // is not. A database class such as 08 counts only in a five-character code, so 08006 matches
  // while 08 and 080067 do not.
  const Case cases[] = {
      {"401", "", SyncErrorKind::auth},
      {"403", "", SyncErrorKind::auth},
      {"PGRST301", "JWT expired", SyncErrorKind::auth},
      {"PGRST302", "", SyncErrorKind::auth},
      {"PGRST000", "", SyncErrorKind::server},
      {"PGRST003", "", SyncErrorKind::server},
      {"57014", "canceling statement due to statement timeout", SyncErrorKind::server},
      {"08006", "", SyncErrorKind::server},
      {"40001", "", SyncErrorKind::server},
      {"53300", "", SyncErrorKind::server},
      {"55P03", "", SyncErrorKind::server},
      {"25006", "", SyncErrorKind::server},
      {"429", "", SyncErrorKind::server},
      {"503", "", SyncErrorKind::server},
      {"524", "", SyncErrorKind::server},
      {"501", "", SyncErrorKind::unknown},
      {"08", "", SyncErrorKind::unknown},  // a prefix alone is not a database code
      {"080067", "", SyncErrorKind::unknown},
      {"42501", "permission denied", SyncErrorKind::unknown},
      {"23505", "duplicate key", SyncErrorKind::unknown},
      {"PGRST205", "", SyncErrorKind::unknown},
      {"", "Connection reset by peer", SyncErrorKind::network},
      {"", "CONNECTION closed", SyncErrorKind::network},
      {"", "row refused", SyncErrorKind::unknown},
  };
  for (const Case& c : cases) {
    const RestApiException e(QString::fromUtf8(c.message), QString::fromUtf8(c.code));
    EXPECT_EQ(classifySyncError(e), c.expected) << c.code << " / " << c.message;
  }
}

TEST(BackendFailure, TransportAuthAndOtherFailures) {
  // The third argument carries the detail that turns a handshake failure into secureConnection;
  // the same kind without it, checked below, is a plain network failure.
  const NetworkException expiredCert(Kind::tlsHandshake, QStringLiteral("handshake failed"),
                                     QStringLiteral("CERTIFICATE_VERIFY_FAILED: certificate has expired"));
  EXPECT_EQ(classifySyncError(expiredCert), SyncErrorKind::secureConnection);
  EXPECT_EQ(classifySyncError(NetworkException(Kind::tlsHandshake, QStringLiteral("alert"))), SyncErrorKind::network);
  for (Kind kind :
       {Kind::socket, Kind::httpClient, Kind::httpSocket, Kind::aborted, Kind::webSocket, Kind::httpProtocol})
    EXPECT_EQ(classifySyncError(NetworkException(kind, QStringLiteral("x"))), SyncErrorKind::network);
  EXPECT_EQ(classifySyncError(TimeoutException(QStringLiteral("pull"))), SyncErrorKind::network);
  // Without a status or code, and with the last flag set, an auth exception is a network failure;
  // one with a status and code from the server is an auth failure.
  EXPECT_EQ(classifySyncError(AuthApiException(QStringLiteral("fetch failed"), {}, {}, true)), SyncErrorKind::network);
  EXPECT_EQ(classifySyncError(AuthApiException(QStringLiteral("Invalid Refresh Token"), QStringLiteral("400"),
                                               QStringLiteral("refresh_token_not_found"))),
            SyncErrorKind::auth);
  // Status 0 stands for a call that got no HTTP answer, whereas 400 is an answer and so not a
  // network failure.
  EXPECT_EQ(classifySyncError(FunctionCallException(0, Json("SocketException"), false)), SyncErrorKind::network);
  EXPECT_EQ(classifySyncError(FunctionCallException(400, Json{{"error", "x"}})), SyncErrorKind::unknown);
  // Untyped exceptions are judged by their text alone.
  EXPECT_EQ(classifySyncError(std::runtime_error("Failed host lookup: 'x'")), SyncErrorKind::network);
  EXPECT_EQ(classifySyncError(std::runtime_error("bad state")), SyncErrorKind::unknown);
  // An empty exception_ptr must be caught before any rethrow, since rethrowing null is undefined.
  // The thrown int below does not derive from std::exception, so a handler for that type alone
  // would miss it.
  EXPECT_EQ(classifySyncError(std::exception_ptr()), SyncErrorKind::unknown);
  EXPECT_EQ(classifySyncError(std::make_exception_ptr(42)), SyncErrorKind::unknown);

  EXPECT_TRUE(isTransientSyncError(TimeoutException(QStringLiteral("x"))));
  // A certificate failure has its own kind yet still counts as transient, unlike the auth and
  // permission refusals below.
  EXPECT_TRUE(isTransientSyncError(expiredCert));
  EXPECT_TRUE(isTransientSyncError(RestApiException(QStringLiteral("busy"), QStringLiteral("503"))));
  EXPECT_FALSE(isTransientSyncError(RestApiException(QStringLiteral("denied"), QStringLiteral("401"))));
  EXPECT_FALSE(isTransientSyncError(RestApiException(QStringLiteral("denied"), QStringLiteral("42501"))));
}

TEST(BackendFailure, CodesOfMissingTablesAndFunctions) {
  // Two layers can report the same absence: PGRST codes come from the REST layer, 42P01 and 42883
  // from PostgreSQL itself. Both spellings have to be recognised.
  EXPECT_TRUE(isMissingTable(RestApiException({}, QStringLiteral("PGRST205"))));
  EXPECT_TRUE(isMissingTable(RestApiException({}, QStringLiteral("42P01"))));
  EXPECT_FALSE(isMissingTable(RestApiException({}, QStringLiteral("PGRST202"))));
  EXPECT_TRUE(isMissingFunction(RestApiException({}, QStringLiteral("PGRST202"))));
  EXPECT_TRUE(isMissingFunction(RestApiException({}, QStringLiteral("42883"))));
  EXPECT_FALSE(isMissingFunction(TimeoutException(QStringLiteral("x"))));
  EXPECT_EQ(syncErrorCode(RestApiException({}, QStringLiteral("23505"))), QStringLiteral("23505"));
  // Without a code the exception's type name takes its place.
  EXPECT_EQ(syncErrorCode(RestApiException(QStringLiteral("m"))), QStringLiteral("RestApiException"));
  EXPECT_EQ(syncErrorCode(TimeoutException(QStringLiteral("x"))), QStringLiteral("TimeoutException"));
}

TEST(BackendFailure, DescriptionsAreOneBoundedLine) {
  // Each run of whitespace, line breaks included, shrinks to one space.
  EXPECT_EQ(describeSyncError(RestApiException(QStringLiteral("duplicate\n\tkey  value"), QStringLiteral("23505"))),
            QStringLiteral("23505 · duplicate key value"));
  EXPECT_EQ(describeSyncError(RestApiException(QStringLiteral("  no code  "))), QStringLiteral("no code"));
  const QString longMessage(500, u'a');
  const QString described = describeSyncError(AuthApiException(longMessage, QStringLiteral("400")));
  // The limit counts the ellipsis: 500 letters become 239 plus one character, 240 in all.
  EXPECT_EQ(described.size(), 240);
  EXPECT_EQ(described, QString(239, u'a') + QChar(0x2026));
  EXPECT_EQ(describeSyncError(TimeoutException(QStringLiteral("pull"))),
            QStringLiteral("TimeoutException: pull timed out"));
  // Exactly 240 characters stay whole.
  EXPECT_EQ(describeSyncError(std::make_exception_ptr(RestApiException(QString(240, u'b')))), QString(240, u'b'));
}

}  // namespace
}  // namespace qiv
