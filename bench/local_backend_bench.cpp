// The local backend program as devices meet it as a clinic grows, in a
// process of its own on 127.0.0.1, over data folders seeded beforehand
// through the backend's library:
//
// - a read of one patient by id over 50,000 patients, against a plain SQLite
//   lookup of the same row in the same store;
// - a page of 500 rows of the change feed over a clinic of 1,000,000 rows,
//   against the same page read straight off the store's index;
// - 50 clients at once, each sending 200 requests one after another (reads
//   by id, paged reads, pulls, inserts, updates, 1 MiB uploads): the slowest
//   percent of answers, against the same mix sent by one client alone, and
//   the server's memory before and after (at most twice the idle figure);
// - a write of 480,000 rows sent while another client reads: refused with
//   the row bound, and the reader's slowest answer meanwhile;
// - a caller's unbounded read over 480,000 rows (a filter no index answers,
//   a far offset) beside another's small reads: their slowest percent,
//   against the same small reads alone;
// - a member's small filtered reads of a small clinic beside another
//   clinic's three heavy filtered reads of 480,000 rows: their slowest
//   percent, against the same small reads alone;
// - twelve slow model calls of one clinic's dentist beside another clinic's
//   call: answered within a second or refused 429, against that call alone;
// - the server's memory after 200 dictation and wrap-up calls of 3 MiB each;
// - a clinic's small reads beside a free account's largest bodies (32 MiB of
//   empty objects, a write of 1,000 rows of 30 KB): their slowest percent,
//   against the same small reads alone, interleaved;
// - a lone clinic's large push (25 bodies of 200 follow-ups) beside another
//   program's anonymous request for the update's manifest every 100 ms,
//   against the same push alone, interleaved;
// - 50 clients of 200 mixed requests beside one hostile caller mixing what
//   the backend was tried with (1,100 kept-alive connections, strangers'
//   crash reports held halfway from seventeen addresses, a free clinic's
//   eight heads of 32 MiB and 256 slow bodies, 120 pages it never reads,
//   writes of a row of 99,000 small values one after another):
//   their throughput and slowest percent, against the same run alone, in
//   rounds of both one after the other (the median round);
// - the server's memory at its peak under those 120 unread pages of 1,000
//   rows of 30 KB;
// - a soak of 24 writers beside a reader: the store's log at its largest
//   (moved into the file in the background), the reader's longest wait, and
//   how long the server then takes to stop.

#include "bench_goal.h"
#include "bench_standin.h"
#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "data/local/tables/follow_ups_table.h"
#include "local_backend/backend_standin.h"
#include "local_backend/standin_store.h"
#include "support/backend/raw_sender.h"
#include "support/dictation/tiny_wav.h"
#include "support/model/fake_model_service.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <thread>

#include <sys/resource.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

using namespace qiv;
using local_backend::BackendStandIn;
using local_backend::StandInStore;
using test::RawSender;

constexpr int kPatients = 50000;
constexpr int kFeedRows = 1000000;
constexpr int kClients = 50;
constexpr int kRequestsEach = 200;

QString patientId(int i) { return QStringLiteral("patient-%1").arg(i, 7, 10, QLatin1Char('0')); }

// A patient row as the app pushes one: a few names and contacts, notes.
QByteArray patientBody(int i, const QString& clinicId) {
  return QStringLiteral(
             R"({"id":"%1","clinic_id":"%2","first_name":"Mina","last_name":"Karimi %3","phone":"+98 912 %4",)"
             R"("email":"p%3@mail.test","national_id":"%4","notes":"Sensitive to cold; prefers mornings.",)"
             R"("date_of_birth":"1990-01-01","updated_at":"2026-01-01T00:00:%5.000000+00:00","deleted":false})")
      .arg(patientId(i), clinicId)
      .arg(i)
      .arg(1000000 + i)
      .arg(i % 60, 2, 10, QLatin1Char('0'))
      .toUtf8();
}

// Rows written straight into the store, as many as a clinic of years holds.
// Their ids count from `first`.
void bulkRows(const QString& dataDir, const QString& table, const QString& clinicId, int count, int first = 0) {
  StandInStore store;
  if (!store.open(dataDir + QStringLiteral("/standin.db"))) qFatal("cannot open the seeded store");
  qint64 seq = store.lastSequence();
  const qint64 base = qint64(1767225600) * 1000000;  // 2026-01-01, as the rows' "updated_at"
  for (int from = first; from < first + count; from += 50000) {
    StandInStore::Transaction transaction(store);
    for (int i = from; i < std::min(first + count, from + 50000); ++i)
      store.put(table, patientId(i), ++seq, clinicId, base + qint64(i % 60) * 1000000, patientBody(i, clinicId));
    transaction.commit();
  }
  store.close();
}

// A kept-alive connection to the server that sends a request and reads its answer.
class Wire {
 public:
  explicit Wire(const QUrl& base) {
    socket_.connectToHost(QHostAddress::LocalHost, quint16(base.port()));
    if (!socket_.waitForConnected(10000)) qFatal("cannot reach the local backend");
  }
  QTcpSocket& socket() { return socket_; }
  // Sent now, not at the client's next turn of its event loop, whose wait
  // is no part of the server's answer.
  void send(const QByteArray& request) {
    socket_.write(request);
    socket_.flush();
  }
  // One whole answer out of what arrived; false while it is incomplete.
  bool take(int& status, QByteArray& body) {
    buffer_ += socket_.readAll();
    const qsizetype end = buffer_.indexOf("\r\n\r\n");
    if (end < 0) return false;
    const QByteArray head = buffer_.left(end).toLower();
    const qsizetype at = head.indexOf("content-length:");
    const qint64 length = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
    if (buffer_.size() < end + 4 + length) return false;
    status = buffer_.mid(9, 3).toInt();
    body = buffer_.mid(end + 4, length);
    buffer_.remove(0, end + 4 + length);
    return true;
  }
  // Sends and waits for the answer.
  QByteArray exchange(const QByteArray& request, int expectStatus) {
    send(request);
    int status = 0;
    QByteArray body;
    while (!take(status, body))
      if (!socket_.waitForReadyRead(30000)) qFatal("the local backend did not answer");
    if (status != expectStatus) qFatal("unexpected answer %d: %s", status, body.left(300).constData());
    return body;
  }

 private:
  QTcpSocket socket_;
  QByteArray buffer_;
};

class Requests {
 public:
  Requests(const BackendConfig& config, const QString& token, QString clinicId)
      : clinicId_(std::move(clinicId)),
        headers_("Host: 127.0.0.1\r\napikey: " + config.anonKey.toUtf8() + "\r\nAuthorization: Bearer " +
                 token.toUtf8() + "\r\nContent-Type: application/json\r\n") {}
  QByteArray get(const QByteArray& target) const { return "GET " + target + " HTTP/1.1\r\n" + headers_ + "\r\n"; }
  QByteArray withBody(const QByteArray& method, const QByteArray& target, const QByteArray& body,
                      const QByteArray& extra = {}) const {
    return method + ' ' + target + " HTTP/1.1\r\n" + headers_ + extra +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
  }
  QByteArray byId(int i) const { return get("/rest/v1/patients?select=*&id=eq." + patientId(i).toUtf8()); }
  QByteArray pull(qint64 since, int limit) const {
    return withBody("POST", "/rest/v1/rpc/sync_pull",
                    R"({"p_cursors":{"patients":{"since":")" + QByteArray::number(since) + R"("}},"p_limit":)" +
                        QByteArray::number(limit) + "}");
  }

  const QString& clinicId() const { return clinicId_; }

 private:
  QString clinicId_;
  QByteArray headers_;
};

QString signIn(const BackendConfig& config, const BackendStandIn::Account& account) {
  Wire wire(config.baseUrl);
  const QByteArray body = toJsonText(Json{{"email", account.email}, {"password", account.password}}).toUtf8();
  const QByteArray answer = wire.exchange(
      "POST /auth/v1/token?grant_type=password HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "apikey: " +
          config.anonKey.toUtf8() + "\r\nContent-Type: application/json\r\nContent-Length: " +
          QByteArray::number(body.size()) + "\r\n\r\n" + body,
      200);
  return jsonString(jsonObjectOrEmpty(QString::fromUtf8(answer)), "access_token");
}

BackendStandIn::Account seedClinic(const QString& dataDir) {
  BackendStandIn seed(dataDir);
  return seed.seedClinic(QStringLiteral("Lotus Dental"), QStringLiteral("owner@clinic.test"),
                         QStringLiteral("owner-pass-1"));
}

// A read by id over 50,000 patients, and the same row looked up in the store.
void readById() {
  QTemporaryDir dir;
  const QString data = dir.filePath(QStringLiteral("standin"));
  const auto owner = seedClinic(data);
  bulkRows(data, QStringLiteral("patients"), owner.clinicId, kPatients);
  bench::StandInProcess server(data);
  const Requests requests(server.config(), signIn(server.config(), owner), owner.clinicId);
  Wire wire(server.config().baseUrl);
  StandInStore store;
  if (!store.open(data + QStringLiteral("/standin.db"))) qFatal("cannot open the store");
  std::mt19937 random(11);
  int i = 0;
  const bench::Paired paired = bench::interleave(
      41,
      [&] {
        i = int(random() % kPatients);
        const QByteArray body = wire.exchange(requests.byId(i), 200);
        if (!body.contains(patientId(i).toUtf8())) qFatal("the row read is not the one asked for");
      },
      [&] {
        if (!store.row(QStringLiteral("patients"), patientId(i))) qFatal("no such row in the store");
      });
  bench::report({QStringLiteral("local backend: read by id, 50,000 patients"), bench::millis(paired.subject),
                 bench::millis(paired.baseline) + QStringLiteral(" (SQLite lookup)"), bench::ratioText(paired.ratio),
                 QStringLiteral("< 5 ms"), paired.subject.median < 0.005});
}
QIV_BENCH_GOAL(readById);

// A page of 500 rows of the change feed over a clinic of 1,000,000 rows, and
// the same page read off the store's (table, clinic, sequence) index.
void feedPage() {
  QTemporaryDir dir;
  const QString data = dir.filePath(QStringLiteral("standin"));
  const auto owner = seedClinic(data);
  bulkRows(data, QStringLiteral("patients"), owner.clinicId, kFeedRows);
  StandInStore store;
  if (!store.open(data + QStringLiteral("/standin.db"))) qFatal("cannot open the store");
  const qint64 last = store.lastSequence();
  bench::StandInProcess server(data);
  const Requests requests(server.config(), signIn(server.config(), owner), owner.clinicId);
  Wire wire(server.config().baseUrl);
  std::mt19937 random(5);
  qint64 since = 0;
  const bench::Paired paired = bench::interleave(
      21,
      [&] {
        since = last - kFeedRows + qint64(random() % (kFeedRows - 1000));
        const QByteArray body = wire.exchange(requests.pull(since, 500), 200);
        if (body.count("\"clinic_id\"") != 500) qFatal("the page does not hold 500 rows");
      },
      [&] {
        StandInStore::Scan scan;
        scan.table = QStringLiteral("patients");
        scan.clinic = owner.clinicId;
        scan.after = since;
        scan.tombstones = true;
        QByteArray page = "[";
        int rows = 0;
        store.scan(scan, [&](const local_backend::StoredRow& row) {
          if (rows++ > 0) page += ',';
          page += row.body;
          return rows < 500;
        });
        if (rows != 500) qFatal("the store's page does not hold 500 rows");
      });
  bench::report({QStringLiteral("local backend: feed page of 500 rows, 1,000,000-row clinic"),
                 bench::millis(paired.subject), bench::millis(paired.baseline) + QStringLiteral(" (index scan)"),
                 bench::ratioText(paired.ratio), QStringLiteral("< 50 ms"), paired.subject.median < 0.050});
}
QIV_BENCH_GOAL(feedPage);

qint64 residentBytes(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
  return 0;
}

// Upload addresses signed for the next run, one per upload of its mix.
std::vector<QByteArray> gUploadTargets;
size_t gNextUpload = 0;
const QByteArray kFilm(1024 * 1024, 'f');

void signUploads(const BackendConfig& config, const Requests& requests, int count) {
  Wire wire(config.baseUrl);
  gUploadTargets.clear();
  gNextUpload = 0;
  static int signedSoFar = 0;
  for (int i = 0; i < count; ++i) {
    const QByteArray body =
        QStringLiteral(R"({"filename":"film-%1.png","contentType":"image/png","size":%2,"purpose":"record"})")
            .arg(++signedSoFar)
            .arg(kFilm.size())
            .toUtf8();
    const Json answer = jsonObjectOrEmpty(
        QString::fromUtf8(wire.exchange(requests.withBody("POST", "/functions/v1/generate-r2-upload-url", body), 200)));
    const QUrl url(jsonString(answer, "uploadUrl"));
    gUploadTargets.push_back(url.path(QUrl::FullyEncoded).toUtf8() + '?' + url.query(QUrl::FullyEncoded).toUtf8());
  }
}

// The next request of a client's mix: reads by id (3 in 10), paged reads
// (2), pulls (1), inserts (2), updates (1), a 1 MiB film's upload (1).
QByteArray mixed(const Requests& requests, int client, int n, std::mt19937& random, qint64 firstSeq) {
  const int any = int(random() % kPatients);
  switch (n % 10) {
    case 0:
    case 3:
    case 5: return requests.byId(any);
    case 8: {
      if (gNextUpload >= gUploadTargets.size()) qFatal("no upload address left");
      return requests.withBody("PUT", gUploadTargets[gNextUpload++], kFilm);
    }
    case 1:
    case 6:
      return requests.get(
          "/rest/v1/patients?select=*&order=updated_at.asc,id.asc&limit=50&updated_at=gte." +
          QUrl::toPercentEncoding(
              QStringLiteral("2026-01-01T00:00:%1.000000+00:00").arg(any % 60, 2, 10, QLatin1Char('0')).toUtf8()));
    case 2: return requests.pull(firstSeq + qint64(random() % (kPatients - 500)), 500);
    case 4:
    case 7: {
      // Every run's new rows have ids of their own.
      static int inserted = 0;
      const QString id = QStringLiteral("new-%1-%2-%3").arg(client).arg(n).arg(++inserted);
      QByteArray body = patientBody(0, requests.clinicId()).replace(patientId(0).toUtf8(), id.toUtf8());
      return requests.withBody("POST", "/rest/v1/patients", "[" + body + "]", "Prefer: return=minimal\r\n");
    }
    default:
      // Each client edits patients of its own: two clients' edits of one row
      // in flight at once could land in the other order, and the older one
      // is then refused as stale, as the hosted backend would.
      return requests.withBody("PATCH", "/rest/v1/patients?id=eq." + patientId(any - any % kClients + client).toUtf8(),
                               R"({"notes":"Seen again )" + QByteArray::number(n) + R"(.","updated_at":")" +
                                   QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() + "\"}");
  }
}

// `clients` connections at once, each sending its requests one after
// another; answers the seconds each request waited for its answer (and
// puts the uploads' waits in `uploads` too).
std::vector<double> runClients(const BackendConfig& config, const Requests& requests, int clients, int each,
                               qint64 firstSeq, std::vector<double>* uploads = nullptr) {
  std::vector<std::unique_ptr<Wire>> wires;
  std::vector<int> sent(size_t(clients), 0);
  std::vector<QElapsedTimer> clocks(static_cast<size_t>(clients));
  std::vector<double> waits;
  std::mt19937 random(3);
  int done = 0;
  for (int c = 0; c < clients; ++c) wires.push_back(std::make_unique<Wire>(config.baseUrl));
  const auto next = [&](int c) {
    const QByteArray request = mixed(requests, c, sent[size_t(c)]++, random, firstSeq);
    clocks[size_t(c)].start();
    wires[size_t(c)]->send(request);
  };
  for (int c = 0; c < clients; ++c) {
    QObject::connect(&wires[size_t(c)]->socket(), &QTcpSocket::readyRead, [&, c] {
      int status = 0;
      QByteArray body;
      while (wires[size_t(c)]->take(status, body)) {
        waits.push_back(double(clocks[size_t(c)].nsecsElapsed()) / 1e9);
        if (uploads && (sent[size_t(c)] - 1) % 10 == 8) uploads->push_back(waits.back());
        if (status >= 300) qFatal("unexpected answer %d: %s", status, body.left(300).constData());
        if (sent[size_t(c)] < each) next(c);
        else ++done;
      }
    });
    next(c);
  }
  if (!bench::spinUntil([&] { return done == clients; }, 600000)) qFatal("the clients did not finish");
  return waits;
}

double percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, size_t(double(values.size()) * share))];
}

void manyClients() {
  QTemporaryDir dir;
  const QString data = dir.filePath(QStringLiteral("standin"));
  const auto owner = seedClinic(data);
  bulkRows(data, QStringLiteral("patients"), owner.clinicId, kPatients);
  qint64 firstSeq = 0;
  {
    StandInStore store;
    if (!store.open(data + QStringLiteral("/standin.db"))) qFatal("cannot open the store");
    firstSeq = store.lastSequence() - kPatients;
  }
  bench::StandInProcess server(data);
  const Requests requests(server.config(), signIn(server.config(), owner), owner.clinicId);
  // Warm: every page of the store read once, the server's caches filled.
  signUploads(server.config(), requests, 4 * 50 / 10);
  runClients(server.config(), requests, 4, 50, firstSeq);
  signUploads(server.config(), requests, kRequestsEach / 10);
  const std::vector<double> alone = runClients(server.config(), requests, 1, kRequestsEach, firstSeq);
  const qint64 before = residentBytes(server.pid());
  std::vector<double> all;
  std::vector<double> uploads;
  for (int round = 0; round < 3; ++round) {
    signUploads(server.config(), requests, kClients * kRequestsEach / 10);
    const auto waits = runClients(server.config(), requests, kClients, kRequestsEach, firstSeq, &uploads);
    all.insert(all.end(), waits.begin(), waits.end());
  }
  const qint64 after = residentBytes(server.pid());
  const double p99 = percentile(all, 0.99);
  const double aloneP99 = percentile(alone, 0.99);
  bench::report({QStringLiteral("local backend: 50 clients x 200 mixed requests, p99"),
                 QStringLiteral("%1 ms (median %2 ms; the uploads' p99 %3 ms)")
                     .arg(p99 * 1000, 0, 'f', 1)
                     .arg(percentile(all, 0.5) * 1000, 0, 'f', 1)
                     .arg(percentile(uploads, 0.99) * 1000, 0, 'f', 1),
                 QStringLiteral("%1 ms (one client's p99)").arg(aloneP99 * 1000, 0, 'f', 1), QStringLiteral("-"),
                 QStringLiteral("< 100 ms"), p99 < 0.100});
  const double grownMiB = double(after - before) / (1024 * 1024);
  bench::report({QStringLiteral("local backend: memory over 30,000 mixed requests"),
                 QStringLiteral("%1 MiB grown (%2 MiB resident)")
                     .arg(grownMiB, 0, 'f', 1)
                     .arg(double(after) / (1024 * 1024), 0, 'f', 1),
                 QStringLiteral("%1 MiB before").arg(double(before) / (1024 * 1024), 0, 'f', 1), QStringLiteral("-"),
                 QStringLiteral("< 64 MiB grown, at most twice the idle figure"),
                 before > 0 && grownMiB < 64 && after <= 2 * before});
}
QIV_BENCH_GOAL(manyClients);

// A write of 480,000 rows (about 14 MiB, within the body budget) while
// another client reads by id: the write is refused with the row bound, and
// the reader is answered meanwhile as it is alone.
void bigWrite() {
  QTemporaryDir dir;
  const QString data = dir.filePath(QStringLiteral("standin"));
  const auto owner = seedClinic(data);
  bulkRows(data, QStringLiteral("patients"), owner.clinicId, 1000);
  bench::StandInProcess server(data);
  const Requests requests(server.config(), signIn(server.config(), owner), owner.clinicId);
  QByteArray rows = "[";
  rows.reserve(480000 * 32);
  for (int i = 0; i < 480000; ++i) {
    if (i > 0) rows += ',';
    rows += R"({"id":"b)" + QByteArray::number(i) + R"(","first_name":"Mina"})";
  }
  rows += ']';
  Wire reader(server.config().baseUrl);
  const auto readOnce = [&] {
    QElapsedTimer clock;
    clock.start();
    reader.exchange(requests.byId(int(clock.nsecsElapsed() % 1000)), 200);
    return double(clock.nsecsElapsed()) / 1e9;
  };
  std::vector<double> alone;
  for (int i = 0; i < 200; ++i) alone.push_back(readOnce());
  Wire writer(server.config().baseUrl);
  writer.send(requests.withBody("POST", "/rest/v1/patients", rows));
  std::vector<double> during;
  int status = 0;
  QByteArray body;
  QElapsedTimer whole;
  whole.start();
  while (!writer.take(status, body)) {
    writer.socket().flush();
    during.push_back(readOnce());
    writer.socket().waitForBytesWritten(0);
    writer.socket().waitForReadyRead(0);
    if (whole.elapsed() > 60000) qFatal("the write was never answered");
  }
  const double refusedIn = double(whole.nsecsElapsed()) / 1e9;
  // The reader keeps reading a little after the answer, as callers do.
  for (int i = 0; i < 50; ++i) during.push_back(readOnce());
  const double slowest = *std::max_element(during.begin(), during.end());
  bench::report({QStringLiteral("local backend: 480,000-row write beside a reader"),
                 QStringLiteral("%1 in %2 ms; reader's slowest %3 ms")
                     .arg(status)
                     .arg(refusedIn * 1000, 0, 'f', 1)
                     .arg(slowest * 1000, 0, 'f', 1),
                 QStringLiteral("%1 ms (reader alone, slowest)")
                     .arg(*std::max_element(alone.begin(), alone.end()) * 1000, 0, 'f', 1),
                 QStringLiteral("-"), QStringLiteral("413, reader's slowest < 100 ms"),
                 status == 413 && slowest < 0.100});
}
QIV_BENCH_GOAL(bigWrite);

// Small reads by id beside a caller's reads of every row: each round sends
// 100 small reads alone, then the same beside two unbounded reads (a filter
// no index answers, an offset of 400,000) that scan the whole table.
void unboundedReadBesideSmallReads() {
  constexpr int kRows = 480000;
  QTemporaryDir dir;
  const QString data = dir.filePath(QStringLiteral("standin"));
  const auto owner = seedClinic(data);
  bulkRows(data, QStringLiteral("patients"), owner.clinicId, kRows);
  bench::StandInProcess server(data);
  const Requests requests(server.config(), signIn(server.config(), owner), owner.clinicId);
  Wire small(server.config().baseUrl);
  Wire heavyLike(server.config().baseUrl);
  Wire heavyOffset(server.config().baseUrl);
  std::mt19937 random(5);
  const auto smallReads = [&](std::vector<double>& into) {
    for (int i = 0; i < 100; ++i) {
      QElapsedTimer clock;
      clock.start();
      const int id = int(random() % kRows);
      if (!small.exchange(requests.byId(id), 200).contains(patientId(id).toUtf8())) qFatal("not the row asked for");
      into.push_back(double(clock.nsecsElapsed()) / 1e9);
    }
  };
  std::vector<double> alone, beside;
  int scans = 0;
  for (int round = 0; round < 6; ++round) {
    smallReads(alone);
    heavyLike.send(requests.get("/rest/v1/patients?select=*&national_id=like.*99999*"));
    heavyOffset.send(requests.get("/rest/v1/patients?select=*&offset=400000&limit=1000"));
    smallReads(beside);
    for (Wire* heavy : {&heavyLike, &heavyOffset}) {
      int status = 0;
      QByteArray body;
      while (!heavy->take(status, body))
        if (!heavy->socket().waitForReadyRead(60000)) qFatal("an unbounded read was never answered");
      // Answered with its rows, or ended alone by its statement limit.
      if (status != 200 && status != 500) qFatal("unexpected answer %d", status);
      scans += status == 200;
    }
  }
  const double p99 = percentile(beside, 0.99);
  bench::report({QStringLiteral("local backend: small reads beside unbounded reads of 480,000 rows, p99"),
                 QStringLiteral("%1 ms (median %2 ms; %3 of 12 scans answered)")
                     .arg(p99 * 1000, 0, 'f', 1)
                     .arg(percentile(beside, 0.5) * 1000, 0, 'f', 1)
                     .arg(scans),
                 QStringLiteral("%1 ms (small reads alone, p99)").arg(percentile(alone, 0.99) * 1000, 0, 'f', 1),
                 QStringLiteral("-"), QStringLiteral("<= 100 ms"), p99 <= 0.100});
}
QIV_BENCH_GOAL(unboundedReadBesideSmallReads);

// A member's small filtered reads of a clinic of 2,000 patients beside
// another clinic's three heavy filtered reads at once (filters no index
// answers, over its 480,000 rows): each round sends 100 small reads alone,
// then the same while the three run.
void smallReadsBesideAnotherClinicsHeavyReads() {
  constexpr int kHeavyRows = 480000;
  constexpr int kSmallRows = 2000;
  QTemporaryDir dir;
  const QString data = dir.filePath(QStringLiteral("standin"));
  BackendStandIn::Account heavyOwner, smallOwner;
  {
    BackendStandIn seed(data);
    heavyOwner = seed.seedClinic(QStringLiteral("Lotus Dental"), QStringLiteral("owner@clinic.test"),
                                 QStringLiteral("owner-pass-1"));
    smallOwner = seed.seedClinic(QStringLiteral("Small Dental"), QStringLiteral("owner@small.test"),
                                 QStringLiteral("owner-pass-2"));
  }
  bulkRows(data, QStringLiteral("patients"), heavyOwner.clinicId, kHeavyRows);
  bulkRows(data, QStringLiteral("patients"), smallOwner.clinicId, kSmallRows, kHeavyRows);
  bench::StandInProcess server(data);
  const Requests heavyRequests(server.config(), signIn(server.config(), heavyOwner), heavyOwner.clinicId);
  const Requests smallRequests(server.config(), signIn(server.config(), smallOwner), smallOwner.clinicId);
  Wire small(server.config().baseUrl);
  std::vector<std::unique_ptr<Wire>> heavy;
  for (int i = 0; i < 3; ++i) heavy.push_back(std::make_unique<Wire>(server.config().baseUrl));
  std::mt19937 random(7);
  const auto smallReads = [&](std::vector<double>& into) {
    for (int i = 0; i < 100; ++i) {
      QElapsedTimer clock;
      clock.start();
      // A search of the small clinic's patients by a part of the name, as the search box sends it.
      const int n = kHeavyRows + int(random() % kSmallRows);
      const QByteArray answer =
          small.exchange(smallRequests.get("/rest/v1/patients?select=*&limit=20&last_name=like.*Karimi%20" +
                                           QByteArray::number(n) + "*"),
                         200);
      if (!answer.contains(patientId(n).toUtf8())) qFatal("not the rows asked for");
      into.push_back(double(clock.nsecsElapsed()) / 1e9);
    }
  };
  const QByteArray heavyReads[] = {"/rest/v1/patients?select=*&national_id=like.*99999*",
                                   "/rest/v1/patients?select=*&notes=like.*warm*",
                                   "/rest/v1/patients?select=*&email=like.*nobody*"};
  std::vector<double> alone, beside;
  int scans = 0;
  for (int round = 0; round < 6; ++round) {
    smallReads(alone);
    for (int i = 0; i < 3; ++i) heavy[i]->send(heavyRequests.get(heavyReads[i]));
    smallReads(beside);
    for (auto& wire : heavy) {
      int status = 0;
      QByteArray body;
      while (!wire->take(status, body))
        if (!wire->socket().waitForReadyRead(60000)) qFatal("a heavy read was never answered");
      if (status != 200 && status != 500) qFatal("unexpected answer %d", status);
      scans += status == 200;
    }
  }
  const double p99 = percentile(beside, 0.99);
  bench::report({QStringLiteral("local backend: a clinic's small reads beside another's 3 heavy reads, p99"),
                 QStringLiteral("%1 ms (median %2 ms; %3 of 18 heavy reads answered)")
                     .arg(p99 * 1000, 0, 'f', 1)
                     .arg(percentile(beside, 0.5) * 1000, 0, 'f', 1)
                     .arg(scans),
                 QStringLiteral("%1 ms (small reads alone, p99)").arg(percentile(alone, 0.99) * 1000, 0, 'f', 1),
                 QStringLiteral("-"), QStringLiteral("<= 100 ms"), p99 <= 0.100});
}
QIV_BENCH_GOAL(smallReadsBesideAnotherClinicsHeavyReads);

// The answers a wire holds, taken while the event loop turns (the model
// service of these rows answers from this process).
bool takeTurning(Wire& wire, int& status, QByteArray& body, int limitMs) {
  return bench::spinUntil([&] { return wire.take(status, body); }, limitMs);
}

// Twelve slow model calls (2 s each) by one clinic's dentist, then another
// clinic's call: each round times that call alone and beside the twelve.
void slowModelCallsBesideAnotherClinic() {
  test::FakeModelService model;
  if (!model.start()) qFatal("the model service did not start");
  QTemporaryDir dir;
  const QString data = dir.filePath(QStringLiteral("standin"));
  BackendStandIn::Account dentist, other;
  {
    BackendStandIn seed(data);
    const auto owner = seed.seedClinic(QStringLiteral("Lotus Dental"), QStringLiteral("owner@clinic.test"),
                                       QStringLiteral("owner-pass-1"));
    dentist = seed.addMember(owner.clinicId, QStringLiteral("dentist@clinic.test"), QStringLiteral("dentist-pass-1"),
                             QStringLiteral("dentist"));
    other = seed.seedClinic(QStringLiteral("Cedar Dental"), QStringLiteral("owner@cedar.test"),
                            QStringLiteral("cedar-pass-1"));
  }
  const local_backend::ModelServiceConfig config = model.config();
  qputenv("QIV_MODEL_SERVICE_URL", config.address.toString().toUtf8());
  qputenv("QIV_MODEL_SERVICE_KEY", config.key.toUtf8());
  qputenv("QIV_MODEL_SERVICE_MODEL", config.model.toUtf8());
  bench::StandInProcess server(data);
  qunsetenv("QIV_MODEL_SERVICE_URL");
  qunsetenv("QIV_MODEL_SERVICE_KEY");
  qunsetenv("QIV_MODEL_SERVICE_MODEL");
  const Requests busy(server.config(), signIn(server.config(), dentist), dentist.clinicId);
  const Requests calm(server.config(), signIn(server.config(), other), other.clinicId);
  const QByteArray ask = R"({"prompt":"Read this."})";
  std::vector<std::unique_ptr<Wire>> slow;
  for (int i = 0; i < 12; ++i) slow.push_back(std::make_unique<Wire>(server.config().baseUrl));
  Wire lone(server.config().baseUrl);
  // One call of the calm clinic: its seconds and status.
  const auto calmCall = [&](double& seconds, int& status) {
    QElapsedTimer clock;
    clock.start();
    lone.send(calm.withBody("POST", "/functions/v1/zuvu-ai-proxy", ask));
    QByteArray body;
    if (!takeTurning(lone, status, body, 120000)) qFatal("the other clinic's call was never answered");
    seconds = double(clock.nsecsElapsed()) / 1e9;
  };
  std::vector<double> alone, beside;
  bool held = true;
  int refused = 0;
  for (int round = 0; round < 5; ++round) {
    double seconds = 0;
    int status = 0;
    model.push(test::FakeModelReply::text(QStringLiteral("alone")));
    calmCall(seconds, status);
    alone.push_back(seconds);
    // The busy clinic's twelve, those the service takes answered in 2 s; the
    // calm clinic's call, coming after those, is answered at once.
    for (int i = 0; i < 2; ++i) model.push(test::FakeModelReply::text(QStringLiteral("slow")).after(2000));
    model.push(test::FakeModelReply::text(QStringLiteral("calm")));
    const qsizetype asked = model.requests().size();
    for (auto& wire : slow) wire->send(busy.withBody("POST", "/functions/v1/zuvu-ai-proxy", ask));
    // Those the service took are in flight before the other clinic asks.
    bench::spinUntil([&] { return model.requests().size() >= asked + 2; }, 10000);
    // The calm clinic's call meets the next reply the service has, a fast one.
    calmCall(seconds, status);
    beside.push_back(seconds);
    held = held && (status == 429 || (status == 200 && seconds <= 1.0));
    for (auto& wire : slow) {
      int s = 0;
      QByteArray body;
      if (!takeTurning(*wire, s, body, 120000)) qFatal("a slow call was never answered");
      refused += s == 429;
    }
  }
  const bench::Spread during = bench::spreadOf(beside);
  bench::report({QStringLiteral("local backend: another clinic's model call beside 12 slow ones"),
                 bench::millis(during) + QStringLiteral(" (%1 of 60 slow calls refused 429)").arg(refused),
                 bench::millis(bench::spreadOf(alone)) + QStringLiteral(" (alone)"), QStringLiteral("-"),
                 QStringLiteral("answered within 1 s or refused 429"), held});
}
QIV_BENCH_GOAL(slowModelCallsBesideAnotherClinic);

// 100 dictation clips and 100 wrap-up packets of 3 MiB each, sent one after
// another by a dentist (no model service: the calls are kept and refused as
// "ai_off"): the server's memory before and after.
void aiCallsMemory() {
  QTemporaryDir dir;
  const QString data = dir.filePath(QStringLiteral("standin"));
  BackendStandIn::Account dentist;
  {
    BackendStandIn seed(data);
    const auto owner = seed.seedClinic(QStringLiteral("Lotus Dental"), QStringLiteral("owner@clinic.test"),
                                       QStringLiteral("owner-pass-1"));
    dentist = seed.addMember(owner.clinicId, QStringLiteral("dentist@clinic.test"), QStringLiteral("dentist-pass-1"),
                             QStringLiteral("dentist"));
  }
  bulkRows(data, QStringLiteral("patients"), dentist.clinicId, 1);
  bench::StandInProcess server(data);
  const Requests requests(server.config(), signIn(server.config(), dentist), dentist.clinicId);
  Wire wire(server.config().baseUrl);
  const QByteArray audio = qiv::test::tinyWav((3 * 1024 * 1024 - 44) / 2);
  const QByteArray words(3 * 1024 * 1024, 'w');
  const auto dictation = [&](int i) {
    const QByteArray boundary = "qivbench" + QByteArray::number(i);
    QByteArray form;
    const auto field = [&](const char* name, const QByteArray& value) {
      form += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    };
    field("action", "transcribe");
    field("job", "job-" + QByteArray::number(i));
    field("purpose", "clinical");
    field("language", "fa");
    field("format", "wav");
    field("seconds", "30");
    form += "--" + boundary +
            "\r\nContent-Disposition: form-data; name=\"audio\"; filename=\"clip.wav\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\n" +
            audio + "\r\n--" + boundary + "--\r\n";
    QByteArray request = requests.withBody("POST", "/functions/v1/speech-to-text", form);
    request.replace("Content-Type: application/json", "Content-Type: multipart/form-data; boundary=" + boundary);
    wire.exchange(request, 503);
  };
  const auto wrapup = [&](int i) {
    const QByteArray body =
        R"({"action":"analyze","record_id":")" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) +
        R"(","client_run_id":"run-)" + QByteArray::number(i) +
        R"(","packet":{"v":"wrapup.packet/2","stage":"analyze","record":{"id":"r)" + QByteArray::number(i) +
        R"(","patient_id":")" + patientId(0).toUtf8() + R"("},"notes":")" + words + "\"}}";
    wire.exchange(requests.withBody("POST", "/functions/v1/visit-wrapup", body), 503);
  };
  // Warm: the server's first calls of each kind.
  dictation(-1);
  wrapup(-1);
  const qint64 before = residentBytes(server.pid());
  for (int i = 0; i < 100; ++i) {
    dictation(i);
    wrapup(i);
  }
  const qint64 after = residentBytes(server.pid());
  const double grownMiB = double(after - before) / (1024 * 1024);
  bench::report({QStringLiteral("local backend: memory over 200 dictation and wrap-up calls of 3 MiB"),
                 QStringLiteral("%1 MiB grown (%2 MiB resident)")
                     .arg(grownMiB, 0, 'f', 1)
                     .arg(double(after) / (1024 * 1024), 0, 'f', 1),
                 QStringLiteral("%1 MiB before").arg(double(before) / (1024 * 1024), 0, 'f', 1), QStringLiteral("-"),
                 QStringLiteral("< 100 MB grown"), before > 0 && double(after - before) < 100e6});
}
QIV_BENCH_GOAL(aiCallsMemory);

// A clinic's small reads beside a free account's largest bodies: 32 MiB of
// empty objects (refused by their count of values), and a write of 1,000
// rows of 30 KB notes (stored). Each pair of rounds times five small reads
// while one such body is on its way and answered, and five alone.
void smallReadsBesideAFreeAccountsLargestBodies() {
  constexpr int kSmallRows = 2000;
  QTemporaryDir dir;
  const QString data = dir.filePath(QStringLiteral("standin"));
  BackendStandIn::Account free, other;
  {
    BackendStandIn seed(data);
    free = seed.seedClinic(QStringLiteral("Free Dental"), QStringLiteral("owner@free.test"),
                           QStringLiteral("free-pass-1"));
    other = seed.seedClinic(QStringLiteral("Small Dental"), QStringLiteral("owner@small.test"),
                            QStringLiteral("small-pass-1"));
  }
  bulkRows(data, QStringLiteral("patients"), other.clinicId, kSmallRows);
  bench::StandInProcess server(data);
  const Requests freeRequests(server.config(), signIn(server.config(), free), free.clinicId);
  const Requests smallRequests(server.config(), signIn(server.config(), other), other.clinicId);
  QByteArray empties = "[{\"id\":\"x\",\"x\":[{}";
  empties.reserve(32 * 1024 * 1024);
  while (empties.size() < 32 * 1024 * 1024 - 16) empties += ",{}";
  empties += "]}]";
  int written = 0;
  const auto bigRows = [&] {
    QByteArray rows = "[";
    const QByteArray notes(30 * 1024, 'n');
    for (int i = 0; i < 1000; ++i) {
      if (i > 0) rows += ',';
      rows += R"({"id":"free-)" + QByteArray::number(written) + '-' + QByteArray::number(i) + R"(","clinic_id":")" +
              free.clinicId.toUtf8() + R"(","first_name":"Mina","last_name":"Karimi","notes":")" + notes +
              R"(","updated_at":"2026-01-01T00:00:00.000000+00:00"})";
    }
    ++written;
    return rows + ']';
  };
  Wire small(server.config().baseUrl);
  Wire heavy(server.config().baseUrl);
  std::mt19937 random(11);
  std::vector<double> alone, beside, besideEmpties, besideRows;
  int refused = 0, stored = 0;
  const auto smallRead = [&](std::vector<double>& into) {
    QElapsedTimer clock;
    clock.start();
    const int id = int(random() % kSmallRows);
    if (!small.exchange(smallRequests.byId(id), 200).contains(patientId(id).toUtf8())) qFatal("not the row asked for");
    into.push_back(double(clock.nsecsElapsed()) / 1e9);
    return into.back();
  };
  int round = 0;
  const bench::Paired paired = bench::interleaveBothSpans(
      20,
      [&] {
        const bool empty = round++ % 2 == 0;
        heavy.send(freeRequests.withBody("POST", "/rest/v1/patients", empty ? empties : bigRows(),
                                         "Prefer: resolution=merge-duplicates, return=minimal\r\n"));
        double slowest = 0;
        int status = 0;
        QByteArray body;
        // Five reads at least, and on until the body is answered.
        for (int i = 0; i < 5 || !heavy.take(status, body); ++i) {
          slowest = std::max(slowest, smallRead(beside));
          (empty ? besideEmpties : besideRows).push_back(beside.back());
          heavy.socket().flush();
          heavy.socket().waitForBytesWritten(0);
          heavy.socket().waitForReadyRead(0);
          if (i > 5000) qFatal("the free account's body was never answered");
        }
        if (status == 413) ++refused;
        else if (status == 201) ++stored;
        else qFatal("unexpected answer %d: %s", status, body.left(300).constData());
        return slowest;
      },
      [&] {
        double slowest = 0;
        for (int i = 0; i < 5; ++i) slowest = std::max(slowest, smallRead(alone));
        return slowest;
      });
  const double p99 = percentile(beside, 0.99);
  bench::report({QStringLiteral("local backend: a clinic's small reads beside a free account's largest bodies, p99"),
                 QStringLiteral("%1 ms (median %2 ms; %3 bodies refused by their count, beside them p99 %4 ms, "
                                "longest %5 ms; %6 writes stored, beside them p99 %7 ms, longest %8 ms; %9 reads)")
                     .arg(p99 * 1000, 0, 'f', 1)
                     .arg(percentile(beside, 0.5) * 1000, 0, 'f', 1)
                     .arg(refused)
                     .arg(percentile(besideEmpties, 0.99) * 1000, 0, 'f', 1)
                     .arg(*std::max_element(besideEmpties.begin(), besideEmpties.end()) * 1000, 0, 'f', 1)
                     .arg(stored)
                     .arg(percentile(besideRows, 0.99) * 1000, 0, 'f', 1)
                     .arg(*std::max_element(besideRows.begin(), besideRows.end()) * 1000, 0, 'f', 1)
                     .arg(beside.size()),
                 QStringLiteral("%1 ms (small reads alone, p99)").arg(percentile(alone, 0.99) * 1000, 0, 'f', 1),
                 bench::ratioText(paired.ratio), QStringLiteral("<= 100 ms"),
                 p99 <= 0.100 && refused > 0 && stored > 0});
}
QIV_BENCH_GOAL(smallReadsBesideAFreeAccountsLargestBodies);

// A lone clinic's large push: 25 bodies of 200 follow-ups, each sent as the
// one before is answered, as the sync engine sends them. Each pair of rounds
// times the push beside another program of the computer that asks for the
// update's manifest every 100 ms without signing in, and the push alone.
// Nobody's costly writes wait with the clinic's: beside those requests it
// takes about as long as alone.
void lonePushBesideAnonymousRequests() {
  constexpr int kBodies = 25;
  constexpr int kRowsEach = 200;
  QTemporaryDir dir;
  const QString data = dir.filePath(QStringLiteral("standin"));
  const BackendStandIn::Account account = seedClinic(data);
  bench::StandInProcess server(data);
  const Requests requests(server.config(), signIn(server.config(), account), account.clinicId);
  int pushes = 0;
  // The push's bodies, made before its clock starts.
  const auto bodies = [&] {
    const DateTime now = DateTime::now();
    std::vector<QByteArray> out;
    for (int b = 0; b < kBodies; ++b) {
      Json rows = Json::array();
      for (int i = 0; i < kRowsEach; ++i) {
        FollowUpRow row;
        row.id = QStringLiteral("fu-%1-%2-%3").arg(pushes).arg(b).arg(i);
        row.patientId = patientId(b * kRowsEach + i);
        row.kind = QStringLiteral("recall");
        row.sourceId = QStringLiteral("visit-%1").arg(b * kRowsEach + i);
        row.providerId = QStringLiteral("provider-%1").arg(i % 4);
        row.anchorOn = now;
        row.reasonJson = QStringLiteral(R"({"rule":"recall_6m","last_visit":"2025-07-01"})");
        row.note = QStringLiteral("Six-month recall: cleaning and check-up.");
        row.createdAt = now;
        row.clinicId = account.clinicId;
        row.updatedAt = now;
        rows.push_back(row.toWire());
      }
      out.push_back(requests.withBody("POST", "/rest/v1/follow_ups", toJsonText(rows).toUtf8(),
                                      "Prefer: resolution=merge-duplicates, return=minimal\r\n"));
    }
    ++pushes;
    return out;
  };
  Wire pusher(server.config().baseUrl);
  Wire other(server.config().baseUrl);
  const QByteArray manifest = "GET /update.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  int asked = 0;
  const auto push = [&](bool beside) {
    const std::vector<QByteArray> sent = bodies();
    QElapsedTimer clock;
    clock.start();
    qint64 lastAsked = -100;
    for (const QByteArray& body : sent) {
      pusher.send(body);
      int status = 0;
      QByteArray answer;
      while (!pusher.take(status, answer)) {
        if (beside && clock.elapsed() - lastAsked >= 100) {
          other.exchange(manifest, 200);
          lastAsked = clock.elapsed();
          ++asked;
        }
        if (!pusher.socket().waitForReadyRead(beside ? 5 : 30000) && !beside)
          qFatal("the local backend did not answer the push");
      }
      if (status != 201) qFatal("unexpected answer %d: %s", status, answer.left(300).constData());
    }
    return double(clock.nsecsElapsed()) / 1e9;
  };
  const bench::Paired paired = bench::interleaveBothSpans(
      8, [&] { return push(true); }, [&] { return push(false); });
  bench::report({QStringLiteral("local backend: a lone clinic's push of 25 bodies of 200 follow-ups beside anonymous "
                                "requests every 100 ms"),
                 QStringLiteral("%1 (%2 manifests asked)").arg(bench::millis(paired.subject)).arg(asked),
                 QStringLiteral("%1 (the push alone)").arg(bench::millis(paired.baseline)),
                 bench::ratioText(paired.ratio), QStringLiteral("<= 1.5 times the push alone"),
                 paired.ratio.median <= 1.5});
}
QIV_BENCH_GOAL(lonePushBesideAnonymousRequests);

// Raises this process's open-file limit to its hard limit: the hostile
// caller below holds well over a thousand sockets.
void raiseOwnOpenFiles() {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return;
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);
}

QByteArray loopback(int n) { return "127.0.0." + QByteArray::number(n); }

// One hostile caller, mixing what this backend was tried with: kept-alive
// connections that fetch the update's manifest and keep their sockets,
// strangers' crash reports of 2 MiB from seventeen addresses that stop
// halfway, a free clinic's eight heads announcing 32 MiB and 256 slow
// bodies, pages it asks for and never reads, and, from a thread of its own,
// writes of a row of 99,000 small values each, one after another as fast as
// they are answered. What the server closes or answers is sent again, 16
// connections every 100 ms at most.
class HostileCaller {
 public:
  HostileCaller(const BackendConfig& config, const QByteArray& freeToken, const QString& crashDsn,
                const QString& freeClinicId)
      : port_(quint16(config.baseUrl.port())) {
    const QByteArray key = "apikey: " + config.anonKey.toUtf8() + "\r\n";
    const QByteArray member = key + "Authorization: Bearer " + freeToken + "\r\nContent-Type: application/json\r\n";
    manifest_ = "GET /update.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const QUrl dsn(crashDsn);
    envelope_ = "POST /api" + dsn.path().toUtf8() +
                "/envelope/ HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-sentry-envelope\r\n"
                "X-Sentry-Auth: Sentry sentry_key=" +
                dsn.userName().toUtf8() + "\r\nContent-Length: " + QByteArray::number(2 * 1024 * 1024) + "\r\n\r\n" +
                QByteArray(64 * 1024, ' ');
    heads_ = "POST /rest/v1/patients HTTP/1.1\r\nHost: 127.0.0.1\r\n" + member +
             "Content-Length: " + QByteArray::number(32 * 1024 * 1024) + "\r\n\r\n" + QByteArray(64 * 1024, ' ');
    slow_ = "POST /rest/v1/patients HTTP/1.1\r\nHost: 127.0.0.1\r\n" + member + "Content-Length: 1024\r\n\r\n[{";
    unread_ = "GET /rest/v1/patients?select=* HTTP/1.1\r\nHost: 127.0.0.1\r\n" + member + "\r\n";
    QByteArray values = R"([{"id":"many-values","clinic_id":")" + freeClinicId.toUtf8() +
                        R"(","first_name":"Mina","updated_at":"2026-01-01T00:00:00.000000+00:00","notes":[0)";
    for (int i = 1; i < 99000 - 5; ++i) values += ",0";
    values += "]}]";
    manyValues_ = "POST /rest/v1/patients HTTP/1.1\r\nHost: 127.0.0.1\r\n" + member +
                  "Prefer: resolution=merge-duplicates\r\nConnection: close\r\nContent-Length: " +
                  QByteArray::number(values.size()) + "\r\n\r\n" + values;
    for (int i = 0; i < 1100; ++i) slots_.push_back({&manifest_, loopback(10 + i % 20), true, {}});
    for (int i = 0; i < 34; ++i) slots_.push_back({&envelope_, loopback(40 + i / 2), false, {}});
    for (int i = 0; i < 8; ++i) slots_.push_back({&heads_, loopback(1), false, {}});
    for (int i = 0; i < 256; ++i) slots_.push_back({&slow_, loopback(60 + i / 64), false, {}});
    for (int i = 0; i < 120; ++i) slots_.push_back({&unread_, loopback(70 + i % 4), true, {}});
  }
  ~HostileCaller() { stop(); }
  // On a thread of its own, so that a connect the server is slow to take
  // never holds the clients' loop.
  void start() {
    stopping_ = false;
    ready_ = false;
    thread_ = std::thread([this] {
      turn(int(slots_.size()));
      ready_ = true;
      while (!stopping_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        turn();
      }
      for (Slot& slot : slots_) slot.sender.reset();
    });
    writer_ = std::thread([this] {
      while (!stopping_) {
        RawSender sender(port_);
        sender.queue(manyValues_.constData(), manyValues_.size());
        while (!stopping_ && sender.pump() && sender.status() == 0)
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (sender.status() == 200 || sender.status() == 201) ++written_;
      }
    });
  }
  void stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (writer_.joinable()) writer_.join();
  }
  // Its writes of many small values the server took.
  int written() const { return written_; }
  // Every connection of its mix was opened once.
  bool ready() const { return ready_; }
  // Connections it opened, again after the server closed or answered them.
  int opened() const { return opened_; }

 private:
  struct Slot {
    const QByteArray* request;
    QByteArray from;
    bool keepsAnswered;  // an answer leaves it as it is (kept alive, or unread)
    std::unique_ptr<RawSender> sender;
  };
  void turn(int budget = 16) {
    for (Slot& slot : slots_) {
      if (slot.sender) {
        slot.sender->pump();
        // Reading what came tells whether the server closed the connection
        // (a kept-alive one too); the unread pages' answers are never read.
        const bool answered = slot.request != &unread_ && slot.sender->status() != 0;
        const bool over = !slot.sender->open() || (answered && !slot.keepsAnswered);
        if (!over) continue;
      }
      if (budget-- <= 0) continue;
      slot.sender = std::make_unique<RawSender>(port_, slot.from.constData());
      slot.sender->queue(slot.request->constData(), slot.request->size());
      slot.sender->pump();
      ++opened_;
    }
  }

  quint16 port_;
  QByteArray manifest_, envelope_, heads_, slow_, unread_, manyValues_;
  std::vector<Slot> slots_;
  std::thread thread_, writer_;
  std::atomic<int> written_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> ready_{false};
  std::atomic<int> opened_{0};
};

// A free clinic's 1,000 patients of 30 KB of notes each.
QList<Json> largeRows(const QString& clinicId) {
  QList<Json> rows;
  const std::string notes(30 * 1024, 'n');
  for (int i = 0; i < 1000; ++i)
    rows.append(Json{{"id", QStringLiteral("large-%1").arg(i)},
                     {"clinic_id", clinicId},
                     {"first_name", "Mina"},
                     {"notes", notes},
                     {"updated_at", "2026-01-01T00:00:00.000000+00:00"}});
  return rows;
}

void manyClientsBesideAHostileCaller() {
  raiseOwnOpenFiles();
  QTemporaryDir dir;
  const QString data = dir.filePath(QStringLiteral("standin"));
  BackendStandIn::Account owner, free;
  QString crashDsn;
  {
    BackendStandIn seed(data);
    owner = seed.seedClinic(QStringLiteral("Lotus Dental"), QStringLiteral("owner@clinic.test"),
                            QStringLiteral("owner-pass-1"));
    free = seed.seedClinic(QStringLiteral("Free Dental"), QStringLiteral("owner@free.test"),
                           QStringLiteral("free-pass-1"));
    seed.putRows(QStringLiteral("patients"), largeRows(free.clinicId));
    // The store's secret names the crash key; only its path and key are sent.
    crashDsn = seed.crashReportDsn();
  }
  bulkRows(data, QStringLiteral("patients"), owner.clinicId, kPatients);
  qint64 firstSeq = 0;
  {
    StandInStore store;
    if (!store.open(data + QStringLiteral("/standin.db"))) qFatal("cannot open the store");
    firstSeq = store.lastSequence() - kPatients;
  }
  bench::StandInProcess server(data);
  const Requests requests(server.config(), signIn(server.config(), owner), owner.clinicId);
  HostileCaller hostile(server.config(), signIn(server.config(), free).toUtf8(), crashDsn, free.clinicId);
  signUploads(server.config(), requests, 4 * 50 / 10);
  runClients(server.config(), requests, 4, 50, firstSeq);
  // Rounds of the clients alone and beside the hostile caller, one after
  // the other, so that both meet the same load of the machine; the verdict
  // takes the median round (a round the machine's other work slowed moves
  // it no more than any other).
  constexpr int kRounds = 5;
  std::vector<double> ratios, besideRates, aloneRates, besideP99s, aloneP99s, besideMedians;
  double rampSeconds = 0;
  double hostileSeconds = 0;
  int writtenDuring = 0;
  for (int round = 0; round < kRounds; ++round) {
    for (const bool withHostile : {false, true}) {
      // The films of the run before, which nothing reads again, leave the
      // disk: each run uploads a thousand of 1 MiB.
      QDir objects(data + QStringLiteral("/objects"));
      for (const QString& film : objects.entryList(QDir::Files)) objects.remove(film);
      signUploads(server.config(), requests, kClients * kRequestsEach / 10);
      if (withHostile) {
        hostile.start();
        // Its connections settle in before the clients start.
        QElapsedTimer ramp;
        ramp.start();
        if (!bench::spinUntil([&] { return hostile.ready(); }, 120000)) qFatal("the hostile caller never got going");
        rampSeconds = std::max(rampSeconds, double(ramp.elapsed()) / 1000);
        bench::spinUntil([] { return false; }, 1000);
      }
      QElapsedTimer wall;
      wall.start();
      const int writtenAtStart = hostile.written();
      const auto waits = runClients(server.config(), requests, kClients, kRequestsEach, firstSeq);
      const double rate = double(waits.size()) / (double(wall.nsecsElapsed()) / 1e9);
      if (withHostile) {
        hostileSeconds += double(wall.nsecsElapsed()) / 1e9;
        writtenDuring += hostile.written() - writtenAtStart;
      }
      (withHostile ? besideRates : aloneRates).push_back(rate);
      (withHostile ? besideP99s : aloneP99s).push_back(percentile(waits, 0.99));
      if (withHostile) {
        besideMedians.push_back(percentile(waits, 0.5));
        ratios.push_back(rate / aloneRates.back());
        hostile.stop();
      }
    }
  }
  const bench::Spread ratio = bench::spreadOf(ratios);
  const bench::Spread p99 = bench::spreadOf(besideP99s);
  bench::report(
      {QStringLiteral("local backend: 50 clients beside a hostile caller, throughput and p99"),
       QStringLiteral("%1 requests/s, p99 %2 ms (%3-%4; median %5 ms; medians of %6 rounds; %7 hostile connections "
                      "opened, %8 s to open its mix; its writes of 99,000 values taken %9 a second)")
           .arg(bench::spreadOf(besideRates).median, 0, 'f', 0)
           .arg(p99.median * 1000, 0, 'f', 1)
           .arg(p99.min * 1000, 0, 'f', 1)
           .arg(p99.max * 1000, 0, 'f', 1)
           .arg(bench::spreadOf(besideMedians).median * 1000, 0, 'f', 1)
           .arg(kRounds)
           .arg(hostile.opened())
           .arg(rampSeconds, 0, 'f', 1)
           .arg(double(writtenDuring) / std::max(hostileSeconds, 1e-9), 0, 'f', 1),
       QStringLiteral("%1 requests/s, p99 %2 ms (alone)")
           .arg(bench::spreadOf(aloneRates).median, 0, 'f', 0)
           .arg(bench::spreadOf(aloneP99s).median * 1000, 0, 'f', 1),
       bench::ratioText(ratio), QStringLiteral(">= 0.7x throughput, p99 <= 150 ms (median rounds)"),
       ratio.median >= 0.7 && p99.median <= 0.150});
}
QIV_BENCH_GOAL(manyClientsBesideAHostileCaller);

// The server's memory at its peak while 120 connections each ask for a page
// of a free clinic's 1,000 rows of 30 KB and read nothing, measured in a
// child process of its own with the server inside it (the clients' sockets
// hold their bytes in the kernel, not in the process).
void unreadPagesMemory() {
  raiseOwnOpenFiles();
  QTemporaryDir dir;
  const QString data = dir.filePath(QStringLiteral("standin"));
  std::unique_ptr<BackendStandIn> server;
  QByteArray token;
  constexpr int kUnread = 120;
  const bench::PeakMemory peak = bench::peakMemoryOf(
      [&] {
#if defined(__GLIBC__)
        // As the program keeps its large blocks mapped (main.cpp).
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
        server = std::make_unique<BackendStandIn>(data);
        const BackendStandIn::Account free = server->seedClinic(
            QStringLiteral("Free Dental"), QStringLiteral("owner@free.test"), QStringLiteral("free-pass-1"));
        server->putRows(QStringLiteral("patients"), largeRows(free.clinicId));
        if (!server->start()) qFatal("the local backend did not start");
        const QByteArray body = toJsonText(Json{{"email", free.email}, {"password", free.password}}).toUtf8();
        const QByteArray signIn =
            "POST /auth/v1/token?grant_type=password HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " +
            server->anonKey().toUtf8() +
            "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
            body;
        RawSender sender(server->port());
        sender.queue(signIn.constData(), signIn.size());
        const auto whole = [&] {
          sender.pump();
          const QByteArray& answer = sender.answer();
          const qsizetype end = answer.indexOf("\r\n\r\n");
          return end > 0 && answer.mid(end + 4).endsWith('}');
        };
        if (!bench::spinUntil(whole, 60000)) qFatal("no sign-in");
        const QByteArray& answer = sender.answer();
        token =
            jsonString(jsonObjectOrEmpty(QString::fromUtf8(answer.mid(answer.indexOf("\r\n\r\n") + 4))), "access_token")
                .toUtf8();
      },
      [&] {
        const QByteArray page =
            "GET /rest/v1/patients?select=* HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + server->anonKey().toUtf8() +
            "\r\nAuthorization: Bearer " + token + "\r\n\r\n";
        std::vector<std::unique_ptr<RawSender>> unread;
        for (int i = 0; i < kUnread; ++i) {
          unread.push_back(std::make_unique<RawSender>(server->port(), loopback(10 + i % 4).constData()));
          unread.back()->queue(page.constData(), page.size());
          unread.back()->pump();
          QCoreApplication::processEvents();
        }
        // A few answers are made; the others wait for their clients to take those.
        const int untaken = server->httpLimits().untakenReadsPerClinic;
        bench::spinUntil(
            [&] { return server->httpAnswersBeingSent() == untaken && server->readsQueued() == kUnread - untaken; },
            120000);
        // Both counts in one figure: answers waiting * 1000 + reads queued.
        return qint64(server->httpAnswersBeingSent()) * 1000 + server->readsQueued();
      });
  const double grownMiB = double(peak.grownBytes) / (1024 * 1024);
  bench::report({QStringLiteral("local backend: memory under 120 unread pages of 1,000 rows of 30 KB"),
                 QStringLiteral("%1 MiB grown at the peak (%2 answers waiting, %3 reads queued)")
                     .arg(grownMiB, 0, 'f', 1)
                     .arg(peak.result / 1000)
                     .arg(peak.result % 1000),
                 QStringLiteral("%1 MiB of pages asked for").arg(kUnread * 1000 * 30 / 1024), QStringLiteral("-"),
                 QStringLiteral("< 64 MiB grown"),
                 peak.grownBytes >= 0 && peak.result / 1000 + peak.result % 1000 == kUnread && grownMiB < 64});
}
QIV_BENCH_GOAL(unreadPagesMemory);

// 24 writers, each sending 150 writes of 50 new patients (about 1 KB each)
// one after another, beside a reader of one patient at a time: the store's
// log at its largest while its pages are moved into the file, the reader's
// longest wait meanwhile (against its longest alone), and the time the
// server then takes to stop cleanly.
void writeSoakBesideAReader() {
  constexpr int kWriters = 24;
  constexpr int kWritesEach = 150;
  constexpr int kRowsEach = 50;
  QTemporaryDir dir;
  const QString data = dir.filePath(QStringLiteral("standin"));
  const auto owner = seedClinic(data);
  bulkRows(data, QStringLiteral("patients"), owner.clinicId, 2000);
  auto server = std::make_unique<bench::StandInProcess>(data);
  const Requests requests(server->config(), signIn(server->config(), owner), owner.clinicId);
  const QString log = data + QStringLiteral("/standin.db-wal");
  std::mt19937 random(13);
  Wire reader(server->config().baseUrl);
  QElapsedTimer readClock;
  std::vector<double> alone, during;
  std::vector<double>* readsInto = &alone;
  const auto nextRead = [&] {
    readClock.start();
    reader.send(requests.byId(int(random() % 2000)));
  };
  QObject::connect(&reader.socket(), &QTcpSocket::readyRead, [&] {
    int status = 0;
    QByteArray body;
    while (reader.take(status, body)) {
      if (status != 200) qFatal("the reader was answered %d", status);
      readsInto->push_back(double(readClock.nsecsElapsed()) / 1e9);
      nextRead();
    }
  });
  nextRead();
  bench::spinUntil([&] { return alone.size() >= 500; }, 60000);
  readsInto = &during;

  const QByteArray notes(900, 'n');
  std::vector<std::unique_ptr<Wire>> writers;
  std::vector<int> sent(kWriters, 0);
  int done = 0;
  qint64 largestLog = 0;
  const auto nextWrite = [&](int w) {
    QByteArray rows = "[";
    for (int i = 0; i < kRowsEach; ++i) {
      if (i > 0) rows += ',';
      rows += R"({"id":"soak-)" + QByteArray::number(w) + '-' + QByteArray::number(sent[size_t(w)]) + '-' +
              QByteArray::number(i) + R"(","clinic_id":")" + owner.clinicId.toUtf8() +
              R"(","first_name":"Mina","last_name":"Karimi","notes":")" + notes +
              R"(","updated_at":"2026-01-01T00:00:00.000000+00:00"})";
    }
    ++sent[size_t(w)];
    writers[size_t(w)]->send(requests.withBody("POST", "/rest/v1/patients", rows + ']', "Prefer: return=minimal\r\n"));
  };
  for (int w = 0; w < kWriters; ++w) writers.push_back(std::make_unique<Wire>(server->config().baseUrl));
  for (int w = 0; w < kWriters; ++w) {
    QObject::connect(&writers[size_t(w)]->socket(), &QTcpSocket::readyRead, [&, w] {
      int status = 0;
      QByteArray body;
      while (writers[size_t(w)]->take(status, body)) {
        if (status != 201) qFatal("a write was answered %d: %s", status, body.left(300).constData());
        largestLog = std::max(largestLog, QFileInfo(log).size());
        if (sent[size_t(w)] < kWritesEach) nextWrite(w);
        else ++done;
      }
    });
    nextWrite(w);
  }
  QElapsedTimer soak;
  soak.start();
  if (!bench::spinUntil([&] { return done == kWriters; }, 600000)) qFatal("the writers did not finish");
  const double soakSeconds = double(soak.nsecsElapsed()) / 1e9;
  readsInto = nullptr;
  QObject::disconnect(&reader.socket(), nullptr, nullptr, nullptr);
  const double longest = *std::max_element(during.begin(), during.end());
  const double longestAlone = *std::max_element(alone.begin(), alone.end());
  const qint64 stored = QFileInfo(data + QStringLiteral("/standin.db")).size();
  QElapsedTimer stop;
  stop.start();
  server.reset();
  const double stopSeconds = double(stop.nsecsElapsed()) / 1e9;
  constexpr qint64 kLogBound = 64LL * 1024 * 1024;
  bench::report(
      {QStringLiteral("local backend: 24 writers' soak beside a reader, the log and the reader's longest wait"),
       QStringLiteral("log at most %1 MiB (store %2 MiB, %3 rows in %4 s); reader's longest %5 ms "
                      "(p99 %6 ms, %7 reads); stopped in %8 s")
           .arg(double(largestLog) / (1024 * 1024), 0, 'f', 1)
           .arg(double(stored) / (1024 * 1024), 0, 'f', 0)
           .arg(kWriters * kWritesEach * kRowsEach)
           .arg(soakSeconds, 0, 'f', 1)
           .arg(longest * 1000, 0, 'f', 1)
           .arg(percentile(during, 0.99) * 1000, 0, 'f', 1)
           .arg(during.size())
           .arg(stopSeconds, 0, 'f', 2),
       QStringLiteral("%1 ms (reader alone, longest)").arg(longestAlone * 1000, 0, 'f', 1), QStringLiteral("-"),
       QStringLiteral("log <= 64 MiB, reader's longest <= 200 ms"),
       largestLog > 0 && largestLog <= kLogBound && longest <= 0.200});
}
QIV_BENCH_GOAL(writeSoakBesideAReader);

}  // namespace
