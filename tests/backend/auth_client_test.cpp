/*
 * Exercises the sign-in client end to end against the local server that the fixture keeps in
 * standIn_: sign-in, sign-up, code exchange, refresh, sign-out and the side client. Tests start an
 * asynchronous call, drive it to its end with runTask, then compare the client's current session
 * with what storage or the server recorded. Failures are scripted by adding a StandInFault for a
 * path before the call that should meet it. Refusals come back as exceptions, which authFailure or
 * failureOf turn into values to check. Storage passed to two clients in turn plays the part of one
 * device across app runs.
 */
#include "backend/backend_failure.h"
#include "core/errors/backend_errors.h"
#include "support/backend/backend_fixture.h"

#include <QSignalSpy>

namespace qiv::test {
namespace {

using AuthClientTest = BackendFixture;

// Runs the task and hands back the refusal as a value, so a test can check code, status and
// message in one expression. Other exception types are not caught and fail the test by themselves.
// If the call succeeds, a failure is recorded and an empty exception returned; ADD_FAILURE is used
// because FAIL would need a function that returns void.
AuthApiException authFailure(QCoro::Task<AuthResponse> task) {
  try {
    runTask(std::move(task));
  } catch (const AuthApiException& e) {
    return e;
  }
  ADD_FAILURE() << "no auth refusal";
  return AuthApiException({});
}

TEST_F(AuthClientTest, PasswordSignInKeepsTheSessionInSecureStorage) {
  InMemorySecureStorage storage;
  BackendClient& client = newClient(config(), &storage);
  // The spy has to exist before the sign-in, since it records only signals sent after its
  // creation.
  QSignalSpy events(&client.auth(), &AuthClient::authStateChanged);
  const AuthResponse answer = runTask(client.auth().signInWithPassword(owner_.email, owner_.password));
  // ASSERT stops the test here, because the lines below dereference both the user and the session.
  ASSERT_TRUE(answer.session && answer.user);
  EXPECT_EQ(answer.user->id, owner_.userId);
  EXPECT_EQ(jsonString(answer.user->userMetadata, "display_name"), QStringLiteral("Dr Owner"));
  ASSERT_EQ(events.size(), 1);
  EXPECT_EQ(events[0][0].value<AuthChangeEvent>(), AuthChangeEvent::signedIn);
  // Reads the raw entry under the key the client uses. A renamed key would fail here, and on a
  // device it would leave existing sign-ins unfound.
  const auto stored = runTask(storage.read(QStringLiteral("sb_session_v1")));
  ASSERT_TRUE(stored);
  EXPECT_EQ(AuthSession::fromJson(*tryParseJson(*stored))->refreshToken, answer.session->refreshToken);

  // A new run of the app on the same device finds the session.
  BackendClient& again = newClient(config(), &storage);
  runTask(again.auth().initialize());
  ASSERT_TRUE(again.auth().currentSession());
  EXPECT_EQ(again.auth().currentUser()->id, owner_.userId);
  EXPECT_EQ(runTask(again.auth().getUser()).email, owner_.email);
}

// A store of the app's own kind, which says what the client asked of it.
class RecordingStore : public AuthSessionStore {
 public:
  QStringList calls;
  std::optional<QString> value;
  QCoro::Task<> initialize() override {
    calls.append(QStringLiteral("initialize"));
    co_return;
  }
  QCoro::Task<bool> hasAccessToken() override {
    calls.append(QStringLiteral("has"));
    co_return value.has_value();
  }
  QCoro::Task<std::optional<QString>> accessToken() override {
    calls.append(QStringLiteral("read"));
    std::optional<QString> copy = value;
    co_return copy;
  }
  QCoro::Task<> persistSession(QString session) override {
    calls.append(QStringLiteral("persist"));
    value = session;
    co_return;
  }
  QCoro::Task<> removePersistedSession() override {
    calls.append(QStringLiteral("remove"));
    value.reset();
    co_return;
  }
};

TEST_F(AuthClientTest, TheAppsSessionStoreIsAskedInItsOrder) {
  // Declared before both clients, so it is destroyed after them and the pointer they hold stays
  // valid.
  RecordingStore store;
  BackendClient client(config(), &store, nullptr);
  runTask(client.auth().initialize());
  runTask(client.auth().signInWithPassword(owner_.email, owner_.password));
  BackendClient again(config(), &store, nullptr);
  runTask(again.auth().initialize());
  EXPECT_TRUE(again.auth().currentSession());
  runTask(again.auth().signOut());
  // The first client asks "initialize" and "has", gets no, and so does not read; its sign-in adds
  // "persist". The second adds "initialize", "has" and, as a value now exists, "read"; its
  // sign-out adds "remove". A changed order or an additional call breaks the exact comparison.
  EXPECT_EQ(store.calls, (QStringList{"initialize", "has", "persist", "initialize", "has", "read", "remove"}));
  EXPECT_FALSE(store.value);
}

TEST_F(AuthClientTest, RefusalsCarryTheServiceCodes) {
  BackendClient& client = newClient();
  const AuthApiException wrong =
      authFailure(client.auth().signInWithPassword(owner_.email, QStringLiteral("nope-nope")));
  EXPECT_EQ(wrong.code(), QStringLiteral("invalid_credentials"));
  EXPECT_EQ(wrong.statusCode(), QStringLiteral("400"));
  EXPECT_EQ(wrong.message(), QStringLiteral("Invalid login credentials"));
  EXPECT_FALSE(wrong.isRetryableFetch());
  EXPECT_EQ(classifySyncError(wrong), SyncErrorKind::auth);

  // The last argument creates the account unconfirmed, so even the right password is refused, with
  // a code that differs from the one for a wrong password.
  standIn_->createUser(QStringLiteral("new@clinic.test"), QStringLiteral("new-pass-12"), {}, false);
  EXPECT_EQ(
      authFailure(client.auth().signInWithPassword(QStringLiteral("new@clinic.test"), QStringLiteral("new-pass-12")))
          .code(),
      QStringLiteral("email_not_confirmed"));

  // The body carries no error code, so the client has only the status 503 to go by. That makes the
  // failure retryable and classes it as network, not auth, although it came from the sign-in path.
  StandInFault busy;
  busy.path = QStringLiteral("/auth/v1/token");
  busy.status = 503;
  busy.body = Json{{"message", "upstream"}};
  standIn_->addFault(busy);
  const AuthApiException gateway = authFailure(client.auth().signInWithPassword(owner_.email, owner_.password));
  EXPECT_TRUE(gateway.isRetryableFetch());
  EXPECT_EQ(gateway.statusCode(), QStringLiteral("503"));
  EXPECT_EQ(classifySyncError(gateway), SyncErrorKind::network);

  // Nothing is expected to listen on port 1 of the loopback address, so the connection fails
  // before an HTTP answer exists. The status is therefore empty, unlike the "503" above, yet both
  // end up retryable and of kind network.
  BackendConfig gone = config();
  gone.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:1"));
  const AuthApiException offline =
      authFailure(newClient(gone).auth().signInWithPassword(owner_.email, owner_.password));
  EXPECT_TRUE(offline.isRetryableFetch());
  EXPECT_TRUE(offline.statusCode().isEmpty());
  EXPECT_EQ(classifySyncError(offline), SyncErrorKind::network);
}

TEST_F(AuthClientTest, SignUpWithACodeAndAnAddressThatHasAnAccount) {
  BackendClient& client = newClient();
  const QString email = QStringLiteral("fresh@clinic.test");
  const AuthResponse signedUp = runTask(client.auth().signUp(email, QStringLiteral("fresh-pass-1"),
                                                             Json{{"display_name", "Dr Fresh"}, {"locale", "fa"}}));
  ASSERT_TRUE(signedUp.user);
  // Sign-up yields a user but no session until the address is confirmed with the mailed code.
  EXPECT_FALSE(signedUp.session);
  EXPECT_FALSE(client.auth().currentSession());
  const QString firstCode = standIn_->lastEmailCode(email);
  runTask(client.auth().resend(OtpType::signup, email));
  const QString code = standIn_->lastEmailCode(email);
  ASSERT_EQ(code.size(), 6);

  // The two codes can be equal by chance, and then the first one would still be accepted. The
  // check that resending voids the old code runs only when they differ, and comes before the valid
  // code is used up.
  if (firstCode != code) {
    EXPECT_EQ(authFailure(client.auth().verifyOtp(OtpType::signup, email, firstCode)).code(),
              QStringLiteral("otp_expired"));
  }
  const AuthResponse verified = runTask(client.auth().verifyOtp(OtpType::signup, email, code));
  ASSERT_TRUE(verified.session);
  EXPECT_EQ(jsonString(verified.user->userMetadata, "locale"), QStringLiteral("fa"));
  EXPECT_TRUE(client.auth().currentSession());
  // Runs on the client that has just been verified, so the query goes out with the new session.
  // The row shows that the display name given at sign-up reached the profile.
  const Json profile =
      runTask(client.rest().select(RestQuery(QStringLiteral("profiles")).eq(QStringLiteral("id"), verified.user->id)));
  ASSERT_EQ(profile.size(), 1u);
  EXPECT_EQ(jsonString(profile[0], "display_name"), QStringLiteral("Dr Fresh"));
  EXPECT_FALSE(jsonBool(profile[0], "must_change_password", true));

  // The same address again: no session and no identities.
  BackendClient& other = newClient();
  const AuthResponse again = runTask(other.auth().signUp(email, QStringLiteral("another-pass-1")));
  ASSERT_TRUE(again.user);
  EXPECT_FALSE(again.session);
  // An absent or null value would also count as empty, so the array type is checked first. The
  // empty list is how a caller can tell a known address from a new one, as no error is raised.
  ASSERT_TRUE(again.user->identities.is_array());
  EXPECT_TRUE(again.user->identities.empty());

  EXPECT_EQ(authFailure(other.auth().signUp(QStringLiteral("weak@clinic.test"), QStringLiteral("short"))).code(),
            QStringLiteral("weak_password"));
}

TEST_F(AuthClientTest, ALinkCodeIsExchangedWithTheStoredVerifier) {
  InMemorySecureStorage storage;
  BackendClient& client = newClient(config(), &storage);
  const QString email = QStringLiteral("link@clinic.test");
  runTask(client.auth().signUp(email, QStringLiteral("link-pass-12")));
  // Sign-up leaves the verifier in this client's storage, under the session key with a suffix. The
  // exchange below needs it to prove that the same device started the sign-up.
  EXPECT_TRUE(storage.contains(QStringLiteral("sb_session_v1-code-verifier")));
  // Another device does not hold the verifier.
  BackendClient& other = newClient();
  // The refused exchange comes first on purpose: the owner of the verifier must still be able to
  // finish afterwards.
  EXPECT_EQ(authFailure(other.auth().exchangeCodeForSession(standIn_->confirmationLinkCode(email))).code(),
            QStringLiteral("bad_code_verifier"));
  const AuthResponse answer = runTask(client.auth().exchangeCodeForSession(standIn_->confirmationLinkCode(email)));
  ASSERT_TRUE(answer.session);
  // Success swaps the entries: the session is stored and the verifier, of no further use, is
  // removed.
  EXPECT_TRUE(storage.contains(QStringLiteral("sb_session_v1")));
  EXPECT_FALSE(storage.contains(QStringLiteral("sb_session_v1-code-verifier")));
}

TEST_F(AuthClientTest, PasswordUpdateAndSignOut) {
  InMemorySecureStorage storage;
  BackendClient& client = newClient(config(), &storage);
  runTask(client.auth().signInWithPassword(owner_.email, owner_.password));
  try {
    runTask(client.auth().updatePassword(owner_.password));
    // Reached only if the server accepts the unchanged password; FAIL then leaves the test before
    // the later steps.
    FAIL();
  } catch (const AuthApiException& e) {
    EXPECT_EQ(e.code(), QStringLiteral("same_password"));
  }
  runTask(client.auth().updatePassword(QStringLiteral("changed-pass-1")));
  // Copied before signing out, because signOut clears the session that holds it. The token is
  // replayed further down to show that the server has revoked it.
  const QString refresh = client.auth().currentSession()->refreshToken;

  // Created after the sign-in and the password change, so the count of one below covers the
  // sign-out alone.
  QSignalSpy events(&client.auth(), &AuthClient::authStateChanged);
  runTask(client.auth().signOut());
  EXPECT_FALSE(client.auth().currentSession());
  EXPECT_FALSE(storage.contains(QStringLiteral("sb_session_v1")));
  ASSERT_EQ(events.size(), 1);
  EXPECT_EQ(events[0][0].value<AuthChangeEvent>(), AuthChangeEvent::signedOut);
  EXPECT_EQ(standIn_->requestCount(QStringLiteral("/auth/v1/logout")), 1);

  // The revoked session cannot be refreshed; the new password signs in.
  BackendClient& thief = newClient();
  InMemorySecureStorage revoked;
  // The expiry lies far in the past, which forces initialize to refresh with the revoked token.
  // The refusal must end in a signed-out client and an emptied store, not in an exception out of
  // initialize.
  runTask(revoked.write(QStringLiteral("sb_session_v1"),
                        toJsonText(Json{{"access_token", "x.y.z"}, {"refresh_token", refresh}, {"expires_at", 1}})));
  BackendClient& stale = newClient(config(), &revoked);
  runTask(stale.auth().initialize());
  EXPECT_FALSE(stale.auth().currentSession());
  EXPECT_FALSE(revoked.contains(QStringLiteral("sb_session_v1")));
  // Has no expectation of its own: a refusal would be thrown out of runTask and fail the test.
  runTask(thief.auth().signInWithPassword(owner_.email, QStringLiteral("changed-pass-1")));
}

TEST_F(AuthClientTest, SignOutWithTheServerUnreachableStillSignsOutHere) {
  BackendClient& client = signedInClient(owner_);
  StandInFault hang;
  hang.path = QStringLiteral("/auth/v1/logout");
  hang.action = StandInFault::Action::noReply;
  standIn_->addFault(hang);
  // The caller still learns of the timeout, but the local session is gone by then, so a dead
  // connection cannot keep a user signed in on the device.
  auto error = failureOf(client.auth().signOut());
  EXPECT_THROW(std::rethrow_exception(error), TimeoutException);
  EXPECT_FALSE(client.auth().currentSession());

  // The server's 401/403/404 count as signed out.
  BackendClient& other = signedInClient(owner_);
  // The unanswered logout fault must go before the 404 is added, as both are set for the same
  // path.
  standIn_->clearFaults();
  StandInFault gone;
  gone.path = QStringLiteral("/auth/v1/logout");
  gone.status = 404;
  gone.body = Json{{"code", 404}, {"error_code", "session_not_found"}, {"msg", "Session not found"}};
  standIn_->addFault(gone);
  runTask(other.auth().signOut());
  EXPECT_FALSE(other.auth().currentSession());
}

TEST_F(AuthClientTest, AnExpiredTokenIsRefreshedOnceBeforeTheCall) {
  // Each token's expiry lies ten seconds before its issue, so the client holds a session that
  // needs a refresh at the first call.
  standIn_->setAccessTokenLifetime(-10);  // every token is born expired
  BackendClient& client = signedInClient(owner_);
  // Restored before the first query, so that the refreshed token is valid; otherwise the new one
  // would be expired as well.
  standIn_->setAccessTokenLifetime(3600);
  QSignalSpy refreshed(&client.auth(), &AuthClient::tokenRefreshed);
  // Two calls at once share one refresh.
  auto first = client.rest().select(RestQuery(QStringLiteral("clinic_members")));
  auto second = client.rest().select(RestQuery(QStringLiteral("clinics")));
  EXPECT_EQ(runTask(std::move(first)).size(), 1u);
  EXPECT_EQ(runTask(std::move(second)).size(), 1u);
  EXPECT_EQ(standIn_->refreshCount(), 1);
  EXPECT_EQ(refreshed.size(), 1);

  // A token the server finds expired (the device clock is behind) is refused as auth.
  BackendConfig c = config();
  // The refresh is due at expiry minus margin, so a negative margin moves it to 100000 seconds
  // after expiry. A token that expired ten seconds ago thus still looks good to this client and is
  // sent as it is.
  c.refreshMargin = std::chrono::seconds(-100000);
  BackendClient& lagging = newClient(c);
  standIn_->setAccessTokenLifetime(-10);
  runTask(lagging.auth().signInWithPassword(owner_.email, owner_.password));
  try {
    runTask(lagging.rest().select(RestQuery(QStringLiteral("clinics"))));
    FAIL();
  } catch (const RestApiException& e) {
    EXPECT_EQ(e.code(), QStringLiteral("PGRST301"));
    EXPECT_EQ(classifySyncError(e), SyncErrorKind::auth);
  }
}

// A refresh that timed out or was rate-limited is tried again later; only a
// refusal of the token itself ends the session.
TEST_F(AuthClientTest, ABusyRefreshKeepsTheSessionARefusedOneEndsIt) {
  InMemorySecureStorage storage;
  BackendClient& client = newClient(config(), &storage);
  runTask(client.auth().signInWithPassword(owner_.email, owner_.password));
  // The error code and text stay the same in the three rounds while the status changes. Each
  // refresh still fails for its caller, but the session remains both in memory and in storage.
  for (int status : {408, 429, 503}) {
    StandInFault busy;
    busy.path = QStringLiteral("/auth/v1/token");
    busy.status = status;
    busy.body = Json{{"code", status}, {"error_code", "over_request_rate_limit"}, {"msg", "slow down"}};
    standIn_->addFault(busy);
    EXPECT_TRUE(failureOf(client.auth().refreshSession())) << status;
    EXPECT_TRUE(client.auth().currentSession()) << "still signed in after " << status;
    EXPECT_TRUE(storage.contains(QStringLiteral("sb_session_v1"))) << status;
  }
  StandInFault refused;
  refused.path = QStringLiteral("/auth/v1/token");
  refused.status = 400;
  refused.body = Json{{"code", 400}, {"error_code", "refresh_token_not_found"}, {"msg", "Invalid Refresh Token"}};
  standIn_->addFault(refused);
  EXPECT_TRUE(failureOf(client.auth().refreshSession()));
  EXPECT_FALSE(client.auth().currentSession());
}

// The client goes while a refresh runs and a second caller waits for it: the
// waiting call ends with the client (it waited for a signal the client would
// never send) and so does the running one once its answer comes.
TEST_F(AuthClientTest, ARefreshWaitingForAnotherEndsWhenTheClientGoes) {
  // The side client is owned by a unique_ptr, which lets the test destroy it at an exact moment.
  BackendClient& client = newClient();
  std::unique_ptr<AuthClient> side = client.sideAuthClient();
  // Sign-in comes before the fault, since it uses the same token path and would be held too.
  runTask(side->signInWithPassword(owner_.email, owner_.password));
  StandInFault held;
  held.path = QStringLiteral("/auth/v1/token");
  held.action = StandInFault::Action::hold;
  standIn_->addFault(held);
  QCoro::Task<AuthSession> running = side->refreshSession();
  // Waits until the server really holds the first request; only then is the second refresh sure to
  // find one running and wait for it.
  ASSERT_TRUE(waitUntil([&] { return standIn_->heldCount() == 1; }));
  QCoro::Task<AuthSession> waiting = side->refreshSession();
  side.reset();
  // Checked before the held answer is released, so it is the client's destruction that ends the
  // waiting call and not the server's reply.
  EXPECT_TRUE(waitUntil([&] { return waiting.isReady(); })) << "the second refresh waited for a client that was gone";
  EXPECT_TRUE(failureOf(std::move(waiting)));
  standIn_->releaseHeld();
  EXPECT_TRUE(failureOf(std::move(running)));
}

TEST_F(AuthClientTest, ASessionIsRefreshedBeforeItExpiresWithoutBeingAsked) {
  standIn_->setAccessTokenLifetime(61);  // due one second after sign-in with the 60 s margin
  InMemorySecureStorage storage;
  BackendClient& client = newClient(config(), &storage);
  runTask(client.auth().signInWithPassword(owner_.email, owner_.password));
  const QString first = client.auth().currentSession()->accessToken;
  QSignalSpy refreshed(&client.auth(), &AuthClient::tokenRefreshed);
  // At least one, not exactly one: renewed tokens also live 61 seconds, so another refresh may
  // follow about a second later.
  ASSERT_TRUE(waitUntil([&] { return refreshed.size() >= 1; }, std::chrono::seconds(5)));
  EXPECT_NE(client.auth().currentSession()->accessToken, first);
  const auto stored = AuthSession::fromJson(*tryParseJson(*runTask(storage.read(QStringLiteral("sb_session_v1")))));
  // Compared with the current token, not a remembered one, to show that the automatic refresh was
  // also written to storage.
  EXPECT_EQ(stored->accessToken, client.auth().currentSession()->accessToken);
}

TEST_F(AuthClientTest, ASideClientSignsInWithoutTouchingTheAppSession) {
  InMemorySecureStorage storage;
  BackendClient& client = newClient(config(), &storage);
  runTask(client.auth().signInWithPassword(owner_.email, owner_.password));
  const QString mine = client.auth().currentSession()->accessToken;
  auto side = client.sideAuthClient();
  const AuthResponse answer = runTask(side->signInWithPassword(owner_.email, owner_.password));
  ASSERT_TRUE(answer.session);
  // Same account, but a separate session with its own token, so ending one need not end the other.
  EXPECT_NE(answer.session->accessToken, mine);
  EXPECT_EQ(client.auth().currentSession()->accessToken, mine);
  // Signing out the side client must leave the app's session in memory and its stored copy as they
  // were.
  runTask(side->signOut());
  EXPECT_TRUE(client.auth().currentSession());
  EXPECT_EQ(AuthSession::fromJson(*tryParseJson(*runTask(storage.read(QStringLiteral("sb_session_v1")))))->accessToken,
            mine);
  // The rest part of the path is replaced and the trailing slash dropped. An address without that
  // part, such as the one ending in /api, gives an empty URL, not a guess.
  EXPECT_EQ(authUrlFromRestUrl(QUrl(QStringLiteral("https://x.example/rest/v1/"))).toString(),
            QStringLiteral("https://x.example/auth/v1"));
  EXPECT_TRUE(authUrlFromRestUrl(QUrl(QStringLiteral("https://x.example/api"))).isEmpty());
}

}  // namespace
}  // namespace qiv::test
