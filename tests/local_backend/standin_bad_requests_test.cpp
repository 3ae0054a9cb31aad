// The local backend against requests no client of ours sends: each one is
// answered with its status (the connection closed where the request cannot
// be read on), and the server answers the next caller as before.

#include "backend/backend_client.h"
#include "local_backend/standin_clock.h"
#include "local_backend/standin_crash_reports.h"
#include "support/backend/backend_fixture.h"
#include "support/backend/raw_http.h"
#include "support/qstring_printer.h"

#include <QUrl>

namespace qiv::test {
namespace {

// Sends hand-written HTTP to the backend over raw sockets, so that requests a proper client would
// never form can be tested. SetUp() collects this run's keys and token, the builders put them into
// request templates, and each test compares the answers and the state of the connection. Templates
// keep their placeholders until fill() replaces them.
class StandInBadRequestTest : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    token_ = signedInClient(owner_).auth().currentSession()->accessToken.toUtf8();
    const QUrl dsn(standIn_->crashReportDsn());
    // The crash report address carries the key as its user name and the project as its path.
    // mid(1) drops the leading slash, so a path of "/7" gives "7".
    crashKey_ = dsn.userName().toUtf8();
    crashProject_ = dsn.path().mid(1).toUtf8();
  }

  // "{key}", "{token}", "{crash_key}" and "{project}" stand for this run's values.
  QByteArray fill(QByteArray request) const {
    // Works on its own copy of the request. A request without placeholders comes back unchanged,
    // so filling one twice does no harm.
    return request.replace("{key}", standIn_->anonKey().toUtf8())
        .replace("{token}", token_)
        .replace("{crash_key}", crashKey_)
        .replace("{project}", crashProject_);
  }
  // The query is put in as it stands, without any encoding, so malformed filters reach the server
  // exactly as written. The key and the token are valid, which leaves the query as the only reason
  // for a refusal.
  QByteArray restGet(const QByteArray& query) const {
    return fill("GET /rest/v1/patients?" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: {key}\r\n" +
                "Authorization: Bearer {token}\r\n\r\n");
  }
  // The length is counted before fill() runs, so a placeholder inside the body would make it
  // wrong; keep them to the headers and the query. Each header passed in must end with its own
  // line break.
  QByteArray crashPost(const QByteArray& headers, const QByteArray& body, const QByteArray& query = {}) const {
    return fill("POST /api/{project}/envelope/" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers +
                "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
  }
  // A plain request any caller with the key may make.
  QByteArray ping() const { return fill("HEAD /rest/v1/ HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: {key}\r\n\r\n"); }
  // Uses a new connection, so the result does not depend on what the request under test did to its
  // own.
  bool stillAnswers() {
    RawHttpConnection fresh(standIn_->port());
    return fresh.exchange(ping()).status == 200;
  }

  QByteArray token_, crashKey_, crashProject_;
};

// For a depth of 2 this gives and=(and(and(id.eq.1))). The brackets balance at every depth, so a
// refusal is about the nesting and not about the syntax.
QByteArray nestedAnd(int depth) {
  return "and=(" + QByteArray("and(").repeated(depth) + "id.eq.1" + QByteArray(")").repeated(depth) + ")";
}

// For 2 items this gives id=in.("x","x","y"). Each item adds four characters, so 9000 of them make
// a well-formed filter of about 36,000 characters. The closing "y" avoids a trailing comma.
QByteArray longInList(int items) { return "id=in.(" + QByteArray("\"x\",").repeated(items) + "\"y\")"; }

// A valid envelope of three lines: its header, an item header that announces 2 bytes, and the 2
// bytes "{}". The announced length must match the item.
const QByteArray kEnvelope = R"({"event_id":"e1"})"
                             "\n"
                             R"({"type":"event","length":2})"
                             "\n{}\n";
// Ends with its line break, so further headers can be appended directly.
const QByteArray kCrashAuth = "X-Sentry-Auth: Sentry sentry_version=7, sentry_key={crash_key}\r\n";

TEST_F(StandInBadRequestTest, EachIsAnsweredAndTheServerAnswersOn) {
  struct Case {
    const char* name;
    QByteArray request;
    int status;
    bool closes;       // the request cannot be read on: the connection ends
    const char* code;  // the REST interface's code of the answer, when it has one
  };
  // The numbers sit at edges. 9223372036854775807 still fits a signed 64-bit length and is refused
  // as too large with 413, while 99999999999999999999 does not fit and is a malformed request,
  // 400. 33554433 is one byte more than 32 MiB. The size cases send almost no body, so the refusal
  // must follow from the announced length.
  const Case cases[] = {
      {"unknown is value", restGet("deleted=is.maybe"), 400, false, "PGRST100"},
      {"negative offset", restGet("offset=-1"), 400, false, "PGRST100"},
      {"limit not a number", restGet("limit=ten"), 400, false, "PGRST100"},
      {"negative limit", restGet("limit=-2"), 400, false, "PGRST100"},
      {"offset past every count", restGet("offset=99999999999999999999"), 400, false, "PGRST100"},
      {"logic nested too deep", restGet(nestedAnd(40)), 400, false, "PGRST100"},
      {"filter too long", restGet(longInList(9000)), 400, false, "PGRST100"},
      {"unbalanced logic", restGet("or=(id.eq.1"), 400, false, "PGRST100"},
      {"header block over budget",
       fill("GET /rest/v1/ HTTP/1.1\r\napikey: {key}\r\nX-Filler: " + QByteArray(70 * 1024, 'a') + "\r\n\r\n"), 431,
       true, ""},
      {"header block never ending", "GET /rest/v1/ HTTP/1.1\r\nX-Filler: " + QByteArray(70 * 1024, 'a'), 431, true, ""},
      {"largest length there is",
       fill("POST /rest/v1/patients HTTP/1.1\r\napikey: {key}\r\nContent-Length: 9223372036854775807\r\n\r\n{}"), 413,
       true, ""},
      {"body over budget",
       fill("POST /rest/v1/patients HTTP/1.1\r\napikey: {key}\r\nContent-Length: 33554433\r\n\r\n[]"), 413, true, ""},
      {"length past 64 bits", "POST /rest/v1/patients HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", 400,
       true, ""},
      {"length not a number", "POST /rest/v1/patients HTTP/1.1\r\nContent-Length: ten\r\n\r\n", 400, true, ""},
      {"negative length", "POST /rest/v1/patients HTTP/1.1\r\nContent-Length: -5\r\n\r\n", 400, true, ""},
      {"two lengths", "POST /rest/v1/patients HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}", 400, true,
       ""},
      {"chunked body", "POST /rest/v1/patients HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", 501,
       true, ""},
      {"no request line", "HELLO\r\n\r\n", 400, true, ""},
      {"target not a path", "GET rest/v1 HTTP/1.1\r\n\r\n", 400, true, ""},
      {"header without a colon", "GET /rest/v1/ HTTP/1.1\r\nno colon here\r\n\r\n", 400, true, ""},
      {"folded header", "GET /rest/v1/ HTTP/1.1\r\nX-A: 1\r\n  2\r\n\r\n", 400, true, ""},
      // Refused on its head, before its body is read.
      {"crash report without key", crashPost("Content-Type: application/x-sentry-envelope\r\n", kEnvelope), 401, true,
       ""},
      {"crash report with another key",
       crashPost("X-Sentry-Auth: Sentry sentry_version=7, sentry_key=pubkey\r\n", kEnvelope), 403, true, ""},
      {"crash report as a plain form",
       crashPost("Content-Type: application/x-www-form-urlencoded\r\n", kEnvelope, "?sentry_key={crash_key}"), 415,
       false, ""},
      {"crash report as plain text", crashPost("Content-Type: text/plain\r\n", kEnvelope, "?sentry_key={crash_key}"),
       415, false, ""},
      {"crash item longer than the envelope",
       crashPost(kCrashAuth, "{}\n{\"type\":\"event\",\"length\":9223372036854775800}\n{}\n"), 400, false, ""},
      {"crash item of negative length", crashPost(kCrashAuth, "{}\n{\"type\":\"event\",\"length\":-4}\n{}\n"), 400,
       false, ""},
      {"crash report over its size",
       crashPost(kCrashAuth, R"({"event_id":"e2"})"
                             "\n" +
                                 QByteArray(1024 * 1024, ' ')),
       413, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case has a connection of its own, since many of them end with the server closing it.
    RawHttpConnection connection(standIn_->port());
    // Filled here as well, because some requests in the table are plain literals that did not pass
    // through a builder.
    const RawHttpAnswer answer = connection.exchange(fill(c.request));
    EXPECT_EQ(answer.status, c.status);
    // An empty code has a null as its first character, so the body is checked only for cases that
    // name one.
    if (*c.code)
      EXPECT_EQ(jsonString(jsonObjectOrEmpty(QString::fromUtf8(answer.body)), "code"), QString::fromUtf8(c.code));
    if (c.closes) {
      EXPECT_TRUE(connection.closedByServer());
    } else {
      // The same connection reads on.
      EXPECT_EQ(connection.exchange(ping()).status, 200);
    }
    // Asked after every case, not once at the end, so that a request that brings the server down
    // is reported under its own name.
    EXPECT_TRUE(stillAnswers());
  }
  // None of the refused crash reports may have been stored.
  EXPECT_TRUE(local_backend::crashEnvelopes(*standIn_).isEmpty());
}

TEST_F(StandInBadRequestTest, CrashReportsOfTheProjectAreKeptUpToABound) {
  RawHttpConnection connection(standIn_->port());
  // The app's client signs with the header; a browser's with the query and a JSON type.
  EXPECT_EQ(
      connection.exchange(crashPost(kCrashAuth + "Content-Type: application/x-sentry-envelope\r\n", kEnvelope)).status,
      200);
  EXPECT_EQ(
      connection.exchange(crashPost("Content-Type: application/json\r\n", kEnvelope, "?sentry_key={crash_key}")).status,
      200);
  // With the two reports above, 122 are sent and all are accepted with 200: reaching the bound
  // does not refuse a report, it pushes out the oldest.
  for (int i = 0; i < 120; ++i) {
    const QByteArray envelope = "{\"event_id\":\"n" + QByteArray::number(i) + "\"}\n{\"type\":\"event\"}\n{}\n";
    ASSERT_EQ(connection.exchange(crashPost(kCrashAuth, envelope)).status, 200);
  }
  const auto kept = local_backend::crashEnvelopes(*standIn_);
  // Fatal, because first() and last() below need a list that is not empty.
  ASSERT_EQ(kept.size(), 100);
  EXPECT_EQ(jsonString(kept.last().header, "event_id"), QStringLiteral("n119"));
  // The two earliest reports and n0 to n19 are the 22 dropped, which leaves n20 to n119, exactly
  // 100 in order of arrival.
  EXPECT_EQ(jsonString(kept.first().header, "event_id"), QStringLiteral("n20"));
}

// Bodies within budget are read whole, in pieces as they come; a storage
// upload may be larger than any other body and goes to disk.
TEST_F(StandInBadRequestTest, PipelinedRequestsAreAnsweredInOrder) {
  RawHttpConnection connection(standIn_->port());
  // All four requests leave in one write, before any answer is read. The third is the only faulty
  // one, so the place of the 400 shows the order, and the 200 after it shows that a bad query does
  // not end the connection.
  connection.send(restGet("limit=1") + ping() + restGet("offset=-3") + ping());
  EXPECT_EQ(connection.answer().status, 200);
  EXPECT_EQ(connection.answer().status, 200);
  EXPECT_EQ(connection.answer().status, 400);
  EXPECT_EQ(connection.answer().status, 200);
  EXPECT_TRUE(connection.isOpen());
}

// Starts a server of its own for each test, because these tests need limits of their own choosing.
// start() must come first in a test: it creates standIn_ and owner_, and it sets the limits before
// the server begins to listen. dir_ is declared before standIn_, so the server is destroyed before
// its folder is removed.
class StandInBudgetTest : public ::testing::Test {
 protected:
  void start(StandInLimits limits) {
    ASSERT_TRUE(dir_.isValid());
    standIn_ = std::make_unique<BackendStandIn>(dir_.path());
    standIn_->setHttpLimits(std::move(limits));
    ASSERT_TRUE(standIn_->start());
    owner_ = standIn_->seedClinic(QStringLiteral("Budget Dental"), QStringLiteral("budget@clinic.test"),
                                  QStringLiteral("budget-pass-1"));
  }
  QByteArray withKey(QByteArray request) const { return request.replace("{key}", standIn_->anonKey().toUtf8()); }

  QTemporaryDir dir_;
  std::unique_ptr<BackendStandIn> standIn_;
  BackendStandIn::Account owner_;
};

// On a clock the test moves: the limit is reached by moving the clock past
// it once the server holds the half request, never by waiting.
TEST_F(StandInBudgetTest, ARequestLeftHalfSentIsAnsweredWithATimeout) {
  // Shared between the test and the server: the server measures idle time on it, and it moves only
  // when the test advances it.
  const auto clock = std::make_shared<StandInManualClock>();
  StandInLimits limits;
  limits.idleTimeoutMs = 200;
  limits.idleClock = clock;
  start(limits);
  // The two ways to stop halfway: the first request lacks the blank line that ends its headers,
  // and the second announces 10 bytes of body but sends only 5.
  const QByteArray halves[] = {
      "GET /rest/v1/ HTTP/1.1\r\nHost: 127.0.0.1\r\n",
      withKey("POST /functions/v1/resolve-username HTTP/1.1\r\napikey: {key}\r\nContent-Length: 10\r\n\r\n{\"id\""),
  };
  for (const QByteArray& half : halves) {
    SCOPED_TRACE(half.constData());
    RawHttpConnection connection(standIn_->port());
    connection.send(half);
    // The clock may move only once the server holds the half request. Advanced earlier, the time
    // would not count towards this request's limit.
    ASSERT_TRUE(waitUntil([&] { return standIn_->requestsUnderway() == 1; }));
    // 199 ms is one short of the limit of 200, so the request must still be open; the next single
    // millisecond reaches it.
    clock->advance(std::chrono::milliseconds(199));
    EXPECT_EQ(standIn_->requestsUnderway(), 1) << "ended before its limit";
    EXPECT_TRUE(connection.isOpen());
    clock->advance(std::chrono::milliseconds(1));
    // Checked without waiting, since the limit takes effect while the clock is being advanced.
    EXPECT_EQ(standIn_->requestsUnderway(), 0);
    EXPECT_EQ(connection.answer().status, 408);
    EXPECT_TRUE(connection.closedByServer());
  }
  RawHttpConnection quiet(standIn_->port());
  // A connection that has sent nothing is counted apart from requests under way, so this wait uses
  // the other counter.
  ASSERT_TRUE(waitUntil([&] { return standIn_->connectionsAwaitingRequest() == 1; }));
  clock->advance(std::chrono::milliseconds(200));
  EXPECT_TRUE(quiet.closedByServer());  // nothing sent at all: closed without a word
  RawHttpConnection fresh(standIn_->port());
  EXPECT_EQ(fresh.exchange(withKey("HEAD /rest/v1/ HTTP/1.1\r\napikey: {key}\r\n\r\n")).status, 200);
  // The connections that timed out must not leave their limits behind on the clock. The one that
  // remains belongs to the fresh connection, which is still open after its answer.
  EXPECT_EQ(clock->armedCount(), 1) << "only the served connection's limit is left";
}

TEST_F(StandInBudgetTest, AStorageUploadMayExceedTheBodyBudgetAndLandsWhole) {
  StandInLimits limits;
  // The upload below is 300 KiB, which lies between these two limits: too much for an ordinary
  // body at 64 KiB, but allowed for an upload at 1 MiB.
  limits.bodyBytes = 64 * 1024;
  limits.uploadBytes = 1024 * 1024;
  start(limits);
  // Declared before the client, which holds a pointer to it and so must be destroyed first.
  InMemorySecureStorage storage;
  BackendConfig config;
  config.baseUrl = standIn_->baseUrl();
  config.anonKey = standIn_->anonKey();
  BackendClient client(config, &storage);
  runTask(client.auth().signInWithPassword(owner_.email, owner_.password));
  const FunctionResponse addresses =
      runTask(client.functions().invoke(QStringLiteral("generate-r2-upload-url"),
                                        Json{{"filename", "scan.bin"}, {"contentType", "application/octet-stream"}}));
  const QUrl upload(jsonString(addresses.data, "uploadUrl"));
  ASSERT_TRUE(upload.isValid());

  QByteArray bytes(300 * 1024, Qt::Uninitialized);
  // Gives every byte of the uninitialised buffer a value. The pattern repeats every 251 bytes,
  // which does not divide the 50 KiB pieces evenly, so a lost or swapped piece would change the
  // content.
  for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 31 % 251);
  // A request line takes only the path and query, so the scheme and host are removed; the encoded
  // form keeps any escapes as the server issued them.
  const QByteArray target = upload.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
  RawHttpConnection connection(standIn_->port());
  const QByteArray head = "PUT " + target +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\n" +
                          "Content-Length: " + QByteArray::number(bytes.size()) + "\r\n\r\n";
  // Sent in pieces, the way a large file leaves a client.
  connection.send(head);
  // Six pieces of 50 KiB make up the 300 KiB, after the head has announced the full length.
  for (qsizetype at = 0; at < bytes.size(); at += 50 * 1024) connection.send(bytes.mid(at, 50 * 1024));
  EXPECT_EQ(connection.answer().status, 200);
  // The stored object is compared byte for byte, so a truncated or reordered upload fails.
  EXPECT_EQ(standIn_->storedObject(jsonString(addresses.data, "publicUrl")), bytes);
  // Nothing may be left in the folder for incoming data once the upload has been stored.
  EXPECT_TRUE(QDir(dir_.path() + QStringLiteral("/incoming")).isEmpty());

  // The same size anywhere else is over budget; an upload over its own too.
  EXPECT_EQ(connection
                .exchange(withKey("POST /rest/v1/patients HTTP/1.1\r\napikey: {key}\r\nContent-Length: " +
                                  QByteArray::number(bytes.size()) + "\r\n\r\n"))
                .status,
            413);
  // A new connection is needed, since a request refused for its announced size ends the one it
  // came on.
  RawHttpConnection second(standIn_->port());
  // 1048577 is one byte over the upload limit of 1024 * 1024, so even the upload address refuses
  // it, on the announced length alone.
  EXPECT_EQ(second.exchange("PUT " + target + " HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n").status, 413);
}

}  // namespace
}  // namespace qiv::test
