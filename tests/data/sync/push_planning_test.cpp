#include "core/errors/backend_errors.h"
#include "data/sync/outbox_batching.h"
#include "data/sync/push_rules.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// An upsert whose payload writes these columns, in this order.
PushItem upsert(qint64 id, const QString& table, const QString& rowId, const QStringList& keys = {"id", "name"}) {
  Json payload = Json::object();
  for (const QString& key : keys) payload[key.toStdString()] = 1;
  return PushItem{id, table, QStringLiteral("upsert"), rowId, PushPayload::read(toJsonText(payload))};
}

// "patients:3" per batch: the table and the number of items.
QStringList shapeOf(const std::vector<PushBatch>& batches) {
  QStringList out;
  for (const auto& b : batches) out.append(b.items.front().remoteTable + u':' + QString::number(b.items.size()));
  return out;
}

// The payload is read as the JSON parser reads it: the same verdict, the same
// keys in the same order, the same author, and the text a batch sends parses
// to the stamped object.
void expectReadAsParsed(const QString& text) {
  const std::string stamp = R"("2026-12-19T23:00:00.000Z")";
  const auto parsed = tryParseJson(text);
  const auto read = PushPayload::read(text);
  ASSERT_EQ(read.has_value(), parsed && parsed->is_object());
  if (!read) return;
  std::vector<std::string> keys;
  for (auto it = parsed->begin(); it != parsed->end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(read->keys(), keys);
  for (const char* key : {"user_id", "s", "n"}) {
    const auto it = parsed->find(key);
    const std::optional<QString> expected = it != parsed->end() && it->is_string()
                                                ? std::optional(QString::fromStdString(it->get<std::string>()))
                                                : std::nullopt;
    EXPECT_EQ(read->text(key), expected) << key;
  }
  QByteArray sent("[");
  read->appendStamped(sent, stamp);
  sent += ']';
  Json expected = *parsed;
  stampForPush(expected, Json::parse(stamp));
  const Json body = Json::parse(sent.toStdString());
  ASSERT_EQ(body.size(), 1u);
  EXPECT_EQ(body[0], expected) << sent.toStdString();
}

// Also when a payload follows one of the same keys.
TEST(PushPayloadText, ReadsAsTheParserDoesAndSendsTheStoredTextStamped) {
  using namespace std::string_literals;
  const std::vector<std::string> texts = {

      R"({"id":"a","updated_at":"2026-01-01T00:00:00Z","n":1})",
      "  { \"id\" : \"a\" ,\n\t\"updated_at\" : null , \"deep\" : {\"x\":[1,{\"y\":\"}\"}],\"z\":\"]\"} }\r\n",
      "{}",
      "{ }",
      R"({"s":"quote \" backslash \\ slash \/ \u00e9 \ud83e\uddb7","n":-0.5e+3,"t":true,"f":false,"z":null})",
      R"({"a\u0062c":1,"updated_at":"x"})",
      R"({"k":1,"updated_at":"a","k":2})",
      R"({"user_id":"u\"1","updated_at":{"nested":"replaced whole"}})",
      "{\"user_id\":\"دندان‌پزشک\",\"arr\":[],\"obj\":{},\"e\":\"\"}",
      // Read one after another: the keys of the last payload, then fewer, one twice, one more, one escaped.
      R"({"id":"p1","name":"A","updated_at":"x"})",
      R"({"id":"p2","name":"B","updated_at":"y"})",
      R"({"id":"p3","name":"C"})",
      R"({"id":"p4","name":"D","id":"again"})",
      R"({"id":"p5","name":"E","updated_at":"z","extra":1})",
      R"({"id":"p6","n\u0061me":"F","updated_at":"z","extra":1})",
      R"({"id":"p7","name":"G","updated_at":"z","extra":1,"name":"H"})",
      "",
      "   ",
      "null",
      "[1,2]",
      "\"text\"",
      "12",
      "{",
      R"({"a":})",
      R"({"a":1,})",
      "{'a':1}",
      R"({"a":01})",
      R"({"a":1.})",
      R"({"a":"\ud800"})",
      "{\"a\":\"\x01\"}",
      R"({"a":1} x)",
      R"({"a":tru})",
      R"({"a":NaN})",
      // As the parser reads them: a byte order mark, space of any kind around
      // the text, a NUL after it, numbers only as large as a double holds.
      "\xEF\xBB\xBF{\"id\":\"bom\",\"s\":\"x\"}",
      "\xC2\xA0{\"id\":\"nbsp\"}\xE3\x80\x80\v",
      "{\"id\":\"nul\",\"s\":\"y\"}\0{\"id\":2}"s,
      R"({"id":"big","n":1e308})",
      R"({"id":"bigger","n":1e309})",
      R"({"id":"deep","d":[[[[[[[[[[{"a":[{"b":{}}]}]]]]]]]]]],"n":"after"})",
      R"({"id":"bad","d":[[[[[[[[[[{"a":[{"b":{}]}]]]]]]]]]],"n":"after"})",
  };
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    expectReadAsParsed(QString::fromStdString(t));
  }
}

// Every byte of an app payload changed, dropped or cut off, each read after
// the unchanged one (whose keys it then starts from).
TEST(PushPayloadText, ReadsEveryChangedPayloadAsTheParserDoes) {
  const std::string payload =
      R"({"id":"p-1","user_id":"owner-1","s":"\u00e9 دندان‌پزشک \ud83e\uddb7","n":"x","changes":{"a":[1,-2.5e3,true,null]},)"
      R"("updated_at":"2026-12-19T08:00:00.000Z"})";
  const std::string replacements = R"( "\,:{}[]0-.eutx)";
  for (size_t i = 0; i <= payload.size(); ++i) {
    std::vector<std::string> variants = {payload.substr(0, i)};
    if (i < payload.size()) {
      variants.push_back(payload.substr(0, i) + payload.substr(i + 1));
      for (char r : replacements) {
        std::string changed = payload;
        changed[i] = r;
        variants.push_back(std::move(changed));
      }
    }
    for (const std::string& v : variants) {
      SCOPED_TRACE(v);
      expectReadAsParsed(QString::fromStdString(payload));
      expectReadAsParsed(QString::fromStdString(v));
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(PushPlanning, BatchesHoldAtMost200RowsOfOneTableInQueueOrder) {
  std::vector<PushItem> items;
  for (int i = 1; i <= 450; ++i) items.push_back(upsert(i, "patients", QString::number(i)));
  const auto batches = planPushBatches(items);
  EXPECT_EQ(shapeOf(batches), (QStringList{"patients:200", "patients:200", "patients:50"}));
  EXPECT_EQ(batches[1].items.front().id, 201);
  EXPECT_EQ(batches[2].items.back().id, 450);
}

TEST(PushPlanning, TableChangesRepeatedRowsAndColumnSetsStartNewBatches) {
  struct Case {
    const char* name;
    std::vector<PushItem> items;
    QStringList shape;
  };
  const std::vector<Case> cases = {
      {"A, B, A stays three batches",
       {upsert(1, "a", "1"), upsert(2, "b", "2"), upsert(3, "a", "3")},
       {"a:1", "b:1", "a:1"}},
      {"the same row twice goes in two requests, older first",
       {upsert(1, "a", "x"), upsert(2, "a", "y"), upsert(3, "a", "x")},
       {"a:2", "a:1"}},
      {"a row lacking a column, and the next one having it again",
       {upsert(1, "a", "1"), upsert(2, "a", "2", {"id"}), upsert(3, "a", "3")},
       {"a:1", "a:1", "a:1"}},
      {"the same columns in another order share a batch",
       {upsert(1, "a", "1", {"id", "name", "note"}), upsert(2, "a", "2", {"note", "id", "name"})},
       {"a:2"}},
      {"same-size column sets that differ",
       {upsert(1, "a", "1", {"id", "x"}), upsert(2, "a", "2", {"id", "y"})},
       {"a:1", "a:1"}},
      {"deletes skip the column test",
       {PushItem{1, "a", "delete", "1", std::nullopt}, PushItem{2, "a", "delete", "2", std::nullopt},
        upsert(3, "a", "3")},
       {"a:2", "a:1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(shapeOf(planPushBatches(c.items)), c.shape) << c.name;
}

TEST(PushPlanning, SupportRequestsGoFirstAndAuditEntriesLast) {
  std::vector<PushItem> items;
  items.push_back(upsert(1, "audit_log", "e1"));
  for (int i = 2; i <= 1001; ++i) items.push_back(upsert(i, "patients", QString::number(i)));
  items.push_back(upsert(1002, "support_tickets", "t1"));
  items.push_back(upsert(1003, "account_deletion_requests", "d1"));
  const auto batches = planPushBatches(items);
  ASSERT_GE(batches.size(), 3u);
  EXPECT_EQ(batches.front().items.front().remoteTable, "support_tickets");
  EXPECT_EQ(batches[1].items.front().remoteTable, "account_deletion_requests");
  EXPECT_EQ(batches.back().items.front().remoteTable, "audit_log");
}

TEST(PushPlanning, PlannerReadsChangesOnlyAsFarAsTheBatchItPlansAndSkipsWaitingOnes) {
  // Change i is row "r<i>" of "patients"; 3 waits this push; 5 is another table.
  std::vector<int> read;
  PushPlanner planner(250, [&read](int i) -> std::optional<PushItem> {
    read.push_back(i);
    if (i == 3) return std::nullopt;
    return upsert(i, i == 5 ? "visits" : "patients", QStringLiteral("r%1").arg(i));
  });
  auto first = planner.next();
  ASSERT_TRUE(first);
  EXPECT_EQ(shapeOf({*first}), QStringList{"patients:4"});
  EXPECT_EQ(read, (std::vector<int>{0, 1, 2, 3, 4, 5}));  // 5 closes the batch and opens the next
  auto second = planner.next();
  ASSERT_TRUE(second);
  EXPECT_EQ(shapeOf({*second}), QStringList{"visits:1"});
  EXPECT_EQ(read.size(), 7u);
  int planned = 5;
  while (auto batch = planner.next()) planned += int(batch->items.size());
  EXPECT_EQ(planned, 249);
  EXPECT_EQ(read.size(), 250u);
  EXPECT_FALSE(planner.next());
}

TEST(PushPlanning, ABatchThatReachesTheLastKnownChangeWaitsForTheNextPage) {
  // 300 changes: 250 of "patients", then 50 of "visits"; they become known a page at a time.
  PushPlanner planner(
      0,
      [](int i) -> std::optional<PushItem> {
        return upsert(i, i < 250 ? "patients" : "visits", QStringLiteral("r%1").arg(i));
      },
      false);
  const auto planned = [&planner] {
    QStringList shape;
    while (auto batch = planner.next()) shape += shapeOf({*batch});
    return shape;
  };
  struct Page {
    int known;
    bool final;
    QStringList batches;  // planned once the page is known
    bool wantsMore;
  };
  const std::vector<Page> pages = {
      {100, false, {}, true},                // the first batch may go on past change 99
      {230, false, {"patients:200"}, true},  // a full batch goes; the next one waits
      {250, false, {}, true},                // change 250 may still be a patient's
      {260, false, {"patients:50"}, true},   // a visit closes it; the visits wait
      {300, true, {"visits:50"}, false},     // the last page closes the last batch
  };
  for (const Page& page : pages) {
    planner.know(page.known, page.final);
    EXPECT_EQ(planned(), page.batches) << page.known;
    EXPECT_EQ(planner.wantsMore(), page.wantsMore) << page.known;
  }
  EXPECT_EQ(planner.position(), 300);
}

BarrierRow record(qint64 id, const QString& recordId, const QString& status = "signed") {
  return BarrierRow{id, "visit_records", "upsert",
                    QStringLiteral(R"({"id":"%1","status":"%2"})").arg(recordId, status)};
}
BarrierRow entry(qint64 id, const QString& recordId, const QString& table = "clinical_entries") {
  return BarrierRow{id, table, "upsert", QStringLiteral(R"({"id":"e%1","record_id":"%2"})").arg(id).arg(recordId)};
}

TEST(SignBarrier, HoldsASignedRecordWhileEarlierEntriesAreUnsent) {
  // Entry 10 goes; the signing (11) and the entry after it (12) wait.
  EXPECT_EQ(signBarrierHolds({entry(10, "R"), record(11, "R"), entry(12, "R", "visit_notes")}), (QSet<qint64>{11, 12}));
  // Everything queued after the signing travels with it.
  EXPECT_TRUE(signBarrierHolds({record(11, "R"), entry(12, "R")}).isEmpty());
  // A draft record, another record's entries, a numeric id and a delete hold nothing.
  EXPECT_TRUE(signBarrierHolds({entry(10, "R"), record(11, "R", "draft")}).isEmpty());
  EXPECT_TRUE(signBarrierHolds({entry(10, "S"), record(11, "R")}).isEmpty());
  EXPECT_TRUE(
      signBarrierHolds({entry(10, "R"), BarrierRow{11, "visit_records", "upsert", R"({"id":7,"status":"signed"})"}})
          .isEmpty());
  EXPECT_TRUE(signBarrierHolds({BarrierRow{10, "clinical_entries", "delete", R"({"record_id":"R"})"}, record(11, "R")})
                  .isEmpty());
}

TEST(SignBarrier, RecountsSignedRecordsOnly) {
  const Json signedPayload = Json{{"id", "R"}, {"status", "signed"}, {"entry_count", 3}};
  EXPECT_FALSE(signatureRecounted(Json{{"status", "draft"}, {"entry_count", 1}}, 3));
  EXPECT_FALSE(signatureRecounted(signedPayload, 3));
  const auto recounted = signatureRecounted(signedPayload, 2);
  ASSERT_TRUE(recounted);
  EXPECT_EQ((*recounted)["entry_count"], 2);
  EXPECT_EQ((*recounted)["id"], "R");
}

TEST(AuditAuthor, AnotherMembersEntryWaitsForThatMember) {
  const auto mine = PushPayload::read(R"({"id":"a","user_id":"u1"})");
  EXPECT_FALSE(awaitsItsAuthor("audit_log", "upsert", mine, QStringLiteral("u1")));
  EXPECT_TRUE(awaitsItsAuthor("audit_log", "upsert", mine, QStringLiteral("u2")));
  EXPECT_TRUE(awaitsItsAuthor("audit_log", "upsert", PushPayload::read(R"({"id":"a"})"), QStringLiteral("u1")));
  EXPECT_FALSE(awaitsItsAuthor("audit_log", "upsert", PushPayload::read("not json"), QStringLiteral("u1")));
  EXPECT_FALSE(awaitsItsAuthor("patients", "upsert", mine, QStringLiteral("u2")));
}

// ---- refusals

TEST(PushRefusals, SortsBackendFailuresIntoRowClinicAndRequestRefusals) {
  struct Case {
    QString code;
    QString message;
    bool rejection, rowValidation, scope, wholeRequest;
  };
  const std::vector<Case> cases = {
      {"23505", "dup", true, true, false, false},
      {"22P02", "bad", true, true, false, false},
      {"42501", "rls", true, false, true, false},
      {"P0001", "  provider_in_use ", true, true, false, false},
      {"P0001", "seat_limit", true, false, false, false},
      {"403", "forbidden", true, false, false, true},
      {"PGRST204", "unknown column", true, false, false, true},
      {"PGRST301", "JWT expired", true, false, false, true},
      {"57014", "statement timeout", false, false, false, false},
      {"XX000", "internal", false, false, false, false},
  };
  for (const auto& c : cases) {
    const RestApiException e(c.message, c.code);
    EXPECT_EQ(isRejection(e), c.rejection) << c.code.toStdString();
    EXPECT_EQ(isRowValidation(e), c.rowValidation) << c.code.toStdString();
    EXPECT_EQ(isScopeRefusal(e), c.scope) << c.code.toStdString();
    EXPECT_EQ(refusesWholeRequest(e), c.wholeRequest) << c.code.toStdString();
  }
  const AuthApiException auth("Invalid Refresh Token", "400");
  EXPECT_TRUE(isRejection(auth));
  EXPECT_TRUE(refusesWholeRequest(auth));
  const TimeoutException timeout("POST /rest/v1/patients");
  EXPECT_FALSE(isRejection(timeout));
}

TEST(PushRefusals, ReadsTheCodeBackFromTheStoredText) {
  const RestApiException scope("new row violates\nrow-level security", "42501", "Failing row contains (a, b)", "");
  EXPECT_EQ(refusalCodeOf(errorText(scope)), QStringLiteral("42501"));
  EXPECT_EQ(refusalCodeOf(QStringLiteral("TimeoutException: POST timed out")), std::nullopt);
  EXPECT_EQ(refusalCodeOf(std::nullopt), std::nullopt);
  EXPECT_TRUE(holdsWithItsTable(errorText(scope), true, false, true));
  EXPECT_FALSE(holdsWithItsTable(errorText(scope), true, true, true));    // its table landed in this push
  EXPECT_FALSE(holdsWithItsTable(errorText(scope), false, false, true));  // no proof
  EXPECT_FALSE(holdsWithItsTable(errorText(RestApiException("dup", "23505")), true, false, true));
}

TEST(PushStamps, OnlyPayloadsWithUpdatedAtAreStampedAndSomeTablesKeepServerRows) {
  const DateTime at = DateTime::utc(2026, 3, 1, 10, 0, 0, 123);
  EXPECT_EQ(stampedForPush(Json{{"id", "a"}}, at), (Json{{"id", "a"}}));
  EXPECT_EQ(stampedForPush(Json{{"id", "a"}, {"updated_at", "x"}}, at)["updated_at"], "2026-03-01T10:00:00.123Z");
  EXPECT_TRUE(keepsExisting("interview_turns", "upsert"));
  EXPECT_TRUE(keepsExisting("visit_records", "insert"));
  EXPECT_FALSE(keepsExisting("patients", "upsert"));
}

TEST(HeldProofs, ExpireAfterAnHourAndFallWhenTheirTableLands) {
  HeldProof proof;
  const DateTime ten = DateTime::utc(2026, 1, 1, 10);
  proof.beginPush();
  proof.prove(1, ten, "patients");
  proof.prove(2, ten, "ledger_entries");
  EXPECT_TRUE(proof.isProven(1, ten.add(std::chrono::minutes(59))));
  EXPECT_FALSE(proof.isProven(1, ten.add(std::chrono::minutes(60))));
  proof.landed("patients");
  EXPECT_FALSE(proof.isProven(1, ten));
  EXPECT_TRUE(proof.isProven(2, ten));  // something landed in its own push: it stands

  // A proof from a push where nothing landed falls as soon as a later push lands anything.
  HeldProof quiet;
  quiet.beginPush();
  quiet.prove(3, ten, "patients");
  quiet.beginPush();
  quiet.landed("ledger_entries");
  EXPECT_EQ(quiet.length(), 0);
}

TEST(HeldPushBackoffTest, WaitsLongerWhileEverythingIsHeldForTheClinic) {
  EXPECT_EQ(heldPushBackoff(0), Micros(0));
  std::vector<int> minutes;
  for (int n = 1; n <= 7; ++n)
    minutes.push_back(int(std::chrono::duration_cast<std::chrono::minutes>(heldPushBackoff(n)).count()));
  EXPECT_EQ(minutes, (std::vector<int>{1, 2, 4, 8, 15, 15, 15}));

  HeldPushBackoff backoff;
  const DateTime now = DateTime::utc(2026, 1, 1, 10);
  backoff.afterPush(PushTally{}, now);  // nothing attempted: no change
  EXPECT_FALSE(backoff.waiting(now));
  backoff.afterPush(PushTally{0, 3, 0, 0}, now);
  EXPECT_TRUE(backoff.waiting(now.add(std::chrono::seconds(59))));
  EXPECT_FALSE(backoff.waiting(now.add(std::chrono::minutes(1))));
  // A wait end more than 15 minutes ahead (the clock went back) is ignored.
  EXPECT_FALSE(backoff.waiting(now.subtract(std::chrono::hours(1))));
  backoff.afterPush(PushTally{1, 3, 0, 0}, now);  // something landed
  EXPECT_EQ(backoff.count(), 0);
  EXPECT_FALSE(backoff.waiting(now));
}

}  // namespace
}  // namespace qiv::test
