// The local backend against single requests meant to stop it or take it
// over: values nested past any depth, and work a caller could make it do
// without bound. Each is answered (or refused) and the server answers the
// next caller as before.

#include "local_backend/standin_client_json.h"
#include "local_backend/standin_filters.h"
#include "local_backend/standin_password_hash.h"
#include "local_backend/standin_store.h"
#include "support/backend/backend_fixture.h"
#include "support/backend/raw_http.h"
#include "support/qstring_printer.h"

#include <QCoreApplication>
#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <random>

#include <sys/ioctl.h>
#include <sys/socket.h>

namespace qiv::test {
namespace {

// A websocket of the realtime service that sends frames as given and reads
// the server's frames as text.
class RealtimeSocket {
 public:
  explicit RealtimeSocket(const BackendStandIn& standIn) {
    QObject::connect(&socket_, &QWebSocket::textMessageReceived,
                     [this](const QString& text) { received_.append(text); });
    socket_.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/realtime/v1/websocket?apikey=%2&vsn=1.0.0")
                          .arg(standIn.port())
                          .arg(standIn.anonKey())));
    opened_ = waitUntil([this] { return socket_.state() == QAbstractSocket::ConnectedState; });
  }
  bool opened() const { return opened_; }
  bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
  void sendText(const QByteArray& text) { socket_.sendTextMessage(QString::fromUtf8(text)); }
  void sendBinary(const QByteArray& bytes) { socket_.sendBinaryMessage(bytes); }
  // A heartbeat answered: the frames sent before it were read.
  bool heartbeat(int ref) {
    received_.clear();
    sendText(toJsonText(Json{{"topic", "phoenix"},
                             {"event", "heartbeat"},
                             {"payload", Json::object()},
                             {"ref", QString::number(ref)}})
                 .toUtf8());
    return waitUntil([&] {
      for (const QString& text : received_) {
        const Json frame = jsonObjectOrEmpty(text);
        if (jsonString(frame, "event") == u"phx_reply" && jsonString(frame, "ref") == QString::number(ref)) return true;
      }
      return false;
    });
  }
  // Whether the server ends the socket (waiting for it to do so).
  bool closedByServer() {
    return waitUntil([&] { return socket_.state() == QAbstractSocket::UnconnectedState; });
  }
  QWebSocket& socket() { return socket_; }

 private:
  QWebSocket socket_;
  QStringList received_;
  bool opened_ = false;
};

class StandInLimitsTest : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    token_ = signedInClient(owner_).auth().currentSession()->accessToken.toUtf8();
  }
  // A request with the project's key and, unless `anonymous`, the owner's token.
  QByteArray request(const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
                     bool anonymous = false) const {
    QByteArray out = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + standIn_->anonKey().toUtf8() +
                     "\r\nContent-Type: application/json\r\n";
    if (!anonymous) out += "Authorization: Bearer " + token_ + "\r\n";
    return out + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
  }
  QByteArray ping() const { return request("HEAD", "/rest/v1/", {}, true); }
  bool stillAnswers() {
    RawHttpConnection fresh(standIn_->port());
    return fresh.exchange(ping()).status == 200;
  }
  QByteArray patientRow(const QByteArray& id, const QByteArray& notes) const {
    return R"({"id":")" + id + R"(","clinic_id":")" + owner_.clinicId.toUtf8() +
           R"(","updated_at":"2025-01-01T08:00:00Z","notes":)" + notes + "}";
  }

  QByteArray token_;
};

QByteArray nestedArrays(int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); }
QByteArray nestedObjects(int depth) { return QByteArray(R"({"a":)").repeated(depth) + "1" + QByteArray(depth, '}'); }

// Far deeper than any stack holds a recursion per level; a 400 KB body is
// well inside the body budget. A REST write's nesting stays within the
// values its rows may hold, so that its depth is what refuses it.
constexpr int kDeep = 200000;
constexpr int kDeepWithinRestValues = 90000;

TEST_F(StandInLimitsTest, ValuesNestedPastTheDepthBoundAreRefusedAtEveryWayIn) {
  struct Case {
    const char* name;
    QByteArray request;
    int status;
  };
  const QByteArray deep = nestedArrays(kDeep);
  const QByteArray deepObject = nestedObjects(kDeep);
  const QByteArray deepRow = nestedArrays(kDeepWithinRestValues);
  const Case cases[] = {
      {"insert body", request("POST", "/rest/v1/patients", deepRow), 400},
      {"row value",
       request("POST", "/rest/v1/patients", "[" + patientRow("p-deep", nestedObjects(kDeepWithinRestValues)) + "]"),
       400},
      {"update values", request("PATCH", "/rest/v1/patients?id=eq.p1", R"({"notes":)" + deepRow + "}"), 400},
      {"change feed parameters", request("POST", "/rest/v1/rpc/sync_pull", R"({"p_cursors":)" + deepObject + "}"), 400},
      {"procedure parameters", request("POST", "/rest/v1/rpc/register_clinic_device", deep), 400},
      {"sign-in past its route's budget", request("POST", "/auth/v1/token?grant_type=password", deep, true), 413},
      {"sign-in", request("POST", "/auth/v1/token?grant_type=password", nestedArrays(30000), true), 400},
      {"server function", request("POST", "/functions/v1/create-clinic", R"({"name":)" + deep + "}"), 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpConnection connection(standIn_->port());
    EXPECT_EQ(connection.exchange(c.request).status, c.status);
    EXPECT_TRUE(stillAnswers());
  }
  EXPECT_FALSE(standIn_->row(QStringLiteral("patients"), QStringLiteral("p-deep")));

  // Within the bound a value nests as the client sent it.
  const QByteArray allowed = nestedArrays(int(local_backend::kMaxClientJsonDepth) - 2);
  RawHttpConnection connection(standIn_->port());
  EXPECT_EQ(
      connection.exchange(request("POST", "/rest/v1/patients", "[" + patientRow("p-nested", allowed) + "]")).status,
      201);
  const auto stored = standIn_->row(QStringLiteral("patients"), QStringLiteral("p-nested"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(QByteArray::fromStdString(stored->at("notes").dump()), allowed);

  // A realtime frame: dropped, and the socket read on.
  RealtimeSocket socket(*standIn_);
  ASSERT_TRUE(socket.opened());
  // Within the websocket's message budget.
  socket.sendText(R"({"topic":"realtime:x","event":"phx_join","ref":"1","payload":)" + nestedObjects(kDeep / 2) + "}");
  socket.sendText(R"([null,"1","realtime:x","phx_join",)" + deep + "]");
  EXPECT_TRUE(socket.heartbeat(2));
  EXPECT_TRUE(stillAnswers());
}

// LIKE as the database reads it, by the definition: '%' any run, '_' one
// character, the whole value matched.
bool likeByDefinition(const QString& value, const QString& pattern) {
  std::vector<std::vector<char>> memo(size_t(value.size() + 1), std::vector<char>(size_t(pattern.size() + 1), -1));
  std::function<bool(qsizetype, qsizetype)> at = [&](qsizetype v, qsizetype p) -> bool {
    char& known = memo[size_t(v)][size_t(p)];
    if (known >= 0) return known;
    bool result;
    if (p == pattern.size()) result = v == value.size();
    else if (pattern[p] == u'%') result = at(v, p + 1) || (v < value.size() && at(v + 1, p));
    else result = v < value.size() && (pattern[p] == u'_' || pattern[p] == value[v]) && at(v + 1, p + 1);
    known = result;
    return result;
  };
  return at(0, 0);
}

bool likeMatches(const QString& value, const QString& pattern, const char* op = "like") {
  const auto condition = local_backend::parseFilter(QStringLiteral("v"), QString::fromLatin1(op) + u'.' + pattern);
  return condition && condition->matches(Json{{"v", value}});
}

TEST(StandInLike, MatchesAsTheDefinitionReadsIt) {
  struct Case {
    const char* value;
    const char* pattern;
    bool matches;
  };
  const Case cases[] = {
      {"Mina Karimi", "Mina%", true},
      {"Mina Karimi", "%Karimi", true},
      {"Mina Karimi", "%rim%", true},
      {"Mina Karimi", "Mina", false},
      {"Mina Karimi", "M_na K_rimi", true},
      {"Mina Karimi", "M_na%z", false},
      {"abab", "%ab", true},
      {"aaa", "%aa%aa%", false},
      {"aaaa", "%aa%aa%", true},
      {"", "%", true},
      {"", "_", false},
      {"ab", "a%%b", true},
      {"abcabd", "%abd", true},
      {"abcabd", "a%b%d", true},
      {"x", "x*", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(likeMatches(QString::fromUtf8(c.value), QString::fromUtf8(c.pattern)), c.matches)
        << c.value << " like " << c.pattern;
  }
  EXPECT_TRUE(likeMatches(QStringLiteral("Mina KARIMI"), QStringLiteral("%karimi"), "ilike"));
  EXPECT_FALSE(likeMatches(QStringLiteral("Mina KARIMI"), QStringLiteral("%karimi")));
  // Pieces longer than a word of the search, with '_' among them.
  const QString longValue = QString(70, u'a') + u'b' + QString(70, u'a');
  EXPECT_TRUE(likeMatches(longValue, u'%' + QString(69, u'a') + u'_' + QString(70, u'a')));
  EXPECT_FALSE(likeMatches(longValue, u'%' + QString(71, u'a') + u'b' + u'%'));

  // Short texts over a small alphabet, every shape of pattern.
  std::mt19937 random(7);
  const auto text = [&](const QString& alphabet, int most) {
    QString out;
    for (int n = int(random() % (most + 1)); n > 0; --n) out += alphabet[int(random() % alphabet.size())];
    return out;
  };
  for (int i = 0; i < 4000; ++i) {
    const QString value = text(QStringLiteral("ab"), 9);
    const QString pattern = text(QStringLiteral("ab%_"), 7);
    ASSERT_EQ(likeMatches(value, pattern), likeByDefinition(value, pattern))
        << value.toStdString() << " like " << pattern.toStdString();
  }
}

// A pattern of 16,000 characters over a value of 50,000: a search that steps
// back at each mismatch costs their product (minutes here).
TEST_F(StandInLimitsTest, ALongPatternOverALongValueIsAnsweredAtOnce) {
  Json row = Json{{"id", "p-long"}, {"clinic_id", owner_.clinicId}, {"notes", std::string(50000, 'a')}};
  standIn_->putRow(QStringLiteral("patients"), row);
  const QByteArray pattern = "%" + QByteArray(15998, 'a') + "b%";
  RawHttpConnection connection(standIn_->port());
  const RawHttpAnswer answer =
      connection.exchange(request("GET", "/rest/v1/patients?select=id&notes=like." + QUrl::toPercentEncoding(pattern)));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(jsonArrayOrEmpty(QString::fromUtf8(answer.body)), Json::array());
  const RawHttpAnswer found = connection.exchange(request(
      "GET", "/rest/v1/patients?select=id&notes=like." + QUrl::toPercentEncoding("%" + QByteArray(15998, 'a'))));
  EXPECT_EQ(jsonArrayOrEmpty(QString::fromUtf8(found.body)), Json::array({Json{{"id", "p-long"}}}));
}

// A statement over many rows is ended at its time budget; what reads no row
// (a caller who may see none of them, a row named by its key) never meets it.
class StandInStatementBudgetTest : public StandInLimitsTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    standIn_ = std::make_unique<BackendStandIn>(dir_.path() + QStringLiteral("/standin"));
    local_backend::StandInLimits limits;
    limits.statementMs = 1;
    standIn_->setHttpLimits(limits);
    ASSERT_TRUE(standIn_->start());
    owner_ = standIn_->seedClinic(QStringLiteral("Lotus Dental"), QStringLiteral("owner@clinic.test"),
                                  QStringLiteral("owner-pass-1"), QStringLiteral("Dr Owner"));
    token_ = signedInClient(owner_).auth().currentSession()->accessToken.toUtf8();
    QList<Json> rows;
    for (int i = 0; i < 4000; ++i)
      rows.append(Json{{"id", "p" + std::to_string(i)},
                       {"clinic_id", owner_.clinicId},
                       {"full_name", "Patient " + std::to_string(i)},
                       {"notes", std::string(200, 'n')}});
    standIn_->putRows(QStringLiteral("patients"), rows);
  }
};

TEST_F(StandInStatementBudgetTest, OnlyStatementsThatReadManyRowsMeetIt) {
  const QString stranger = standIn_->createUser(QStringLiteral("stranger@mail.test"), QStringLiteral("stranger-pass"));
  BackendClient& outsider = newClient();
  runTask(outsider.auth().signInWithPassword(QStringLiteral("stranger@mail.test"), QStringLiteral("stranger-pass")));
  const QByteArray outsiderToken = outsider.auth().currentSession()->accessToken.toUtf8();
  const auto as = [&](QByteArray text, const QByteArray& token) {
    return text.replace("Bearer " + token_, "Bearer " + token);
  };
  const QByteArray pull = R"({"p_cursors":{"patients":{"since":"0"}}})";
  Json manyTables = Json::object();
  for (int i = 0; i < 300; ++i) manyTables["patients_" + std::to_string(i)] = Json{{"since", "0"}};
  const QByteArray hugePull = toJsonText(Json{{"p_cursors", manyTables}}).toUtf8();
  struct Case {
    const char* name;
    QByteArray request;
    int status;
    const char* body;  // the answer's JSON, when it is known
  };
  const Case cases[] = {
      {"a member's read of every row", request("GET", "/rest/v1/patients?full_name=like.*9*9*9*"), 500, ""},
      // Without an order or an exact count, the scan ends with its page.
      {"a member's page without an order", request("GET", "/rest/v1/patients?select=id&limit=3"), 200,
       R"([{"id":"p0"},{"id":"p1"},{"id":"p2"}])"},
      {"a member's page past an offset", request("GET", "/rest/v1/patients?select=id&limit=2&offset=5"), 200,
       R"([{"id":"p5"},{"id":"p6"}])"},
      {"a member's ordered page of every row", request("GET", "/rest/v1/patients?select=id&limit=3&order=full_name"),
       500, ""},
      {"a member's page with the exact count",
       request("GET", "/rest/v1/patients?select=id&limit=3")
           .replace("Content-Type:", "Prefer: count=exact\r\nContent-Type:"),
       500, ""},
      {"a pull naming hundreds of tables", request("POST", "/rest/v1/rpc/sync_pull", hugePull), 400, ""},
      {"a member's read of one row by id", request("GET", "/rest/v1/patients?select=id&id=eq.p3999"), 200,
       R"([{"id":"p3999"}])"},
      {"a member's read of rows by ids", request("GET", "/rest/v1/patients?select=id&id=in.(p7,p3)"), 200,
       R"([{"id":"p3"},{"id":"p7"}])"},
      {"anonymous read", request("GET", "/rest/v1/patients?full_name=like.*9*", {}, true), 200, "[]"},
      {"read of an account in no clinic", as(request("GET", "/rest/v1/patients?full_name=like.*9*"), outsiderToken),
       200, "[]"},
      {"its own profile", as(request("GET", "/rest/v1/profiles?select=id"), outsiderToken), 200, ""},
      {"anonymous pull", request("POST", "/rest/v1/rpc/sync_pull", pull, true), 200, ""},
      {"pull of an account in no clinic", as(request("POST", "/rest/v1/rpc/sync_pull", pull), outsiderToken), 200, ""},
  };
  RawHttpConnection connection(standIn_->port());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RawHttpAnswer answer = connection.exchange(c.request);
    EXPECT_EQ(answer.status, c.status);
    if (c.status == 500) EXPECT_EQ(jsonString(jsonObjectOrEmpty(QString::fromUtf8(answer.body)), "code"), u"57014");
    if (*c.body)
      EXPECT_EQ(jsonArrayOrEmpty(QString::fromUtf8(answer.body)), jsonArrayOrEmpty(QString::fromUtf8(c.body)));
  }
  const RawHttpAnswer own = connection.exchange(as(request("GET", "/rest/v1/profiles?select=id"), outsiderToken));
  EXPECT_EQ(jsonArrayOrEmpty(QString::fromUtf8(own.body)), Json::array({Json{{"id", stranger}}}));
  const RawHttpAnswer empty = connection.exchange(request("POST", "/rest/v1/rpc/sync_pull", pull, true));
  EXPECT_EQ(jsonObjectOrEmpty(QString::fromUtf8(empty.body))["tables"]["patients"]["rows"], Json::array());
}

// A read that scans a table runs on a connection and thread of its own: a
// caller's read of every row, held before its first row, keeps nobody else
// waiting (a read by id, a page by stamps, a pull, a write are answered
// meanwhile), and answers once it goes on.
TEST_F(StandInStatementBudgetTest, AScanningReadHoldsUpNoOtherCaller) {
  local_backend::StandInLimits limits;
  standIn_->setHttpLimits(limits);
  standIn_->setReadsHeld(true);
  RawHttpConnection scanning(standIn_->port());
  scanning.send(request("GET", "/rest/v1/patients?select=id&full_name=like.*Patient%20399*&order=id.desc"));
  ASSERT_TRUE(waitUntil([&] { return standIn_->readsWaiting() == 1; }));
  RawHttpConnection other(standIn_->port());
  const QByteArray stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8();
  struct Call {
    const char* what;
    QByteArray request;
    int status;
  };
  const Call calls[] = {
      {"a read by id", request("GET", "/rest/v1/patients?select=id&id=eq.p7"), 200},
      {"a page by stamps", request("GET", "/rest/v1/patients?select=id&order=updated_at.asc,id.asc&limit=5"), 200},
      {"a pull", request("POST", "/rest/v1/rpc/sync_pull", R"({"p_cursors":{"patients":{"since":"0"}},"p_limit":5})"),
       200},
      {"a write of a row",
       request("PATCH", "/rest/v1/patients?id=eq.p9", R"({"full_name":"Patient nine","updated_at":")" + stamp + "\"}"),
       204},
  };
  for (const Call& c : calls) EXPECT_EQ(other.exchange(c.request).status, c.status) << c.what;
  EXPECT_FALSE(scanning.hasAnswer()) << "the held read answered";
  standIn_->setReadsHeld(false);
  const RawHttpAnswer scanned = scanning.answer();
  EXPECT_EQ(scanned.status, 200);
  EXPECT_EQ(jsonArrayOrEmpty(QString::fromUtf8(scanned.body)),
            Json::parse(R"([{"id":"p3999"},{"id":"p3998"},{"id":"p3997"},{"id":"p3996"},{"id":"p3995"},
                           {"id":"p3994"},{"id":"p3993"},{"id":"p3992"},{"id":"p3991"},{"id":"p3990"},{"id":"p399"}])"));
}

// A write carries so many rows, and a page answers so many, at most: a
// write past the bound is refused with it before its body is parsed, and a
// read or a pull asking for more gets a page of the bound.
TEST_F(StandInLimitsTest, RowsPerWriteAndPerPageAreBounded) {
  const auto rowsOf = [this](int from, int count) {
    QByteArray body = "[";
    for (int i = from; i < from + count; ++i) {
      if (body.size() > 1) body += ',';
      body += patientRow("p" + QByteArray::number(i), R"("n")");
    }
    return body + ']';
  };
  RawHttpConnection connection(standIn_->port());
  const auto refused = connection.exchange(request("POST", "/rest/v1/patients", rowsOf(0, 1001)));
  EXPECT_EQ(refused.status, 413);
  EXPECT_TRUE(refused.body.contains("1000")) << refused.body.toStdString();
  EXPECT_TRUE(standIn_->rows(QStringLiteral("patients")).isEmpty());
  for (int from = 0; from < 1200; from += 600)
    ASSERT_EQ(
        RawHttpConnection(standIn_->port()).exchange(request("POST", "/rest/v1/patients", rowsOf(from, 600))).status,
        201);
  const auto countRows = [](const QByteArray& body) {
    const Json rows = Json::parse(body.toStdString(), nullptr, false);
    return rows.is_array() ? int(rows.size()) : -1;
  };
  EXPECT_EQ(
      countRows(RawHttpConnection(standIn_->port()).exchange(request("GET", "/rest/v1/patients?limit=5000")).body),
      1000);
  EXPECT_EQ(countRows(RawHttpConnection(standIn_->port()).exchange(request("GET", "/rest/v1/patients")).body), 1000);
  const auto pulled = RawHttpConnection(standIn_->port())
                          .exchange(request("POST", "/rest/v1/rpc/sync_pull",
                                            R"({"p_cursors":{"patients":{"since":"0"}},"p_limit":100000})"));
  const Json feed = Json::parse(pulled.body.toStdString(), nullptr, false);
  EXPECT_EQ(feed["tables"]["patients"]["rows"].size(), 1000u);
  EXPECT_EQ(feed["tables"]["patients"]["more"], true);
  // A removal or an edit of more rows than the bound is refused whole.
  QByteArray ids;
  for (int i = 0; i < 1001; ++i) ids += (i ? "," : "") + QByteArray("p") + QByteArray::number(i);
  EXPECT_EQ(
      RawHttpConnection(standIn_->port()).exchange(request("DELETE", "/rest/v1/patients?id=in.(" + ids + ")")).status,
      413);
  EXPECT_EQ(RawHttpConnection(standIn_->port())
                .exchange(request("PATCH", "/rest/v1/patients?notes=eq.n",
                                  R"({"notes":"m","updated_at":"2025-01-02T08:00:00Z"})"))
                .status,
            413);
  EXPECT_EQ(standIn_->rows(QStringLiteral("patients")).size(), 1200);
  EXPECT_TRUE(stillAnswers());
}

TEST_F(StandInLimitsTest, TheRequestLogKeepsLinesOfBoundedLength) {
  const QByteArray longQuery = "select=id&full_name=eq." + QByteArray(30 * 1024, 'x');
  RawHttpConnection connection(standIn_->port());
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(connection.exchange(request("GET", "/rest/v1/patients?" + longQuery)).status, 200);
  const QList<QString> log = standIn_->requestLog();
  ASSERT_GE(log.size(), 3);
  for (qsizetype i = log.size() - 3; i < log.size(); ++i) {
    EXPECT_TRUE(log[i].startsWith(u"GET /rest/v1/patients?select=id&full_name=eq.xxx"));
    EXPECT_LE(log[i].size(), 2049);
  }
}

// Bodies are read only once their head is accepted: the project's key on the
// service's routes, a signed address for an upload, the route's budget.
TEST_F(StandInLimitsTest, ABodyIsRefusedByItsHeadBeforeAByteOfItIsRead) {
  const FunctionResponse addresses = runTask(signedInClient(owner_).functions().invoke(
      QStringLiteral("generate-r2-upload-url"), Json{{"filename", "scan.bin"}, {"contentType", "image/png"}}));
  const QByteArray signedTarget =
      QUrl(jsonString(addresses.data, "uploadUrl")).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
  ASSERT_FALSE(signedTarget.isEmpty());
  const QByteArray forged = signedTarget.left(signedTarget.indexOf("token=") + 6) + "AAAA" +
                            signedTarget.mid(signedTarget.indexOf("&expires="));
  const auto head = [](const QByteArray& line, const QByteArray& headers, qint64 length) {
    return line + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "Content-Length: " + QByteArray::number(length) +
           "\r\n\r\n";
  };
  const QByteArray key = "apikey: " + standIn_->anonKey().toUtf8() + "\r\n";
  struct Case {
    const char* name;
    QByteArray head;  // sent alone: the body never comes
    int status;
  };
  const Case cases[] = {
      {"an upload without a signature",
       head("PUT /storage/v1/upload/" + owner_.clinicId.toUtf8() + "/record/a.bin", {}, qint64(4) << 30), 403},
      {"an upload with a forged signature", head("PUT " + forged, {}, qint64(4) << 30), 403},
      {"a table write without the key", head("POST /rest/v1/patients", {}, 16 << 20), 401},
      {"a table write with another key", head("POST /rest/v1/patients", "apikey: other\r\n", 16 << 20), 401},
      {"a sign-in without the key", head("POST /auth/v1/token?grant_type=password", {}, 1000), 401},
      {"a function without the key", head("POST /functions/v1/create-clinic", {}, 1000), 401},
      {"a sign-in past its route's budget", head("POST /auth/v1/token?grant_type=password", key, 200 * 1024), 413},
      {"a function past its route's budget", head("POST /functions/v1/send-sms", key, 8 << 20), 413},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpConnection connection(standIn_->port());
    EXPECT_EQ(connection.exchange(c.head).status, c.status);
    EXPECT_TRUE(connection.closedByServer());
    EXPECT_TRUE(QDir(dir_.path() + QStringLiteral("/standin/incoming")).isEmpty());
  }
  // The signed address takes its upload.
  RawHttpConnection connection(standIn_->port());
  EXPECT_EQ(connection.exchange(head("PUT " + signedTarget, {}, 5) + "12345").status, 200);
  EXPECT_EQ(standIn_->storedObject(jsonString(addresses.data, "publicUrl")), QByteArray("12345"));
}

// Budgets of connections a test can reach in milliseconds.
class StandInConnectionLimitsTest : public StandInLimitsTest {
 protected:
  void SetUp() override {}
  void start(local_backend::StandInLimits limits) {
    ASSERT_TRUE(dir_.isValid());
    standIn_ = std::make_unique<BackendStandIn>(dir_.path() + QStringLiteral("/standin"));
    standIn_->setHttpLimits(std::move(limits));
    ASSERT_TRUE(standIn_->start());
    owner_ = standIn_->seedClinic(QStringLiteral("Lotus Dental"), QStringLiteral("owner@clinic.test"),
                                  QStringLiteral("owner-pass-1"), QStringLiteral("Dr Owner"));
    token_ = signedInClient(owner_).auth().currentSession()->accessToken.toUtf8();
  }
};

TEST_F(StandInConnectionLimitsTest, ConnectionsThatSendNoWholeRequestAreCappedAndTheFirstGoes) {
  local_backend::StandInLimits limits;
  limits.halfOpenPerPeer = 3;
  limits.halfOpenTotal = 3;
  start(limits);
  // One that was served does not count; three silent ones fill the room.
  RawHttpConnection served(standIn_->port());
  ASSERT_EQ(served.exchange(ping()).status, 200);
  std::vector<std::unique_ptr<RawHttpConnection>> silent;
  for (int i = 0; i < 3; ++i) silent.push_back(std::make_unique<RawHttpConnection>(standIn_->port()));
  silent[1]->send("GET /rest/v1/ HTTP/1.1\r\n");  // a head begun, not ended
  RawHttpConnection fourth(standIn_->port());
  EXPECT_TRUE(silent[0]->closedByServer());
  EXPECT_EQ(fourth.exchange(ping()).status, 200);
  // Served, the fourth leaves the room to a silent one; the next is one too many.
  silent.push_back(std::make_unique<RawHttpConnection>(standIn_->port()));
  RawHttpConnection fifth(standIn_->port());
  EXPECT_TRUE(silent[1]->closedByServer());
  EXPECT_TRUE(silent[2]->isOpen());
  EXPECT_TRUE(silent[3]->isOpen());
  EXPECT_EQ(fifth.exchange(ping()).status, 200);
  EXPECT_EQ(served.exchange(ping()).status, 200);
}

// A request whose body is being read is no longer waiting: connections
// that crowd in after it never end it, whatever the cap of waiting ones.
TEST_F(StandInConnectionLimitsTest, TheCapOfWaitingConnectionsNeverEndsABodyBeingRead) {
  local_backend::StandInLimits limits;
  limits.halfOpenPerPeer = 3;
  limits.halfOpenTotal = 3;
  start(limits);
  const QByteArray whole = request("POST", "/rest/v1/patients", "[" + patientRow("p-slow", R"("n")") + "]");
  const qsizetype half = whole.indexOf("\r\n\r\n") + 4 + 10;
  RawHttpConnection writing(standIn_->port());
  writing.send(whole.left(half));
  ASSERT_TRUE(waitUntil([this] { return standIn_->requestsUnderway() == 1; })) << "the body is being read";
  std::vector<std::unique_ptr<RawHttpConnection>> crowd;
  for (int i = 0; i < 4; ++i) {
    crowd.push_back(std::make_unique<RawHttpConnection>(standIn_->port()));
    crowd.back()->send("GET /rest/v1/ HTTP/1.1\r\n");
  }
  EXPECT_TRUE(crowd[0]->closedByServer()) << "the cap still holds for waiting ones";
  EXPECT_TRUE(writing.isOpen());
  writing.send(whole.mid(half));
  EXPECT_EQ(writing.answer().status, 201);
  EXPECT_TRUE(standIn_->row(QStringLiteral("patients"), QStringLiteral("p-slow")));
}

// Websockets are bounded by address and by member, a member's channels over
// all its sockets, and a socket that says nothing is closed. Of one address,
// only sockets that joined no member's channel count: a new one makes room
// by closing the first of them, never a member's.
TEST_F(StandInConnectionLimitsTest, WebsocketsAreBoundedByAddressMemberAndSilence) {
  local_backend::StandInLimits limits;
  limits.websocketsPerAddress = 4;
  limits.websocketsPerMember = 2;
  limits.channelsPerMember = 3;
  limits.websocketIdleMs = 1500;
  start(limits);
  std::vector<std::unique_ptr<RealtimeSocket>> sockets;
  for (int i = 0; i < 5; ++i) {
    sockets.push_back(std::make_unique<RealtimeSocket>(*standIn_));
    ASSERT_TRUE(sockets.back()->opened());
  }
  EXPECT_TRUE(waitUntil([&] {
    return sockets[0]->socket().closeCode() == QWebSocketProtocol::CloseCodePolicyViolated;
  })) << "one address holds four sockets that joined nothing; the first goes";
  EXPECT_TRUE(sockets[4]->connected()) << "the newest is let in";
  sockets.erase(sockets.begin());

  const auto join = [&](RealtimeSocket& socket, int n) {
    QString reply;
    QObject::connect(
        &socket.socket(), &QWebSocket::textMessageReceived, &socket.socket(), [&reply, n](const QString& text) {
          const Json frame = jsonObjectOrEmpty(text);
          if (jsonString(frame, "event") == u"phx_reply" && jsonString(frame, "ref") == QString::number(n))
            reply = jsonString(frame["payload"], "status") + u' ' + jsonString(frame["payload"]["response"], "reason");
        });
    socket.sendText(
        toJsonText(Json{{"topic", "realtime:table-" + std::to_string(n)},
                        {"event", "phx_join"},
                        {"ref", std::to_string(n)},
                        {"payload",
                         {{"config", {{"postgres_changes", Json::array()}}}, {"access_token", token_.toStdString()}}}})
            .toUtf8());
    waitUntil([&reply] { return !reply.isEmpty(); });
    QObject::disconnect(&socket.socket(), &QWebSocket::textMessageReceived, &socket.socket(), nullptr);
    return reply.trimmed();
  };
  EXPECT_EQ(join(*sockets[0], 1), u"ok");
  EXPECT_EQ(join(*sockets[1], 2), u"ok");
  EXPECT_EQ(join(*sockets[2], 3), u"error too many connections") << "a member's third socket";
  EXPECT_EQ(join(*sockets[0], 4), u"ok");
  EXPECT_EQ(join(*sockets[1], 5), u"error too many channels") << "three channels over both sockets";

  // Strangers' sockets crowding in close the ones that joined nothing, never the member's.
  std::vector<std::unique_ptr<RealtimeSocket>> strangers;
  for (int i = 0; i < 4; ++i) {
    strangers.push_back(std::make_unique<RealtimeSocket>(*standIn_));
    ASSERT_TRUE(strangers.back()->opened());
  }
  EXPECT_TRUE(sockets[2]->closedByServer());
  EXPECT_TRUE(sockets[3]->closedByServer());
  EXPECT_TRUE(sockets[0]->connected() && sockets[1]->connected()) << "the member's sockets stay";

  // Each says nothing more: all are closed once the idle time passes.
  for (auto& socket : sockets) EXPECT_TRUE(socket->closedByServer());
}

// Uploads go to disk off the thread that serves requests: while the disk
// holds a large film's pieces, a small read is answered at once; the film
// lands whole once the disk takes it, and an upload given up halfway leaves
// no file behind.
TEST_F(StandInConnectionLimitsTest, AnUploadTheDiskHoldsUpDelaysNoOtherRequest) {
  struct Disk {
    std::mutex mutex;
    std::condition_variable turned;
    bool open = false;
    int held = 0;
    bool gaveUp = false;
  };
  const auto disk = std::make_shared<Disk>();
  local_backend::StandInLimits limits;
  limits.beforeSpoolWrite = [disk] {
    std::unique_lock lock(disk->mutex);
    ++disk->held;
    // Bounded: a server that wrote on its serving thread would fail here, not hang.
    if (!disk->turned.wait_for(lock, safetyNet(std::chrono::seconds(5)), [&] { return disk->open; }))
      disk->gaveUp = true;
  };
  start(limits);
  const auto held = [disk] {
    const std::lock_guard lock(disk->mutex);
    return disk->held;
  };
  const auto address = [this](const char* name, qint64 size) {
    const FunctionResponse signedFor = runTask(signedInClient(owner_).functions().invoke(
        QStringLiteral("generate-r2-upload-url"),
        Json{{"filename", name}, {"contentType", "image/png"}, {"size", size}, {"purpose", "record"}}));
    return std::pair(
        jsonString(signedFor.data, "publicUrl"),
        QUrl(jsonString(signedFor.data, "uploadUrl")).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority));
  };
  const QByteArray film(4 * 1024 * 1024, 'f');
  const auto [filmUrl, filmTarget] = address("film.png", film.size());
  const auto [halfUrl, halfTarget] = address("half.png", film.size());
  const auto put = [&](const QByteArray& target, const QByteArray& body, qint64 length) {
    return "PUT " + target +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: image/png\r\nContent-Length: " + QByteArray::number(length) +
           "\r\n\r\n" + body;
  };

  RawHttpConnection uploading(standIn_->port());
  uploading.send(put(filmTarget, film, film.size()));
  RawHttpConnection givingUp(standIn_->port());
  givingUp.send(put(halfTarget, film.left(film.size() / 2), film.size()));
  ASSERT_TRUE(waitUntil([&] { return held() > 0; })) << "the disk holds the first piece";

  RawHttpConnection reading(standIn_->port());
  EXPECT_EQ(reading.exchange(request("GET", "/rest/v1/patients?select=id")).status, 200);
  {
    const std::lock_guard lock(disk->mutex);
    EXPECT_FALSE(disk->gaveUp) << "the read waited for the disk";
  }
  EXPECT_FALSE(uploading.hasAnswer()) << "the film is answered once it is on disk";
  givingUp.close();

  {
    const std::lock_guard lock(disk->mutex);
    disk->open = true;
  }
  disk->turned.notify_all();
  EXPECT_EQ(uploading.answer().status, 200);
  EXPECT_EQ(standIn_->storedObject(filmUrl), film);
  EXPECT_TRUE(standIn_->storedObject(halfUrl).isEmpty());
  EXPECT_TRUE(waitUntil([this] { return QDir(dir_.path() + QStringLiteral("/standin/incoming")).isEmpty(); }))
      << "the upload given up left its file";
}

// A finished upload is moved into place off the thread that serves
// requests, and answered once it is: while the disk holds the move, a read
// is answered and the upload waits; a file that cannot be moved answers 500
// and keeps no object.
TEST_F(StandInConnectionLimitsTest, AFinishedUploadIsMovedIntoPlaceOffTheServingThread) {
  struct Disk {
    std::mutex mutex;
    std::condition_variable turned;
    bool open = false;
    int steps = 0;
    bool gaveUp = false;
  };
  const auto disk = std::make_shared<Disk>();
  local_backend::StandInLimits limits;
  limits.beforeSpoolWrite = [disk] {
    std::unique_lock lock(disk->mutex);
    // The film's one piece goes; its move waits.
    if (++disk->steps == 2 &&
        !disk->turned.wait_for(lock, safetyNet(std::chrono::seconds(5)), [&] { return disk->open; }))
      disk->gaveUp = true;
  };
  start(limits);
  const auto upload = [this](const char* name, const QByteArray& film) {
    const FunctionResponse signedFor = runTask(signedInClient(owner_).functions().invoke(
        QStringLiteral("generate-r2-upload-url"),
        Json{{"filename", name}, {"contentType", "image/png"}, {"size", film.size()}, {"purpose", "record"}}));
    const QUrl url(jsonString(signedFor.data, "uploadUrl"));
    auto connection = std::make_unique<RawHttpConnection>(standIn_->port());
    connection->send("PUT " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
                     " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: image/png\r\nContent-Length: " +
                     QByteArray::number(film.size()) + "\r\n\r\n" + film);
    return std::tuple(std::move(connection), jsonString(signedFor.data, "publicUrl"),
                      url.path().mid(QStringLiteral("/storage/v1/upload/").size()));
  };
  const QByteArray film(100 * 1024, 'm');
  auto [uploading, filmUrl, filmKey] = upload("moved.png", film);
  ASSERT_TRUE(waitUntil([&] {
    const std::lock_guard lock(disk->mutex);
    return disk->steps == 2;
  })) << "the disk holds the move";
  RawHttpConnection reading(standIn_->port());
  EXPECT_EQ(reading.exchange(request("GET", "/rest/v1/patients?select=id")).status, 200);
  {
    const std::lock_guard lock(disk->mutex);
    EXPECT_FALSE(disk->gaveUp) << "the read waited for the move";
  }
  EXPECT_FALSE(uploading->hasAnswer()) << "the film is answered once it is in place";
  {
    const std::lock_guard lock(disk->mutex);
    disk->open = true;
  }
  disk->turned.notify_all();
  EXPECT_EQ(uploading->answer().status, 200);
  EXPECT_EQ(standIn_->storedObject(filmUrl), film);

  // A folder where the next film's file would go: it cannot be moved there.
  const QByteArray other(80 * 1024, 'o');
  const QString objects = dir_.path() + QStringLiteral("/standin/objects/");
  const FunctionResponse signedFor = runTask(signedInClient(owner_).functions().invoke(
      QStringLiteral("generate-r2-upload-url"),
      Json{{"filename", "blocked.png"}, {"contentType", "image/png"}, {"size", other.size()}, {"purpose", "record"}}));
  const QUrl url(jsonString(signedFor.data, "uploadUrl"));
  const QString blocked =
      objects +
      QString::fromLatin1(QUrl::toPercentEncoding(url.path().mid(QStringLiteral("/storage/v1/upload/").size())));
  ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/inside")));
  RawHttpConnection refused(standIn_->port());
  refused.send("PUT " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
               " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: image/png\r\nContent-Length: " +
               QByteArray::number(other.size()) + "\r\n\r\n" + other);
  EXPECT_EQ(refused.answer().status, 500);
  EXPECT_TRUE(standIn_->storedObject(jsonString(signedFor.data, "publicUrl")).isEmpty());
  EXPECT_EQ(
      runTask(signedInClient(owner_).functions().invoke(
                  QStringLiteral("generate-r2-upload-url"),
                  Json{{"filename", "blocked.png"}, {"contentType", "image/png"}, {"size", 10}, {"purpose", "record"}}))
          .status,
      200)
      << "no object is kept under the name";
  EXPECT_TRUE(waitUntil([this] { return QDir(dir_.path() + QStringLiteral("/standin/incoming")).isEmpty(); }))
      << "the file that could not be moved is gone";
}

// Uploads in a row land byte for byte: the pieces one was read into are
// filled again with the next one's bytes, of another length.
TEST_F(StandInConnectionLimitsTest, UploadsInARowLandByteForByte) {
  start({});
  for (const qint64 size : {qint64(1536 * 1024 + 7), qint64(700 * 1024), qint64(3 * 1024 * 1024 + 1)}) {
    QByteArray film(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) film[i] = char((i * 7 + size) % 251);
    const QString name = QStringLiteral("film-%1.png").arg(size);
    const FunctionResponse signedFor = runTask(signedInClient(owner_).functions().invoke(
        QStringLiteral("generate-r2-upload-url"),
        Json{{"filename", name}, {"contentType", "image/png"}, {"size", size}, {"purpose", "record"}}));
    const QByteArray target =
        QUrl(jsonString(signedFor.data, "uploadUrl")).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    RawHttpConnection uploading(standIn_->port());
    uploading.send("PUT " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: image/png\r\nContent-Length: " +
                   QByteArray::number(size) + "\r\n\r\n" + film);
    ASSERT_EQ(uploading.answer().status, 200) << size;
    EXPECT_TRUE(standIn_->storedObject(jsonString(signedFor.data, "publicUrl")) == film) << size;
  }
}

// Whether an answer reached the client's side of its connection: in its
// socket's buffer, or still in the kernel's queue for it (not read yet).
bool answerArrived(QTcpSocket& client) {
  char byte = 0;
  return client.bytesAvailable() > 0 || ::recv(int(client.socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

// A client connected to the stand-in whose connection the server took.
std::unique_ptr<QTcpSocket> connectedClient(const BackendStandIn& standIn) {
  const int waiting = standIn.connectionsAwaitingRequest();
  auto client = std::make_unique<QTcpSocket>();
  client->connectToHost(QHostAddress::LocalHost, standIn.port());
  waitUntil([&] {
    return client->state() == QAbstractSocket::ConnectedState && standIn.connectionsAwaitingRequest() > waiting;
  });
  return client;
}

// An answer goes out as it is made, not at the next turn of the event loop,
// where every other caller of a busy server is served first: work posted
// while the request is served, which runs once that turn is over, finds
// the answer with the client.
TEST_F(StandInConnectionLimitsTest, AnAnswerLeavesInTheTurnThatMadeIt) {
  start({});
  const auto client = connectedClient(*standIn_);
  std::optional<bool> arrived;
  standIn_->watchRequests([&](const local_backend::StandInRequest&) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { arrived = answerArrived(*client); }, Qt::QueuedConnection);
  });
  client->write(ping());
  ASSERT_TRUE(client->flush());
  ASSERT_TRUE(waitUntil([&] { return arrived.has_value(); }));
  EXPECT_TRUE(*arrived) << "the answer waited for the next turn";
}

// What the spooler's thread hands back is taken up right after the request
// being served, not after every other connection of that turn: a finished
// upload whose file is moved while another request is served has its answer
// out before the next connection's request is served.
TEST_F(StandInConnectionLimitsTest, AMovedUploadIsAnsweredBeforeTheNextRequestOfTheTurn) {
  struct Disk {
    std::mutex mutex;
    std::condition_variable turned;
    bool handled = false;  // the film's request was served: the next step is its move
    bool moveHeld = false;
    bool open = false;
    bool pastMove = false;  // a step after the move began: the move's end was handed back
    bool gaveUp = false;
  };
  const auto disk = std::make_shared<Disk>();
  local_backend::StandInLimits limits;
  limits.beforeSpoolWrite = [disk] {
    std::unique_lock lock(disk->mutex);
    if (disk->moveHeld) {
      disk->pastMove = true;
      disk->turned.notify_all();
    } else if (disk->handled) {
      disk->moveHeld = true;
      disk->turned.notify_all();
      if (!disk->turned.wait_for(lock, safetyNet(std::chrono::seconds(5)), [&] { return disk->open; }))
        disk->gaveUp = true;
    }
  };
  start(limits);
  const auto target = [this](const char* name, qint64 size) {
    const FunctionResponse signedFor = runTask(signedInClient(owner_).functions().invoke(
        QStringLiteral("generate-r2-upload-url"),
        Json{{"filename", name}, {"contentType", "image/png"}, {"size", size}, {"purpose", "record"}}));
    return QUrl(jsonString(signedFor.data, "uploadUrl")).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
  };
  const QByteArray film(10 * 1024, 'u');
  const auto put = [&](const QByteArray& to) {
    return "PUT " + to + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: image/png\r\nContent-Length: " +
           QByteArray::number(film.size()) + "\r\n\r\n" + film;
  };
  const QByteArray filmTarget = target("first.png", film.size());
  const QByteArray nextTarget = target("second.png", film.size());
  const auto uploading = connectedClient(*standIn_);
  const auto serving = connectedClient(*standIn_);
  const auto next = connectedClient(*standIn_);
  int served = 0;
  std::optional<bool> answeredFirst;
  standIn_->watchRequests([&](const local_backend::StandInRequest& request) {
    std::unique_lock lock(disk->mutex);
    if (request.method == "PUT") {
      disk->handled = true;
    } else if (++served == 1) {
      // The held move ends while this request is served, and its end is
      // handed back before the request is answered.
      disk->open = true;
      disk->turned.notify_all();
      if (!disk->turned.wait_for(lock, safetyNet(std::chrono::seconds(5)), [&] { return disk->pastMove; }))
        disk->gaveUp = true;
    } else if (served == 2) {
      answeredFirst = answerArrived(*uploading);
    }
  });
  uploading->write(put(filmTarget));
  ASSERT_TRUE(uploading->flush());
  ASSERT_TRUE(waitUntil([&] {
    const std::lock_guard lock(disk->mutex);
    return disk->moveHeld;
  })) << "the disk holds the film's move";
  // A second film's piece waits behind the move: the spooler's thread
  // reaches it only once the move's end was handed back.
  RawHttpConnection second(standIn_->port());
  second.send(put(nextTarget));
  ASSERT_TRUE(waitUntil([this] { return standIn_->requestsUnderway() == 1; })) << "the second film is being read";
  // Two requests that the same turn serves, one after the other.
  serving->write(ping());
  next->write(ping());
  ASSERT_TRUE(serving->flush() && next->flush());
  ASSERT_TRUE(waitUntil([&] { return answeredFirst.has_value(); }));
  {
    const std::lock_guard lock(disk->mutex);
    ASSERT_FALSE(disk->gaveUp);
  }
  EXPECT_TRUE(*answeredFirst) << "the film's answer waited for the next turn";
  EXPECT_EQ(second.answer().status, 200);
}

// A body's bytes past the socket's buffer are read from the socket itself
// once the buffer is taken, in the same call: a large upload is read in the
// turn that took its head.
TEST(StandInRequestReaderTest, ABodyPastTheSocketsBufferIsReadInTheTurnOfItsHead) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  QTcpSocket client;
  client.connectToHost(QHostAddress::LocalHost, server.serverPort());
  ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }));
  const std::unique_ptr<QTcpSocket> accepted(server.nextPendingConnection());
  accepted->setReadBufferSize(1024);
  QByteArray body(32 * 1024, Qt::Uninitialized);
  for (qsizetype i = 0; i < body.size(); ++i) body[i] = char('a' + i % 23);
  const QByteArray head =
      "POST /rest/v1/patients HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(body.size()) +
      "\r\n\r\n";
  client.write(head + body);
  const auto inKernel = [&] {
    int queued = 0;
    return ::ioctl(int(accepted->socketDescriptor()), FIONREAD, &queued) == 0 ? qint64(queued) : -1;
  };
  ASSERT_TRUE(waitUntil([&] {
    return client.bytesToWrite() == 0 && accepted->bytesAvailable() == 1024 &&
           inKernel() == head.size() + body.size() - 1024;
  })) << "the socket's buffer holds its kilobyte, the kernel the rest";
  local_backend::StandInRequestReader reader({});
  ASSERT_EQ(reader.read(*accepted, accepted->socketDescriptor()), local_backend::StandInRequestReader::Step::request);
  EXPECT_TRUE(reader.takeRequest().body == body);
}

// Downloads are read off the thread that serves requests, a piece at a
// time as the socket takes them: while the disk holds a film's read, a small
// read is answered at once, and the film reaches the app's client whole
// once the disk gives it; a file gone from the disk cuts its answer short
// rather than answering it as whole.
TEST_F(StandInConnectionLimitsTest, ADownloadTheDiskHoldsUpDelaysNoOtherRequest) {
  struct Disk {
    std::mutex mutex;
    std::condition_variable turned;
    bool open = false;
    int held = 0;
    bool gaveUp = false;
  };
  const auto disk = std::make_shared<Disk>();
  local_backend::StandInLimits limits;
  limits.beforeFileRead = [disk] {
    std::unique_lock lock(disk->mutex);
    ++disk->held;
    // Bounded: a server that read on its serving thread would fail here, not hang.
    if (!disk->turned.wait_for(lock, safetyNet(std::chrono::seconds(5)), [&] { return disk->open; }))
      disk->gaveUp = true;
  };
  start(limits);
  const auto held = [disk] {
    const std::lock_guard lock(disk->mutex);
    return disk->held;
  };
  const auto setOpen = [disk](bool open) {
    {
      const std::lock_guard lock(disk->mutex);
      disk->open = open;
    }
    disk->turned.notify_all();
  };
  BackendClient& client = signedInClient(owner_);
  QByteArray film(4 * 1024 * 1024 + 123, Qt::Uninitialized);
  for (qsizetype i = 0; i < film.size(); ++i) film[i] = char((i * 7 + i / 4096) % 251);
  const auto storedFilm = [&](const char* name) {
    const FunctionResponse upload = runTask(client.functions().invoke(
        QStringLiteral("generate-r2-upload-url"),
        Json{{"filename", name}, {"contentType", "image/png"}, {"size", film.size()}, {"purpose", "record"}}));
    runTask(client.storage().putSigned(QUrl(jsonString(upload.data, "uploadUrl")), film, QStringLiteral("image/png"),
                                       std::chrono::seconds(30)));
    const QString publicUrl = jsonString(upload.data, "publicUrl");
    const FunctionResponse download = runTask(
        client.functions().invoke(QStringLiteral("generate-r2-download-url"), Json{{"url", publicUrl.toStdString()}}));
    return std::pair(publicUrl, QUrl(jsonString(download.data, "url")));
  };

  const auto [filmUrl, filmDownload] = storedFilm("film.png");
  QCoro::Task<QByteArray> downloading = client.storage().download(filmDownload, std::chrono::seconds(60));
  ASSERT_TRUE(waitUntil([&] { return held() > 0; })) << "the disk holds the first piece";
  RawHttpConnection reading(standIn_->port());
  EXPECT_EQ(reading.exchange(request("GET", "/rest/v1/patients?select=id")).status, 200);
  {
    const std::lock_guard lock(disk->mutex);
    EXPECT_FALSE(disk->gaveUp) << "the read waited for the disk";
  }
  setOpen(true);
  EXPECT_EQ(runTask(std::move(downloading), std::chrono::seconds(60)), film);
  EXPECT_GE(held(), 17) << "read in pieces of 256 KiB, not whole";

  const auto [goneUrl, goneDownload] = storedFilm("gone.png");
  setOpen(false);
  const int before = held();
  QCoro::Task<QByteArray> cut = client.storage().download(goneDownload, std::chrono::seconds(60));
  ASSERT_TRUE(waitUntil([&] { return held() > before; }));
  QDir objects(dir_.path() + QStringLiteral("/standin/objects"));
  for (const QString& name : objects.entryList(QDir::Files))
    if (name.contains(QStringLiteral("gone.png"))) ASSERT_TRUE(objects.remove(name));
  setOpen(true);
  try {
    const QByteArray got = runTask(std::move(cut), std::chrono::seconds(60));
    ADD_FAILURE() << "the cut download answered " << got.size() << " bytes of " << film.size();
  } catch (const std::exception&) {
  }
  EXPECT_EQ(reading.exchange(request("GET", "/rest/v1/patients?select=id")).status, 200) << "the server serves on";
}

TEST_F(StandInConnectionLimitsTest, BytesThatTrickleInDoNotKeepAHeadAlive) {
  local_backend::StandInLimits limits;
  limits.idleTimeoutMs = 400;
  start(limits);
  RawHttpConnection connection(standIn_->port());
  connection.send("GET /rest/v1/ HTTP/1.1\r\nX-Slow: ");
  // A byte every 100 ms, each well inside the idle time.
  QTimer trickle;
  QObject::connect(&trickle, &QTimer::timeout, [&] { connection.send("a"); });
  trickle.start(100);
  EXPECT_EQ(connection.answer().status, 408);
  EXPECT_TRUE(connection.closedByServer());
}

TEST_F(StandInConnectionLimitsTest, AWebsocketMessagePastItsBudgetClosesTheSocket) {
  local_backend::StandInLimits limits;
  limits.websocketMessageBytes = 64 * 1024;
  start(limits);
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    RealtimeSocket socket(*standIn_);
    ASSERT_TRUE(socket.opened());
    ASSERT_TRUE(socket.heartbeat(1));
    const QByteArray big = R"({"topic":"phoenix","event":"heartbeat","payload":{"pad":")" +
                           QByteArray(100 * 1024, 'x') + R"("},"ref":"2"})";
    if (binary) socket.sendBinary(big);
    else socket.sendText(big);
    EXPECT_TRUE(socket.closedByServer());
  }
  RealtimeSocket fresh(*standIn_);
  ASSERT_TRUE(fresh.opened());
  EXPECT_TRUE(fresh.heartbeat(3));
}

TEST_F(StandInLimitsTest, ASocketJoinsAHundredChannelsAtMost) {
  RealtimeSocket socket(*standIn_);
  ASSERT_TRUE(socket.opened());
  QStringList replies;
  QObject::connect(&socket.socket(), &QWebSocket::textMessageReceived, [&](const QString& text) {
    const Json frame = jsonObjectOrEmpty(text);
    if (jsonString(frame, "event") == u"phx_reply")
      replies.append(jsonString(frame, "topic") + u' ' + jsonString(frame["payload"], "status") + u' ' +
                     jsonString(frame["payload"]["response"], "reason"));
  });
  const auto join = [&](int n) {
    socket.sendText(
        toJsonText(Json{{"topic", "realtime:table-" + std::to_string(n)},
                        {"event", "phx_join"},
                        {"ref", std::to_string(n)},
                        {"payload",
                         {{"config", {{"postgres_changes", Json::array()}}}, {"access_token", token_.toStdString()}}}})
            .toUtf8());
  };
  for (int n = 1; n <= 101; ++n) join(n);
  join(7);  // joined already: its join is renewed
  ASSERT_TRUE(waitUntil([&] { return replies.size() == 102; }));
  EXPECT_EQ(replies.filter(QStringLiteral(" ok ")).size(), 101);
  EXPECT_EQ(replies[100], QStringLiteral("realtime:table-101 error too many channels"));
  EXPECT_EQ(replies[101], QStringLiteral("realtime:table-7 ok "));
}

QByteArray credentials(const QString& email, const QString& password) {
  return toJsonText(Json{{"email", email}, {"password", password}}).toUtf8();
}

// Wrong passwords from one source at one account are few; then even the
// right one waits, twice as long after each further wrong one. Another
// source (another machine), or another account, signs in as before: nobody
// locks a named member out from elsewhere.
TEST_F(StandInLimitsTest, WrongPasswordsAreFewThenEvenTheRightOneWaitsLongerEachTime) {
  const auto other = standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"),
                                         QStringLiteral("dentist-pass-1"), QStringLiteral("dentist"));
  const auto signIn = [&](const QString& email, const QString& password, const QHostAddress& from = {}) {
    RawHttpConnection connection(standIn_->port(), from);
    return connection
        .exchange(request("POST", "/auth/v1/token?grant_type=password", credentials(email, password), true))
        .status;
  };
  for (int i = 0; i < 5; ++i) ASSERT_EQ(signIn(owner_.email, QStringLiteral("guess-%1").arg(i)), 400);
  EXPECT_EQ(signIn(owner_.email, owner_.password), 429);
  EXPECT_EQ(signIn(owner_.email.toUpper(), owner_.password), 429);  // the same account, however written
  EXPECT_EQ(signIn(owner_.email, owner_.password, QHostAddress(QStringLiteral("127.0.0.2"))), 200) << "another machine";
  // Another account from this source signs in as before, and its own success clears its count.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(signIn(other.email, QStringLiteral("guess-%1").arg(i)), 400);
  EXPECT_EQ(signIn(other.email, other.password), 200);
  EXPECT_EQ(signIn(other.email, QStringLiteral("guess")), 400);
  EXPECT_EQ(signIn(other.email, other.password), 200);

  // The first wait is over in 2 s; a wrong one then doubles it.
  standIn_->setClockOffsetSeconds(3);
  EXPECT_EQ(signIn(owner_.email, QStringLiteral("guess-again")), 400);
  EXPECT_EQ(signIn(owner_.email, owner_.password), 429);
  standIn_->setClockOffsetSeconds(5);
  EXPECT_EQ(signIn(owner_.email, owner_.password), 429) << "within the doubled wait";
  standIn_->setClockOffsetSeconds(8);
  EXPECT_EQ(signIn(owner_.email, owner_.password), 200);
  EXPECT_EQ(signIn(owner_.email, QStringLiteral("guess")), 400) << "the right one cleared the count";
  EXPECT_EQ(signIn(owner_.email, owner_.password), 200);
  standIn_->setClockOffsetSeconds(0);
}

// Every caller on this computer shares its address: wrong passwords are
// counted by the install the app names ("X-Client-Id"), so one install's
// guesses hold that install alone. Guesses from many installs together slow
// the account down only for installs that never signed in to it, and only
// by a wait that ends: nobody is locked out.
TEST_F(StandInLimitsTest, WrongPasswordsHoldTheInstallThatSentThemNotTheAccountsOwnOnes) {
  const auto signIn = [&](const QByteArray& client, const QString& password) {
    QByteArray head = request("POST", "/auth/v1/token?grant_type=password", credentials(owner_.email, password), true);
    if (!client.isEmpty()) head.replace("\r\nContent-Type:", "\r\nX-Client-Id: " + client + "\r\nContent-Type:");
    RawHttpConnection connection(standIn_->port());
    return connection.exchange(head);
  };
  const QByteArray guesser = "6f1c1d8e-0000-4000-8000-00000000aaaa";
  const QByteArray member = "6f1c1d8e-0000-4000-8000-00000000bbbb";
  ASSERT_EQ(signIn(member, owner_.password).status, 200) << "the member's own install, signed in before";
  for (int i = 0; i < 5; ++i) ASSERT_EQ(signIn(guesser, QStringLiteral("guess-%1").arg(i)).status, 400);
  const RawHttpAnswer held = signIn(guesser, owner_.password);
  EXPECT_EQ(held.status, 429);
  EXPECT_EQ(jsonString(jsonObjectOrEmpty(QString::fromUtf8(held.body)), "error_code"), u"over_request_rate_limit");
  // The wait runs from the last wrong password, which may lie a second back.
  EXPECT_GE(held.headers.value("retry-after").toInt(), 1);
  EXPECT_LE(held.headers.value("retry-after").toInt(), 2);
  EXPECT_EQ(signIn(member, owner_.password).status, 200) << "another install of the same address";
  EXPECT_EQ(signIn("6f1c1d8e-0000-4000-8000-00000000cccc", owner_.password).status, 200) << "a new install";
  EXPECT_EQ(signIn({}, owner_.password).status, 200) << "a caller naming no install is its address";
  EXPECT_EQ(signIn("x", owner_.password).status, 200) << "nor is a name that is no install's";

  // Guesses from many installs, one each: past twenty at the account, an
  // install that never signed in to it waits, 2 s, then twice as long after
  // each further guess, never more than a minute; the member's own does not.
  const auto install = [](int n) { return QByteArray("6f1c1d8e-0000-4000-8000-1000000000") + QByteArray::number(n); };
  for (int i = 0; i < 15; ++i) ASSERT_EQ(signIn(install(10 + i), QStringLiteral("guess")).status, 400);
  const RawHttpAnswer slowed = signIn(install(30), owner_.password);
  EXPECT_EQ(slowed.status, 429) << "an install that never signed in here";
  EXPECT_LE(slowed.headers.value("retry-after").toInt(), 2);
  EXPECT_EQ(signIn(member, owner_.password).status, 200) << "the install that signed in before";
  qint64 clock = 0;
  for (int i = 0; i < 10; ++i) {
    standIn_->setClockOffsetSeconds(clock += 61);
    ASSERT_EQ(signIn(install(40 + i), QStringLiteral("guess")).status, 400) << "a minute later, guess " << i;
  }
  const RawHttpAnswer capped = signIn(install(30), owner_.password);
  EXPECT_EQ(capped.status, 429);
  EXPECT_GE(capped.headers.value("retry-after").toInt(), 59);
  EXPECT_LE(capped.headers.value("retry-after").toInt(), 60) << "the account's wait stays short";
  EXPECT_EQ(signIn(member, owner_.password).status, 200);
  standIn_->setClockOffsetSeconds(clock += 61);
  EXPECT_EQ(signIn(install(30), owner_.password).status, 200) << "slowed, not locked out";
  standIn_->setClockOffsetSeconds(0);
}

TEST_F(StandInLimitsTest, SignUpsAreBoundedByTheHour) {
  standIn_->setSignUpsPerHour(3);
  RawHttpConnection connection(standIn_->port());
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(connection
                  .exchange(request(
                      "POST", "/auth/v1/signup",
                      credentials(QStringLiteral("new%1@mail.test").arg(i), QStringLiteral("long-pass-1")), true))
                  .status,
              200);
  const QByteArray clinicSignUp = toJsonText(Json{{"self_signup", true},
                                                  {"username", "newclinic"},
                                                  {"password", "long-pass-1"},
                                                  {"display_name", "Dr New"},
                                                  {"name", "New Dental"}})
                                      .toUtf8();
  EXPECT_EQ(connection.exchange(request("POST", "/functions/v1/create-clinic", clinicSignUp, true)).status, 200);
  const auto refusedSignUp = [&] {
    return request("POST", "/auth/v1/signup",
                   credentials(QStringLiteral("late@mail.test"), QStringLiteral("long-pass-1")), true);
  };
  const RawHttpAnswer refused = connection.exchange(refusedSignUp());
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(jsonString(jsonObjectOrEmpty(QString::fromUtf8(refused.body)), "error_code"), u"over_request_rate_limit");
  QByteArray second = clinicSignUp;
  second.replace("newclinic", "otherclinic");
  const RawHttpAnswer clinic = connection.exchange(request("POST", "/functions/v1/create-clinic", second, true));
  EXPECT_EQ(clinic.status, 429);
  EXPECT_EQ(jsonString(jsonObjectOrEmpty(QString::fromUtf8(clinic.body)), "error"), u"rate_limited");

  // A member the clinic invited signs up whatever strangers spent; a code
  // that invites nobody buys no way past the budget.
  BackendStandIn::Invite invite;
  invite.role = QStringLiteral("assistant");
  standIn_->addInvite(QStringLiteral("HHHH7777"), owner_.clinicId, invite);
  const auto invited = [&](const char* code, const char* username) {
    return connection
        .exchange(request("POST", "/functions/v1/create-clinic",
                          toJsonText(Json{{"invite_signup", true},
                                          {"invite_code", code},
                                          {"username", username},
                                          {"password", "long-pass-1"},
                                          {"display_name", "Sara"}})
                              .toUtf8(),
                          true))
        .status;
  };
  EXPECT_EQ(invited("QIV-AAAA-0000", "sara.fake"), 400);
  EXPECT_EQ(invited("QIV-HHHH-7777", "sara.k"), 200);
  EXPECT_EQ(connection.exchange(refusedSignUp()).status, 429) << "strangers are still held";
}

// The Argon2id work of a request does not hold the server: a request that
// comes while it runs is answered first. A sign-in checks one password; a
// clinic's sign-up hashes its password and ten recovery codes, and new codes
// ten more.
TEST_F(StandInLimitsTest, APasswordsArgonWorkLeavesTheServerFreeMeanwhile) {
  using local_backend::StandInPasswordHash;
  StandInPasswordHash::setCost(StandInPasswordHash::Cost::standard);
  const QString email = QStringLiteral("slow@clinic.test");
  standIn_->createUser(email, QStringLiteral("slow-pass-1"));
  StandInPasswordHash::setCost(StandInPasswordHash::Cost::minimal);
  // The account the clinic's sign-up makes, and one of its codes.
  const auto slowClinicCode = [&] {
    for (const Json& profile : standIn_->rows(QStringLiteral("profiles")))
      if (jsonString(profile, "display_name") == u"Dr Slow")
        return standIn_->recoveryCodesOf(jsonString(profile, "id")).value(4);
    return QString();
  };
  struct Case {
    const char* name;
    std::function<QByteArray()> request;
  };
  const std::vector<Case> cases = {
      {"sign-in",
       [&] {
         return request("POST", "/auth/v1/token?grant_type=password", credentials(email, QStringLiteral("slow-pass-1")),
                        true);
       }},
      {"clinic sign-up",
       [&] {
         return request("POST", "/functions/v1/create-clinic",
                        toJsonText(Json{{"self_signup", true},
                                        {"username", "slowclinic"},
                                        {"password", "long-pass-1"},
                                        {"display_name", "Dr Slow"},
                                        {"name", "Slow Dental"}})
                            .toUtf8(),
                        true);
       }},
      {"new recovery codes", [&] { return request("POST", "/functions/v1/regenerate-recovery-codes", "{}"); }},
      {"a new password", [&] { return request("PUT", "/auth/v1/user", R"({"password":"brand-new-pass-1"})"); }},
      {"a recovery-code reset",
       [&] {
         return request(
             "POST", "/functions/v1/recovery-code-reset",
             toJsonText(Json{{"username", "slowclinic"}, {"code", slowClinicCode()}, {"new_password", "reset-pass-12"}})
                 .toUtf8(),
             true);
       }},
  };
  for (const Case& c : cases) {
    // Hashes made now take the program's own cost.
    StandInPasswordHash::setCost(StandInPasswordHash::Cost::standard);
    RawHttpConnection slow(standIn_->port());
    RawHttpConnection other(standIn_->port());
    QStringList order;
    const QByteArray sent = c.request();
    const QString path = QString::fromLatin1(sent.split(' ').value(1)).section(u'?', 0, 0);
    const auto pinging = QObject::connect(standIn_.get(), &BackendStandIn::requestReceived, [&](const QString& line) {
      if (line.section(u' ', 1).section(u'?', 0, 0) == path) other.send(ping());
    });
    slow.send(sent);
    // Whichever answer comes first is read first; two found at once count the slow one first.
    RawHttpAnswer pinged, answered;
    EXPECT_TRUE(waitUntil([&] {
      if (answered.status == 0 && slow.hasAnswer()) {
        answered = slow.answer();
        order.append(QStringLiteral("slow"));
      }
      if (pinged.status == 0 && other.hasAnswer()) {
        pinged = other.answer();
        order.append(QStringLiteral("ping"));
      }
      return order.size() == 2;
    })) << c.name;
    QObject::disconnect(pinging);
    StandInPasswordHash::setCost(StandInPasswordHash::Cost::minimal);
    EXPECT_EQ(pinged.status, 200) << c.name;
    EXPECT_EQ(answered.status, 200) << c.name << ": " << answered.body.toStdString();
    EXPECT_EQ(order, (QStringList{QStringLiteral("ping"), QStringLiteral("slow")})) << c.name;
  }
  // The hashes made on the worker are the ones stored: the new account signs
  // in with the password its code set, and the owner's new codes are kept as
  // their hashes, ten of them.
  const RawHttpAnswer signedIn =
      RawHttpConnection(standIn_->port())
          .exchange(request(
              "POST", "/auth/v1/token?grant_type=password",
              credentials(QStringLiteral("slowclinic") + standIn_->syntheticDomain(), QStringLiteral("reset-pass-12")),
              true));
  EXPECT_EQ(signedIn.status, 200) << signedIn.body.toStdString();
  const QString ownerCode = standIn_->recoveryCodesOf(owner_.userId).value(3);
  ASSERT_FALSE(ownerCode.isEmpty());
  for (const QString& stored : standIn_->storedSecretsOf(owner_.userId))
    EXPECT_TRUE(stored.startsWith(u"$argon2id$")) << stored.toStdString();
  EXPECT_EQ(standIn_->storedSecretsOf(owner_.userId).size(), 11);
}

// A rotation writes the token it used and the one it hands out, not the whole
// state; a session keeps its last used token (to tell its reuse) and no older.
TEST_F(StandInLimitsTest, UsedRefreshTokensArePrunedAndNoneIsStoredAsHandedOut) {
  RawHttpConnection connection(standIn_->port());
  const auto refresh = [&](const QString& token) {
    return connection.exchange(request("POST", "/auth/v1/token?grant_type=refresh_token",
                                       toJsonText(Json{{"refresh_token", token}}).toUtf8(), true));
  };
  const RawHttpAnswer first = connection.exchange(
      request("POST", "/auth/v1/token?grant_type=password", credentials(owner_.email, owner_.password), true));
  QStringList tokens{jsonString(jsonObjectOrEmpty(QString::fromUtf8(first.body)), "refresh_token")};
  for (int i = 0; i < 40; ++i) {
    const RawHttpAnswer answer = refresh(tokens.last());
    ASSERT_EQ(answer.status, 200);
    tokens.append(jsonString(jsonObjectOrEmpty(QString::fromUtf8(answer.body)), "refresh_token"));
  }
  EXPECT_EQ(jsonString(jsonObjectOrEmpty(QString::fromUtf8(refresh(tokens[tokens.size() - 2]).body)), "error_code"),
            u"refresh_token_already_used");
  EXPECT_EQ(refresh(tokens[0]).status, 400);
  // A used token that came again was taken by someone: the session's newer token ends with it.
  EXPECT_EQ(refresh(tokens.last()).status, 400);
  const RawHttpAnswer second = connection.exchange(
      request("POST", "/auth/v1/token?grant_type=password", credentials(owner_.email, owner_.password), true));
  tokens.append(jsonString(jsonObjectOrEmpty(QString::fromUtf8(second.body)), "refresh_token"));
  const RawHttpAnswer rotated = refresh(tokens.last());
  ASSERT_EQ(rotated.status, 200);
  tokens.append(jsonString(jsonObjectOrEmpty(QString::fromUtf8(rotated.body)), "refresh_token"));
  local_backend::StandInStore store;
  ASSERT_TRUE(store.open(dir_.path() + QStringLiteral("/standin/standin.db")));
  int kept = 0;
  store.eachValue(QStringLiteral("refresh_token/"), [&](const QString&, const QByteArray&) { ++kept; });
  // The fixture's own client's session, and the last used and live tokens of both sessions here.
  EXPECT_LE(kept, 6);
  const QByteArray state = store.value(QStringLiteral("state")).value_or(QByteArray());
  for (const QString& token : tokens) EXPECT_FALSE(state.contains(token.toUtf8()));
  // A restart reads them back: the live token serves, the used one is still told.
  store.close();
  standIn_->stop();
  standIn_ = std::make_unique<BackendStandIn>(dir_.path() + QStringLiteral("/standin"));
  ASSERT_TRUE(standIn_->start());
  RawHttpConnection after(standIn_->port());
  EXPECT_EQ(after
                .exchange(request("POST", "/auth/v1/token?grant_type=refresh_token",
                                  toJsonText(Json{{"refresh_token", tokens.last()}}).toUtf8(), true))
                .status,
            200);
}

// What one request reads of the store does not grow with the clinic where a
// key names the rows: a lab seat's patients are matched to its cases by
// index (each patient read against every case was quadratic), a caller's
// membership and a booking link name's holder are looked up instead of read
// off every member and every clinic. Each request runs twice, the first
// building what it looks up; the second is counted.
TEST_F(StandInLimitsTest, ReadsOfAGrowingClinicLookUpByKeyInsteadOfScanning) {
  constexpr int kRows = 300;
  const QString clinic = owner_.clinicId;
  QList<Json> patients, cases, members, settings;
  for (int i = 0; i < kRows; ++i) {
    const QString n = QString::number(i);
    patients.append(
        Json{{"id", "p" + n}, {"clinic_id", clinic}, {"first_name", "P"}, {"updated_at", "2025-01-01T08:00:00Z"}});
    cases.append(
        Json{{"id", "l" + n}, {"clinic_id", clinic}, {"patient_id", "p" + n}, {"updated_at", "2025-01-01T08:00:00Z"}});
    members.append(Json{{"id", "m" + n},
                        {"clinic_id", clinic},
                        {"user_id", "u" + n},
                        {"role", "assistant"},
                        {"status", "active"},
                        {"updated_at", "2025-01-01T08:00:00Z"}});
    settings.append(
        Json{{"id", "clinic-" + n}, {"public_booking_slug", "Slug-" + n}, {"updated_at", "2025-01-01T08:00:00Z"}});
  }
  standIn_->putRows(QStringLiteral("patients"), patients);
  standIn_->putRows(QStringLiteral("lab_cases"), cases);
  standIn_->putRows(QStringLiteral("clinic_members"), members);
  standIn_->putRows(QStringLiteral("clinic_settings"), settings);
  const auto lab = standIn_->addMember(clinic, QStringLiteral("lab@clinic.test"), QStringLiteral("lab-pass-1"),
                                       QStringLiteral("lab"));
  const QByteArray labToken = signedInClient(lab).auth().currentSession()->accessToken.toUtf8();
  RawHttpConnection connection(standIn_->port());
  const auto as = [&](const QByteArray& token, const QByteArray& method, const QByteArray& target,
                      const QByteArray& body = {}) {
    const QByteArray out = method + ' ' + target +
                           " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + standIn_->anonKey().toUtf8() +
                           "\r\nContent-Type: application/json\r\nAuthorization: Bearer " + token +
                           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return connection.exchange(out);
  };
  const auto rows = [](const RawHttpAnswer& answer) {
    return jsonObjectOrEmpty(QStringLiteral("{\"a\":") + QString::fromUtf8(answer.body) + u'}')
        .value("a", Json())
        .size();
  };
  struct Case {
    const char* name;
    QByteArray token, method, target, body;
    size_t answered;  // rows (or the answer's size)
    qint64 mostRead;
  };
  const std::vector<Case> cases2 = {
      {"a lab seat's patients", labToken, "GET", "/rest/v1/patients?select=id", {}, size_t(kRows), 3 * kRows + 20},
      {"a read by id", token_, "GET", "/rest/v1/patients?select=id&id=eq.p7", {}, 1, 10},
      {"a link name's holder", token_, "POST", "/rest/v1/rpc/is_booking_slug_available", R"({"p_slug":" slug-150 "})",
       1, 10},
  };
  for (const Case& c : cases2) {
    ASSERT_EQ(as(c.token, c.method, c.target, c.body).status, 200) << c.name;
    const qint64 before = standIn_->storeRowsRead();
    const RawHttpAnswer answer = as(c.token, c.method, c.target, c.body);
    const qint64 read = standIn_->storeRowsRead() - before;
    ASSERT_EQ(answer.status, 200) << c.name;
    EXPECT_EQ(c.method == "GET" ? rows(answer) : size_t(answer.body == "false"), c.answered) << c.name;
    EXPECT_LE(read, c.mostRead) << c.name;
  }

  // The indexes follow every write: a case named, moved and removed; a link name changed.
  const auto labSees = [&](const char* patient) {
    return rows(as(labToken, "GET", QByteArray("/rest/v1/patients?select=id&id=eq.") + patient));
  };
  standIn_->putRow(QStringLiteral("patients"),
                   Json{{"id", "pn"}, {"clinic_id", clinic}, {"updated_at", "2025-01-01T08:00:00Z"}});
  EXPECT_EQ(labSees("pn"), 0u);
  standIn_->putRow(QStringLiteral("lab_cases"), Json{{"id", "ln"}, {"clinic_id", clinic}, {"patient_id", "pn"}});
  EXPECT_EQ(labSees("pn"), 1u);
  standIn_->putRow(QStringLiteral("lab_cases"), Json{{"id", "ln"}, {"clinic_id", clinic}, {"patient_id", "p1"}});
  EXPECT_EQ(labSees("pn"), 0u);
  standIn_->putRow(QStringLiteral("lab_cases"), Json{{"id", "ln2"}, {"clinic_id", clinic}, {"patient_id", "pn"}});
  standIn_->deleteRow(QStringLiteral("lab_cases"), QStringLiteral("ln2"));
  EXPECT_EQ(labSees("pn"), 0u);
  const auto available = [&](const char* slug) {
    return as(token_, "POST", "/rest/v1/rpc/is_booking_slug_available", QByteArray(R"({"p_slug":")") + slug + R"("})")
        .body;
  };
  Json moved = *standIn_->row(QStringLiteral("clinic_settings"), QStringLiteral("clinic-150"));
  moved["public_booking_slug"] = "elsewhere";
  standIn_->putRow(QStringLiteral("clinic_settings"), moved);
  EXPECT_EQ(available("slug-150"), "true");
  EXPECT_EQ(available("Elsewhere"), "false");
  // A membership ended: the seat reads nothing more.
  Json gone = *standIn_->row(QStringLiteral("clinic_members"), lab.memberId);
  gone["deleted"] = true;
  standIn_->putRow(QStringLiteral("clinic_members"), gone);
  EXPECT_EQ(labSees("p1"), 0u);
}

// The registry's sessions are values of their own, written as each is bound,
// never in the state rewritten at every change; a session that can serve no
// more (signed out, or ended by a password reset, and past its access
// token's life) leaves no binding behind.
TEST_F(StandInLimitsTest, SessionBindingsAreKeptOneByOneAndGoOnceTheyServeNoMore) {
  RawHttpConnection connection(standIn_->port());
  const auto as = [&](const QByteArray& token, const QByteArray& method, const QByteArray& target,
                      const QByteArray& body) {
    QByteArray out = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + standIn_->anonKey().toUtf8() +
                     "\r\nContent-Type: application/json\r\nAuthorization: Bearer " + token + "\r\n";
    return connection.exchange(out + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
  };
  const auto session = [&](const BackendStandIn::Account& account) {
    const RawHttpAnswer answer = connection.exchange(
        request("POST", "/auth/v1/token?grant_type=password", credentials(account.email, account.password), true));
    return jsonString(jsonObjectOrEmpty(QString::fromUtf8(answer.body)), "access_token").toUtf8();
  };
  const auto registerInstall = [&](const QByteArray& token, int n) {
    const QByteArray install = "install-" + QByteArray::number(n);
    return as(token, "POST", "/rest/v1/rpc/register_clinic_device",
              R"({"p_device_id":")" + install + R"(","p_device_secret":")" + install +
                  R"(-secret-0123456789abcdef0123456789","p_platform":"linux"})")
        .status;
  };
  const auto kept = [&](const QString& prefix) {
    local_backend::StandInStore store;
    int n = 0;
    if (store.open(dir_.path() + QStringLiteral("/standin/standin.db")))
      store.eachValue(prefix, [&](const QString&, const QByteArray&) { ++n; });
    return n;
  };
  const auto stateSize = [&] {
    local_backend::StandInStore store;
    return store.open(dir_.path() + QStringLiteral("/standin/standin.db"))
               ? store.value(QStringLiteral("state")).value_or(QByteArray()).size()
               : qsizetype(-1);
  };
  const auto desk = standIn_->addMember(owner_.clinicId, QStringLiteral("desk@clinic.test"),
                                        QStringLiteral("desk-pass-1"), QStringLiteral("receptionist"));
  ASSERT_EQ(registerInstall(session(owner_), 0), 200);
  const qsizetype stateBefore = stateSize();
  QList<QByteArray> signedOut;
  for (int n = 1; n <= 20; ++n) {
    const QByteArray token = session(n % 2 ? owner_ : desk);
    ASSERT_EQ(registerInstall(token, n), 200);
    if (n % 3 == 0) signedOut.append(token);
  }
  for (const QByteArray& token : signedOut) ASSERT_EQ(as(token, "POST", "/auth/v1/logout", {}).status, 204);
  // The desk's password is reset: its sessions end.
  ASSERT_EQ(as(token_, "POST", "/functions/v1/admin-reset-member-password",
               R"({"member_id":")" + desk.memberId.toUtf8() + R"("})")
                .status,
            200);
  EXPECT_EQ(kept(QStringLiteral("device_session/")), 21);
  // The desk's ten, and the owner's three she signed out of.
  EXPECT_EQ(kept(QStringLiteral("ended_session/")), 13);
  // (Only the change sequence it names may take a digit more.)
  EXPECT_LE(stateSize(), stateBefore + 2) << "the state does not grow with the sessions";

  // Two hours on: the signed-out and ended sessions serve no more; the owner's live ones stay.
  standIn_->setClockOffsetSeconds(2 * 3600);
  ASSERT_EQ(registerInstall(session(owner_), 21), 200);
  // The owner's first and ten more, three of them signed out, and the new one.
  EXPECT_EQ(kept(QStringLiteral("device_session/")), 1 + 10 - 3 + 1);
  EXPECT_EQ(kept(QStringLiteral("ended_session/")), 0);
  // And a restart reads them back: a live session is still bound to its install.
  standIn_->stop();
  standIn_ = std::make_unique<BackendStandIn>(dir_.path() + QStringLiteral("/standin"));
  ASSERT_TRUE(standIn_->start());
  EXPECT_EQ(kept(QStringLiteral("device_session/")), 9);
}

// The values a body holds are counted without building any: the first, one
// for each comma and for each container's first element, never a key's or
// a string's commas; a body cut inside a string (after an escape's
// backslash, too) is counted to its end and not a byte past it.
TEST(StandInClientJsonValues, AreCountedToTheBodysEndAndNoFurther) {
  const struct {
    const char* body;
    qint64 values;
  } cases[] = {
      {"", 0},
      {"{}", 1},
      {"[{},{},{}]", 4},
      {R"({"a":1,"b":[1,2]})", 5},
      {R"(["a,b,c","d\",e"])", 3},
      {R"([1,"tail\)", 3},
      {R"(["\)", 2},
      {"[ ]", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // Cut out of a longer buffer, so that what lies past the body's end is not the body's.
    const QByteArray buffer = QByteArray(c.body) + R"(",1,2,3,4,5,6,7,8,9")";
    const QByteArrayView body(buffer.constData(), qsizetype(qstrlen(c.body)));
    EXPECT_TRUE(local_backend::jsonValuesWithin(body, c.values));
    if (c.values > 0) EXPECT_FALSE(local_backend::jsonValuesWithin(body, c.values - 1));
  }
}

}  // namespace
}  // namespace qiv::test
