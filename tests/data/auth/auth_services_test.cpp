// The account services against the local backend on 127.0.0.1.
#include "core/errors/backend_errors.h"
#include "core/utils/app_logger.h"
#include "data/auth/supabase_auth_repository.h"
#include "data/auth/supabase_sign_up_services.h"
#include "data/auth/voze_identity_strategy.h"
#include "data/session/clinic_session.h"
#include "support/backend/backend_fixture.h"
#include "support/qstring_printer.h"
#include "support/temp_preferences.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

namespace qiv {
namespace {

using local_backend::BackendStandIn;
using local_backend::StandInFault;
using test::failureOf;
using test::runTask;

// Turns the exception captured from a failed operation into its kind, so that tests can compare it
// in one line. A null pointer means the operation succeeded. That case and a std::exception of
// another type both return unexpected, but they also record a test failure, so a test that expects
// unexpected cannot pass by accident.
AuthFlowErrorKind kindOf(const std::exception_ptr& error) {
  if (!error) {
    ADD_FAILURE() << "the operation succeeded";
    return AuthFlowErrorKind::unexpected;
  }
  try {
    std::rethrow_exception(error);
  } catch (const AuthFlowException& e) {
    // Handlers are tried in order, so the account exception has to stand before the general
    // std::exception.
    return e.kind();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "not an account failure: " << e.what();
  }
  return AuthFlowErrorKind::unexpected;
}

// Gives each test one seeded clinic account with the username "dra", and the account services
// built on one shared client. The repository and the sign-up service also share session_, which is
// how a test sees the clinic that a sign-up founded.
class AuthServicesTest : public test::BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    AppLogger::resetForTesting();
    named_ = standIn_->seedClinic(QStringLiteral("Iris Dental"), QStringLiteral("dra") + standIn_->syntheticDomain(),
                                  QStringLiteral("named-pass-1"), QStringLiteral("Dr A"), QStringLiteral("dra"));
    // The client is only borrowed here: newClient() hands out a reference and this class never
    // deletes it.
    client_ = &newClient();
    // The strategy writes its username cache into prefs_, so tests can read the cache or plant an
    // entry in it through kCacheKey.
    identity_ = std::make_unique<VozeIdentityStrategy>(client_->functions(), &prefs_.prefs());
    // The repository is given *identity_ and &session_, so the strategy is built first. The
    // callback supplies "fa" as the locale.
    repo_ = std::make_unique<SupabaseAuthRepository>(*client_, *identity_, &session_,
                                                     [] { return std::optional<QString>(QStringLiteral("fa")); });
    sms_ = std::make_unique<SupabaseSmsCodeRepository>(*client_);
    signUps_ = std::make_unique<SupabaseVozeSignUpRepository>(*client_, &session_);
  }
  // Releases the services in the reverse order of their creation, and before the base fixture is
  // torn down, because they are built on the client that came from it. The repository goes before
  // the strategy it was given.
  void TearDown() override {
    signUps_.reset();
    sms_.reset();
    repo_.reset();
    identity_.reset();
    BackendFixture::TearDown();
  }

  test::TempPreferences prefs_;
  ClinicSession session_;
  BackendStandIn::Account named_;
  BackendClient* client_ = nullptr;
  std::unique_ptr<VozeIdentityStrategy> identity_;
  std::unique_ptr<SupabaseAuthRepository> repo_;
  std::unique_ptr<SupabaseSmsCodeRepository> sms_;
  std::unique_ptr<SupabaseVozeSignUpRepository> signUps_;
};

TEST_F(AuthServicesTest, SignsInByUsernameOrEmailAndCachesTheName) {
  // The typed name carries spaces, capitals and an invisible right-to-left mark (U+200F), yet must
  // reach the account "dra". The cache check below expects the cleaned form as well.
  const User byName = runTask(repo_->login(QStringLiteral(" DRA\u200f "), QStringLiteral("named-pass-1")));
  EXPECT_EQ(byName.id, named_.userId);
  EXPECT_EQ(byName.displayName, QStringLiteral("Dr A"));
  EXPECT_TRUE(repo_->isLoggedIn());
  EXPECT_TRUE(
      prefs_.prefs().value(QString::fromLatin1(VozeIdentityStrategy::kCacheKey))->toString().contains(u"\"dra\""));

  // A second sign-in of the same name asks the server nothing.
  runTask(repo_->logout());
  EXPECT_FALSE(repo_->isLoggedIn());
  // The count is taken after the first sign-in, so the later comparison holds however many lookups
  // that one needed. It fails only if the second sign-in asks again instead of using the cache.
  const int lookups = standIn_->requestCount(QStringLiteral("/functions/v1/resolve-username"));
  runTask(repo_->login(QStringLiteral("dra"), QStringLiteral("named-pass-1")));
  EXPECT_EQ(standIn_->requestCount(QStringLiteral("/functions/v1/resolve-username")), lookups);

  runTask(repo_->logout());
  const User byEmail = runTask(repo_->login(owner_.email, owner_.password));
  EXPECT_EQ(byEmail.id, owner_.userId);
  EXPECT_FALSE(byEmail.mustChangePassword);
}

TEST_F(AuthServicesTest, RefusedSignInsHaveTheirKinds) {
  // A wrong password and an unknown username give the same kind, so the caller cannot tell which
  // of the two was wrong. An identifier that looks like a mobile number has its own kind, and is
  // recognised even with spaces between its digits.
  const struct {
    QString identifier;
    QString password;
    AuthFlowErrorKind kind;
  } cases[] = {
      {QStringLiteral("dra"), QStringLiteral("wrong-pass"), AuthFlowErrorKind::invalidCredentials},
      {QStringLiteral("nobody"), QStringLiteral("whatever1"), AuthFlowErrorKind::invalidCredentials},
      {QStringLiteral("0912 345 6789"), QStringLiteral("whatever1"), AuthFlowErrorKind::invalidCredentialsMobile},
      {owner_.email, QStringLiteral("wrong-pass"), AuthFlowErrorKind::invalidCredentials},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kindOf(failureOf(repo_->login(c.identifier, c.password))), c.kind) << c.identifier.toStdString();
  EXPECT_FALSE(repo_->isLoggedIn());
}

TEST_F(AuthServicesTest, ABannedAccountAndAnUnreachableServerAreTold) {
  standIn_->addFault({.path = QStringLiteral("/auth/v1/token"),
                      .status = 400,
                      .body = Json{{"code", "user_banned"}, {"msg", "User is banned"}}});
  const auto banned = failureOf(repo_->login(owner_.email, owner_.password));
  // A ban arrives with status 400 but must not be reported as a wrong password, so it ends as
  // unexpected and not as invalidCredentials.
  EXPECT_EQ(kindOf(banned), AuthFlowErrorKind::unexpected);
  EXPECT_FALSE(repo_->isLoggedIn());

  // No server at all, and one that never answers.
  auto nowhere = config();
  // The test counts on nothing listening on port 1 of this computer, so the connection is refused.
  nowhere.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:1"));
  BackendClient& offline = newClient(nowhere);
  // Without preferences the strategy has no cached name to fall back on. The e-mail and the
  // username sign-in below must both report the lost connection, although the username has to be
  // resolved before any password is sent.
  VozeIdentityStrategy offlineIdentity(offline.functions(), nullptr);
  SupabaseAuthRepository offlineRepo(offline, offlineIdentity, nullptr, {});
  EXPECT_EQ(kindOf(failureOf(offlineRepo.login(owner_.email, owner_.password))), AuthFlowErrorKind::connectionFailed);
  EXPECT_EQ(kindOf(failureOf(offlineRepo.login(QStringLiteral("dra"), owner_.password))),
            AuthFlowErrorKind::connectionFailed);

  standIn_->addFault({.path = QStringLiteral("/auth/v1/token"), .action = StandInFault::Action::noReply});
  // The last argument is the repository's own deadline. The server accepts the request and stays
  // silent, so only these 300 ms end the wait, and the kind is timedOut instead of
  // connectionFailed.
  SupabaseAuthRepository slowRepo(*client_, *identity_, nullptr, {}, std::chrono::milliseconds(300));
  EXPECT_EQ(kindOf(failureOf(slowRepo.login(owner_.email, owner_.password))), AuthFlowErrorKind::timedOut);
}

TEST_F(AuthServicesTest, ATimedOutSignInThatLandsLateIsDropped) {
  SupabaseAuthRepository slowRepo(*client_, *identity_, nullptr, {}, std::chrono::milliseconds(300));
  // The server carries out the sign-in but holds its answer for 800 ms, while the repository gives
  // up after 300 ms. A valid session therefore arrives about half a second after the caller was
  // told of the timeout.
  standIn_->addFault(
      {.path = QStringLiteral("/auth/v1/token"), .action = StandInFault::Action::applyThenDelay, .delayMs = 800});
  EXPECT_EQ(kindOf(failureOf(slowRepo.login(owner_.email, owner_.password))), AuthFlowErrorKind::timedOut);
  // The answer arrives later with a session; the device must not end up signed in.
  EXPECT_TRUE(test::waitUntil([&] { return standIn_->requestCount(QStringLiteral("/auth/v1/logout")) > 0; },
                              std::chrono::seconds(3)));
  EXPECT_TRUE(test::waitUntil([&] { return !slowRepo.isLoggedIn(); }, std::chrono::seconds(3)));
  EXPECT_FALSE(client_->auth().currentSession().has_value());
}

// New codes asked for with a throw-away sign-in that answers only after the
// deadline: the caller hears of the missing answer, and the session that
// lands later is signed out, not left behind with its client gone.
TEST_F(AuthServicesTest, AThrowAwaySignInThatLandsLateIsSignedOut) {
  SupabaseVozeSignUpRepository slow(*client_, &session_, std::chrono::milliseconds(300));
  standIn_->addFault(
      {.path = QStringLiteral("/auth/v1/token"), .action = StandInFault::Action::applyThenDelay, .delayMs = 800});
  try {
    runTask(slow.renewRecoveryCodes(owner_.email, owner_.password));
    // This records the failure without leaving the test, so the checks on the late session below
    // still run.
    ADD_FAILURE() << "new codes without an answer";
  } catch (const VozeSignUpException& e) {
    EXPECT_EQ(e.error(), VozeSignUpError::connectionFailed);
  }
  EXPECT_TRUE(test::waitUntil([&] { return standIn_->requestCount(QStringLiteral("/auth/v1/logout")) > 0; },
                              std::chrono::seconds(3)));
  // The timeout ends the operation before the request that replaces the codes, so the account's
  // old recovery codes are not exchanged for ones nobody received.
  EXPECT_EQ(standIn_->requestCount(QStringLiteral("/functions/v1/regenerate-recovery-codes")), 0);
  EXPECT_FALSE(client_->auth().currentSession().has_value()) << "the app's own session was never touched";
}

TEST_F(AuthServicesTest, AStaleCachedNameIsResolvedAgainOnce) {
  // The device once knew "dra" as another account's e-mail.
  prefs_.prefs().setValue(QString::fromLatin1(VozeIdentityStrategy::kCacheKey),
                          QStringLiteral("{\"dra\":\"gone@users.example\"}"));
  // The planted address cannot sign in, so the login has to resolve the name again and retry with
  // the new address. The cache must then hold that address, or the next sign-in would repeat the
  // detour.
  const User user = runTask(repo_->login(QStringLiteral("dra"), QStringLiteral("named-pass-1")));
  EXPECT_EQ(user.id, named_.userId);
  EXPECT_TRUE(
      prefs_.prefs().value(QString::fromLatin1(VozeIdentityStrategy::kCacheKey))->toString().contains(named_.email));
}

TEST_F(AuthServicesTest, AFailedProfileReadNeverLiftsAForcedChange) {
  // This is a copy of the stored row, so the changed profile has to be put back before the server
  // sees the flag.
  Json profile = *standIn_->row(QStringLiteral("profiles"), owner_.userId);
  profile["must_change_password"] = true;
  standIn_->putRow(QStringLiteral("profiles"), profile);
  EXPECT_TRUE(runTask(repo_->login(owner_.email, owner_.password)).mustChangePassword);

  // The fault stays in force until clearFaults(), so the profile cannot be read at all meanwhile.
  // The user must still be returned, with the forced change kept from the sign-in and not reset to
  // false.
  standIn_->addFault({.path = QStringLiteral("/rest/v1/profiles"), .times = -1, .status = 503});
  const auto again = runTask(repo_->getCurrentUser());
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->mustChangePassword);
  standIn_->clearFaults();

  // Length has an upper bound as well: 73 characters are refused as a weak password, and the
  // forced change stays in place for the valid attempt that follows.
  EXPECT_EQ(kindOf(failureOf(repo_->changeOwnPassword(QString(73, QLatin1Char('x'))))),
            AuthFlowErrorKind::weakPassword);
  const User changed = runTask(repo_->changeOwnPassword(QStringLiteral("brand-new-pass")));
  EXPECT_FALSE(changed.mustChangePassword);
  // The flag is read from the server's row too, because a change made only in the returned User
  // would be lost at the next sign-in.
  EXPECT_FALSE(jsonBool(*standIn_->row(QStringLiteral("profiles"), owner_.userId), "must_change_password", true));
  runTask(repo_->logout());
  EXPECT_EQ(runTask(repo_->login(owner_.email, QStringLiteral("brand-new-pass"))).id, owner_.userId);
}

TEST_F(AuthServicesTest, ClinicSignUpBySmsCodeThenRecoveryCodes) {
  standIn_->setRequireMobileTicket(true);
  VozeSignUp s{.clinicName = QStringLiteral("Rose Clinic"),
               .displayName = QStringLiteral("Dr Rose"),
               .contactPhone = QStringLiteral("0912 000 1111"),
               .username = QStringLiteral("drrose"),
               .password = QStringLiteral("rose-pass-1")};
  try {
    runTask(signUps_->signUp(s));
    FAIL() << "a sign-up without a proven mobile went through";
  } catch (const VozeSignUpException& e) {
    EXPECT_EQ(e.error(), VozeSignUpError::mobileUnverified);
  }
  runTask(sms_->send(SmsCodePurpose::signup, s.contactPhone));
  try {
    runTask(sms_->send(SmsCodePurpose::signup, s.contactPhone));
    FAIL() << "a second code at once was sent";
  } catch (const SmsCodeException& e) {
    EXPECT_EQ(e.error(), SmsCodeError::wait);
    // A missing retry time becomes 0 here and fails the check, so the refusal must say how long to
    // wait.
    EXPECT_GT(e.retryAfter().value_or(0), 0);
  }
  // The phone was typed with spaces, but the code is recorded under the bare digits.
  const QString code = standIn_->lastSmsCode(QStringLiteral("09120001111"));
  ASSERT_EQ(code.size(), 6);
  // The code is exchanged for a ticket, and the ticket is what lets the sign-up refused above go
  // through.
  const QString ticket = runTask(sms_->verifySignUp(s.contactPhone, code));
  const QStringList codes = runTask(signUps_->signUp(s.withTicket(ticket)));
  EXPECT_FALSE(codes.isEmpty());
  EXPECT_TRUE(session_.foundedClinicId.has_value());

  // A lost answer for that attempt is found to have made the account.
  const auto recovered = runTask(signUps_->recoverLostSignUp(s));
  ASSERT_TRUE(recovered);
  EXPECT_FALSE(recovered->isEmpty());
  VozeSignUp stranger = s;
  stranger.username = QStringLiteral("nobody");
  EXPECT_EQ(runTask(signUps_->recoverLostSignUp(stranger)), std::nullopt);

  // New codes need the password; the old ones stop working, a new one resets.
  const QString email = QStringLiteral("drrose") + standIn_->syntheticDomain();
  // A wrong password is an ordinary answer here, nullopt, while a server that does not answer
  // raises VozeSignUpException.
  EXPECT_EQ(runTask(signUps_->renewRecoveryCodes(email, QStringLiteral("wrong-pass"))), std::nullopt);
  const auto fresh = runTask(signUps_->renewRecoveryCodes(email, QStringLiteral("rose-pass-1")));
  ASSERT_TRUE(fresh && !fresh->isEmpty());
  EXPECT_FALSE(repo_->isLoggedIn()) << "the throw-away sign-in leaves the app's session alone";
  // This code was handed out before the renewal, so it must be refused although it has never been
  // used.
  EXPECT_EQ(kindOf(failureOf(repo_->resetWithRecoveryCode(QStringLiteral("drrose"), recovered->first(),
                                                          QStringLiteral("new-rose-pass")))),
            AuthFlowErrorKind::invalidRecoveryCode);
  runTask(repo_->resetWithRecoveryCode(QStringLiteral(" DrRose "), fresh->first(), QStringLiteral("new-rose-pass")));
  EXPECT_EQ(kindOf(failureOf(repo_->resetWithRecoveryCode(QStringLiteral("drrose"), fresh->first(),
                                                          QStringLiteral("other-pass-1")))),
            AuthFlowErrorKind::invalidRecoveryCode)
      << "a code works once";
  // The last successful reset set this password. The refused second use of the code must not have
  // changed it to the other one.
  EXPECT_FALSE(runTask(repo_->login(QStringLiteral("drrose"), QStringLiteral("new-rose-pass"))).id.isEmpty());
}

TEST_F(AuthServicesTest, ResetBySmsCode) {
  standIn_->createUser(QStringLiteral("mina") + standIn_->syntheticDomain(), QStringLiteral("mina-pass-1"),
                       QStringLiteral("Mina"), true, QStringLiteral("mina"), QStringLiteral("09121112222"));
  // Every code call names this install, so that a reset by its code proves
  // the install's sign-in beside a guesser at the same address.
  const QString install = QStringLiteral("6f1c1d8e-0000-4000-8000-00000000a11e");
  client_->auth().setClientId(install);
  QStringList named;
  // The callback holds a reference to the local list, so it is taken off again below before that
  // list goes out of scope.
  standIn_->watchRequests([&](const local_backend::StandInRequest& request) {
    if (request.path.endsWith(u"/sms-otp")) named.append(QString::fromLatin1(request.header("x-client-id")));
  });
  // The local backend sends no SMS; it tells the code to whoever runs it.
  QSignalSpy told(standIn_.get(), &BackendStandIn::smsCodeRecorded);
  // The international form is brought to the local one: +98 912 111 2222 is recorded as
  // 09121112222.
  runTask(sms_->send(SmsCodePurpose::reset, QStringLiteral("+98 912 111 2222")));
  const QString code = standIn_->lastSmsCode(QStringLiteral("09121112222"));
  ASSERT_EQ(told.size(), 1);
  EXPECT_EQ(told[0], (QVariantList{QStringLiteral("09121112222"), QStringLiteral("reset"), code}));
  try {
    // Sends a code that is certain to be wrong: 000000, or 111111 if the real code happens to be
    // 000000.
    runTask(sms_->resetPassword(QStringLiteral("000000") == code ? QStringLiteral("111111") : QStringLiteral("000000"),
                                QStringLiteral("09121112222"), QStringLiteral("mina-new-pass"), std::nullopt));
    FAIL() << "a wrong code reset the password";
  } catch (const SmsCodeException& e) {
    EXPECT_EQ(e.error(), SmsCodeError::wrongCode);
  }
  // One wrong attempt does not use up the code, and a username of blanks only does not stand in
  // the way of the reset.
  const auto username = runTask(
      sms_->resetPassword(code, QStringLiteral("09121112222"), QStringLiteral("mina-new-pass"), QStringLiteral("   ")));
  EXPECT_EQ(username, QStringLiteral("mina"));
  standIn_->watchRequests({});
  // Three calls carry the id: the sending, the refused reset and the successful one.
  EXPECT_EQ(named, QStringList(3, install));
  EXPECT_EQ(runTask(repo_->login(QStringLiteral("mina"), QStringLiteral("mina-new-pass"))).displayName,
            QStringLiteral("Mina"));
}

TEST_F(AuthServicesTest, RecoveryResetRefusalsAndALostAnswer) {
  EXPECT_EQ(SupabaseAuthRepository::recoveryResetErrorKind(400, Json{{"error", "wrong_code"}}),
            AuthFlowErrorKind::invalidRecoveryCode);
  EXPECT_EQ(SupabaseAuthRepository::recoveryResetErrorKind(400, Json{{"error", "Must be at least 8 chars"}}),
            AuthFlowErrorKind::weakPassword);
  // Status 200 alone is not success: a body that does not confirm the reset counts as a refused
  // code.
  EXPECT_EQ(SupabaseAuthRepository::recoveryResetErrorKind(200, Json::object()),
            AuthFlowErrorKind::invalidRecoveryCode);
  EXPECT_EQ(SupabaseAuthRepository::recoveryResetErrorKind(503, Json::object()), AuthFlowErrorKind::unexpected);
  // The locale "de" is left out of the metadata, while "fa" is passed on.
  EXPECT_EQ(SupabaseAuthRepository::signUpMetadata(QStringLiteral("A"), QStringLiteral("de")).dump(),
            R"({"display_name":"A"})");
  EXPECT_EQ(SupabaseAuthRepository::signUpMetadata(QStringLiteral("A"), QStringLiteral("fa")).dump(),
            R"({"display_name":"A","locale":"fa"})");

  auto quick = config();
  quick.functionTimeout = std::chrono::milliseconds(300);
  BackendClient& client = newClient(quick);
  SupabaseAuthRepository repo(client, *identity_, nullptr, {}, std::chrono::milliseconds(300));
  standIn_->addFault(
      {.path = QStringLiteral("/functions/v1/recovery-code-reset"), .action = StandInFault::Action::noReply});
  // The request may have been carried out before the answer was lost, so the caller must not be
  // told that the password is unchanged. This outcome has a kind of its own, apart from timedOut.
  EXPECT_EQ(kindOf(failureOf(
                repo.resetWithRecoveryCode(QStringLiteral("dra"), QStringLiteral("X"), QStringLiteral("new-pass-12")))),
            AuthFlowErrorKind::resetOutcomeUnknown);
  EXPECT_EQ(kindOf(failureOf(repo.sendPasswordResetCode(QStringLiteral("a@b.c")))), AuthFlowErrorKind::unexpected);
}

}  // namespace
}  // namespace qiv
