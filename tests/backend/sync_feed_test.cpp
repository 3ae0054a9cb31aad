#include "backend/backend_failure.h"
#include "core/errors/backend_errors.h"
#include "support/backend/backend_fixture.h"

namespace qiv::test {
namespace {

// Adds pull and seedPatients to the shared fixture.
class SyncFeedTest : public BackendFixture {
 protected:
  // The limit caps the rows of a table's page. The default of 500 is far above what these tests
  // seed, so one pull normally drains the feed.
  Json pull(BackendClient& client, const Json& cursors, int limit = 500) {
    return runTask(client.rest().rpc(QStringLiteral("sync_pull"), Json{{"p_cursors", cursors}, {"p_limit", limit}}));
  }
  // Writes count rows in one upsert for the owner's clinic. Ids are zero-padded to three digits,
  // p000, p001 and so on, so tests can name them in advance.
  void seedPatients(BackendClient& client, int count,
                    const QString& updatedAt = QStringLiteral("2024-05-01T08:00:00Z")) {
    Json batch = Json::array();
    for (int i = 0; i < count; ++i)
      batch.push_back(Json{{"id", QStringLiteral("p%1").arg(i, 3, 10, QChar(u'0'))},
                           {"clinic_id", owner_.clinicId},
                           {"updated_at", updatedAt},
                           {"deleted", false}});
    runTask(client.rest().upsert(QStringLiteral("patients"), batch));
  }
};

TEST_F(SyncFeedTest, PagesInChangeOrderWithCursorsMoreAndTombstones) {
  BackendClient& client = signedInClient(owner_);
  seedPatients(client, 5);
  Json cursors = {{"patients", {{"since", "0"}}}, {"appointments", {{"since", "0"}}}};
  // Five patients at two per page leave more to fetch; the empty appointments table still gets an
  // entry.
  Json answer = pull(client, cursors, 2);
  ASSERT_TRUE(answer["tables"].is_object());
  Json page = answer["tables"]["patients"];
  EXPECT_EQ(page["rows"].size(), 2u);
  EXPECT_TRUE(jsonBool(page, "more"));
  EXPECT_TRUE(answer["tables"]["appointments"]["rows"].empty());
  EXPECT_FALSE(jsonBool(answer["tables"]["appointments"], "more"));
  EXPECT_TRUE(answer["missing"].empty());

  QStringList seen;
  Json cursor = page["cursor"];
  for (const Json& row : page["rows"]) seen.append(jsonString(row, "id"));
  // The walk takes pages of 2, 2 and 1 rows, so this loop runs twice. The guard ends it if the
  // feed never clears its more flag.
  for (int guard = 0; guard < 5 && jsonBool(page, "more"); ++guard) {
    page = pull(client, Json{{"patients", cursor}}, 2)["tables"]["patients"];
    for (const Json& row : page["rows"]) seen.append(jsonString(row, "id"));
    cursor = page["cursor"];
  }
  // Comparing the whole list catches skipped, repeated and reordered rows alike.
  EXPECT_EQ(seen, (QStringList{"p000", "p001", "p002", "p003", "p004"}));

  // A late row stamped long ago and a deletion arrive after the cursor, in
  // the order the server took them, whatever their updated_at says.
  runTask(client.rest().upsert(
      QStringLiteral("patients"),
      Json{{"id", "p005"}, {"clinic_id", owner_.clinicId}, {"updated_at", "2020-01-01T00:00:00Z"}}));
  // p003 was already delivered by the walk, so its removal has to surface again as a new change.
  standIn_->deleteRow(QStringLiteral("patients"), QStringLiteral("p003"));  // the server's own removal
  page = pull(client, Json{{"patients", cursor}})["tables"]["patients"];
  ASSERT_EQ(page["rows"].size(), 2u);
  EXPECT_EQ(jsonString(page["rows"][0], "id"), QStringLiteral("p005"));
  // Whole-object equality: a tombstone carries the id and the deleted mark, and an extra column
  // would fail here.
  EXPECT_EQ(page["rows"][1], (Json{{"id", "p003"}, {"__deleted", true}}));
  EXPECT_FALSE(jsonBool(page, "more"));
  // Nothing new: the same cursor comes back empty.
  const Json idle = pull(client, Json{{"patients", page["cursor"]}})["tables"]["patients"];
  EXPECT_TRUE(idle["rows"].empty());
}

TEST_F(SyncFeedTest, AWatermarkStartsNearIt) {
  BackendClient& client = signedInClient(owner_);
  // Rows as the server stamped them then: a client's write is stamped with its clock now.
  for (const char* id : {"p000", "p001"})
    standIn_->putRow(QStringLiteral("patients"),
                     Json{{"id", id}, {"clinic_id", owner_.clinicId}, {"updated_at", "2024-05-01T08:00:00Z"}});
  standIn_->putRow(QStringLiteral("patients"),
                   Json{{"id", "recent"}, {"clinic_id", owner_.clinicId}, {"updated_at", "2024-05-01T09:58:00Z"}});
  // With since at 0, the watermark decides where to start. The row stamped 09:58 is two minutes
  // before it and is returned, so the feed reaches back a little; the 08:00 rows are two hours
  // before and are left out.
  const Json page =
      pull(client, Json{{"patients", {{"since", "0"}, {"at", "2024-05-01T10:00:00.000Z"}}}})["tables"]["patients"];
  ASSERT_EQ(page["rows"].size(), 1u);
  EXPECT_EQ(jsonString(page["rows"][0], "id"), QStringLiteral("recent"));
}

TEST_F(SyncFeedTest, ScopedToTheCallersClinicAndTablesTheServerLacks) {
  BackendClient& client = signedInClient(owner_);
  seedPatients(client, 3);
  const auto other =
      standIn_->seedClinic(QStringLiteral("Other"), QStringLiteral("o@clinic.test"), QStringLiteral("other-pass-1"));
  // The other clinic starts from cursor 0, so only scoping can keep the three seeded rows out of
  // its answer.
  const Json foreign = pull(signedInClient(other), Json{{"patients", {{"since", "0"}}}});
  EXPECT_TRUE(foreign["tables"]["patients"]["rows"].empty());

  standIn_->setTableMissing(QStringLiteral("perio_exams"));
  const Json answer = pull(client, Json{{"patients", {{"since", "0"}}}, {"perio_exams", {{"since", "0"}}}});
  // A table the server lacks is reported by name and gets no entry under tables; the call itself
  // still succeeds.
  EXPECT_EQ(answer["missing"], Json::array({"perio_exams"}));
  EXPECT_FALSE(answer["tables"].contains("perio_exams"));
}

TEST_F(SyncFeedTest, MisbehavingFeeds) {
  BackendClient& client = signedInClient(owner_);
  seedPatients(client, 2);
  const Json start = {{"patients", {{"since", "0"}}}};

  // A mode stays in force until the next setFeedMode, so each check sets its own before pulling.
  standIn_->setFeedMode(FeedMode::absent);
  try {
    pull(client, start);
    // Reached only if the pull does not throw; FAIL then returns from the test.
    FAIL();
  } catch (const RestApiException& e) {
    EXPECT_TRUE(isMissingFunction(e));
    EXPECT_EQ(classifySyncError(e), SyncErrorKind::unknown);
  }
  standIn_->setFeedMode(FeedMode::arrayAnswer);
  EXPECT_TRUE(pull(client, start).is_array());
  standIn_->setFeedMode(FeedMode::tablesNotObject);
  EXPECT_FALSE(pull(client, start)["tables"].is_object());
  standIn_->setFeedMode(FeedMode::allMissing);
  EXPECT_EQ(pull(client, start)["missing"], Json::array({"patients"}));
  standIn_->setFeedMode(FeedMode::moreWithoutCursor);
  Json page = pull(client, start)["tables"]["patients"];
  EXPECT_TRUE(jsonBool(page, "more"));
  EXPECT_FALSE(page.contains("cursor"));
  standIn_->setFeedMode(FeedMode::noProgress);
  page = pull(client, start)["tables"]["patients"];
  // The cursor comes back exactly as sent, with no rows, so a caller looping on it would not
  // advance.
  EXPECT_EQ(page["cursor"], start["patients"]);
  EXPECT_TRUE(page["rows"].empty());
  standIn_->setFeedMode(FeedMode::normal);
  // Omission is a separate switch from the mode, so the mode returns to normal first and the list
  // is cleared afterwards.
  standIn_->setFeedOmits({QStringLiteral("patients")});
  EXPECT_FALSE(pull(client, start)["tables"].contains("patients"));
  standIn_->setFeedOmits({});

  // A REST read whose limit the server ignores returns everything.
  standIn_->setIgnoreLimit(true);
  // Two rows were seeded, and both come back despite the limit of 1.
  EXPECT_EQ(runTask(client.rest().select(RestQuery(QStringLiteral("patients")).limit(1))).size(), 2u);
}

}  // namespace
}  // namespace qiv::test
