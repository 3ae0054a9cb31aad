// What a signature covers, over HTTP: for every signed table its declared
// list (domain/entities/signed_content.h), each covered column and each
// covered column of its lines changed on another desk between the page's
// read and the signing, signed by each verb a desk may send (an insert, a
// whole row, named columns, a patch) from this release and from the release
// before it; each is refused, and the row stays unsigned with the other
// desk's value. Signed over what is stored, this release lands by every
// verb; the release before lands only where it carries all it signs.

#include "core/utils/date_time.h"
#include "data/local/app_database.h"
#include "data/local/table.h"
#include "domain/entities/signed_content.h"
#include "domain/insurance/filed_content.h"
#include "domain/wrapup/signed_lines.h"
#include "support/backend/local_backend.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <algorithm>

namespace qiv::test {
namespace {

struct SignedAnswer {
  int status = 0;
  QByteArray body;
  QString code() const {
    const Json json = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    return json.is_object() ? QString::fromStdString(json.value("code", std::string())) : QString();
  }
};

class SignedContentBackend {
 public:
  SignedContentBackend() : backend_(dir_.path() + QStringLiteral("/standin")) {
    if (!backend_.start()) throw std::runtime_error("backend did not start");
    owner_ = backend_.seedClinic(QStringLiteral("Lotus"), QStringLiteral("owner@lotus.test"),
                                 QStringLiteral("owner-pass-1"));
    backend_.treatPatients(owner_.memberId);
    for (const char* id : {"pa1", "pa2"})
      backend_.putRow(QStringLiteral("patients"), Json{{"id", id},
                                                       {"clinic_id", owner_.clinicId},
                                                       {"first_name", "Sara"},
                                                       {"last_name", "Zand"},
                                                       {"updated_at", "2025-01-01T08:00:00.000Z"},
                                                       {"deleted", false}});
    const SignedAnswer signIn = call("POST", QStringLiteral("/auth/v1/token?grant_type=password"),
                                     Json{{"email", "owner@lotus.test"}, {"password", "owner-pass-1"}}.dump().c_str());
    if (signIn.status != 200) throw std::runtime_error("sign-in failed");
    const Json json = Json::parse(signIn.body.constData(), signIn.body.constData() + signIn.body.size());
    token_ = QString::fromStdString(json.value("access_token", std::string()));
  }

  SignedAnswer call(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body = {},
                    const QByteArray& prefer = {}) {
    QNetworkRequest request(QUrl(backend_.baseUrl().toString() + pathAndQuery));
    request.setRawHeader("apikey", backend_.anonKey().toLatin1());
    if (!token_.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token_.toLatin1());
    if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    if (!prefer.isEmpty()) request.setRawHeader("Prefer", prefer);
    QNetworkReply* reply = network_.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    SignedAnswer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    reply->deleteLater();
    return answer;
  }

  QTemporaryDir dir_;
  BackendStandIn backend_;
  BackendStandIn::Account owner_;
  QString token_;
  QNetworkAccessManager network_;
};

// How each signed table is signed: its draft's status, and what the
// signing writes of its own.
struct SigningOf {
  const char* table;
  const char* id;
  const char* draftStatus;
  Json signs;
};

const std::vector<SigningOf>& signings() {
  static const std::vector<SigningOf> all = {
      {"visit_records", "vr1", "draft", Json{{"status", "signed"}, {"signed_at", "2025-03-04T10:30:00Z"}}},
      {"prescriptions", "rx1", "draft", Json{{"status", "signed"}, {"signed_at", "2025-03-04T10:30:00Z"}}},
      {"consents", "cs1", "draft",
       Json{{"status", "signed"}, {"signed_at", "2025-03-04T10:30:00Z"}, {"signer_name", "Sara Zand"}}},
      {"form_submissions", "fs1", "draft",
       Json{{"status", "completed"}, {"signed_at", "2025-03-04T10:30:00Z"}, {"signer_name", "Sara Zand"}}},
      {"intake_forms", "if1", "draft", Json{{"status", "completed"}, {"signed_at", "2025-03-04T10:30:00Z"}}},
      {"treatment_plan_items", "tp1", "Planned",
       Json{{"status", "Completed"}, {"completed_at", "2025-03-04T10:30:00Z"}}},
      {"insurance_claims", "cl1", "Draft", Json{{"status", "Submitted"}}},
  };
  return all;
}

// A value of each kind as the page read it, and as another desk changed it.
Json valueOf(const ColumnInfo& column, bool changed) {
  const QString name = column.name();
  if (name == u"patient_id") return changed ? "pa2" : "pa1";
  if (name.endsWith(QLatin1String("_json")) || name == u"procedures_list")
    return changed ? R"([{"code":"D2391","note":"changed elsewhere"}])" : R"([{"code":"D2391"}])";
  switch (column.kind) {
    case ColumnKind::integer: return changed ? 4 : 3;
    case ColumnKind::real: return changed ? 2.5 : 1.5;
    case ColumnKind::boolean: return changed;
    case ColumnKind::dateTime:
      if (column.options.calendarDayConverter) return changed ? "2025-03-05" : "2025-03-04";
      return changed ? "2025-03-05T11:00:00Z" : "2025-03-04T09:00:00Z";
    default: break;
  }
  return (name + (changed ? QStringLiteral(" changed elsewhere") : QStringLiteral(" as read"))).toStdString();
}

// A value as the server stored it: an instant in its own spelling.
bool sameStored(const Json& stored, const Json& put) {
  if (stored == put) return true;
  if (!stored.is_string() || !put.is_string()) return false;
  const auto a = DateTime::tryParse(QString::fromStdString(stored.get<std::string>()));
  const auto b = DateTime::tryParse(QString::fromStdString(put.get<std::string>()));
  return a && b && a->microsecondsSinceEpoch() == b->microsecondsSinceEpoch();
}

std::vector<const ColumnInfo*> wireColumns(const char* table) {
  const TableInfo* info = AppDatabase::appSchema().table(QString::fromLatin1(table));
  if (!info) throw std::runtime_error(std::string("no table ") + table);
  std::vector<const ColumnInfo*> out;
  for (const ColumnInfo& column : info->columns())
    if (column.onWire()) out.push_back(&column);
  return out;
}

// The row as the signing desk's page read it: every covered column with a value.
Json readRow(const SignedTable& declared, const SigningOf& s, const QString& clinic) {
  Json row{{"id", s.id},
           {"clinic_id", clinic.toStdString()},
           {"status", s.draftStatus},
           {"updated_at", "2025-03-04T09:00:00.000Z"},
           {"deleted", false}};
  for (const ColumnInfo* column : wireColumns(s.table))
    if (declared.covers(column->sqlName)) row[column->wireKey()] = valueOf(*column, false);
  return row;
}

// A line of record "vr1" as the page read it.
Json readLine(const SignedLineTable& declared, const char* id, const QString& clinic) {
  Json row{{"id", id},
           {"clinic_id", clinic.toStdString()},
           {declared.link, "vr1"},
           {"deleted", false},
           {"updated_at", "2025-03-04T09:00:00.000Z"}};
  for (const ColumnInfo* column : wireColumns(declared.table))
    if (declared.covers(column->sqlName)) row[column->wireKey()] = valueOf(*column, false);
  if (row.contains("kind") && QLatin1String(declared.table) == QLatin1String(kVisitNoteLines))
    row["kind"] = "narrative";
  return row;
}

enum class SigningVerb { insert, wholeRow, namedColumns, patch };
enum class SigningRelease { thisOne, before };

const char* signingVerbName(SigningVerb v) {
  switch (v) {
    case SigningVerb::insert: return "an insert";
    case SigningVerb::wholeRow: return "a whole row";
    case SigningVerb::namedColumns: return "named columns";
    case SigningVerb::patch: return "a patch";
  }
  return "";
}

struct SignedWrite {
  QByteArray method;
  QString path;
  Json body;
};

// The signing of `read` (the row as the page read it) by `verb`, as a desk of
// `release` sends it. A desk of this release names every covered column it
// carries with its base, and a visit's lines; one of the release before names
// only what it changes, and no lines.
SignedWrite signingOf(const SigningOf& s, const SignedTable& declared, const Json& read, SigningVerb verb,
                      SigningRelease release, const std::optional<SignedLines>& lines) {
  Json signedRow = read;
  for (auto it = s.signs.begin(); it != s.signs.end(); ++it) signedRow[it.key()] = it.value();
  if (lines && release == SigningRelease::thisOne) {
    Json answers = Json::object();
    answers["shown_lines"] = lines->toJson();
    signedRow["answers_json"] = toJsonText(answers).toStdString();
  }
  Json changed = Json::array();
  Json bases = Json::object();
  for (auto it = signedRow.begin(); it != signedRow.end(); ++it) {
    if (it.key() == "updated_at" || it.key() == "id") continue;
    const bool changes = !read.contains(it.key()) || read.at(it.key()) != it.value();
    if (!changes && (release == SigningRelease::before || !declared.covers(it.key()))) continue;
    changed.push_back(it.key());
    bases[it.key()] = read.value(it.key(), Json());
  }
  const QString table = QString::fromLatin1(s.table);
  const QString path = QStringLiteral("/rest/v1/") + table;
  switch (verb) {
    case SigningVerb::insert: return {"POST", path, signedRow};
    case SigningVerb::wholeRow:
      if (release == SigningRelease::thisOne) signedRow["changed_from"] = bases;
      return {"POST", path, signedRow};
    case SigningVerb::namedColumns:
      signedRow["changed_columns"] = changed;
      signedRow["changed_from"] = bases;
      return {"POST", path, signedRow};
    case SigningVerb::patch: {
      Json patch = Json::object();
      for (const Json& column : changed) patch[column.get<std::string>()] = signedRow.at(column.get<std::string>());
      if (release == SigningRelease::thisOne) patch["changed_from"] = bases;
      return {"PATCH", path + QStringLiteral("?id=eq.") + QString::fromStdString(read.at("id").get<std::string>()),
              patch};
    }
  }
  return {};
}

class SignedContentTest : public ::testing::Test {
 protected:
  SignedContentBackend b_;

  // The record's lines, as the server holds them (and as the page read them).
  struct Lines {
    Json note;
    Json entry;
  };
  Lines linesRead() const {
    const SignedTable* record = signedTableOf(u"visit_records");
    return {readLine(record->lines.at(0), "n-own", b_.owner_.clinicId),
            readLine(record->lines.at(1), "e-36", b_.owner_.clinicId)};
  }
  // The lines under record `recordId`, each a row of its own there.
  void putLines(Lines lines, const std::string& recordId = "vr1") {
    for (Json* line : {&lines.note, &lines.entry}) (*line)["record_id"] = recordId;
    b_.backend_.putRow(QStringLiteral("visit_notes"), lines.note);
    b_.backend_.putRow(QStringLiteral("clinical_entries"), lines.entry);
  }

  // Signs `read` over `held` (what the server holds; none for a row it never
  // held) and answers what happened.
  SignedAnswer sign(const SigningOf& s, const Json& read, const Json& held, SigningVerb verb, SigningRelease release,
                    const std::optional<SignedLines>& lines) {
    const QString table = QString::fromLatin1(s.table);
    if (held.is_object()) b_.backend_.putRow(table, held);
    const SignedWrite write = signingOf(s, *signedTableOf(table), read, verb, release, lines);
    return b_.call(write.method, write.path, QByteArray::fromStdString(write.body.dump()),
                   "resolution=merge-duplicates");
  }

  std::optional<SignedLines> shownLines(const SigningOf& s, const Lines& lines) const {
    if (QLatin1String(s.table) != QLatin1String("visit_records")) return std::nullopt;
    return signedLinesOf({lines.note}, {lines.entry});
  }
};

constexpr SigningVerb kSigningVerbs[] = {SigningVerb::insert, SigningVerb::wholeRow, SigningVerb::namedColumns,
                                         SigningVerb::patch};
constexpr SigningRelease kSigningReleases[] = {SigningRelease::thisOne, SigningRelease::before};

// The list names real columns: each column it leaves out is one of its
// table's (a name that is none would leave nothing out, and a renamed column
// would stand covered without anyone choosing so), and every signed table the
// server freezes is declared.
TEST_F(SignedContentTest, EachDeclaredListNamesItsTablesColumns) {
  std::vector<std::string> declaredTables;
  for (const SignedTable& declared : signedTables()) {
    declaredTables.emplace_back(declared.table);
    const TableInfo* info = AppDatabase::appSchema().table(QString::fromLatin1(declared.table));
    ASSERT_TRUE(info) << declared.table;
    for (const char* column : declared.leftOut)
      EXPECT_GE(info->columnIndex(QString::fromLatin1(column)), 0) << declared.table << "." << column;
    for (const SignedLineTable& lines : declared.lines) {
      const TableInfo* lineInfo = AppDatabase::appSchema().table(QString::fromLatin1(lines.table));
      ASSERT_TRUE(lineInfo) << lines.table;
      EXPECT_GE(lineInfo->columnIndex(QString::fromLatin1(lines.link)), 0) << lines.table;
      for (const char* column : lines.leftOut)
        EXPECT_GE(lineInfo->columnIndex(QString::fromLatin1(column)), 0) << lines.table << "." << column;
    }
  }
  std::vector<std::string> signedHere;
  for (const SigningOf& s : signings()) signedHere.emplace_back(s.table);
  EXPECT_EQ(declaredTables, signedHere) << "every signed table is declared, and tried below";
  // A claim's move past its draft signs what its filing files: one list.
  std::vector<std::string> filed(kFiledClaimColumns.begin(), kFiledClaimColumns.end()), covered;
  for (const ColumnInfo* column : wireColumns("insurance_claims"))
    if (signedTableOf(u"insurance_claims")->covers(column->sqlName)) covered.emplace_back(column->sqlName);
  std::sort(filed.begin(), filed.end());
  std::sort(covered.begin(), covered.end());
  EXPECT_EQ(filed, covered);
}

// Each covered column of the row, changed on another desk since the page
// read it, refuses the signing by every verb from either release.
TEST_F(SignedContentTest, AColumnChangedSinceThePageReadRefusesEverySigning) {
  const Lines lines = linesRead();
  putLines(lines);
  for (const SigningOf& s : signings()) {
    const SignedTable& declared = *signedTableOf(QString::fromLatin1(s.table));
    const Json read = readRow(declared, s, b_.owner_.clinicId);
    int tried = 0;
    for (const ColumnInfo* column : wireColumns(s.table)) {
      if (!declared.covers(column->sqlName)) continue;
      Json held = read;
      held[column->wireKey()] = valueOf(*column, true);
      for (const SigningVerb verb : kSigningVerbs)
        for (const SigningRelease release : kSigningReleases) {
          SCOPED_TRACE(std::string(s.table) + "." + column->sqlName + " by " + signingVerbName(verb) +
                       (release == SigningRelease::thisOne ? " of this release" : " of the release before"));
          const SignedAnswer answer = sign(s, read, held, verb, release, shownLines(s, lines));
          EXPECT_GE(answer.status, 400) << answer.body.toStdString();
          const std::optional<Json> stored = b_.backend_.row(QString::fromLatin1(s.table), QString::fromLatin1(s.id));
          ASSERT_TRUE(stored);
          EXPECT_EQ(stored->value("status", Json()), Json(s.draftStatus)) << stored->dump();
          EXPECT_TRUE(sameStored(stored->value(column->wireKey(), Json()), held.at(column->wireKey())))
              << stored->dump();
          ++tried;
        }
    }
    EXPECT_GT(tried, 0) << s.table;
  }
}

// Each covered column of a visit record's line (a note's, a row's: its
// author, polarity, certainty, teeth, text...), changed since the page read
// it, refuses the record's signing by every verb from either release, and a
// signing of a record the server never held (its draft never reached it)
// too, where its lines are there before it.
TEST_F(SignedContentTest, ALineColumnChangedSinceThePageReadRefusesTheRecordsSigning) {
  const SigningOf& s = signings().front();
  const SignedTable& declared = *signedTableOf(u"visit_records");
  const Json read = readRow(declared, s, b_.owner_.clinicId);
  const Lines shown = linesRead();
  int tried = 0;
  for (size_t t = 0; t < declared.lines.size(); ++t) {
    const SignedLineTable& lineTable = declared.lines[t];
    for (const ColumnInfo* column : wireColumns(lineTable.table)) {
      if (!lineTable.covers(column->sqlName)) continue;
      Lines held = shown;
      Json& line = t == 0 ? held.note : held.entry;
      line[column->wireKey()] = valueOf(*column, true);
      for (const bool recordHeld : {true, false})
        for (const SigningVerb verb : kSigningVerbs)
          for (const SigningRelease release : kSigningReleases) {
            // A patch lands on a stored row only.
            if (!recordHeld && verb == SigningVerb::patch) continue;
            SCOPED_TRACE(std::string(lineTable.table) + "." + column->sqlName + " by " + signingVerbName(verb) +
                         (release == SigningRelease::thisOne ? " of this release" : " of the release before") +
                         (recordHeld ? "" : ", the record never sent"));
            // A record the server never held is signed under an id of its own each time.
            Json record = read;
            if (!recordHeld) record["id"] = "vr-new-" + std::to_string(tried);
            const std::string recordId = record.at("id").get<std::string>();
            putLines(held, recordId);
            const SignedAnswer answer =
                sign(s, record, recordHeld ? record : Json(), verb, release, shownLines(s, shown));
            EXPECT_EQ(answer.status, 409) << answer.body.toStdString();
            EXPECT_EQ(answer.code(), release == SigningRelease::thisOne ? u"QV409" : u"QV426");
            const std::optional<Json> stored =
                b_.backend_.row(QStringLiteral("visit_records"), QString::fromStdString(recordId));
            if (recordHeld) {
              ASSERT_TRUE(stored);
              EXPECT_EQ(stored->value("status", Json()), Json("draft"));
            } else {
              EXPECT_FALSE(stored) << stored->dump();
            }
            ++tried;
          }
    }
  }
  EXPECT_GT(tried, 100);
}

// Signed over what the server holds, this release lands by every verb; the
// release before lands where it carries all it signs, and is told to update
// where it does not (a patch of its status, a record that holds lines it
// cannot name). The refusal says so in words.
TEST_F(SignedContentTest, OverWhatIsHeldThisReleaseSignsAndTheReleaseBeforeIsToldToUpdate) {
  const Lines lines = linesRead();
  int n = 0;
  for (const SigningOf& s : signings()) {
    const SignedTable& declared = *signedTableOf(QString::fromLatin1(s.table));
    for (const SigningVerb verb : kSigningVerbs)
      for (const SigningRelease release : kSigningReleases)
        for (const bool withLines : {true, false}) {
          if (!withLines && declared.lines.empty()) continue;
          SCOPED_TRACE(std::string(s.table) + " by " + signingVerbName(verb) +
                       (release == SigningRelease::thisOne ? " of this release" : " of the release before") +
                       (withLines ? "" : ", no lines"));
          // Each under an id of its own: an insert is of a row the server never held.
          Json read = readRow(declared, s, b_.owner_.clinicId);
          const std::string id = std::string(s.id) + "-" + std::to_string(++n);
          read["id"] = id;
          std::optional<SignedLines> shown;
          if (!declared.lines.empty()) {
            if (withLines) putLines(lines, id);
            shown = withLines ? signedLinesOf({lines.note}, {lines.entry}) : signedLinesOf({}, {});
          }
          const SignedAnswer answer = sign(s, read, verb == SigningVerb::insert ? Json() : read, verb, release, shown);
          const bool toldToUpdate = release == SigningRelease::before &&
                                    (verb == SigningVerb::patch || (withLines && !declared.lines.empty()));
          const std::optional<Json> stored = b_.backend_.row(QString::fromLatin1(s.table), QString::fromStdString(id));
          if (toldToUpdate) {
            if (verb != SigningVerb::insert) ASSERT_TRUE(stored);
            EXPECT_EQ(answer.status, 409) << answer.body.toStdString();
            EXPECT_EQ(answer.code(), u"QV426");
            EXPECT_TRUE(answer.body.contains("update the app on this device")) << answer.body.toStdString();
            if (stored) EXPECT_EQ(stored->value("status", Json()), Json(s.draftStatus));
          } else {
            EXPECT_LT(answer.status, 300) << answer.body.toStdString();
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->value("status", Json()), s.signs.at("status")) << stored->dump();
          }
        }
  }
}

}  // namespace
}  // namespace qiv::test
