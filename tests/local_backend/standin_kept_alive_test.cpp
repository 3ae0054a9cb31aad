// The local backend against callers who hold what it shares: kept-alive
// connections that count against the cap like any other, strangers' and
// members' bodies that hold their budget by a share of it, and answers a
// client never reads. Each is met over raw sockets as an attacker would
// send it, on a clock the test moves; what the server still serves beside
// it is a member's request, and what it holds the process's resident memory.

#include "local_backend/standin_clock.h"
#include "support/backend/backend_fixture.h"
#include "support/backend/raw_http.h"
#include "support/backend/raw_sender.h"
#include "support/qstring_printer.h"
#include "support/test_time.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QUrl>
#include <memory>
#include <vector>

#include <sys/resource.h>

namespace qiv::test {
namespace {

class StandInKeptAliveTest : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    // The connections' limits wait on this clock, which only the test moves.
    clock_ = std::make_shared<local_backend::StandInManualClock>();
    local_backend::StandInLimits limits;
    limits.idleClock = clock_;
    standIn_->stop();
    standIn_->setHttpLimits(limits);
    ASSERT_TRUE(standIn_->start());
    token_ = tokenOf(owner_);
  }
  QByteArray tokenOf(const BackendStandIn::Account& account) {
    return signedInClient(account).auth().currentSession()->accessToken.toUtf8();
  }
  QByteArray head(const QByteArray& method, const QByteArray& target, qint64 length, const QByteArray& token,
                  const QByteArray& more = {}) const {
    QByteArray out = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + standIn_->anonKey().toUtf8() +
                     "\r\nContent-Type: application/json\r\n" + more;
    if (!token.isEmpty()) out += "Authorization: Bearer " + token + "\r\n";
    return out + "Content-Length: " + QByteArray::number(length) + "\r\n\r\n";
  }
  QByteArray request(const QByteArray& method, const QByteArray& target, const QByteArray& body,
                     const QByteArray& token) const {
    return head(method, target, body.size(), token) + body;
  }
  // A member's write of one patient of the clinic, over a new connection.
  int memberWrite(const QString& id, const QHostAddress& from = {}) {
    const QByteArray row = toJsonText(Json{{"id", id},
                                           {"clinic_id", owner_.clinicId},
                                           {"first_name", "Sara"},
                                           {"last_name", "Karimi"},
                                           {"updated_at", "2025-01-02T08:00:00Z"}})
                               .toUtf8();
    RawHttpConnection writer(standIn_->port(), from);
    const RawHttpAnswer written = writer.exchange(request("POST", "/rest/v1/patients", row, token_));
    EXPECT_TRUE(written.status == 201 || written.status == 409) << written.status << written.body.toStdString();
    return written.status;
  }
  // Sends what every sender has queued until each is answered, drained or closed.
  static bool settle(std::vector<std::unique_ptr<RawSender>>& senders) {
    return waitUntil(
        [&] {
          bool settled = true;
          for (auto& s : senders) settled = (!s->pump() || s->drained() || s->status() != 0) && settled;
          return settled;
        },
        std::chrono::seconds(60));
  }
  static QByteArray from(int n) { return "127.0.0." + QByteArray::number(n); }

  std::shared_ptr<local_backend::StandInManualClock> clock_;
  QByteArray token_;
};

// The descriptors this process has open now.
qint64 openDescriptors() {
  return qint64(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot).size());
}

// A small request that reads the update's manifest, as any program may.
const QByteArray kManifest = "GET /update.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// Connections that fetch the update's manifest and keep their sockets,
// asking again before each idle time ends, hold no more than the bounds of
// kept-alive connections (one address's, all of them): past them the one
// idle longest is closed. The process's open files are set to what the
// clients and the kept connections need, far less than the server would
// take if it kept them all, and a member's new connection is answered
// within a second.
TEST_F(StandInKeptAliveTest, KeptAliveConnectionsCountAgainstTheCap) {
  const local_backend::StandInLimits& limits = standIn_->httpLimits();
  const struct {
    const char* name;
    int addresses;
    int connections;
    int kept;  // what the server keeps open at most
  } cases[] = {
      {"one address", 1, 200, limits.keptAlivePerPeer},
      {"twenty addresses", 20, 1100, limits.keptAliveTotal},
  };
  rlimit files{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
  const rlimit before = files;
  const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_NOFILE, &before); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each client holds its descriptor, closed by the server or not; the
    // server holds what it keeps, and a few more for what comes and goes.
    const rlim_t needed = rlim_t(openDescriptors() + c.connections + c.kept + 128);
    if (files.rlim_max != RLIM_INFINITY && files.rlim_max < needed)
      GTEST_SKIP() << "the hard limit of open files (" << files.rlim_max << ") is below the " << needed
                   << " this case needs";
    files.rlim_cur = needed;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);

    std::vector<std::unique_ptr<RawSender>> kept;
    for (int i = 0; i < c.connections; ++i) {
      kept.push_back(std::make_unique<RawSender>(standIn_->port(), from(10 + i % c.addresses).constData()));
      kept.back()->queue(kManifest.constData(), kManifest.size());
      kept.back()->pump();
      // The server takes each connection off the kernel's short queue of them.
      QCoreApplication::processEvents();
      if (i % 50 == 49) {
        ASSERT_TRUE(settle(kept));
        // A connection answered a moment ago is left its next request.
        clock_->advance(std::chrono::seconds(1));
      }
    }
    ASSERT_TRUE(settle(kept));
    // Before each idle time ends, every connection still open asks again.
    clock_->advance(std::chrono::seconds(30));
    std::vector<RawSender*> asking;
    for (auto& s : kept) {
      s->answer();
      if (!s->open()) continue;
      s->queue(kManifest.constData(), kManifest.size());
      asking.push_back(s.get());
    }
    ASSERT_TRUE(waitUntil([&] {
      bool settled = true;
      for (RawSender* s : asking) settled = (!s->pump() || s->answer().count("HTTP/1.1 ") >= 2) && settled;
      return settled;
    }));

    QElapsedTimer answered;
    answered.start();
    RawHttpConnection member(standIn_->port());
    EXPECT_EQ(member.exchange(request("GET", "/rest/v1/patients?select=id&limit=5", {}, token_)).status, 200);
    EXPECT_LT(answered.elapsed(), safetyNetMs(1000));

    int open = 0;
    for (auto& s : kept) {
      s->answer();
      open += s->open() ? 1 : 0;
    }
    // The bound, and the connection answered last (idle for less than a
    // second, its next request may be on its way).
    EXPECT_LE(open, c.kept + 1);
    EXPECT_GE(open, c.kept - 2) << "no more closed than the bound asks";
    EXPECT_FALSE(kept.front()->open()) << "the one idle longest went first";
    EXPECT_TRUE(kept.back()->open());
  }
}

// Seventeen addresses, each on two kept-alive connections, each inside a
// crash report's body of 2 MiB it sends no more of: their 4 MiB each would
// fill the strangers' 64 MiB. A sign-in and a token refresh beside them are
// answered: a full budget gives an address below its fair part the room of
// the slowest body of one past it.
TEST_F(StandInKeptAliveTest, SeventeenAddressesKeptAliveBodiesLeaveSignInAndRefreshAnswered) {
  const auto signIn = [&] {
    RawHttpConnection connection(standIn_->port());
    return connection.exchange(
        request("POST", "/auth/v1/token?grant_type=password",
                toJsonText(Json{{"email", owner_.email}, {"password", owner_.password}}).toUtf8(), {}));
  };
  const RawHttpAnswer first = signIn();
  ASSERT_EQ(first.status, 200);
  const QString refreshToken = jsonString(jsonObjectOrEmpty(QString::fromUtf8(first.body)), "refresh_token");

  const QUrl dsn(standIn_->crashReportDsn());
  const QByteArray envelope = "POST /api" + dsn.path().toUtf8() +
                              "/envelope/ HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "Content-Type: application/x-sentry-envelope\r\nX-Sentry-Auth: Sentry sentry_key=" +
                              dsn.userName().toUtf8() + "\r\nContent-Length: " + QByteArray::number(2 * kMiB) +
                              "\r\n\r\n";
  const QByteArray piece(64 * 1024, ' ');
  std::vector<std::unique_ptr<RawSender>> strangers;
  for (int address = 0; address < 17; ++address)
    for (int i = 0; i < 2; ++i) {
      strangers.push_back(std::make_unique<RawSender>(standIn_->port(), from(10 + address).constData()));
      strangers.back()->queue(kManifest.constData(), kManifest.size());
      QCoreApplication::processEvents();
    }
  ASSERT_TRUE(waitUntil([&] {
    return std::all_of(strangers.begin(), strangers.end(), [](auto& s) { return !s->pump() || s->status() != 0; });
  }));
  for (auto& s : strangers) {
    ASSERT_NE(s->status(), 0);
    s->queue(envelope.constData(), envelope.size());
    s->queue(piece.constData(), piece.size());
  }
  ASSERT_TRUE(waitUntil([&] {
    for (auto& s : strangers) s->pump();
    return standIn_->requestsUnderway() >= 32;
  }));

  EXPECT_EQ(signIn().status, 200) << "a sign-in finds room";
  RawHttpConnection refresh(standIn_->port());
  const RawHttpAnswer refreshed =
      refresh.exchange(request("POST", "/auth/v1/token?grant_type=refresh_token",
                               toJsonText(Json{{"refresh_token", refreshToken}}).toUtf8(), {}));
  EXPECT_EQ(refreshed.status, 200) << refreshed.body.toStdString();
}

// One account of a free clinic: eight heads announcing the connection's
// whole body, which together hold the members' budget, then 256 slow
// bodies from four addresses, which fill the connections not yet whole;
// and its lab seat's head to a table it may not write. Another clinic's
// writes and new connections, realtime's too, are answered beside each.
TEST_F(StandInKeptAliveTest, OneAccountsHeadsAndSlowBodiesLeaveAnotherClinicAnswered) {
  const BackendStandIn::Account free = standIn_->seedClinic(
      QStringLiteral("Free Dental"), QStringLiteral("free@clinic.test"), QStringLiteral("free-pass-1"));
  const QByteArray freeToken = tokenOf(free);
  const BackendStandIn::Account lab = standIn_->addMember(free.clinicId, QStringLiteral("lab@free.test"),
                                                          QStringLiteral("lab-pass-1"), QStringLiteral("lab"));
  const QByteArray labToken = tokenOf(lab);

  // Refused on its head, before a byte of its body.
  RawSender labWrite(standIn_->port());
  const QByteArray labHead = head("POST", "/rest/v1/patients", 33553408, labToken);
  labWrite.queue(labHead.constData(), labHead.size());
  ASSERT_TRUE(waitUntil([&] {
    labWrite.pump();
    return labWrite.status() != 0 || !labWrite.open();
  }));
  EXPECT_EQ(labWrite.status(), 403);

  const QByteArray piece(64 * 1024, ' ');
  {
    const QByteArray whole = head("POST", "/rest/v1/patients", 32 * kMiB, freeToken);
    std::vector<std::unique_ptr<RawSender>> heads;
    for (int i = 0; i < 8; ++i) {
      heads.push_back(std::make_unique<RawSender>(standIn_->port()));
      heads.back()->queue(whole.constData(), whole.size());
      heads.back()->queue(piece.constData(), piece.size());
    }
    ASSERT_TRUE(settle(heads));
    ASSERT_TRUE(waitUntil([&] { return standIn_->requestsUnderway() == 8; }));
    EXPECT_EQ(memberWrite(QStringLiteral("p-beside-heads")), 201);
    int ended = 0;
    for (auto& s : heads) ended += s->status() == 503 ? 1 : 0;
    EXPECT_EQ(ended, 1) << "one body past the free clinic's part made room, and no more";
  }

  ASSERT_TRUE(waitUntil([&] { return standIn_->requestsUnderway() == 0; }));
  const QByteArray slow = head("POST", "/rest/v1/patients", 1024, freeToken) + "[{";
  std::vector<std::unique_ptr<RawSender>> bodies;
  for (int address = 2; address <= 5; ++address)
    for (int i = 0; i < standIn_->httpLimits().halfOpenPerPeer; ++i) {
      bodies.push_back(std::make_unique<RawSender>(standIn_->port(), from(address).constData()));
      bodies.back()->queue(slow.constData(), slow.size());
      QCoreApplication::processEvents();
    }
  ASSERT_TRUE(waitUntil([&] {
    for (auto& s : bodies) s->pump();
    return standIn_->requestsUnderway() == standIn_->httpLimits().halfOpenTotal;
  })) << standIn_->requestsUnderway();

  EXPECT_EQ(memberWrite(QStringLiteral("p-beside-bodies"), QHostAddress(QStringLiteral("127.0.0.1"))), 201);
  EXPECT_EQ(memberWrite(QStringLiteral("p-beside-bodies-2"), QHostAddress(QStringLiteral("127.0.0.2"))), 201);
  RawSender realtime(standIn_->port(), "127.0.0.3");
  const QByteArray upgrade = "GET /realtime/v1/websocket?apikey=" + standIn_->anonKey().toUtf8() +
                             "&vsn=1.0.0 HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  realtime.queue(upgrade.constData(), upgrade.size());
  ASSERT_TRUE(waitUntil([&] {
    realtime.pump();
    return realtime.status() != 0 || !realtime.open();
  }));
  EXPECT_EQ(realtime.status(), 101);
  int ended = 0;
  for (auto& s : bodies) {
    s->answer();
    ended += s->open() ? 0 : 1;
  }
  EXPECT_GE(ended, 1);
  EXPECT_LE(ended, 3) << "a new connection closes one of the free clinic's slowest bodies at most";
}

// A free account's pages of 1,000 rows of 30 KB, asked for on 120
// connections that read nothing: a few answers are made, each waiting in a
// file, not in memory, and the rest wait for their clients to take those
// (pages nobody reads would take the read threads and the disk from every
// other clinic); a page holds its bytes' bound. The backend's memory grows
// by less than 96 MiB (the pages it was asked for are 3.4 GB together).
TEST_F(StandInKeptAliveTest, UnreadPagesKeepTheBackendsMemoryBounded) {
  const BackendStandIn::Account free = standIn_->seedClinic(
      QStringLiteral("Free Dental"), QStringLiteral("free@clinic.test"), QStringLiteral("free-pass-1"));
  const QByteArray freeToken = tokenOf(free);
  const QString notes(30 * 1024, u'x');
  QList<Json> rows;
  for (int i = 0; i < 1000; ++i)
    rows.append(Json{{"id", QStringLiteral("p-%1").arg(i)},
                     {"clinic_id", free.clinicId},
                     {"first_name", "Sara"},
                     {"notes", notes},
                     {"updated_at", "2025-01-01T08:00:00Z"}});
  standIn_->putRows(QStringLiteral("patients"), rows);
  rows.clear();

  const QByteArray page = request("GET", "/rest/v1/patients?select=*", {}, freeToken);
  const auto asked = [&] {
    const QList<QString> log = standIn_->requestLog();
    return std::count_if(log.begin(), log.end(),
                         [](const QString& line) { return line.startsWith(u"GET /rest/v1/patients?select=*"); });
  };
  ResidentPeak memory;
  std::vector<std::unique_ptr<RawSender>> unread;
  for (int i = 0; i < 120; ++i) {
    unread.push_back(std::make_unique<RawSender>(standIn_->port(), from(10 + i % 4).constData()));
    unread.back()->queue(page.constData(), page.size());
    unread.back()->pump();
    QCoreApplication::processEvents();
    memory.look();
  }
  ASSERT_TRUE(waitUntil(
      [&] {
        memory.look();
        return asked() == 120;
      },
      std::chrono::seconds(60)));
  // As many answers as the clinic may leave untaken are made and sent as
  // far as their clients take them; the other reads wait their turn.
  const int untaken = standIn_->httpLimits().untakenReadsPerClinic;
  EXPECT_TRUE(waitUntil(
      [&] {
        memory.look();
        return standIn_->httpAnswersBeingSent() == untaken && standIn_->readsQueued() == 120 - untaken;
      },
      std::chrono::seconds(30)))
      << standIn_->httpAnswersBeingSent() << " answers, " << standIn_->readsQueued() << " queued";
  EXPECT_LT(memory.growth(), 96 * kMiB + kFreedHeldBySanitizer);

  // The account's next read waits behind its own; another clinic's is answered.
  RawHttpConnection member(standIn_->port());
  EXPECT_EQ(member.exchange(request("GET", "/rest/v1/patients?select=id&limit=5", {}, token_)).status, 200);
  RawHttpConnection reader(standIn_->port());
  reader.send(page);
  EXPECT_TRUE(waitUntil([&] { return standIn_->readsQueued() == 121 - untaken; }, std::chrono::seconds(30)));
  EXPECT_EQ(standIn_->httpAnswersBeingSent(), untaken);
  EXPECT_FALSE(reader.hasAnswer());
  // Once those clients go, the reads they left are let go of: the reader's is answered.
  unread.clear();
  const RawHttpAnswer read = reader.answer();
  // Cut short of the rows that match: 206, so that its reader asks for the rest.
  ASSERT_EQ(read.status, 206);
  EXPECT_LE(read.body.size(), standIn_->httpLimits().pageBytes);
  const Json served = Json::parse(read.body.toStdString(), nullptr, false);
  ASSERT_TRUE(served.is_array());
  EXPECT_GT(served.size(), 100u);
  EXPECT_LT(served.size(), 1000u) << "the page is cut at its bytes";
  EXPECT_EQ(standIn_->readsQueued(), 0);
}

// A free account's writes grow its clinic's rows up to their bound, not
// past it: a write that would take them past is refused on its head, a
// small edit within it still lands, and another clinic writes as before.
TEST_F(StandInKeptAliveTest, AClinicsRowsHoldTheirBound) {
  standIn_->setRowQuota(2 * kMiB);
  const BackendStandIn::Account free = standIn_->seedClinic(
      QStringLiteral("Free Dental"), QStringLiteral("free@clinic.test"), QStringLiteral("free-pass-1"));
  const QByteArray freeToken = tokenOf(free);
  const auto write = [&](int first, int count, qint64 notesBytes) {
    Json rows = Json::array();
    for (int i = first; i < first + count; ++i)
      rows.push_back(Json{{"id", QStringLiteral("free-%1").arg(i)},
                          {"clinic_id", free.clinicId},
                          {"first_name", "Mina"},
                          {"notes", std::string(size_t(notesBytes), 'n')},
                          {"updated_at", "2025-01-02T08:00:00Z"}});
    RawHttpConnection connection(standIn_->port());
    return connection.exchange(request("POST", "/rest/v1/patients", toJsonText(rows).toUtf8(), freeToken));
  };
  EXPECT_EQ(write(0, 5, 300 * 1024).status, 201);
  const RawHttpAnswer past = write(5, 5, 300 * 1024);
  EXPECT_EQ(past.status, 507);
  EXPECT_TRUE(past.body.contains("53100")) << past.body.toStdString();
  EXPECT_FALSE(standIn_->row(QStringLiteral("patients"), QStringLiteral("free-5")));
  EXPECT_EQ(write(5, 1, 1000).status, 201) << "a small edit within the bound lands";
  EXPECT_EQ(memberWrite(QStringLiteral("p-beside-a-full-clinic")), 201);
}

// Last round's bounds, each of which a test fails without: strangers'
// bodies never count against the members' budget, one address holds no
// more than its share of the strangers', and a REST write holds 100 values
// for each row it may carry, not more.
TEST_F(StandInKeptAliveTest, StrangersBodiesHoldTheirOwnBudgetAndTheirAddresssShare) {
  local_backend::StandInLimits limits = standIn_->httpLimits();
  limits.bodyMemoryBytes = 8 * kMiB;  // a members' budget the strangers' alone could fill
  standIn_->stop();
  standIn_->setHttpLimits(limits);
  ASSERT_TRUE(standIn_->start());
  token_ = tokenOf(owner_);

  const QUrl dsn(standIn_->crashReportDsn());
  const QByteArray envelope = "POST /api" + dsn.path().toUtf8() +
                              "/envelope/ HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "Content-Type: application/x-sentry-envelope\r\nX-Sentry-Auth: Sentry sentry_key=" +
                              dsn.userName().toUtf8() + "\r\nContent-Length: " + QByteArray::number(2 * kMiB) +
                              "\r\n\r\n{";
  // Two bodies of 2 MiB from each of five addresses hold 20 MiB of the
  // strangers' budget; a third from the first address is past its share.
  std::vector<std::unique_ptr<RawSender>> strangers;
  for (int address = 0; address < 5; ++address)
    for (int i = 0; i < 2; ++i) {
      strangers.push_back(std::make_unique<RawSender>(standIn_->port(), from(10 + address).constData()));
      strangers.back()->queue(envelope.constData(), envelope.size());
      QCoreApplication::processEvents();
    }
  ASSERT_TRUE(waitUntil([&] {
    for (auto& s : strangers) s->pump();
    return standIn_->requestsUnderway() == 10;
  }));
  RawSender third(standIn_->port(), from(10).constData());
  third.queue(envelope.constData(), envelope.size());
  ASSERT_TRUE(waitUntil([&] {
    third.pump();
    return third.status() != 0 || !third.open();
  }));
  EXPECT_EQ(third.status(), 503) << "the address's share of 4 MiB is taken";
  for (auto& s : strangers) EXPECT_EQ(s->status(), 0) << "none of the others was ended";

  // A member's body of 6 MiB fits the members' 8 MiB, whatever the strangers hold.
  const QByteArray members = toJsonText(Json::array({Json{{"id", "p-large"},
                                                          {"clinic_id", owner_.clinicId},
                                                          {"first_name", "Sara"},
                                                          {"notes", std::string(6 * kMiB, 'n')},
                                                          {"updated_at", "2025-01-02T08:00:00Z"}}}))
                                 .toUtf8();
  RawHttpConnection member(standIn_->port());
  const RawHttpAnswer written = member.exchange(request("POST", "/rest/v1/patients", members, token_));
  EXPECT_EQ(written.status, 201) << written.body.left(200).toStdString();
}

// Every program of the clinic's computer calls from 127.0.0.1. A stranger
// there trickles 64 sign-in heads of 64 KiB bodies, which together hold the
// address's whole share of strangers' bodies, and opens each again as the
// server ends it; the members' sign-ins, each sent whole at once, are all
// answered beside them. (The address may keep more connections waiting
// here than by default, so that it is the bodies' share they meet, not the
// connections' cap.)
TEST_F(StandInKeptAliveTest, MembersSignInsBesideTrickledSignInHeadsAreAllAnswered) {
  local_backend::StandInLimits limits = standIn_->httpLimits();
  limits.halfOpenPerPeer = 128;
  standIn_->stop();
  standIn_->setHttpLimits(limits);
  ASSERT_TRUE(standIn_->start());
  constexpr int kHeads = 64;
  ASSERT_EQ(kHeads * 64 * 1024, limits.strangerBodyBytesPerPeer);
  const QByteArray trickled =
      head("POST", "/auth/v1/token?grant_type=password", 64 * 1024, {}) + R"({"email":"nobody@clinic.test",)";
  std::vector<std::unique_ptr<RawSender>> strangers(kHeads);
  int opened = 0;
  const auto reopenEnded = [&] {
    for (auto& s : strangers) {
      if (s && s->open() && s->status() == 0) continue;
      s = std::make_unique<RawSender>(standIn_->port());
      s->queue(trickled.constData(), trickled.size());
      ++opened;
    }
    return waitUntil([&] {
      for (auto& s : strangers) s->pump();
      return standIn_->requestsUnderway() == kHeads;
    });
  };
  const QByteArray signIn =
      request("POST", "/auth/v1/token?grant_type=password",
              toJsonText(Json{{"email", owner_.email}, {"password", owner_.password}}).toUtf8(), {});
  int answered = 0;
  for (int i = 0; i < 58; ++i) {
    ASSERT_TRUE(reopenEnded()) << "the stranger's heads hold the address's share again";
    RawHttpConnection member(standIn_->port());
    const RawHttpAnswer answer = member.exchange(signIn);
    answered += answer.status == 200 ? 1 : 0;
    EXPECT_EQ(answer.status, 200) << "sign-in " << i << ": " << answer.body.toStdString();
  }
  EXPECT_EQ(answered, 58);
  ASSERT_TRUE(reopenEnded());
  EXPECT_EQ(opened, kHeads + 58) << "each sign-in took the room of one trickled head, and the stranger kept the rest";
}

// One account's writes of a row of 99,000 small values each, sent at once,
// cost the loop every clinic shares by their values, not their bytes. Alone
// on the server they wait for nobody. Beside another clinic's writes a few
// are served at once, the rest wait for the account's share as the clock
// moves (past a few seconds' worth they are told to come back, 429 with
// Retry-After), and the other clinic's writes are answered while they wait.
TEST_F(StandInKeptAliveTest, OneAccountsManyValuedWritesWaitForItsOwnShare) {
  const auto manyValued = [&](const BackendStandIn::Account& account) {
    QByteArray values = R"([{"id":"many-values-)" + account.clinicId.toUtf8() + R"(","clinic_id":")" +
                        account.clinicId.toUtf8() +
                        R"(","first_name":"Mina","updated_at":"2026-01-01T00:00:00Z","notes":[0)";
    for (int i = 1; i < 99000 - 5; ++i) values += ",0";
    values += "]}]";
    return head("POST", "/rest/v1/patients", values.size(), tokenOf(account),
                "Prefer: resolution=merge-duplicates\r\n") +
           values;
  };
  const BackendStandIn::Account solo = standIn_->seedClinic(
      QStringLiteral("Solo Dental"), QStringLiteral("owner@solo.test"), QStringLiteral("solo-molar-canal-1"));
  const BackendStandIn::Account free = standIn_->seedClinic(
      QStringLiteral("Free Dental"), QStringLiteral("owner@free.test"), QStringLiteral("free-molar-canal-1"));
  const QByteArray soloWrite = manyValued(solo);
  const QByteArray freeWrite = manyValued(free);
  std::vector<std::unique_ptr<RawSender>> writes;
  const auto sendAll = [&](const QByteArray& write, int n) {
    writes.clear();
    for (int i = 0; i < n; ++i) {
      writes.push_back(std::make_unique<RawSender>(standIn_->port()));
      writes.back()->queue(write.constData(), write.size());
    }
  };
  const auto count = [&](int status) {
    return int(std::count_if(writes.begin(), writes.end(), [&](auto& w) {
      w->pump();
      return w->status() == status;
    }));
  };

  // Nobody else was served a moment ago: twelve writes of one account all go through.
  clock_->advance(std::chrono::seconds(1));
  sendAll(soloWrite, 12);
  EXPECT_TRUE(waitUntil([&] { return count(201) == 12; })) << count(201) << " served, " << count(429) << " refused";

  // Beside another clinic's writes.
  clock_->advance(std::chrono::seconds(60));
  EXPECT_EQ(memberWrite(QStringLiteral("p-before-many-values")), 201);
  constexpr int kWrites = 30;
  sendAll(freeWrite, kWrites);
  ASSERT_TRUE(waitUntil([&] { return count(201) >= 1 && count(429) >= 1 && standIn_->requestsUnderway() == 0; }))
      << count(201) << " served, " << count(429) << " refused";
  const int served = count(201);
  const int refused = count(429);
  EXPECT_LE(served, 3) << "a few are served at once";
  const int waiting = kWrites - served - refused;
  EXPECT_GT(waiting, 0);
  for (auto& w : writes)
    if (w->status() == 429) EXPECT_TRUE(w->answer().toLower().contains("retry-after:")) << w->answer().left(300).data();
  EXPECT_EQ(memberWrite(QStringLiteral("p-beside-many-values")), 201) << "another clinic's write is answered at once";
  EXPECT_EQ(count(201), served) << "the account's writes still wait for its share";

  // The clock moves on at each look, the other clinic writing all the
  // while; each waiting write is served in its turn.
  qint64 movedMs = 0;
  int other = 0;
  EXPECT_TRUE(waitUntil([&] {
    clock_->advance(std::chrono::milliseconds(50));
    movedMs += 50;
    memberWrite(QStringLiteral("p-other-%1").arg(++other));
    return count(201) == served + waiting;
  })) << count(201)
      << " of " << served + waiting;
  EXPECT_EQ(count(429), refused);
  // Past the 250,000 values it may spend at once, 100,000 values a second.
  EXPECT_GE(movedMs, (served + waiting - 1) * 990 - 2600) << "each waited for the account's share";
}

// A lone clinic's many-valued writes, one after another as a push sends
// them, beside what does not write with them: anonymous requests for the
// update's manifest, a colleague's reads and small writes, another clinic's
// reads. The clock never moves, so a write that waited for a turn would
// never be answered: each is answered, as alone on the server.
TEST_F(StandInKeptAliveTest, ALoneClinicsWritesWaitForNoReadsAnonymousCallersOrColleagues) {
  const BackendStandIn::Account colleague =
      standIn_->addMember(owner_.clinicId, QStringLiteral("desk@clinic.test"), QStringLiteral("desk-molar-canal-7"),
                          QStringLiteral("receptionist"), QStringLiteral("Desk"), QStringLiteral("desk"));
  const BackendStandIn::Account other = standIn_->seedClinic(
      QStringLiteral("Other Dental"), QStringLiteral("owner@other.test"), QStringLiteral("other-molar-canal-1"));
  const QByteArray colleagueToken = tokenOf(colleague);
  const QByteArray otherToken = tokenOf(other);
  QByteArray values = R"([{"id":"many-values","clinic_id":")" + owner_.clinicId.toUtf8() +
                      R"(","first_name":"Mina","updated_at":"2026-01-01T00:00:00Z","notes":[0)";
  for (int i = 1; i < 99000 - 5; ++i) values += ",0";
  values += "]}]";
  const QByteArray write =
      head("POST", "/rest/v1/patients", values.size(), token_, "Prefer: resolution=merge-duplicates\r\n") + values;
  const auto exchange = [&](const QByteArray& bytes) {
    RawHttpConnection connection(standIn_->port());
    return connection.exchange(bytes).status;
  };
  const auto read = [&](const QByteArray& token) {
    return exchange(request("GET", "/rest/v1/patients?select=id&limit=5", {}, token));
  };
  clock_->advance(std::chrono::seconds(1));
  // Twelve writes of 99,000 values: well past what the account may spend at once.
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(exchange(kManifest), 200);
    ASSERT_EQ(read(colleagueToken), 200);
    ASSERT_EQ(read(otherToken), 200);
    const QByteArray row = toJsonText(Json{{"id", QStringLiteral("p-desk-%1").arg(i)},
                                           {"clinic_id", owner_.clinicId},
                                           {"first_name", "Sara"},
                                           {"updated_at", "2025-01-02T08:00:00Z"}})
                               .toUtf8();
    ASSERT_EQ(exchange(request("POST", "/rest/v1/patients", row, colleagueToken)), 201);
    RawSender sender(standIn_->port());
    sender.queue(write.constData(), write.size());
    ASSERT_TRUE(waitUntil([&] {
      sender.pump();
      return sender.status() != 0;
    })) << "the write waited for a turn";
    EXPECT_EQ(sender.status(), 201) << sender.answer().left(300).data();
  }
}

TEST_F(StandInKeptAliveTest, ARestWriteHoldsAHundredValuesForEachRowItMayCarry) {
  const int perWrite = standIn_->httpLimits().rowsPerRequest * 100;
  const struct {
    const char* name;
    int values;
    bool refused;  // by its count, before it is read
  } cases[] = {
      {"within the bound", perWrite - 100, false},
      {"past it", perWrite + 1000, true},
      {"twice the bound", 2 * perWrite, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One row whose one column holds a list of numbers: a write the row's
    // own checks refuse, once it is counted and read.
    QByteArray body = R"([{"id":"p-values","clinic_id":")" + owner_.clinicId.toUtf8() + R"(","first_name":[0)";
    for (int i = 1; i < c.values; ++i) body += ",0";
    body += "]}]";
    RawHttpConnection connection(standIn_->port());
    const RawHttpAnswer answer = connection.exchange(request("POST", "/rest/v1/patients", body, token_));
    EXPECT_NE(answer.status, 0);
    EXPECT_EQ(answer.status == 413 && answer.body.contains("too many values"), c.refused)
        << answer.status << answer.body.left(200).toStdString();
  }
}

}  // namespace
}  // namespace qiv::test
