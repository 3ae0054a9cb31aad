// The local backend against single requests meant to stop it or take it
// over: values nested past any depth, and work a caller could make it do
// without bound. Each is answered (or refused) and the server answers the
// next caller as before.

#include "local_backend/standin_client_json.h"
#include "support/backend/backend_fixture.h"
#include "support/backend/raw_http.h"
#include "support/qstring_printer.h"

#include <QWebSocket>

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
    sendText(toJsonText(Json{{"topic", "phoenix"}, {"event", "heartbeat"}, {"payload", Json::object()},
                             {"ref", QString::number(ref)}})
                 .toUtf8());
    return waitUntil([&] {
      for (const QString& text : received_) {
        const Json frame = jsonObjectOrEmpty(text);
        if (jsonString(frame, "event") == u"phx_reply" && jsonString(frame, "ref") == QString::number(ref))
          return true;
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
    QByteArray out = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " +
                     standIn_->anonKey().toUtf8() + "\r\nContent-Type: application/json\r\n";
    if (!anonymous) out += "Authorization: Bearer " + token_ + "\r\n";
    return out + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
  }
  QByteArray ping() const { return request("HEAD", "/rest/v1/", {}, true); }
  bool stillAnswers() {
    RawHttpConnection fresh(standIn_->port());
    return fresh.exchange(ping()).status == 200;
  }
  QByteArray patientRow(const QByteArray& id, const QByteArray& notes) const {
    return R"({"id":")" + id + R"(","clinic_id":")" + owner_.clinicId.toUtf8() + R"(","notes":)" + notes + "}";
  }

  QByteArray token_;
};

QByteArray nestedArrays(int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); }
QByteArray nestedObjects(int depth) { return QByteArray(R"({"a":)").repeated(depth) + "1" + QByteArray(depth, '}'); }

// Far deeper than any stack holds a recursion per level; a 400 KB body is
// well inside the body budget.
constexpr int kDeep = 200000;

TEST_F(StandInLimitsTest, ValuesNestedPastTheDepthBoundAreRefusedAtEveryWayIn) {
  struct Case {
    const char* name;
    QByteArray request;
    int status;
  };
  const QByteArray deep = nestedArrays(kDeep);
  const QByteArray deepObject = nestedObjects(kDeep);
  const Case cases[] = {
      {"insert body", request("POST", "/rest/v1/patients", deep), 400},
      {"row value", request("POST", "/rest/v1/patients", "[" + patientRow("p-deep", deepObject) + "]"), 400},
      {"update values", request("PATCH", "/rest/v1/patients?id=eq.p1", R"({"notes":)" + deep + "}"), 400},
      {"change feed parameters", request("POST", "/rest/v1/rpc/sync_pull", R"({"p_cursors":)" + deepObject + "}"),
       400},
      {"procedure parameters", request("POST", "/rest/v1/rpc/register_clinic_device", deep), 400},
      {"sign-in", request("POST", "/auth/v1/token?grant_type=password", deep, true), 400},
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
  EXPECT_EQ(connection.exchange(request("POST", "/rest/v1/patients", "[" + patientRow("p-nested", allowed) + "]"))
                .status,
            201);
  const auto stored = standIn_->row(QStringLiteral("patients"), QStringLiteral("p-nested"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(QByteArray::fromStdString(stored->at("notes").dump()), allowed);

  // A realtime frame: dropped, and the socket read on.
  RealtimeSocket socket(*standIn_);
  ASSERT_TRUE(socket.opened());
  socket.sendText(R"({"topic":"realtime:x","event":"phx_join","ref":"1","payload":)" + deepObject + "}");
  socket.sendText(R"([null,"1","realtime:x","phx_join",)" + deep + "]");
  EXPECT_TRUE(socket.heartbeat(2));
  EXPECT_TRUE(stillAnswers());
}

}  // namespace
}  // namespace qiv::test
