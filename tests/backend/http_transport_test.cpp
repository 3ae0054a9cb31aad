// The answers' budget of the HTTP road: over a real socket on 127.0.0.1 an
// answer over its budget fails with "Answer too large" whether its size was
// announced or not, and the REST, auth and function clients all keep to it.
// A request still waiting for its answer when its client goes ends.

#include "backend/http_transport.h"
#include "backend/backend_client.h"
#include "backend/rest_query.h"
#include "core/errors/backend_errors.h"
#include "support/backend/local_backend.h"
#include "support/backend/run_task.h"

#include <gtest/gtest.h>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

// Answers every request with `size` bytes, announced by Content-Length or
// sent chunked with no size given.
class SizedAnswerServer : public QObject {
 public:
  SizedAnswerServer() {
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      QTcpSocket* s = server_.nextPendingConnection();
      connect(s, &QTcpSocket::readyRead, s, [this, s] {
        s->readAll();
        const QByteArray body(size, 'x');
        if (chunked) {
          s->write(
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n"
              "Transfer-Encoding: chunked\r\n\r\n");
          s->write(QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n");
        } else {
          s->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                   QByteArray::number(body.size()) + "\r\n\r\n" + body);
        }
        s->disconnectFromHost();
      });
    });
  }
  QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/answer").arg(server_.serverPort())); }

  qint64 size = 0;
  bool chunked = false;

 private:
  QTcpServer server_;
};

TEST(HttpTransportBudget, AnswersOverTheirBudgetFailAsTooLarge) {
  struct BudgetCase {
    const char* name;
    qint64 size;
    bool chunked;
    std::optional<qint64> requestBudget;  // none: the transport's
    bool tooLarge;
  };
  constexpr qint64 kBudget = 64 * 1024;
  const BudgetCase cases[] = {
      {"exactly the budget, announced", kBudget, false, std::nullopt, false},
      {"one byte over, announced", kBudget + 1, false, std::nullopt, true},
      {"exactly the budget, chunked", kBudget, true, std::nullopt, false},
      {"one byte over, chunked", kBudget + 1, true, std::nullopt, true},
      {"far over, chunked", 8 * kBudget, true, std::nullopt, true},
      {"the request's own budget", 1024, false, qint64(1000), true},
      {"no budget for this request", 8 * kBudget, false, qint64(0), false},
  };
  SizedAnswerServer server;
  HttpTransport transport;
  EXPECT_EQ(transport.answerBudget(), HttpTransport::kAnswerBudget);
  transport.setAnswerBudget(kBudget);
  for (const BudgetCase& c : cases) {
    server.size = c.size;
    server.chunked = c.chunked;
    HttpRequest request;
    request.url = server.url();
    request.answerBudget = c.requestBudget;
    request.operation = QStringLiteral("GET /answer");
    if (!c.tooLarge) {
      const HttpResponse response = runTask(transport.send(request));
      EXPECT_EQ(response.status, 200) << c.name;
      EXPECT_EQ(response.body.size(), c.size) << c.name;
      continue;
    }
    try {
      runTask(transport.send(request));
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const NetworkException& e) {
      EXPECT_TRUE(e.message().startsWith(QStringLiteral("Answer too large: GET /answer")))
          << c.name << " " << e.text().toStdString();
    }
  }
}

// The clients of the backend take the transport's budget: a REST read, a
// sign-in and a function call whose answers outgrow it fail as too large.
TEST(HttpTransportBudget, RestAuthAndFunctionAnswersKeepToTheBudget) {
  QTemporaryDir dir;
  BackendStandIn standIn(dir.path());
  ASSERT_TRUE(standIn.start());
  const auto owner =
      standIn.seedClinic(QStringLiteral("Smile Clinic"), QStringLiteral("owner@x.test"), QStringLiteral("pw-123456"));
  BackendConfig config;
  config.baseUrl = standIn.baseUrl();
  config.anonKey = standIn.anonKey();
  BackendClient client(config, nullptr);
  client.transport().setAnswerBudget(4096);
  const Json big = Json{{"message", std::string(8192, 'x')}};
  const auto failure = [](std::exception_ptr error) -> QString {
    try {
      if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
    return {};
  };

  struct ClientCase {
    const char* name;
    const char* path;
    std::function<std::exception_ptr()> call;
  };
  const ClientCase cases[] = {
      {"REST read", "/rest/v1/patients",
       [&] { return failureOf(client.rest().select(RestQuery(QStringLiteral("patients")).select())); }},
      {"sign-in", "/auth/v1/token",
       [&] { return failureOf(client.auth().signInWithPassword(owner.email, owner.password)); }},
      {"function call", "/functions/v1/sms-otp",
       [&] { return failureOf(client.functions().invoke(QStringLiteral("sms-otp"), Json::object())); }},
  };
  for (const ClientCase& c : cases) {
    StandInFault fault;
    fault.path = QString::fromLatin1(c.path);
    fault.status = 200;
    fault.body = big;
    standIn.addFault(fault);
    const QString text = failure(c.call());
    standIn.clearFaults();
    EXPECT_TRUE(text.contains(QStringLiteral("Answer too large"))) << c.name << ": " << text.toStdString();
  }
}

// Reads every request and never answers it.
class SilentServer : public QObject {
 public:
  SilentServer() {
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      QTcpSocket* s = server_.nextPendingConnection();
      connect(s, &QTcpSocket::readyRead, s, [this, s] {
        if (s->readAll().contains("\r\n\r\n")) ++requests;
      });
    });
  }
  QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

  int requests = 0;

 private:
  QTcpServer server_;
};

// How a call that nobody awaits ended: still waiting, or with which failure.
struct CallEnd {
  bool ended = false;
  QString failure;
};

template <typename T>
QCoro::Task<> watchCall(QCoro::Task<T> call, std::shared_ptr<CallEnd> end) {
  try {
    co_await std::move(call);
  } catch (const std::exception& e) {
    end->failure = QString::fromUtf8(e.what());
  }
  end->ended = true;
}

// The client's manager deletes its replies without their "finished": a call
// that waited on its reply alone was never resumed, and the flows waiting on
// it kept their frames for ever. Each call now ends as one called off, from
// the event loop, and the layers above it touch nothing of the client.
TEST(HttpTransportEnd, ACallInFlightWhenItsClientGoesEnds) {
  SilentServer server;
  struct EndCase {
    const char* name;
    std::function<QCoro::Task<>(BackendClient&, std::shared_ptr<CallEnd>)> call;
    const char* failure;
  };
  const EndCase cases[] = {
      {"REST read",
       [](BackendClient& c, std::shared_ptr<CallEnd> end) {
         return watchCall(c.rest().select(RestQuery(QStringLiteral("patients")).select()), end);
       },
       "GET /rest/v1/patients ended with its client"},
      {"sign-in",
       [](BackendClient& c, std::shared_ptr<CallEnd> end) {
         return watchCall(c.auth().signInWithPassword(QStringLiteral("a@x.test"), QStringLiteral("pw")), end);
       },
       "auth /token?grant_type=password ended with its client"},
      {"function call",
       [](BackendClient& c, std::shared_ptr<CallEnd> end) {
         return watchCall(c.functions().invoke(QStringLiteral("sms-otp"), Json::object()), end);
       },
       "function sms-otp ended with its client"},
      {"stored file",
       [](BackendClient& c, std::shared_ptr<CallEnd> end) {
         return watchCall(c.storage().download(c.config().baseUrl.resolved(QUrl(QStringLiteral("/file"))),
                                               std::chrono::seconds(60), nullptr),
                          end);
       },
       "download ended with its client"},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    BackendConfig config;
    config.baseUrl = server.baseUrl();
    config.anonKey = QStringLiteral("anon");
    auto client = std::make_unique<BackendClient>(config, nullptr);
    auto end = std::make_shared<CallEnd>();
    const int before = server.requests;
    c.call(*client, end);
    ASSERT_TRUE(waitUntil([&] { return server.requests > before; }));
    EXPECT_EQ(client->transport().requestsInFlight(), 1);
    client.reset();
    ASSERT_TRUE(waitUntil([&] { return end->ended; }));
    EXPECT_TRUE(end->failure.contains(QString::fromLatin1(c.failure))) << end->failure.toStdString();
  }
}

}  // namespace
}  // namespace qiv::test
