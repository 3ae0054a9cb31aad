// The server keeps each synced column in the kind the app's schema gives it,
// met as a client meets it: raw requests on 127.0.0.1 with the project's key
// and a member's token, and what is stored read back as a desk's pull reads it.

#include "core/utils/sync_date.h"
#include "data/local/app_database.h"
#include "data/local/table.h"
#include "domain/ledger/payment_request_rules.h"
#include "local_backend/standin_schema.h"
#include "support/backend/local_backend.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <iterator>
#include <limits>
#include <map>
#include <stdexcept>

namespace qiv::test {
namespace {

// The kind the app's store reads a column in.
WireKind kindTheAppHolds(const ColumnInfo& c) {
  switch (c.kind) {
    case ColumnKind::text: return c.options.wireDocumentValue ? WireKind::document : WireKind::text;
    case ColumnKind::integer: return WireKind::integer;
    case ColumnKind::real: return WireKind::number;
    case ColumnKind::boolean: return WireKind::flag;
    case ColumnKind::dateTime: return c.options.calendarDayConverter ? WireKind::day : WireKind::instant;
    case ColumnKind::bytes: break;
  }
  ADD_FAILURE() << "a synced column of bytes: " << c.sqlName;
  return WireKind::text;
}

const TableInfo* appTable(const QString& name) {
  for (const TableInfo* table : AppDatabase::appSchema().tables)
    if (table->sqlName() == name) return table;
  return nullptr;
}

// The server's list of kinds is the app's, table by table and column by
// column: a column added, renamed or retyped on one side fails here.
TEST(StandInKindsTest, EverySyncedColumnHasTheKindTheAppsSchemaGivesIt) {
  const QStringList served = BackendStandIn::syncedTables();
  QStringList withColumns;
  for (const TableInfo* table : AppDatabase::appSchema().tables) {
    const QString name = table->sqlName();
    SCOPED_TRACE(name.toStdString());
    const std::vector<WireColumn>* columns = wireColumnsOf(name);
    if (!served.contains(name)) {
      EXPECT_EQ(columns, nullptr) << "a table of the device alone";
      continue;
    }
    withColumns.append(name);
    ASSERT_NE(columns, nullptr);
    ASSERT_EQ(columns->size(), table->columns().size());
    for (size_t i = 0; i < columns->size(); ++i) {
      const ColumnInfo& app = table->columns()[i];
      const WireColumn& server = (*columns)[i];
      SCOPED_TRACE(app.sqlName);
      EXPECT_EQ(server.name, QString::fromLatin1(app.wireKey()));
      EXPECT_EQ(server.kind, kindTheAppHolds(app));
      EXPECT_EQ(server.nullable, app.nullable);
      EXPECT_EQ(server.localOnly, !app.onWire());
      EXPECT_EQ(server.author, app.options.authorColumn);
    }
  }
  withColumns.sort();
  EXPECT_EQ(tablesWithWireColumns(), withColumns);
  // What the server serves beside them is the account's, which the app keeps no table of.
  for (const QString& table : served)
    if (!withColumns.contains(table)) EXPECT_EQ(wireColumnsOf(table), nullptr) << table.toStdString();
}

// A served row read as a desk's pull reads it (data/local/table.cpp), each
// column by the app's own reader: a value of another kind throws. A null the
// reader would pass over in a column that holds none is a fault here too.
void readAsADeskPulls(const TableInfo& t, const Json& row) {
  for (int i = 0; i < int(t.columns().size()); ++i) {
    const ColumnInfo& c = t.columns()[size_t(i)];
    if (!c.nullable && c.onWire() && row.contains(c.wireKey()))
      EXPECT_FALSE(row.at(c.wireKey()).is_null()) << t.sqlName().toStdString() << "." << c.sqlName;
    switch (c.kind) {
      case ColumnKind::text: {
        Value<QString> v;
        ::qiv::detail::valueFromWire(v, row, t, i);
        break;
      }
      case ColumnKind::integer: {
        Value<qint64> v;
        ::qiv::detail::valueFromWire(v, row, t, i);
        break;
      }
      case ColumnKind::real: {
        Value<double> v;
        ::qiv::detail::valueFromWire(v, row, t, i);
        break;
      }
      case ColumnKind::boolean: {
        Value<bool> v;
        ::qiv::detail::valueFromWire(v, row, t, i);
        break;
      }
      case ColumnKind::dateTime: {
        Value<DateTime> v;
        ::qiv::detail::valueFromWire(v, row, t, i);
        break;
      }
      case ColumnKind::bytes: {
        Value<QByteArray> v;
        ::qiv::detail::valueFromWire(v, row, t, i);
        break;
      }
    }
  }
}

struct KindsAnswer {
  int status = 0;
  QByteArray body;
  Json json() const { return Json::parse(body.constData(), body.constData() + body.size(), nullptr, false); }
};

enum class KindsRole { owner, dentist, assistant, receptionist };
constexpr KindsRole kKindsRoles[] = {KindsRole::owner, KindsRole::dentist, KindsRole::assistant,
                                     KindsRole::receptionist};
const char* roleName(KindsRole role) {
  switch (role) {
    case KindsRole::owner: return "owner";
    case KindsRole::dentist: return "dentist";
    case KindsRole::assistant: return "assistant";
    case KindsRole::receptionist: return "receptionist";
  }
  return "";
}

// Where a write lands: a stored row (live, signed or completed, taken off)
// patched or upserted over, or a new row.
enum class KindsTarget { patchLive, patchFrozen, patchRemoved, upsertLive, upsertFrozen, upsertRemoved, insertNew };
constexpr KindsTarget kKindsTargets[] = {KindsTarget::patchLive,  KindsTarget::patchFrozen,  KindsTarget::patchRemoved,
                                         KindsTarget::upsertLive, KindsTarget::upsertFrozen, KindsTarget::upsertRemoved,
                                         KindsTarget::insertNew};
const char* targetName(KindsTarget target) {
  switch (target) {
    case KindsTarget::patchLive: return "PATCH of a live row";
    case KindsTarget::patchFrozen: return "PATCH of a signed or completed row";
    case KindsTarget::patchRemoved: return "PATCH of a removed row";
    case KindsTarget::upsertLive: return "upsert over a live row";
    case KindsTarget::upsertFrozen: return "upsert over a signed or completed row";
    case KindsTarget::upsertRemoved: return "upsert over a removed row";
    case KindsTarget::insertNew: return "insert of a new row";
  }
  return "";
}

// A value of each kind as the app writes it.
Json goodValue(WireKind kind) {
  switch (kind) {
    case WireKind::text: return "k";
    case WireKind::integer: return 3;
    case WireKind::number: return 2.5;
    case WireKind::flag: return false;
    case WireKind::instant: return "2025-01-09T09:00:00.000Z";
    case WireKind::day: return "2025-01-09";
    case WireKind::document: return Json::array({"k"});
  }
  return nullptr;
}

// Values of another kind than the column's, each as a client might send it
// (null only where the column holds none).
std::vector<Json> wrongValues(const WireColumn& c) {
  std::vector<Json> out;
  switch (c.kind) {
    case WireKind::text: out = {7, true, Json::array({"x"}), Json{{"k", "x"}}}; break;
    case WireKind::integer: out = {"7", 7.5, true, Json::array({7})}; break;
    case WireKind::number: out = {"2.5", true, Json::array({2.5}), Json{{"v", 2.5}}}; break;
    case WireKind::flag: out = {1, 0, "true", Json::array({true})}; break;
    // Milliseconds, as the app's own store form counts them; a time with no
    // offset, which each desk reads in its own zone.
    case WireKind::instant: out = {1736413200000LL, "2025-01-09T09:00:00", "not a time", true}; break;
    case WireKind::day: out = {"2025-02-30", 20250109, "09/01/2025", false}; break;
    // Its text, as the app's store holds it.
    case WireKind::document: out = {R"(["k"])", 7, true}; break;
  }
  if (!c.nullable) out.push_back(nullptr);
  return out;
}

// The signed, completed or posted form of a table's row, for the tables whose rows have one.
const std::map<QString, Json> kFrozen = {
    {QStringLiteral("prescriptions"), Json{{"status", "signed"}}},
    {QStringLiteral("consents"), Json{{"status", "signed"}}},
    {QStringLiteral("visit_records"), Json{{"status", "signed"}}},
    {QStringLiteral("intake_forms"), Json{{"status", "completed"}}},
    {QStringLiteral("form_submissions"), Json{{"status", "completed"}}},
    {QStringLiteral("treatment_plan_items"), Json{{"status", "Completed"}}},
    {QStringLiteral("insurance_claims"), Json{{"status", "submitted"}}},
    {QStringLiteral("ledger_entries"), Json{{"type", "Payment"}, {"amount", 40.0}}},
    {QStringLiteral("payment_requests"),
     Json{{"status", "paid"}, {"amount", 40.0}, {"ledger_entry_id", "ledger_entries-frozen"}}},
};

// What a seeded row of a table holds beside its kinds' values: an interview's
// item of a member's own, not one an engine run made.
const std::map<QString, Json> kSeeded = {{QStringLiteral("interview_items"), Json{{"run_id", nullptr}}}};

// Written by the server's functions only: a member's write is refused whatever it carries.
const QSet<QString> kWrittenByTheServer = {QStringLiteral("clinic_members"), QStringLiteral("clinic_roles"),
                                           QStringLiteral("devices"), QStringLiteral("member_doctor_links"),
                                           QStringLiteral("visit_wrapup_runs")};

// A backend with one clinic, its owner, a dentist, an assistant and a
// receptionist signed in, one patient, and for every synced table a live
// row, a signed or completed one where the table has them and one taken off.
class KindsBackend {
 public:
  KindsBackend() : backend_(dir_.path() + QStringLiteral("/standin")) {
    if (!backend_.start()) throw std::runtime_error("backend did not start");
    owner_ = backend_.seedClinic(QStringLiteral("Lotus"), QStringLiteral("owner@lotus.test"),
                                 QStringLiteral("owner-pass-1"));
    const auto member = [this](const char* role) {
      return backend_.addMember(owner_.clinicId, QStringLiteral("%1@lotus.test").arg(QLatin1String(role)),
                                QStringLiteral("%1-pass-1").arg(QLatin1String(role)), QLatin1String(role));
    };
    accounts_[KindsRole::owner] = owner_;
    accounts_[KindsRole::dentist] = member("dentist");
    accounts_[KindsRole::assistant] = member("assistant");
    accounts_[KindsRole::receptionist] = member("receptionist");
    for (const KindsRole role : kKindsRoles) tokens_[role] = signIn(accounts_[role]);
  }

  QString signIn(const BackendStandIn::Account& a) {
    const KindsAnswer answer = call("POST", QStringLiteral("/auth/v1/token?grant_type=password"), {},
                                    Json{{"email", a.email}, {"password", a.password}}.dump().c_str());
    if (answer.status != 200) throw std::runtime_error("sign-in failed: " + answer.body.toStdString());
    return QString::fromStdString(answer.json().value("access_token", std::string()));
  }

  KindsAnswer call(const QByteArray& method, const QString& pathAndQuery, const QString& token,
                   const QByteArray& body = {}, const QByteArray& prefer = {}) {
    QNetworkRequest request(QUrl(backend_.baseUrl().toString() + pathAndQuery));
    request.setRawHeader("apikey", backend_.anonKey().toLatin1());
    if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    if (!prefer.isEmpty()) request.setRawHeader("Prefer", prefer);
    QNetworkReply* reply = network_.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    KindsAnswer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    reply->deleteLater();
    return answer;
  }
  // A member's call with a JSON body.
  KindsAnswer callAs(KindsRole role, const QByteArray& method, const QString& pathAndQuery, const Json& body = {},
                     const QByteArray& prefer = {}) {
    return call(method, pathAndQuery, tokens_[role],
                body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()), prefer);
  }

  // A whole row of the table, every column of its kind.
  Json goodRow(const QString& table, const QString& id) const {
    Json row = Json::object();
    for (const WireColumn& c : *wireColumnsOf(table))
      if (!c.localOnly) row[c.name.toStdString()] = goodValue(c.kind);
    if (const auto seeded = kSeeded.find(table); seeded != kSeeded.end()) row.update(seeded->second);
    row["id"] = id;
    if (row.contains("clinic_id")) row["clinic_id"] = owner_.clinicId;
    if (row.contains("patient_id")) row["patient_id"] = "pk1";
    return row;
  }

  // The stored rows a write lands on; the settings row is the clinic's one.
  QString idOf(const QString& table, KindsTarget target) const {
    if (table == u"clinic_settings")
      return target == KindsTarget::insertNew ? table + QStringLiteral("-new") : owner_.clinicId;
    switch (target) {
      case KindsTarget::patchFrozen:
      case KindsTarget::upsertFrozen: return table + QStringLiteral("-frozen");
      case KindsTarget::patchRemoved:
      case KindsTarget::upsertRemoved: return table + QStringLiteral("-removed");
      case KindsTarget::insertNew: return table + QStringLiteral("-new");
      default: return table + QStringLiteral("-live");
    }
  }

  void seedRows() {
    backend_.putRow(QStringLiteral("patients"), goodRow(QStringLiteral("patients"), QStringLiteral("pk1")));
    for (const QString& table : tablesWithWireColumns()) {
      if (table == u"clinic_settings") continue;
      backend_.putRow(table, goodRow(table, table + QStringLiteral("-live")));
      Json removed = goodRow(table, table + QStringLiteral("-removed"));
      removed["deleted"] = true;
      backend_.putRow(table, removed);
      if (const auto frozen = kFrozen.find(table); frozen != kFrozen.end()) {
        Json row = goodRow(table, table + QStringLiteral("-frozen"));
        row.update(frozen->second);
        backend_.putRow(table, row);
      }
    }
  }

  QTemporaryDir dir_;
  BackendStandIn backend_;
  QNetworkAccessManager network_;
  BackendStandIn::Account owner_;
  std::map<KindsRole, BackendStandIn::Account> accounts_;
  std::map<KindsRole, QString> tokens_;
};

// Every judged column of every synced table, written in each kind it is not
// by each member, on each verb and each row a write can land on (live,
// signed or completed, taken off, new): refused (400, naming the column),
// and nothing stored. A table the server alone writes refuses every write
// before its values count. What every table then holds reads as a desk's
// pull reads it. The stamp and who wrote a row are the server's, never
// judged (StandInKindsStampTest below).
TEST(StandInKindsTest, AValueOfAnotherKindIsRefusedNamingItsColumnOnEveryTable) {
  KindsBackend b;
  b.seedRows();
  int refused = 0;
  for (const QString& table : tablesWithWireColumns()) {
    SCOPED_TRACE(table.toStdString());
    const bool serverWritten = kWrittenByTheServer.contains(table);
    const QList<Json> before = b.backend_.rows(table);
    // The rows a write can land on here: a table without signed or
    // completed rows has none of those, the settings row is the clinic's one.
    std::vector<KindsTarget> targets;
    for (const KindsTarget target : kKindsTargets) {
      const bool frozen = target == KindsTarget::patchFrozen || target == KindsTarget::upsertFrozen;
      const bool removed = target == KindsTarget::patchRemoved || target == KindsTarget::upsertRemoved;
      if ((frozen && !kFrozen.count(table)) || (table == u"clinic_settings" && (frozen || removed))) continue;
      targets.push_back(target);
    }
    for (const WireColumn& c : *wireColumnsOf(table)) {
      if (c.localOnly || c.author || c.name == u"updated_at") continue;
      const std::string name = c.name.toStdString();
      const std::vector<Json> values = wrongValues(c);
      // Every member on every road, the column's wrong values in turn (each
      // sent several times); a table the server writes, each value once.
      size_t sent = 0;
      for (const KindsTarget target : targets) {
        for (const KindsRole role : kKindsRoles) {
          if (serverWritten && sent == values.size()) break;
          const Json& wrong = values[sent++ % values.size()];
          const QString id = b.idOf(table, target);
          Json body = Json::object();
          QString path = QStringLiteral("/rest/v1/") + table;
          QByteArray method = "POST", prefer;
          switch (target) {
            case KindsTarget::patchLive:
            case KindsTarget::patchFrozen:
            case KindsTarget::patchRemoved:
              method = "PATCH";
              path += QStringLiteral("?id=eq.") + id;
              break;
            case KindsTarget::upsertLive:
            case KindsTarget::upsertFrozen:
            case KindsTarget::upsertRemoved:
              body["id"] = id;
              body["clinic_id"] = b.owner_.clinicId;
              prefer = "resolution=merge-duplicates";
              break;
            case KindsTarget::insertNew: body = b.goodRow(table, id); break;
          }
          body[name] = wrong;
          const KindsAnswer answer = b.callAs(role, method, path, body, prefer);
          const std::string where = std::string(roleName(role)) + ", " + targetName(target) + ": " + name + " = " +
                                    wrong.dump() + " -> " + answer.body.toStdString();
          if (serverWritten) {
            // Refused on its head or by the rights (a PATCH of the id by the id's own rule).
            EXPECT_TRUE(answer.status == 403 || answer.status == 400) << where;
            continue;
          }
          ASSERT_EQ(answer.status, 400) << where;
          const Json error = answer.json();
          EXPECT_EQ(error.value("code", std::string()), wrong.is_null() ? "23502" : "22P02") << where;
          EXPECT_NE(error.value("message", std::string()).find("\"" + name + "\""), std::string::npos) << where;
          ++refused;
        }
      }
    }
    EXPECT_EQ(b.backend_.rows(table), before) << "a refused write changed the table";
    // What the table holds, as a desk pulls it. The server's own tables
    // (members and their roles, as the team's functions write them) are read
    // by their own handlers.
    if (serverWritten) continue;
    const TableInfo* app = appTable(table);
    ASSERT_NE(app, nullptr);
    const KindsAnswer pulled = b.callAs(KindsRole::owner, "GET", QStringLiteral("/rest/v1/%1?select=*").arg(table));
    ASSERT_EQ(pulled.status, 200) << pulled.body.toStdString();
    const Json rows = pulled.json();
    EXPECT_EQ(rows.size(), size_t(before.size()));
    for (const Json& row : rows) EXPECT_NO_THROW(readAsADeskPulls(*app, row)) << row.dump();
  }
  EXPECT_GT(refused, 10000);
}

// A write's values of another kind were taken and compared as they came,
// while every desk read them otherwise: an array where the app keeps JSON
// text, a number for a flag, a status in another spelling than its code.
// The first three are refused and the row stays as every desk reads it; a
// request stored in capitals is pending to the server as to the app.
struct KindsCase {
  const char* what;
  const char* path;  // under /rest/v1/
  const char* body;
  int status;
  const char* code;
  const char* table;
  const char* id;
  const char* column;
  Json stored;  // what the row then holds
};

TEST(StandInKindsTest, ARowStaysAsEveryDeskReadsIt) {
  KindsBackend b;
  b.seedRows();
  const auto put = [&](const char* table, const char* id, Json values) {
    Json row = b.goodRow(QString::fromLatin1(table), QString::fromLatin1(id));
    row.update(values);
    b.backend_.putRow(QString::fromLatin1(table), row);
  };
  const std::string medicines = R"([{"id":"m1","name":"Amoxicillin 500"}])";
  put("prescriptions", "rx-signed", {{"status", "signed"}, {"medications_json", medicines}});
  put("ledger_entries", "pr-pq-paid", {{"type", "Payment"}, {"amount", 50.0}});
  put("payment_requests", "pq-paid", {{"status", kRequestPaid}, {"amount", 50.0}, {"ledger_entry_id", "pr-pq-paid"}});
  put("payment_requests", "pq-caps", {{"status", "PAID"}, {"amount", 20.0}, {"ledger_entry_id", nullptr}});
  const KindsCase cases[] = {
      {"a signed script's medicines sent again as a JSON array", "prescriptions?id=eq.rx-signed",
       R"({"medications_json":[{"id":"m1","name":"Amoxicillin 500"}]})", 400, "22P02", "prescriptions", "rx-signed",
       "medications_json", medicines},
      {"a posted payment's flag sent as 1", "ledger_entries?id=eq.pr-pq-paid", R"({"deleted":1})", 400, "22P02",
       "ledger_entries", "pr-pq-paid", "deleted", false},
      {"a paid request's status in capitals, its payment still on the books", "payment_requests?id=eq.pq-paid",
       R"({"status":"PAID"})", 400, "23514", "payment_requests", "pq-paid", "status", kRequestPaid},
      {"a request stored in capitals is no paid one: taken off as the app lets it", "payment_requests?id=eq.pq-caps",
       R"({"deleted":true})", 204, "", "payment_requests", "pq-caps", "deleted", true},
  };
  for (const KindsCase& c : cases) {
    SCOPED_TRACE(c.what);
    const KindsAnswer answer = b.callAs(KindsRole::receptionist, "PATCH",
                                        QStringLiteral("/rest/v1/") + QLatin1String(c.path), Json::parse(c.body));
    EXPECT_EQ(answer.status, c.status) << answer.body.toStdString();
    const Json error = answer.json();
    if (*c.code)
      EXPECT_EQ(error.is_object() ? error.value("code", std::string()) : "", c.code) << answer.body.toStdString();
    const std::optional<Json> row = b.backend_.row(QString::fromLatin1(c.table), QString::fromLatin1(c.id));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value(c.column, Json()), c.stored);
    EXPECT_NO_THROW(readAsADeskPulls(*appTable(QString::fromLatin1(c.table)), *row));
  }
}

qint64 micros(const Json& stamp) {
  const std::optional<DateTime> at = SyncDate::parse(stamp);
  return at ? at->microsecondsSinceEpoch() : std::numeric_limits<qint64>::min();
}
qint64 nowMicros() { return QDateTime::currentMSecsSinceEpoch() * 1000; }

// The server's clock stamps every write of every stamped table, the settings
// row's merge and the audit trail's appends among them, whatever stamp the
// write carries (far ahead, a number, a word): a desk whose clock runs ahead
// never puts a row past every later write, and a pull after a stamp finds
// what was written after it.
TEST(StandInKindsStampTest, TheServersClockStampsEveryWriteWhateverStampItCarries) {
  KindsBackend b;
  b.seedRows();
  const Json farStamps[] = {"2099-12-31T23:59:59.999Z", 4102444800000LL, "yesterday"};
  int stamp = 0;
  // The stamp stored by a write, and whether it is the server's own of the call's moment.
  const auto stampedNow = [&](const QString& table, const QString& id, qint64 from) {
    const Json at = b.backend_.row(table, id)->value("updated_at", Json());
    return micros(at) >= from - 1000 && micros(at) <= nowMicros() + 1000;
  };

  // The settings row, merged as every device merges it.
  const QString settings = QStringLiteral("clinic_settings");
  qint64 from = nowMicros();
  ASSERT_EQ(b.callAs(KindsRole::owner, "POST", QStringLiteral("/rest/v1/clinic_settings"),
                     Json{{"id", b.owner_.clinicId},
                          {"clinic_id", b.owner_.clinicId},
                          {"clinic_city", "Shiraz"},
                          {"updated_at", "2099-12-31T23:59:59.999Z"}},
                     "resolution=merge-duplicates")
                .status,
            201);
  EXPECT_TRUE(stampedNow(settings, b.owner_.clinicId, from));
  const Json first = b.backend_.row(settings, b.owner_.clinicId)->value("updated_at", Json());
  from = nowMicros();
  ASSERT_EQ(b.callAs(KindsRole::owner, "PATCH", QStringLiteral("/rest/v1/clinic_settings?id=eq.") + b.owner_.clinicId,
                     Json{{"clinic_city", "Yazd"}, {"updated_at", "2099-12-31T23:59:59.999Z"}})
                .status,
            204);
  EXPECT_TRUE(stampedNow(settings, b.owner_.clinicId, from));
  EXPECT_GT(micros(b.backend_.row(settings, b.owner_.clinicId)->value("updated_at", Json())), micros(first));

  // The audit trail: an entry stamped far ahead by its desk, then another;
  // a pull after the first finds the second.
  const QString audit = QStringLiteral("audit_log");
  const auto entry = [&](const char* id) {
    Json row = b.goodRow(audit, QString::fromLatin1(id));
    row["user_id"] = b.accounts_[KindsRole::receptionist].userId;
    row["updated_at"] = "2099-12-31T23:59:59.999Z";
    return row;
  };
  from = nowMicros();
  ASSERT_EQ(b.callAs(KindsRole::receptionist, "POST", QStringLiteral("/rest/v1/audit_log"), entry("au-ahead")).status,
            201);
  EXPECT_TRUE(stampedNow(audit, QStringLiteral("au-ahead"), from));
  ASSERT_EQ(b.callAs(KindsRole::receptionist, "POST", QStringLiteral("/rest/v1/audit_log"), entry("au-next")).status,
            201);
  const Json ahead = b.backend_.row(audit, QStringLiteral("au-ahead"))->value("updated_at", Json());
  const KindsAnswer page =
      b.callAs(KindsRole::owner, "GET",
               QStringLiteral("/rest/v1/audit_log?updated_at=gt.") +
                   QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(ahead.get<std::string>()))));
  ASSERT_EQ(page.status, 200);
  ASSERT_EQ(page.json().size(), 1u) << page.body.toStdString();
  EXPECT_EQ(page.json().at(0).value("id", std::string()), "au-next");

  // Every other table a member changes: a change of its live row by the
  // first member whose write lands there.
  const QSet<QString> changedByNoMember =
      kWrittenByTheServer | QSet<QString>{settings, audit,
                                          // Appended to, never changed.
                                          QStringLiteral("interview_turns"), QStringLiteral("support_messages"),
                                          QStringLiteral("support_tickets"),
                                          // The server's: a device only marks one attached.
                                          QStringLiteral("pending_intakes")};
  // A receipt of an alert is its member's own, kept under the alert and the member.
  const QString receipt = QStringLiteral("alerts-live:") + b.owner_.userId;
  Json ownReceipt = b.goodRow(QStringLiteral("alert_receipts"), receipt);
  ownReceipt["alert_id"] = "alerts-live";
  ownReceipt["user_id"] = b.owner_.userId;
  b.backend_.putRow(QStringLiteral("alert_receipts"), ownReceipt);
  QSet<QString> unchanged;
  for (const QString& table : tablesWithWireColumns()) {
    SCOPED_TRACE(table.toStdString());
    const QString id = table == u"alert_receipts" ? receipt : table + QStringLiteral("-live");
    bool landed = false;
    for (const KindsRole role : kKindsRoles) {
      const Json write{{"probe", roleName(role)}, {"updated_at", farStamps[stamp++ % std::size(farStamps)]}};
      from = nowMicros();
      if (b.callAs(role, "PATCH", QStringLiteral("/rest/v1/%1?id=eq.%2").arg(table, id), write).status != 204) continue;
      const std::optional<Json> row = b.backend_.row(table, id);
      if (!row || row->value("probe", Json()) != write["probe"]) continue;
      landed = true;
      EXPECT_TRUE(stampedNow(table, id, from)) << row->value("updated_at", Json()).dump();
      break;
    }
    if (!landed) unchanged.insert(table);
  }
  EXPECT_EQ(unchanged, changedByNoMember);
}

}  // namespace
}  // namespace qiv::test
