// What the local backend keeps of the interview tables, met as a client
// meets it: the engine's turns, items, report and end stay the engine's, an
// item's review is for those who may review interviews, turns are appended,
// and the writes the app and the engine make still pass.

#include "support/backend/local_backend.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

// Checks the write rules over HTTP against a local backend that is started and seeded anew for
// each test. A table of cases names who writes, what is sent, the expected status and the values
// left behind. The parameterised test signs in as that seat, sends the one request and then
// compares the store: unchanged after a refusal, holding the listed values after an accepted
// write. A separate test goes through the interview-session function instead, where the engine may
// change columns that a direct write may not.
enum class InterviewSeat { desk, dentist };

struct InterviewCallAnswer {
  int status = 0;
  QByteArray body;
  // Parses without exceptions: a body that is not JSON gives a discarded value instead of throwing
  // at this point. The range is passed by its two ends, so the length comes from the byte array.
  Json json() const { return Json::parse(body.constData(), body.constData() + body.size(), nullptr, false); }
};

// The seeded rows carry this fixed moment, written with microseconds and an offset. Cases send it
// back in other spellings: 08:00:00.123Z is the same instant and is accepted as an unchanged end,
// while the dentist's whole-row save sends recorded_at as 08:00:00Z and the stored value must
// still read .123000.
constexpr const char* kInterviewStamp = "2025-01-02T08:00:00.123000+00:00";

// A clinic with a receptionist and a dentist, one interview the engine ran
// to its end (its report, a turn of its own, an item of its run), one still
// open with a fact of the device's base form.
class InterviewRulesBackend {
 public:
  InterviewRulesBackend() : backend_(dir_.path() + QStringLiteral("/standin")) {
    // A constructor cannot use the ASSERT macros, which return from the function, so a failed
    // start throws and GoogleTest reports the test as failed.
    if (!backend_.start()) throw std::runtime_error("backend did not start");
    owner_ = backend_.seedClinic(QStringLiteral("Lotus"), QStringLiteral("owner@lotus.test"),
                                 QStringLiteral("owner-pass-1"));
    desk_ = backend_.addMember(owner_.clinicId, QStringLiteral("desk@lotus.test"), QStringLiteral("desk-pass-1"),
                               QStringLiteral("receptionist"));
    dentist_ = backend_.addMember(owner_.clinicId, QStringLiteral("dr@lotus.test"), QStringLiteral("dr-pass-1"),
                                  QStringLiteral("dentist"));
    // Takes the row by value and sets the shared columns last, so they win over anything the
    // caller put there. Every row seeded here goes through it and so belongs to the one clinic.
    const auto ofLotus = [this](Json row) {
      row["clinic_id"] = owner_.clinicId;
      row["updated_at"] = kInterviewStamp;
      row["created_at"] = kInterviewStamp;
      row["deleted"] = false;
      return row;
    };
    backend_.putRow(QStringLiteral("patients"), ofLotus(Json{{"id", "pa1"}, {"first_name", "Sara"}}));
    const auto interview = [&](const char* id, bool ended) {
      Json row{{"id", id},           {"patient_id", "pa1"},           {"kind", "new_problem"}, {"channel", "device"},
               {"flags_json", "[]"}, {"started_at", kInterviewStamp}, {"budget_json", "{}"}};
      // Only iv1 gets an end, a report and a finished structuring run. iv2 lacks these columns
      // altogether, which makes it the interview that cases can still end, and the one where a
      // report written by a client has nothing to overwrite.
      if (ended) {
        row["ended_at"] = kInterviewStamp;
        row["end_reason"] = "covered";
        row["patient_report_json"] = R"({"urgentToday":false,"closing":"See you soon."})";
        row["structure_state"] = "done";
        row["structure_run_id"] = "run1";
      }
      return ofLotus(row);
    };
    backend_.putRow(QStringLiteral("interviews"), interview("iv1", true));
    backend_.putRow(QStringLiteral("interviews"), interview("iv2", false));
    // A null created_by marks a turn as the engine's own; the last test counts engine turns by the
    // same sign. Cases aim at this row by its id, so changing the id or the payload here means
    // changing them too.
    backend_.putRow(QStringLiteral("interview_turns"), ofLotus(Json{{"id", "iv1:1:a"},
                                                                    {"interview_id", "iv1"},
                                                                    {"patient_id", "pa1"},
                                                                    {"seq", 1},
                                                                    {"role", "assistant"},
                                                                    {"kind", "page"},
                                                                    {"payload_json", R"({"round":1})"},
                                                                    {"model", "rules"},
                                                                    {"created_by", nullptr}}));
    // Builds a fact that nobody has reviewed yet. The run id tells the two kinds apart: with one,
    // the item is the engine's and its content is closed to clients; a null pointer becomes a JSON
    // null and makes it a base-form fact, whose words the desk may rewrite.
    const auto item = [&](const char* id, const char* interview, const char* runId, const char* text) {
      return ofLotus(Json{{"id", id},
                          {"interview_id", interview},
                          {"patient_id", "pa1"},
                          {"kind", "fact"},
                          {"run_id", runId ? Json(runId) : Json()},
                          {"attr", "pain.score"},
                          {"attr_kind", "state"},
                          {"value_json", R"({"number":9})"},
                          {"text", text},
                          {"polarity", "present"},
                          {"source", "patient"},
                          {"source_ref_json", R"({"turn":"iv1:1:a","question":"score"})"},
                          {"conflicts_with_json", "[]"},
                          {"settles_json", "[]"},
                          {"status", "unreviewed"},
                          {"recorded_at", kInterviewStamp}});
    };
    backend_.putRow(QStringLiteral("interview_items"), item("iv1:run:run1:score", "iv1", "run1", "Pain 9 of 10"));
    backend_.putRow(QStringLiteral("interview_items"), item("iv2:allergy", "iv2", nullptr, "Penicillin"));
  }

  // Signs in through the same password endpoint a client uses, so the token carries the role the
  // member was seeded with. It signs in again on every call, and throws if that fails, so a broken
  // sign-in does not show up as a refused write.
  QString tokenOf(InterviewSeat seat) {
    const BackendStandIn::Account& a = seat == InterviewSeat::desk ? desk_ : dentist_;
    const InterviewCallAnswer answer =
        call("POST", QStringLiteral("/auth/v1/token?grant_type=password"), {},
             QByteArray::fromStdString(Json{{"email", a.email}, {"password", a.password}}.dump()));
    if (answer.status != 200) throw std::runtime_error("sign-in failed: " + answer.body.toStdString());
    return QString::fromStdString(answer.json().value("access_token", std::string()));
  }

  // `{clinic}`, `{desk_user}`, `{dentist_user}` name the seeded ids, `{now}`
  // the moment the call goes, as a device stamps it.
  QString filled(QString text) const {
    text.replace(QStringLiteral("{clinic}"), owner_.clinicId);
    text.replace(QStringLiteral("{desk_user}"), desk_.userId);
    text.replace(QStringLiteral("{dentist_user}"), dentist_.userId);
    // The time is read afresh on each call, so filling the same text twice can give two different
    // moments. Expected values are filled after the request has gone, which is why none of them
    // uses {now}; they compare ids or fixed text instead.
    text.replace(QStringLiteral("{now}"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    return text;
  }

  // Sends one request and blocks until its reply has finished, so tests read as straight-line
  // code. An empty token leaves out the Authorization header, as the sign-in call needs, since it
  // has no token yet.
  InterviewCallAnswer call(const QByteArray& method, const QString& pathAndQuery, const QString& token,
                           const QByteArray& body, const QByteArray& prefer = {}) {
    QNetworkRequest request(QUrl(backend_.baseUrl().toString() + pathAndQuery));
    request.setRawHeader("apikey", backend_.anonKey().toLatin1());
    if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    if (!prefer.isEmpty()) request.setRawHeader("Prefer", prefer);
    QNetworkReply* reply = network_.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop ends only on the finished signal. If the reply were already finished, that signal
    // would not come again and the loop would wait forever, hence the check.
    if (!reply->isFinished()) loop.exec();
    // Without an HTTP answer, for example on a refused connection, the attribute is unset and
    // toInt gives 0, which matches no expected status. The body is read here, before the reply is
    // handed over for deletion.
    InterviewCallAnswer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    reply->deleteLater();
    return answer;
  }

  // A snapshot of the three interview tables, compared as a whole to show that nothing changed.
  // Other tables are left out, so whatever a sign-in may write between two snapshots does not
  // count as a change.
  Json tables() const {
    Json all = Json::object();
    for (const char* table : {"interviews", "interview_turns", "interview_items"}) {
      Json rows = Json::array();
      for (const Json& row : backend_.rows(QString::fromLatin1(table))) rows.push_back(row);
      all[table] = rows;
    }
    return all;
  }

  // Declaration order matters: the directory must exist before the backend is given its path, and
  // because members are destroyed in reverse, the backend is gone before the directory is removed.
  QTemporaryDir dir_;
  BackendStandIn backend_;
  QNetworkAccessManager network_;
  BackendStandIn::Account owner_, desk_, dentist_;
};

// One write and its expected outcome. Paths in `after` are split at slashes, so an id may hold
// colons but no slash. The default `prefer` makes a POST on an existing id merge into that row,
// which is how whole-row saves are sent; the appended turn asks for duplicates to be ignored
// instead.
struct InterviewWriteCase {
  const char* name;
  InterviewSeat seat;
  QByteArray method;
  const char* path;  // under /rest/v1/
  const char* body;  // placeholders as InterviewRulesBackend::filled
  int status;
  // What an accepted write leaves: "<table>/<id>/<column>" and its stored value as JSON.
  std::vector<std::pair<const char*, const char*>> after = {};
  QByteArray prefer = "resolution=merge-duplicates";
};

// GoogleTest prints a parameter through this operator; without it, a failure would show the
// struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const InterviewWriteCase& c) { return out << c.name; }

// Two kinds of refusal are told apart. 403 answers a write the seat may not make at all: changing
// a stored turn, or a review by the desk. 400 answers a write that touches what belongs to the
// engine, whoever sends it: the dentist may confirm an item, but confirming it while moving attr
// to habit.smoking gives 400. Accepted writes answer 201 for POST and 204 for PATCH. Acceptance
// does not mean every value was taken: the desk's new end on iv1 gets 204, yet `after` expects the
// first end to remain.
const InterviewWriteCase kInterviewWrites[] = {
    // The engine's turns, and everyone's: appended, never written again.
    {"DeskRewritesTheEnginesTurn", InterviewSeat::desk, "POST", "interview_turns",
     R"({"id":"iv1:1:a","interview_id":"iv1","patient_id":"pa1","seq":1,"role":"assistant","kind":"page",
        "payload_json":"{\"round\":1,\"questions\":[]}","clinic_id":"{clinic}","updated_at":"{now}"})",
     403},
    {"DeskPatchesATurn", InterviewSeat::desk, "PATCH", "interview_turns?id=eq.iv1:1:a",
     R"({"payload_json":"{}","updated_at":"{now}"})", 403},
    {"DentistTakesATurnOff", InterviewSeat::dentist, "PATCH", "interview_turns?id=eq.iv1:1:a",
     R"({"deleted":true,"updated_at":"{now}"})", 403},
    {"ATurnSentAgainAsItIs",
     InterviewSeat::desk,
     "POST",
     "interview_turns",
     R"({"id":"iv1:1:a","interview_id":"iv1","patient_id":"pa1","seq":1,"role":"assistant","kind":"page",
        "payload_json":"{\"round\":1}","clinic_id":"{clinic}","updated_at":"{now}"})",
     201,
     {{"interview_turns/iv1:1:a/payload_json", R"("{\"round\":1}")"}}},
    {"DeskAppendsATurnInTheDentistsName",
     InterviewSeat::desk,
     "POST",
     "interview_turns",
     R"({"id":"iv2:1:b","interview_id":"iv2","patient_id":"pa1","seq":1,"role":"patient","kind":"answers",
        "payload_json":"{\"answers\":[]}","created_by":"{dentist_user}","created_at":"{now}","clinic_id":"{clinic}",
        "updated_at":"{now}"})",
     201,
     {{"interview_turns/iv2:1:b/created_by", R"("{desk_user}")"}},
     "resolution=ignore-duplicates"},
    // An item's review belongs to those who may review interviews.
    {"DeskConfirmsAFact", InterviewSeat::desk, "PATCH", "interview_items?id=eq.iv2:allergy",
     R"({"status":"confirmed","review_mode":"item","reviewed_by":"{desk_user}","updated_at":"{now}"})", 403},
    {"DeskFilesAFact", InterviewSeat::desk, "PATCH", "interview_items?id=eq.iv1:run:run1:score",
     R"({"filed_to":"intake_form","updated_at":"{now}"})", 403},
    {"DeskInsertsAFactReviewedAlready", InterviewSeat::desk, "POST", "interview_items",
     R"({"id":"iv2:smoking","interview_id":"iv2","patient_id":"pa1","attr":"habit.smoking","status":"confirmed",
        "recorded_at":"{now}","clinic_id":"{clinic}","updated_at":"{now}"})",
     403},
    {"DentistConfirmsTheEnginesFactWhole",
     InterviewSeat::dentist,
     "POST",
     "interview_items",
     R"({"id":"iv1:run:run1:score","interview_id":"iv1","patient_id":"pa1","kind":"fact","run_id":"run1",
        "attr":"pain.score","attr_kind":"state","value_json":"{\"number\":9}","text":"Pain 9 of 10",
        "polarity":"present","source":"patient","source_ref_json":"{\"turn\":\"iv1:1:a\",\"question\":\"score\"}",
        "conflicts_with_json":"[]","settles_json":"[]","status":"confirmed","review_mode":"item",
        "reviewed_by":"{dentist_user}","reviewed_at":"{now}","recorded_at":"2025-01-02T08:00:00Z",
        "created_at":"2025-01-02T08:00:00Z","clinic_id":"{clinic}","updated_at":"{now}","deleted":false})",
     201,
     {{"interview_items/iv1:run:run1:score/status", R"("confirmed")"},
      {"interview_items/iv1:run:run1:score/recorded_at", R"("2025-01-02T08:00:00.123000+00:00")"}}},
    {"DentistCorrectsTheEnginesFact",
     InterviewSeat::dentist,
     "PATCH",
     "interview_items?id=eq.iv1:run:run1:score",
     R"({"status":"corrected","review_mode":"item","text":"Pain 7 of 10","value_json":"{\"number\":7}",
        "original_json":"{\"text\":\"Pain 9 of 10\"}","reviewed_by":"{dentist_user}","updated_at":"{now}"})",
     204,
     {{"interview_items/iv1:run:run1:score/text", R"("Pain 7 of 10")"}}},
    {"DentistFilesAFact",
     InterviewSeat::dentist,
     "PATCH",
     "interview_items?id=eq.iv2:allergy",
     R"({"filed_to":"intake_form","status":"confirmed","updated_at":"{now}"})",
     204,
     {{"interview_items/iv2:allergy/filed_to", R"("intake_form")"}}},
    // What the engine made of the answers is its own.
    {"DeskRewritesTheEnginesFact", InterviewSeat::desk, "PATCH", "interview_items?id=eq.iv1:run:run1:score",
     R"({"text":"No pain","value_json":"{\"number\":0}","updated_at":"{now}"})", 400},
    {"DentistMovesTheEnginesFactToAnotherQuestion", InterviewSeat::dentist, "PATCH",
     "interview_items?id=eq.iv1:run:run1:score",
     R"({"attr":"habit.smoking","status":"confirmed","updated_at":"{now}"})", 400},
    {"DeskWritesAnItemOfARun", InterviewSeat::desk, "POST", "interview_items",
     R"({"id":"iv2:run:x:a","interview_id":"iv2","patient_id":"pa1","attr":"pain.score","run_id":"x",
        "recorded_at":"{now}","clinic_id":"{clinic}","updated_at":"{now}"})",
     400},
    // The kiosk's own base-form facts, as the patient answers and corrects them.
    {"DeskWritesABaseFormFact",
     InterviewSeat::desk,
     "POST",
     "interview_items",
     R"({"id":"iv2:smoking","interview_id":"iv2","patient_id":"pa1","attr":"habit.smoking","text":"Smokes",
        "status":"unreviewed","recorded_at":"{now}","created_at":"{now}","clinic_id":"{clinic}","updated_at":"{now}"})",
     201,
     {{"interview_items/iv2:smoking/text", R"("Smokes")"}}},
    {"DeskRewritesABaseFormFactsWords",
     InterviewSeat::desk,
     "PATCH",
     "interview_items?id=eq.iv2:allergy",
     R"({"text":"Penicillin and latex","updated_at":"{now}"})",
     204,
     {{"interview_items/iv2:allergy/text", R"("Penicillin and latex")"}}},
    {"DeskDropsABaseFormFact",
     InterviewSeat::desk,
     "PATCH",
     "interview_items?id=eq.iv2:allergy",
     R"({"deleted":true,"updated_at":"{now}"})",
     204,
     {{"interview_items/iv2:allergy/deleted", "true"}}},
    // A finished interview keeps its report and its end; no client writes the engine's columns.
    {"DeskClearsAFinishedReport", InterviewSeat::desk, "PATCH", "interviews?id=eq.iv1",
     R"({"patient_report_json":null,"updated_at":"{now}"})", 400},
    {"DentistClearsAFinishedReport", InterviewSeat::dentist, "PATCH", "interviews?id=eq.iv1",
     R"({"patient_report_json":"{}","updated_at":"{now}"})", 400},
    {"DeskReopensAFinishedInterview", InterviewSeat::desk, "PATCH", "interviews?id=eq.iv1",
     R"({"ended_at":null,"end_reason":null,"updated_at":"{now}"})", 400},
    // An end written over it (a device's that crossed it) leaves the first.
    {"DeskChangesHowItEnded",
     InterviewSeat::desk,
     "PATCH",
     "interviews?id=eq.iv1",
     R"({"ended_at":"{now}","end_reason":"staff","updated_at":"{now}"})",
     204,
     {{"interviews/iv1/end_reason", R"("covered")"},
      {"interviews/iv1/ended_at", R"("2025-01-02T08:00:00.123000+00:00")"}}},
    {"DeskUndoesTheEnginesStructuring", InterviewSeat::desk, "PATCH", "interviews?id=eq.iv1",
     R"({"structure_state":null,"structure_run_id":null,"updated_at":"{now}"})", 400},
    {"DeskWritesAReportOfItsOwn", InterviewSeat::desk, "PATCH", "interviews?id=eq.iv2",
     R"({"patient_report_json":"{\"urgentToday\":true}","updated_at":"{now}"})", 400},
    {"DeskStartsAnInterviewWithAReport", InterviewSeat::desk, "POST", "interviews",
     R"({"id":"iv3","patient_id":"pa1","started_at":"{now}","created_at":"{now}","patient_report_json":"{}",
        "clinic_id":"{clinic}","updated_at":"{now}"})",
     400},
    // The app's own saves of an interview: its start, its end and later flags.
    {"DeskStartsAnInterview",
     InterviewSeat::desk,
     "POST",
     "interviews",
     R"({"id":"iv3","patient_id":"pa1","started_at":"{now}","created_at":"{now}","patient_report_json":null,
        "structure_state":null,"clinic_id":"{clinic}","updated_at":"{now}"})",
     201,
     {{"interviews/iv3/patient_id", R"("pa1")"}}},
    {"DeskEndsAnOpenInterview",
     InterviewSeat::desk,
     "PATCH",
     "interviews?id=eq.iv2",
     R"({"ended_at":"{now}","end_reason":"patient","flags_json":"[\"ask_report\"]","updated_at":"{now}"})",
     204,
     {{"interviews/iv2/end_reason", R"("patient")"}}},
    {"DeskFlagsAFinishedInterviewKeepingItsEnd",
     InterviewSeat::desk,
     "POST",
     "interviews",
     R"({"id":"iv1","clinic_id":"{clinic}","flags_json":"[\"ask_report\"]","ended_at":"2025-01-02T08:00:00.123Z",
        "end_reason":"covered","updated_at":"{now}"})",
     201,
     {{"interviews/iv1/flags_json", R"("[\"ask_report\"]")"}}},
};

class StandInInterviewRulesTest : public ::testing::TestWithParam<InterviewWriteCase> {};

TEST_P(StandInInterviewRulesTest, AnswersAsTheRuleSaysAndARefusalChangesNothing) {
  const InterviewWriteCase& c = GetParam();
  InterviewRulesBackend b;
  // Taken before the request, as the state a refusal must leave. The backend is new for this case,
  // so cases can reuse ids such as iv3 and run in any order.
  const Json before = b.tables();
  const InterviewCallAnswer answer = b.call(c.method, QStringLiteral("/rest/v1/") + QString::fromUtf8(c.path),
                                            b.tokenOf(c.seat), b.filled(QString::fromUtf8(c.body)).toUtf8(), c.prefer);
  EXPECT_EQ(answer.status, c.status) << answer.body.toStdString();
  // A refused case is held to the full snapshot and needs no `after`. An accepted one must list at
  // least one value, or it would pass on its status alone.
  if (c.status >= 400) EXPECT_EQ(b.tables(), before) << "a refused write changed the store";
  else EXPECT_FALSE(c.after.empty()) << "an accepted case says what it leaves";
  for (const auto& [at, value] : c.after) {
    // "interview_items/iv2:smoking/text" splits into the table, the id and the column.
    const QStringList where = b.filled(QString::fromUtf8(at)).split(u'/');
    const auto row = b.backend_.row(where[0], where[1]);
    // Stops here when the row is missing, because the next line dereferences it.
    ASSERT_TRUE(row) << "no row " << at;
    // The expected side is parsed as JSON, so types count: true is a flag, and "\"Smokes\"" is a
    // text. Columns that themselves hold JSON are compared as text, so payload_json must match
    // character for character.
    EXPECT_EQ(row->value(where[2].toStdString(), Json()), Json::parse(b.filled(QString::fromUtf8(value)).toStdString()))
        << at;
  }
}

// The case name becomes part of the test's name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(InterviewWrites, StandInInterviewRulesTest, ::testing::ValuesIn(kInterviewWrites),
                         [](const auto& info) { return std::string(info.param.name); });

// The engine writes past those rules: its turns, the end and report of an
// interview, and a new run of items over the one before.
TEST(StandInInterviewRules, TheEnginesOwnWritesPass) {
  InterviewRulesBackend b;
  const QString desk = b.tokenOf(InterviewSeat::desk);
  // Goes in with the desk's token, the seat whose direct writes to the engine's columns are
  // refused above. What passes here therefore passes because of the function, not because of a
  // stronger role.
  const auto engine = [&](const char* interview, Json body) {
    body["interviewId"] = interview;
    return b.call("POST", QStringLiteral("/functions/v1/interview-session"), desk,
                  QByteArray::fromStdString(body.dump()));
  };
  // iv2 is seeded without turns, so the turns counted below come from this start and the end that
  // follows.
  const InterviewCallAnswer started = engine("iv2", Json{{"action", "start"}});
  ASSERT_EQ(started.status, 200) << started.body.toStdString();
  const InterviewCallAnswer ended = engine("iv2", Json{{"action", "staff"}, {"op", "end_now"}, {"reason", "staff"}});
  ASSERT_EQ(ended.status, 200) << ended.body.toStdString();
  const Json iv2 = *b.backend_.row(QStringLiteral("interviews"), QStringLiteral("iv2"));
  EXPECT_FALSE(iv2.value("ended_at", Json()).is_null());
  EXPECT_EQ(iv2.value("end_reason", Json()), Json("staff"));
  int engineTurns = 0;
  // Both conditions are needed: iv1's seeded turn also has a null created_by and would be counted
  // without the interview check.
  for (const Json& turn : b.backend_.rows(QStringLiteral("interview_turns")))
    if (jsonString(turn, "interview_id") == u"iv2" && turn.value("created_by", Json()).is_null()) ++engineTurns;
  EXPECT_GE(engineTurns, 2) << "the start's event and page, and the end's event";

  // Structuring the finished interview again writes over its own state:
  // its log holds no answered page, so the run before is not replaced.
  const InterviewCallAnswer structured = engine("iv1", Json{{"action", "structure"}, {"force", true}});
  ASSERT_EQ(structured.status, 200) << structured.body.toStdString();
  // The state in the answer must also be the one stored. A client that patches this same column
  // directly gets 400.
  EXPECT_EQ(b.backend_.row(QStringLiteral("interviews"), QStringLiteral("iv1"))->value("structure_state", Json()),
            structured.json().value("state", Json()));
  EXPECT_EQ(structured.json().value("state", Json()), Json("failed"));
}

}  // namespace
}  // namespace qiv::test
