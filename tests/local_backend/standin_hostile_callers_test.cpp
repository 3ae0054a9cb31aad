// The local backend against callers who mean it harm: bodies it must refuse
// before it reads them, bodies sent slowly to hold its memory, floods of
// sign-ins under names of any length, a guesser pacing wrong passwords to
// keep the account's member out, and strangers spending budgets that are
// the clinic's. Each is met over raw sockets as an attacker would send it;
// what the server holds meanwhile is measured by the process's resident
// memory, and what it still serves by a member's request beside it.

#include "local_backend/standin_clock.h"
#include "local_backend/standin_impl.h"
#include "support/backend/backend_fixture.h"
#include "support/backend/raw_http.h"
#include "support/backend/raw_sender.h"
#include "support/qstring_printer.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

namespace qiv::test {
namespace {

class StandInHostileCallersTest : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    token_ = signedInClient(owner_).auth().currentSession()->accessToken.toUtf8();
  }
  QByteArray head(const QByteArray& method, const QByteArray& target, qint64 length, bool anonymous,
                  const QByteArray& more = {}) const {
    QByteArray out = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + standIn_->anonKey().toUtf8() +
                     "\r\nContent-Type: application/json\r\n" + more;
    if (!anonymous) out += "Authorization: Bearer " + token_ + "\r\n";
    return out + "Content-Length: " + QByteArray::number(length) + "\r\n\r\n";
  }
  QByteArray request(const QByteArray& method, const QByteArray& target, const QByteArray& body, bool anonymous,
                     const QByteArray& more = {}) const {
    return head(method, target, body.size(), anonymous, more) + body;
  }
  // A member's small read, answered as it is asked.
  int memberRead() {
    RawHttpConnection reader(standIn_->port());
    return reader.exchange(request("GET", "/rest/v1/patients?select=id&limit=5", {}, false)).status;
  }

  QByteArray token_;
};

// Ten million empty objects in one row: 30 MB of text that the JSON
// library's values would make gigabytes of.
QByteArray emptyObjects(qint64 bytes) {
  QByteArray out = R"([{"id":"x","x":[{})";
  out.reserve(bytes + 8);
  while (out.size() < bytes) out += ",{}";
  return out + "]}]";
}

// A write no table takes from a signed-out caller is refused by its head,
// before a byte of its body is read: the server neither holds nor parses
// it, and serves a member's read while the body is still on its way. A
// member's body of more values than the route allows is refused by its
// count, before the library builds a value of it.
TEST_F(StandInHostileCallersTest, AStrangersBodyIsRefusedByItsHeadAndAMembersByItsCountOfValues) {
  const QByteArray body = emptyObjects(30 * kMiB);
  ResidentPeak memory;
  RawSender stranger(standIn_->port());
  const QByteArray strangerHead = head("POST", "/rest/v1/patients", body.size(), true);
  stranger.queue(strangerHead.constData(), strangerHead.size());
  ASSERT_TRUE(waitUntil([&] {
    stranger.pump();
    return stranger.status() != 0;
  })) << "answered before a byte of the body was sent";
  EXPECT_EQ(stranger.status(), 401);
  // The body comes all the same; the server reads it away, keeping none of it.
  stranger.queue(body.constData(), body.size());
  EXPECT_EQ(memberRead(), 200) << "a member is served while the body arrives";
  waitUntil([&] {
    memory.look();
    return !stranger.pump() || stranger.drained();
  });
  EXPECT_LT(memory.growth(), 50 * kMiB + kFreedHeldBySanitizer);

  // A member's body: read, counted and refused unbuilt.
  const QByteArray members = emptyObjects(8 * kMiB);
  RawSender member(standIn_->port());
  const QByteArray memberHead = head("POST", "/rest/v1/patients", members.size(), false);
  member.queue(memberHead.constData(), memberHead.size());
  member.queue(members.constData(), members.size());
  ASSERT_TRUE(waitUntil([&] {
    memory.look();
    member.pump();
    return member.status() != 0;
  }));
  EXPECT_EQ(member.status(), 413) << member.answer().left(200).toStdString();
  EXPECT_LT(memory.growth(), 50 * kMiB + kFreedHeldBySanitizer);
  EXPECT_EQ(memberRead(), 200);
  EXPECT_FALSE(standIn_->row(QStringLiteral("patients"), QStringLiteral("x")));

  // Signed out, a function's or a procedure's body is a sign-in's at most.
  RawHttpConnection resolve(standIn_->port());
  EXPECT_EQ(resolve.exchange(head("POST", "/functions/v1/resolve-username", 4 * kMiB, true)).status, 413);
  RawHttpConnection procedure(standIn_->port());
  EXPECT_EQ(procedure.exchange(head("POST", "/rest/v1/rpc/is_booking_slug_available", 4 * kMiB, true)).status, 413);
}

// Every route asks for its own key before a byte of a body is read, a path
// that is no route is refused on its head, and a bearer lifts a signed-out
// bound only as a member's valid session: each head below is answered at
// once, with nothing of its body sent.
TEST_F(StandInHostileCallersTest, EveryRouteAsksForItsKeyBeforeItsBody) {
  const QByteArray key = "apikey: " + standIn_->anonKey().toUtf8() + "\r\n";
  const auto bare = [](const QByteArray& method, const QByteArray& target, const QByteArray& more) {
    return method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + more +
           "Content-Length: " + QByteArray::number(32 * kMiB) + "\r\n\r\n";
  };
  const struct {
    const char* name;
    QByteArray head;
    int status;
  } cases[] = {
      {"a path that is no route", bare("POST", "/nothing", {}), 404},
      {"no route, with the key", bare("POST", "/nothing", key), 404},
      {"a POST where uploads are PUT", bare("POST", "/storage/v1/upload/clinic/x.png", key), 404},
      {"a storage path that takes no body", bare("PATCH", "/storage/v1/object/clinic/x.png", key), 404},
      {"a link that is not there", bare("POST", "/interview-link/not-a-link/code", {}), 404},
      {"a crash report without its key", bare("POST", "/api/1/envelope/", "Content-Type: application/json\r\n"), 401},
      {"the update's manifest, which is only read", bare("POST", "/update.json", {}), 413},
      {"a test route that is off", bare("POST", "/test/v1/interview-engine/script", {}), 404},
      {"a function without the key", bare("POST", "/functions/v1/visit-wrapup", {}), 401},
      {"a junk bearer's function",
       head("POST", "/functions/v1/visit-wrapup", 4 * kMiB, true, "Authorization: Bearer junk\r\n"), 413},
      {"the project key as bearer",
       head("POST", "/rest/v1/rpc/sync_pull", 4 * kMiB, true,
            "Authorization: Bearer " + standIn_->anonKey().toUtf8() + "\r\n"),
       413},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpConnection connection(standIn_->port());
    EXPECT_EQ(connection.exchange(c.head).status, c.status);
  }
  EXPECT_EQ(memberRead(), 200);
}

// Eight heads on a path that is no route, each announcing a body of the
// connection's whole budget and sending some of it: each is refused on its
// head, so none holds the budget members' bodies share, and a member's
// write beside them is stored.
TEST_F(StandInHostileCallersTest, EightStrangersHeadsOnAPathThatIsNoRouteLeaveAMembersWriteAnswered) {
  const QByteArray nowhere =
      "POST /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(32 * kMiB) + "\r\n\r\n";
  const QByteArray piece(256 * 1024, ' ');
  std::vector<std::unique_ptr<RawSender>> strangers;
  for (int i = 0; i < 8; ++i) {
    strangers.push_back(std::make_unique<RawSender>(standIn_->port(), "127.0.0.3"));
    strangers.back()->queue(nowhere.constData(), nowhere.size());
    strangers.back()->queue(piece.constData(), piece.size());
  }
  ASSERT_TRUE(waitUntil([&] {
    bool settled = true;
    for (auto& s : strangers) settled = (!s->pump() || s->drained() || s->status() != 0) && settled;
    return settled;
  }));
  const QByteArray row = toJsonText(Json{{"id", "p-beside"},
                                         {"clinic_id", owner_.clinicId},
                                         {"first_name", "Sara"},
                                         {"last_name", "Karimi"},
                                         {"updated_at", "2025-01-02T08:00:00Z"}})
                             .toUtf8();
  RawHttpConnection writer(standIn_->port());
  const RawHttpAnswer written = writer.exchange(request("POST", "/rest/v1/patients", row, false));
  EXPECT_EQ(written.status, 201) << written.body.toStdString();
  EXPECT_TRUE(standIn_->row(QStringLiteral("patients"), QStringLiteral("p-beside")));
  for (auto& s : strangers) EXPECT_EQ(s->status(), 404);
}

// 64 connections from each of four other addresses, each inside a small
// body it announced and sends no more of: the cap of connections not yet
// whole is full, and a member's new connection closes the oldest stranger's
// instead of being turned away itself.
TEST_F(StandInHostileCallersTest, StrangersInTheirBodiesLeaveAMembersNewConnectionAnswered) {
  const auto clock = std::make_shared<local_backend::StandInManualClock>();
  local_backend::StandInLimits limits;
  limits.idleClock = clock;  // the strangers' idle time never passes here
  standIn_->stop();
  standIn_->setHttpLimits(limits);
  ASSERT_TRUE(standIn_->start());
  token_ = signedInClient(owner_).auth().currentSession()->accessToken.toUtf8();

  const QByteArray signIn = head("POST", "/auth/v1/token?grant_type=password", 60000, true) + "{";
  std::vector<std::unique_ptr<RawSender>> strangers;
  for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"})
    for (int i = 0; i < limits.halfOpenPerPeer; ++i) {
      strangers.push_back(std::make_unique<RawSender>(standIn_->port(), from));
      strangers.back()->queue(signIn.constData(), signIn.size());
      // The server takes each connection off the kernel's short queue of them.
      QCoreApplication::processEvents();
    }
  ASSERT_TRUE(waitUntil([&] {
    for (auto& s : strangers) s->pump();
    return standIn_->requestsUnderway() == limits.halfOpenTotal;
  })) << standIn_->requestsUnderway();
  for (int member = 0; member < 3; ++member) EXPECT_EQ(memberRead(), 200) << member;
  int closed = 0;
  for (auto& s : strangers) {
    s->answer();
    closed += s->open() ? 0 : 1;
  }
  EXPECT_EQ(closed, 1) << "the oldest stranger's connection made room, and no more than it";
}

// Forty connections of one address each announce a body just inside the
// connection's budget and send most of it, then a little now and then: the
// bodies held in memory together stay within their budget (the others are
// refused at their heads), and a sender that trickles is closed once an
// idle time passes without a step of progress.
TEST_F(StandInHostileCallersTest, BodiesSentSlowlyHoldNoMoreThanTheirBudgetAndAreClosed) {
  const auto clock = std::make_shared<local_backend::StandInManualClock>();
  local_backend::StandInLimits limits;
  limits.idleClock = clock;
  standIn_->stop();
  standIn_->setHttpLimits(limits);
  ASSERT_TRUE(standIn_->start());
  token_ = signedInClient(owner_).auth().currentSession()->accessToken.toUtf8();

  constexpr qint64 kAnnounced = 33553408;
  constexpr qint64 kSent = 30 * kMiB;
  const QByteArray piece(kSent, ' ');
  const QByteArray trickle(17 * 1024, ' ');
  const QByteArray bodyHead = head("POST", "/rest/v1/patients", kAnnounced, false);
  ResidentPeak memory;
  std::vector<std::unique_ptr<RawSender>> senders;
  for (int i = 0; i < 40; ++i) {
    senders.push_back(std::make_unique<RawSender>(standIn_->port()));
    senders.back()->queue(bodyHead.constData(), bodyHead.size());
    senders.back()->queue(piece.constData(), piece.size());
  }
  const auto pumpAll = [&] {
    memory.look();
    bool busy = false;
    for (auto& s : senders) busy = (s->pump() && !s->drained() && s->status() == 0) || busy;
    return !busy;
  };
  ASSERT_TRUE(waitUntil(pumpAll, std::chrono::seconds(120)));
  int refused = 0;
  int reading = 0;
  for (auto& s : senders) {
    if (s->status() == 503) ++refused;
    else if (s->status() == 0 && s->open()) ++reading;
  }
  EXPECT_EQ(refused + reading, 40);
  EXPECT_GT(refused, 0) << "past the budget of bodies, a head is refused";
  EXPECT_LE(reading * kAnnounced, limits.bodyMemoryBytes);
  EXPECT_LT(memory.growth(), limits.bodyMemoryBytes + 64 * kMiB + kFreedHeldBySanitizer);
  EXPECT_EQ(memberRead(), 200);

  // 17 KB every 25 s: within an idle time, far short of a step of progress.
  for (int round = 0; round < 3; ++round) {
    for (auto& s : senders)
      if (s->open() && s->status() == 0) s->queue(trickle.constData(), trickle.size());
    waitUntil(pumpAll);
    clock->advance(std::chrono::seconds(25));
  }
  EXPECT_TRUE(waitUntil([&] {
    return std::all_of(senders.begin(), senders.end(), [](auto& s) { return s->status() != 0 || !s->open(); });
  })) << "every slow sender was answered and closed";
  for (auto& s : senders)
    if (s->status() != 503) EXPECT_EQ(s->status(), 408);
  EXPECT_EQ(memberRead(), 200);
}

QByteArray signInBody(const QString& email, const QString& password) {
  return toJsonText(Json{{"email", email}, {"password", password}}).toUtf8();
}

// Wrong sign-ins under unknown names of 60 KB each: what the throttle keeps
// of them is of one small size whatever the names' length.
TEST_F(StandInHostileCallersTest, WrongSignInsUnderLongNamesKeepLittle) {
  ResidentPeak memory;
  RawHttpConnection connection(standIn_->port());
  const QByteArray filler(60 * 1024, 'n');
  // Sent a hundred at a time on one connection, answered in turn.
  constexpr int kBatch = 100;
  for (int i = 0; i < 12000; i += kBatch) {
    QByteArray batch;
    for (int j = i; j < i + kBatch; ++j)
      batch += request("POST", "/auth/v1/token?grant_type=password",
                       R"({"email":")" + QByteArray::number(j) + filler + R"(@x.test","password":"wrong"})", true);
    connection.send(batch);
    for (int j = i; j < i + kBatch; ++j) ASSERT_EQ(connection.answer().status, 400) << j;
    memory.look();
  }
  EXPECT_LT(memory.growth(), 50 * kMiB + kFreedHeldBySanitizer);
  EXPECT_EQ(memberRead(), 200);
}

// A guesser who sends one wrong password each time the account's wait ends
// keeps its wait going; a member's new install (another computer) that asks
// in the meantime is told a turn of its own, and signs in when it comes,
// however the guesser paces. A guesser at the member's own address (every
// program of the computer shares 127.0.0.1) keeping four turns going leaves
// an install the member registered herself, which proves itself by its
// secret as its registration does, free of every turn; an install that
// proves nothing about her account (one a colleague registered) waits for
// the turn it is told beside the guesser's, which is kept for it.
TEST_F(StandInHostileCallersTest, ANewInstallOfTheMemberSignsInWithinAMinuteWhileAGuesserPacesTheWait) {
  // Installs of the clinic: one the owner registered, one a colleague did.
  const BackendStandIn::Account assistant =
      standIn_->addMember(owner_.clinicId, QStringLiteral("desk@clinic.test"), QStringLiteral("desk-pass-1"),
                          QStringLiteral("assistant"), QStringLiteral("Desk"));
  const QByteArray deskSecret = "Zq2f8Y0c3rT9wK1mN5pL7xV4bH6jD8sA0eG2uI4oQ6y";
  const QByteArray ownSecret = "Hn4r7Tq1zX9cV2bM6kL0pW8sD3fG5jA1eY7uI9oR2tQ";
  const auto registerInstall = [&](const BackendStandIn::Account& who, const char* id, const QByteArray& secret) {
    const Json registered = runTask(signedInClient(who).rest().rpc(QStringLiteral("register_clinic_device"),
                                                                   Json{{"p_device_id", id},
                                                                        {"p_device_secret", secret.toStdString()},
                                                                        {"p_platform", "windows"},
                                                                        {"p_app_version", "1.0.0"}}));
    ASSERT_FALSE(registered.is_null());
  };
  registerInstall(assistant, "front-desk-pc", deskSecret);
  registerInstall(owner_, "owner-laptop", ownSecret);

  const struct {
    const char* name;
    const char* guesserFrom;
    int guesserLanes;  // turns the guesser keeps going at once
    const char* memberFrom;
    QByteArray memberProof;
  } cases[] = {
      {"the member at another address", "127.0.0.1", 1, "127.0.0.2", {}},
      {"the member's own registered install at the guesser's address", "127.0.0.1", 4, "127.0.0.1",
       "X-Device-Id: owner-laptop\r\nX-Device-Secret: " + ownSecret + "\r\n"},
      {"a colleague's registered install at the guesser's address", "127.0.0.1", 4, "127.0.0.1",
       "X-Device-Id: front-desk-pc\r\nX-Device-Secret: " + deskSecret + "\r\n"},
  };
  int guess = 0;
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++round;
    const auto attempt = [&](const char* from, const QByteArray& install, const QString& password,
                             const QByteArray& more = {}) {
      RawHttpConnection connection(standIn_->port(), QHostAddress(QString::fromLatin1(from)));
      return connection.exchange(request("POST", "/auth/v1/token?grant_type=password",
                                         signInBody(owner_.email, password), true,
                                         "X-Client-Id: " + install + "\r\n" + more));
    };
    const auto guesserInstall = [&] { return QByteArray("6f1c1d8e-0000-4000-8000-2") + QByteArray::number(++guess); };
    // Virtual time: the server's clock is moved a second at a time, each
    // case a day after the one before (the account's wrong passwords of
    // the last case forgotten).
    const qint64 start = qint64(round) * 24 * 3600;
    qint64 now = start;
    standIn_->setClockOffsetSeconds(now);
    // Past twenty wrong passwords, the account waits for installs new to it.
    for (int i = 0; i < 20; ++i)
      ASSERT_EQ(attempt(c.guesserFrom, guesserInstall(), QStringLiteral("guess")).status, 400);

    std::vector<std::pair<qint64, QByteArray>> lanes;  // when each lane tries next, with which install
    for (int i = 0; i < c.guesserLanes; ++i) lanes.emplace_back(now, guesserInstall());
    qint64 memberNext = now;
    int memberStatus = 0;
    const QByteArray memberInstall = "6f1c1d8e-0000-4000-8000-0000000" + QByteArray::number(round) + "beef";
    while (now - start <= 180 && memberStatus != 200) {
      standIn_->setClockOffsetSeconds(now);
      // The guesser goes first, as each wait ends: a wrong password, then at
      // once another install for the next, which takes the turn just freed
      // (an install told to wait comes back at the time it was told).
      for (auto& [next, install] : lanes) {
        if (now < next) continue;
        RawHttpAnswer answer = attempt(c.guesserFrom, install, QStringLiteral("guess"));
        if (answer.status != 429) {
          install = guesserInstall();
          answer = attempt(c.guesserFrom, install, QStringLiteral("guess"));
        }
        next = now + std::max<qint64>(1, answer.headers.value("retry-after").toLongLong());
      }
      if (now >= memberNext) {
        const RawHttpAnswer answer = attempt(c.memberFrom, memberInstall, owner_.password, c.memberProof);
        memberStatus = answer.status;
        if (memberStatus == 429)
          memberNext = now + std::max<qint64>(1, answer.headers.value("retry-after").toLongLong());
        else ASSERT_EQ(memberStatus, 200) << answer.body.toStdString();
      }
      if (memberStatus != 200) ++now;
    }
    EXPECT_EQ(memberStatus, 200);
    EXPECT_LE(now - start, 60) << "signed in within the account's longest wait";
  }
  standIn_->setClockOffsetSeconds(0);
}

// Budgets strangers could spend for the clinic fall on the strangers: wrong
// recovery codes hold the address that sent them, not the account's owner,
// and sign-ups are counted by address.
TEST_F(StandInHostileCallersTest, RecoveryCodeAndSignUpBudgetsFallOnTheCaller) {
  const QHostAddress stranger(QStringLiteral("127.0.0.2"));
  const QHostAddress owner(QStringLiteral("127.0.0.1"));
  const BackendStandIn::Account account =
      standIn_->addMember(owner_.clinicId, QStringLiteral("sara@clinic.test"), QStringLiteral("sara-pass-1"),
                          QStringLiteral("dentist"), QStringLiteral("Sara"), QStringLiteral("sara"));
  BackendClient& sara = signedInClient(account);
  const Json codes = runTask(sara.functions().invoke(QStringLiteral("regenerate-recovery-codes"), Json::object()))
                         .data.value("codes", Json::array());
  const QString code = codes.empty() ? QString() : jsonText(codes[0]);
  ASSERT_FALSE(code.isEmpty());
  const auto reset = [&](const QHostAddress& from, const QString& typed, const QByteArray& more = {}) {
    RawHttpConnection connection(standIn_->port(), from);
    return connection.exchange(
        request("POST", "/functions/v1/recovery-code-reset",
                toJsonText(Json{{"username", "sara"}, {"code", typed}, {"new_password", "sara-new-pass-2"}}).toUtf8(),
                true, more));
  };
  for (int i = 0; i < 5; ++i) ASSERT_EQ(reset(stranger, QStringLiteral("0000-000%1").arg(i)).status, 400);
  const RawHttpAnswer held = reset(stranger, code);
  EXPECT_EQ(held.status, 429) << "the guessing address waits, its right code too";
  EXPECT_EQ(reset(owner, code).status, 200) << "the owner's own code serves at once";

  // A guesser at the member's own address (every program of the computer
  // shares 127.0.0.1) holds that address; not the clinic's install that
  // proves itself by its secret, nor the codes handed to the member after.
  const QByteArray secret = "Wb8kP3nR6tY1uI9oA2sD5fG8hJ0lZ3xC6vB9nM1qE4r";
  // The reset ended her session: she signs in with the new password.
  BackendStandIn::Account renewed = account;
  renewed.password = QStringLiteral("sara-new-pass-2");
  BackendClient& saraAgain = signedInClient(renewed);
  ASSERT_FALSE(runTask(saraAgain.rest().rpc(QStringLiteral("register_clinic_device"),
                                            Json{{"p_device_id", "sara-laptop"},
                                                 {"p_device_secret", secret.toStdString()},
                                                 {"p_platform", "windows"},
                                                 {"p_app_version", "1.0.0"}}))
                   .is_null());
  const QByteArray proof = "X-Device-Id: sara-laptop\r\nX-Device-Secret: " + secret + "\r\n";
  for (int i = 0; i < 5; ++i) ASSERT_EQ(reset(owner, QStringLiteral("0000-000%1").arg(i)).status, 400);
  const QString second = jsonText(codes[1]);
  EXPECT_EQ(reset(owner, second).status, 429);
  EXPECT_EQ(reset(owner, QStringLiteral("0000-0009"),
                  "X-Device-Id: sara-laptop\r\nX-Device-Secret: guessed-" + secret.mid(8) + "\r\n")
                .status,
            429)
      << "an install that names the id without its secret is the address";
  EXPECT_EQ(reset(owner, second, proof).status, 200) << "the member's install of the clinic is not held";
  ASSERT_EQ(reset(owner, jsonText(codes[2])).status, 429) << "the address is still held";
  // That reset ended her session too; codes are handed out to a new one.
  const Json fresh =
      runTask(signedInClient(renewed).functions().invoke(QStringLiteral("regenerate-recovery-codes"), Json::object()))
          .data.value("codes", Json::array());
  ASSERT_FALSE(fresh.empty());
  EXPECT_EQ(reset(owner, jsonText(fresh[0])).status, 200) << "a code just handed out was never guessed at";

  standIn_->setSignUpsPerHour(3);
  const auto signUp = [&](const QHostAddress& from, int n) {
    RawHttpConnection connection(standIn_->port(), from);
    return connection
        .exchange(request("POST", "/auth/v1/signup",
                          signInBody(QStringLiteral("new%1@clinic.test").arg(n), QStringLiteral("long-pass-1")), true))
        .status;
  };
  for (int i = 0; i < 3; ++i) ASSERT_EQ(signUp(stranger, i), 200);
  EXPECT_EQ(signUp(stranger, 3), 429) << "the stranger's address spent its hour";
  EXPECT_EQ(signUp(owner, 4), 200) << "a real new clinic elsewhere signs up";
  // The rest of the loopback range is this computer under other names: one
  // address, which rotating through its names never makes more of.
  int passed = 0;
  for (int i = 3; i < 40; ++i)
    passed += signUp(QHostAddress(QStringLiteral("127.0.0.%1").arg(i)), 100 + i) == 200 ? 1 : 0;
  EXPECT_EQ(passed, 0);
  EXPECT_EQ(signUp(owner, 5), 200) << "a real clinic at the app's own address still signs up";
}

// One clinic's heavy reads hold at most its share of the read threads: held
// at their first row, three of one clinic take two; another clinic's read
// takes the third at once instead of waiting behind them.
TEST_F(StandInHostileCallersTest, OneClinicsReadsLeaveAThreadToAnother) {
  const BackendStandIn::Account other = standIn_->seedClinic(
      QStringLiteral("Other Dental"), QStringLiteral("other@clinic.test"), QStringLiteral("other-pass-1"));
  const QByteArray otherToken = signedInClient(other).auth().currentSession()->accessToken.toUtf8();
  standIn_->setReadsHeld(true);
  const QByteArray scan = "GET /rest/v1/patients?select=id&notes=like.*x* HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " +
                          standIn_->anonKey().toUtf8() + "\r\nAuthorization: Bearer ";
  std::vector<std::unique_ptr<RawHttpConnection>> heavy;
  for (int i = 0; i < 3; ++i) {
    heavy.push_back(std::make_unique<RawHttpConnection>(standIn_->port()));
    heavy.back()->send(scan + token_ + "\r\n\r\n");
  }
  ASSERT_TRUE(waitUntil([&] { return standIn_->readsWaiting() == 2; }));
  RawHttpConnection small(standIn_->port());
  small.send(scan + otherToken + "\r\n\r\n");
  EXPECT_TRUE(waitUntil([&] { return standIn_->readsWaiting() == 3; })) << "the other clinic's read has a thread";
  standIn_->setReadsHeld(false);
  EXPECT_EQ(small.answer().status, 200);
  for (auto& c : heavy) EXPECT_EQ(c->answer().status, 200);
}

// Removing a stored object reads the few rows that name it, not every row
// of the clinic's tables.
TEST_F(StandInHostileCallersTest, RemovingAnObjectReadsOnlyTheRowsThatNameIt) {
  QList<Json> patients;
  for (int i = 0; i < 3000; ++i)
    patients.append(Json{{"id", QStringLiteral("p-%1").arg(i)},
                         {"clinic_id", owner_.clinicId},
                         {"first_name", "Sara"},
                         {"updated_at", "2025-01-01T08:00:00Z"},
                         {"deleted", false}});
  standIn_->putRows(QStringLiteral("patients"), patients);
  // A dentist, who works with films.
  const BackendStandIn::Account dentist =
      standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"), QStringLiteral("dentist-pass-1"),
                          QStringLiteral("dentist"));
  BackendClient& client = signedInClient(dentist);
  const QByteArray dentistToken = client.auth().currentSession()->accessToken.toUtf8();
  const auto upload = [&](const QString& name) {
    const FunctionResponse addresses = runTask(client.functions().invoke(
        QStringLiteral("generate-r2-upload-url"), Json{{"filename", name}, {"contentType", "image/png"}}));
    const QByteArray target =
        QUrl(jsonString(addresses.data, "uploadUrl")).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    RawHttpConnection connection(standIn_->port());
    EXPECT_EQ(
        connection.exchange("PUT " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4\r\n\r\nfilm").status,
        200);
    return jsonString(addresses.data, "publicUrl");
  };
  const QString first = upload(QStringLiteral("first.png"));
  const QString second = upload(QStringLiteral("second.png"));
  // A film naming the second, written as the imaging screen writes it.
  RawHttpConnection writer(standIn_->port());
  const QByteArray film = toJsonText(Json{{"id", "r-2"},
                                          {"clinic_id", owner_.clinicId},
                                          {"patient_id", "p-1"},
                                          {"updated_at", "2025-03-01T08:00:00.000Z"},
                                          {"remote_url", QUrl(second).path().section(QStringLiteral("/object/"), 1)}})
                              .toUtf8();
  token_ = dentistToken;
  const RawHttpAnswer written = writer.exchange(request("POST", "/rest/v1/radiographs", film, false));
  ASSERT_EQ(written.status, 201) << written.body.toStdString();
  const auto remove = [&](const QString& url) {
    return runTask(client.functions().invoke(QStringLiteral("delete-r2-object"), Json{{"url", url}}));
  };
  EXPECT_EQ(jsonBool(remove(first).data, "deleted"), true);  // the first builds what the next looks up
  const qint64 before = standIn_->storeRowsRead();
  EXPECT_EQ(jsonBool(remove(second).data, "deleted"), true);
  EXPECT_LT(standIn_->storeRowsRead() - before, 50);
  EXPECT_TRUE(standIn_->storedObject(second).isEmpty());
}

// A file name ending in a line break is no safe name.
TEST_F(StandInHostileCallersTest, AFileNameEndingInANewlineIsRefused) {
  RawHttpConnection connection(standIn_->port());
  for (const char* name : {"scan.png\n", "scan\n", "scan.png\r\n"}) {
    const QByteArray body = toJsonText(Json{{"filename", name}, {"contentType", "image/png"}}).toUtf8();
    EXPECT_EQ(connection.exchange(request("POST", "/functions/v1/generate-r2-upload-url", body, false)).status, 400)
        << name;
  }
  const QByteArray body = toJsonText(Json{{"filename", "scan.png"}, {"contentType", "image/png"}}).toUtf8();
  EXPECT_EQ(connection.exchange(request("POST", "/functions/v1/generate-r2-upload-url", body, false)).status, 200);
}

// A lab seat never takes a device into patient mode: the clinic's settings
// reach it without the exit code's hash; the owner's keep it.
TEST_F(StandInHostileCallersTest, TheExitCodesHashGoesToNoLabSeat) {
  const Json interview{{"exitCodeHash", "pbkdf2-sha256$60000$c2FsdA==$a2V5"}, {"staleMonths", 7}};
  Json settings = standIn_->row(QStringLiteral("clinic_settings"), owner_.clinicId).value_or(Json::object());
  settings["interview_json"] = interview.dump();
  standIn_->putRow(QStringLiteral("clinic_settings"), settings);
  const BackendStandIn::Account lab = standIn_->addMember(owner_.clinicId, QStringLiteral("lab@clinic.test"),
                                                          QStringLiteral("lab-pass-1"), QStringLiteral("lab"));
  const QByteArray labToken = signedInClient(lab).auth().currentSession()->accessToken.toUtf8();
  const auto served = [&](const QByteArray& token) {
    RawHttpConnection connection(standIn_->port());
    const RawHttpAnswer answer = connection.exchange(
        "GET /rest/v1/clinic_settings?select=* HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + standIn_->anonKey().toUtf8() +
        "\r\nAuthorization: Bearer " + token + "\r\n\r\n");
    EXPECT_EQ(answer.status, 200);
    const Json rows = Json::parse(answer.body.toStdString(), nullptr, false);
    return rows.is_array() && !rows.empty() ? jsonString(rows[0], "interview_json") : QString();
  };
  EXPECT_TRUE(served(token_).contains(QStringLiteral("pbkdf2-sha256")));
  const QString labs = served(labToken);
  EXPECT_FALSE(labs.contains(QStringLiteral("pbkdf2"))) << labs.toStdString();
  EXPECT_TRUE(labs.contains(QStringLiteral("staleMonths"))) << labs.toStdString();
}

// Tokens, nonces and sessions are random in every byte: a length that is no
// multiple of four leaves none of its last bytes as the buffer held them.
TEST(StandInRandomText, EveryByteOfItIsDrawn) {
  for (const int bytes : {18, 24, 30}) {
    std::vector<QSet<char>> seen(static_cast<size_t>(bytes));
    for (int draw = 0; draw < 256; ++draw) {
      const QByteArray raw = QByteArray::fromBase64(local_backend::randomUrlText(bytes).toLatin1(),
                                                    QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
      ASSERT_EQ(raw.size(), bytes);
      for (int i = 0; i < bytes; ++i) seen[size_t(i)].insert(raw[i]);
    }
    // 256 draws of a random byte take about 160 values; a byte left as it was takes a few.
    for (int i = 0; i < bytes; ++i) EXPECT_GT(seen[size_t(i)].size(), 100) << bytes << " bytes, byte " << i;
  }
}

}  // namespace
}  // namespace qiv::test
