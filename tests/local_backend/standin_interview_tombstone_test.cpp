// The interview erasure procedure of the local backend, met as a client
// meets it: owner or manager only, the content blanked, the erasure sticky.

#include "support/backend/local_backend.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

// Runs a temporary local backend, seeds one interview with an item and a turn, and erases them
// over HTTP the way a client does. Requests go through the network and come back as a status and
// parsed body, while the checks that follow read the stored rows straight from the backend. Each
// test builds its own backend, so an erasure in one cannot reach the other.
struct TombstoneAnswer {
  int status = 0;
  Json json;
};

class TombstoneBackend {
 public:
  // The path comes from dir_, which must already be built, so dir_ has to stay declared above
  // backend_.
  TombstoneBackend() : backend_(dir_.path() + QStringLiteral("/standin")) {
    // A constructor cannot use ASSERT_ macros, which return from the function, so a failed start
    // throws and ends the test here.
    if (!backend_.start()) throw std::runtime_error("backend did not start");
    owner_ = backend_.seedClinic(QStringLiteral("Lotus"), QStringLiteral("owner@lotus.test"),
                                 QStringLiteral("owner-pass-1"));
    // The receptionist belongs to the owner's clinic, so a refusal of this account turns on its
    // role and not on a foreign clinic.
    desk_ = backend_.addMember(owner_.clinicId, QStringLiteral("desk@lotus.test"), QStringLiteral("desk-pass-1"),
                               QStringLiteral("receptionist"));
    const Json stamp = "2025-01-02T08:00:00.000Z";
    // The flag already present lets the tests tell appending from replacing: after the erasure
    // both form_only and tombstone must be there.
    backend_.putRow(QStringLiteral("interviews"), Json{{"id", "iv1"},
                                                       {"clinic_id", owner_.clinicId},
                                                       {"patient_id", "pa1"},
                                                       {"flags_json", "[\"form_only\"]"},
                                                       {"patient_report_json", "{\"said\":\"secret\"}"},
                                                       {"started_at", stamp},
                                                       {"created_at", stamp},
                                                       {"updated_at", stamp},
                                                       {"deleted", false}});
    // source_ref_json ties this item to question a of turn iv1:1:1, seeded below. The ids must
    // agree, since erasing the item is expected to take that answer out of the turn.
    backend_.putRow(QStringLiteral("interview_items"),
                    Json{{"id", "iv1:med"},
                         {"interview_id", "iv1"},
                         {"clinic_id", owner_.clinicId},
                         {"patient_id", "pa1"},
                         {"attr", "med"},
                         {"text", "warfarin"},
                         {"value_json", "{\"x\":1}"},
                         {"source_ref_json", "{\"turn\":\"iv1:1:1\",\"question\":\"a\"}"},
                         {"tombstone", false},
                         {"recorded_at", stamp},
                         {"created_at", stamp},
                         {"updated_at", stamp},
                         {"deleted", false}});
    // Two answers, so that erasing the item can be seen to remove a and keep b.
    backend_.putRow(QStringLiteral("interview_turns"),
                    Json{{"id", "iv1:1:1"},
                         {"interview_id", "iv1"},
                         {"clinic_id", owner_.clinicId},
                         {"patient_id", "pa1"},
                         {"seq", 1},
                         {"kind", "answers"},
                         {"payload_json", "{\"answers\":[{\"q\":\"a\",\"text\":\"secret\"},{\"q\":\"b\"}]}"},
                         {"created_at", stamp},
                         {"updated_at", stamp},
                         {"deleted", false}});
  }

  // Gives an empty string when the sign-in answer has no access_token; call() then sends no
  // Authorization header.
  QString tokenOf(const BackendStandIn::Account& a) {
    const auto answer = call("POST", QStringLiteral("/auth/v1/token?grant_type=password"), {},
                             Json{{"email", a.email}, {"password", a.password}});
    return QString::fromStdString(answer.json.value("access_token", std::string()));
  }
  TombstoneAnswer call(const QByteArray& method, const QString& path, const QString& token, const Json& body) {
    QNetworkRequest request(QUrl(backend_.baseUrl().toString() + path));
    request.setRawHeader("apikey", backend_.anonKey().toLatin1());
    if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    // Asks for an upsert, so the later write-backs of existing ids are put as updates and not as
    // duplicate inserts.
    request.setRawHeader("Prefer", "resolution=merge-duplicates,return=representation");
    QNetworkReply* reply = network_.sendCustomRequest(request, method, QByteArray::fromStdString(body.dump()));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // If the reply had already finished, its signal would have gone by and the loop would never
    // quit.
    if (!reply->isFinished()) loop.exec();
    const QByteArray bytes = reply->readAll();
    // Status is 0 when no HTTP answer came. Parsing without exceptions turns a body that is not
    // JSON into a discarded value, which is not an object.
    TombstoneAnswer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                           Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false)};
    reply->deleteLater();
    return answer;
  }
  TombstoneAnswer erase(const QString& token, const Json& params) {
    return call("POST", QStringLiteral("/rest/v1/rpc/interview_tombstone"), token, params);
  }
  // Searches the stored rows by id and returns a copy, so a row fetched before a later request
  // keeps its old content. The tests dereference the result directly, which requires the id to
  // exist.
  std::optional<Json> row(const char* table, const char* id) {
    for (const Json& r : backend_.rows(QString::fromLatin1(table)))
      if (jsonString(r, "id") == QLatin1String(id)) return r;
    return std::nullopt;
  }

  // Declared first, so the directory is removed only after the backend that works in it is gone.
  QTemporaryDir dir_;
  BackendStandIn backend_;
  BackendStandIn::Account owner_, desk_;
  QNetworkAccessManager network_;
};

TEST(StandInInterviewTombstone, OnlyOwnersEraseAndTheErasureSticks) {
  TombstoneBackend b;
  const QString desk = b.tokenOf(b.desk_);
  const QString owner = b.tokenOf(b.owner_);
  struct Case {
    const QString* token;
    Json params;
    int status;
    const char* error;
  };
  // Refusals come as status 200 with an error in the body, so the status alone does not tell them
  // from success. The last case names a real interview with an unknown item: it must not fall back
  // to erasing the whole interview.
  const Case refusals[] = {
      {&desk, Json{{"p_interview", "iv1"}}, 200, "forbidden"},
      {&owner, Json{{"p_interview", "nope"}}, 200, "not_found"},
      {&owner, Json{{"p_interview", "iv1"}, {"p_item", "nope"}}, 200, "not_found"},
  };
  for (const Case& c : refusals) {
    const auto answer = b.erase(*c.token, c.params);
    EXPECT_EQ(answer.status, c.status) << c.params.dump();
    EXPECT_EQ(answer.json.value("error", std::string()), c.error) << c.params.dump();
  }
  // The refused calls left the content alone.
  EXPECT_EQ(jsonString(*b.row("interview_items", "iv1:med"), "text"), u"warfarin");

  const auto done = b.erase(owner, Json{{"p_interview", "iv1"}});
  EXPECT_EQ(done.status, 200);
  // A refusal is an object with an error, so a body of another kind marks success.
  EXPECT_FALSE(done.json.is_object());
  const Json interview = *b.row("interviews", "iv1");
  EXPECT_EQ(jsonString(interview, "flags_json"), u"[\"form_only\",\"tombstone\"]");
  EXPECT_TRUE(interview["patient_report_json"].is_null());
  const Json item = *b.row("interview_items", "iv1:med");
  EXPECT_TRUE(jsonBool(item, "tombstone"));
  EXPECT_EQ(jsonString(item, "text"), u"");
  // Erasing the whole interview empties the turn's payload, b included, unlike the erasure of one
  // item.
  EXPECT_EQ(jsonString(*b.row("interview_turns", "iv1:1:1"), "payload_json"), u"{}");
  int events = 0;
  for (const Json& t : b.backend_.rows(QStringLiteral("interview_turns")))
    if (jsonString(t, "payload_json") == u"{\"event\":\"tombstone\"}") ++events;
  // Four calls were made and one succeeded, so a single event also shows that the refusals
  // recorded none.
  EXPECT_EQ(events, 1);

  // A device that still holds the content cannot write it back.
  Json back = interview;
  back["flags_json"] = "[]";
  back["patient_report_json"] = "{\"said\":\"secret\"}";
  // Dated now, so the write is not turned away merely for carrying the old seeded time.
  back["updated_at"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
  const auto rewrite = b.call("POST", QStringLiteral("/rest/v1/interviews"), owner, Json::array({back}));
  EXPECT_GE(rewrite.status, 400);
  EXPECT_EQ(jsonString(*b.row("interviews", "iv1"), "flags_json"), u"[\"form_only\",\"tombstone\"]");
}

// Passing p_item narrows the erasure to one item: its text goes, its answer leaves the turn, and
// the interview keeps its flags.
TEST(StandInInterviewTombstone, AnErasedAnswerLeavesItsTurnAndStaysErased) {
  TombstoneBackend b;
  const QString owner = b.tokenOf(b.owner_);
  const auto done = b.erase(owner, Json{{"p_interview", "iv1"}, {"p_item", "iv1:med"}});
  EXPECT_EQ(done.status, 200);
  EXPECT_FALSE(done.json.is_object());
  const Json item = *b.row("interview_items", "iv1:med");
  EXPECT_TRUE(jsonBool(item, "tombstone"));
  EXPECT_EQ(jsonString(item, "text"), u"");
  // The answer is taken out of its turn; the other answer stays.
  EXPECT_EQ(jsonString(*b.row("interview_turns", "iv1:1:1"), "payload_json"), u"{\"answers\":[{\"q\":\"b\"}]}");
  // The seeded turn has kind answers and is passed over; the event must come from the erasure.
  std::optional<Json> event;
  for (const Json& t : b.backend_.rows(QStringLiteral("interview_turns")))
    if (jsonString(t, "kind") == u"event") event = jsonObjectOrEmpty(jsonString(t, "payload_json"));
  ASSERT_TRUE(event);
  // The event names the item, turn and question but carries none of the erased text.
  EXPECT_EQ(*event, Json::parse(R"({"event":"item_tombstone","item":"iv1:med","turn":"iv1:1:1","question":"a"})"));
  // The interview itself lives on.
  EXPECT_EQ(jsonString(*b.row("interviews", "iv1"), "flags_json"), u"[\"form_only\"]");

  // A device that still holds the item cannot write it back.
  Json back = item;
  back["tombstone"] = false;
  back["text"] = "warfarin";
  back["updated_at"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
  const auto rewrite = b.call("POST", QStringLiteral("/rest/v1/interview_items"), owner, Json::array({back}));
  EXPECT_GE(rewrite.status, 400);
  // The stored row is read again, since an error status alone would not show that the text stayed
  // blank.
  EXPECT_EQ(jsonString(*b.row("interview_items", "iv1:med"), "text"), u"");
}

}  // namespace
}  // namespace qiv::test
