// Wrong passwords hold the install that typed them. Every install on one
// computer reaches the local backend from the same address, so the app names
// its install at sign-in (an id minted once and kept in its preferences):
// another install's guesses at the owner's account leave this app's sign-in
// free, while guesses under this app's own id hold it.

#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "core/security/secure_storage.h"
#include "core/settings/preferences.h"
#include "core/utils/json.h"
#include "data/team/device_id.h"
#include "presentation/features/auth/auth_texts.h"
#include "presentation/features/auth/login_page.h"
#include "support/app/app_harness.h"
#include "support/backend/raw_http.h"
#include "support/qstring_printer.h"
#include "uikit/fields/app_text_field.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QUuid>

namespace qiv::test {
namespace {

// A wrong password at `username`'s account from the install `clientId`, as
// any client on this computer might send it.
RawHttpAnswer guessAnswer(AppHarness& app, const QString& username, const QByteArray& clientId) {
  const QByteArray body =
      toJsonText(Json{{"email", username + app.backend().syntheticDomain()}, {"password", "not-the-password"}})
          .toUtf8();
  RawHttpConnection connection(app.backend().port());
  return connection.exchange(
      "POST /auth/v1/token?grant_type=password HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " +
      app.backend().anonKey().toUtf8() + "\r\nX-Client-Id: " + clientId +
      "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
}

int guessFrom(AppHarness& app, const QString& username, const QByteArray& clientId) {
  const QByteArray body =
      toJsonText(Json{{"email", username + app.backend().syntheticDomain()}, {"password", "not-the-password"}})
          .toUtf8();
  RawHttpConnection connection(app.backend().port());
  return connection
      .exchange("POST /auth/v1/token?grant_type=password HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " +
                app.backend().anonKey().toUtf8() + "\r\nX-Client-Id: " + clientId +
                "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                "\r\n\r\n" + body)
      .status;
}

TEST(WholeAppSignInThrottle, WrongPasswordsHoldOnlyTheInstallThatSentThem) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  const std::optional<QString> id = app.registry().get<Preferences>().getString(QStringLiteral("auth_client_id_v1"));
  ASSERT_TRUE(id && !QUuid(*id).isNull()) << "the install's id is minted at the first start";

  // Guesses under this app's own id hold its sign-in, even with the right password.
  const local_backend::DemoUser& dentist = app.demoUser(QStringLiteral("dentist"));
  for (int i = 0; i < 5; ++i) ASSERT_EQ(guessFrom(app, dentist.username, id->toLatin1()), 400);
  ASSERT_TRUE(app.go(QStringLiteral("/login")));
  QPointer<LoginPage> login = app.pageAs<LoginPage>();
  ASSERT_TRUE(login);
  auto* identifier = login->findChild<AppTextField*>(QStringLiteral("login:identifier"));
  auto* secret = login->findChild<AppTextField*>(QStringLiteral("login:password"));
  ASSERT_TRUE(identifier && secret);
  app.type(identifier->lineEdit(), dentist.username);
  app.type(secret->lineEdit(), dentist.password);
  QTest::keyClick(secret->lineEdit(), Qt::Key_Return);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !login || !login->shownError().isEmpty(); }));
  ASSERT_TRUE(login) << "signed in and left the page";
  // The page tells the wait the server named (a second or two) and the roads no guess holds.
  const QString shown = login->shownError();
  EXPECT_TRUE(shown == signInHeldText(false, 1) || shown == signInHeldText(false, 2) ||
              shown == signInHeldText(true, 1) || shown == signInHeldText(true, 2))
      << shown.toStdString();
  EXPECT_TRUE(app.location().startsWith(u"/login"));

  // The id outlives the run; another install's guesses at the owner's
  // account, from the same address, leave the owner's sign-in here free.
  ASSERT_TRUE(app.restart());
  EXPECT_EQ(app.registry().get<Preferences>().getString(QStringLiteral("auth_client_id_v1")), id);
  const QByteArray elsewhere = QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1();
  for (int i = 0; i < 5; ++i) ASSERT_EQ(guessFrom(app, app.demoUser(QStringLiteral("owner")).username, elsewhere), 400);
  ASSERT_EQ(guessFrom(app, app.demoUser(QStringLiteral("owner")).username, elsewhere), 429) << "that install is held";
  EXPECT_TRUE(app.signIn(QStringLiteral("owner"))) << "the owner's password from this app still signs in";
}

// A guesser at this computer's own address (every program here shares it)
// holds the address's next turns at the dentist's account with fresh
// install ids. The app's install, which the dentist's own session registered
// in the clinic, proves itself at sign-in as its registration does, and is
// held by nothing the guesser did: it signs her in at once (an install only
// a colleague registered proves nothing about her account).
TEST(WholeAppSignInThrottle, AGuesserAtThisComputersAddressLeavesTheMembersOwnInstallItsTurn) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  const QString install = runTask(DeviceId::get(app.registry().get<SecureStorage>()));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Json& row : app.backend().rows(QStringLiteral("devices")))
      if (jsonString(row, "device_id") == install) return true;
    return false;
  })) << "the dentist's session registers this install";
  runTask(app.registry().get<BackendClient>().auth().signOut(), std::chrono::seconds(30));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const QString path = QUrl(app.location()).path();
    return app.settled() && (path == u"/welcome" || path == u"/login");
  }));

  const local_backend::DemoUser& dentist = app.demoUser(QStringLiteral("dentist"));
  int guess = 0;
  const auto fresh = [&] { return QByteArray("6f1c1d8e-0000-4000-8000-3") + QByteArray::number(++guess); };
  // Past twenty wrong passwords the account waits for installs new to it;
  // then four installs at once hold the next turns of this address.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(guessFrom(app, dentist.username, fresh()), 400);
  std::vector<QByteArray> lanes;
  for (int i = 0; i < 4; ++i) {
    lanes.push_back(fresh());
    ASSERT_EQ(guessFrom(app, dentist.username, lanes.back()), 429);
  }
  BackendClient& client = app.registry().get<BackendClient>();
  // The dentist's username and password typed and sent; true once signed in.
  const auto signInOnPage = [&] {
    auto* identifier = app.page()->findChild<AppTextField*>(QStringLiteral("login:identifier"));
    auto* secret = app.page()->findChild<AppTextField*>(QStringLiteral("login:password"));
    if (!identifier || !secret) return false;
    const int sent = app.backend().requestCount(QStringLiteral("/auth/v1/token"));
    identifier->lineEdit()->clear();
    secret->lineEdit()->clear();
    app.type(identifier->lineEdit(), dentist.username);
    app.type(secret->lineEdit(), dentist.password);
    QTest::keyClick(secret->lineEdit(), Qt::Key_Return);
    AppHarness::waitUntil([&] {
      return app.backend().requestCount(QStringLiteral("/auth/v1/token")) > sent &&
             client.transport().requestsInFlight() == 0;
    });
    return client.auth().currentSession().has_value();
  };
  ASSERT_TRUE(app.go(QStringLiteral("/login")));
  ASSERT_TRUE(app.pageAs<LoginPage>());
  // Her registered install proves itself: nothing the guesser's fresh ids
  // did holds it, while they stay held.
  EXPECT_TRUE(signInOnPage()) << "the dentist's own install signs in at once";
  for (const QByteArray& lane : lanes) EXPECT_EQ(guessAnswer(app, dentist.username, lane).status, 429);
}

}  // namespace
}  // namespace qiv::test
