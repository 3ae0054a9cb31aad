#include "backend/backend_client.h"
#include "core/utils/sync_date.h"
#include "data/interview/interview_catalog_loader.h"
#include "data/interview/interview_tombstone_client.h"
#include "domain/interview/interview_repository.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// Another device of the clinic, signed in as the demo owner: it writes an
// interview with its turn and item as a device uploads them, and erases it
// at the patient's request.
class InterviewDevice {
 public:
  InterviewDevice(AppHarness& app) : app_(app) {
    BackendConfig config;
    config.baseUrl = app.backend().baseUrl();
    config.anonKey = app.backend().anonKey();
    client_ = std::make_unique<BackendClient>(config, nullptr);
    const auto& user = app.demoUser(QStringLiteral("owner"));
    runTask(client_->auth().signInWithPassword(user.username + app.backend().syntheticDomain(), user.password));
  }
  void write(const QString& table, Json row) {
    row["clinic_id"] = app_.demoClinicId();
    row["updated_at"] = SyncDate::toIso(DateTime::now());
    row["deleted"] = false;
    runTask(client_->rest().upsert(table, Json::array({row})));
  }
  Json erase(const QString& interviewId) {
    return runTask(client_->rest().rpc(QStringLiteral("interview_tombstone"), Json{{"p_interview", interviewId}}));
  }
  Json eraseAnswer(const QString& interviewId, const QString& itemId) {
    return runTask(client_->rest().rpc(QStringLiteral("interview_tombstone"),
                                       Json{{"p_interview", interviewId}, {"p_item", itemId}}));
  }

 private:
  AppHarness& app_;
  std::unique_ptr<BackendClient> client_;
};

TEST(WholeAppInterviews, AnInterviewWrittenOnOneDeviceAndItsErasureReachTheOther) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
  InterviewRepository& interviews = app.registry().get<InterviewRepository>();

  InterviewDevice other(app);
  const QString now = SyncDate::toIso(DateTime::now());
  other.write(QStringLiteral("interviews"), Json{{"id", "iv-app-1"},
                                                 {"patient_id", "p-app-1"},
                                                 {"kind", "new_problem"},
                                                 {"base_mode", "full"},
                                                 {"channel", "device"},
                                                 {"respondent", "patient"},
                                                 {"recorded_via", "patient"},
                                                 {"urgency", "today"},
                                                 {"budget_json", "{\"maxPages\":4}"},
                                                 {"pages_used", 1},
                                                 {"flags_json", "[]"},
                                                 {"profiles_json", "[]"},
                                                 {"context_snapshot_json", "{\"lang\":\"en\"}"},
                                                 {"patient_report_json", "{\"said\":\"toothache\"}"},
                                                 {"started_at", now},
                                                 {"created_at", now}});
  other.write(QStringLiteral("interview_turns"),
              Json{{"id", "iv-app-1:1:1"},
                   {"interview_id", "iv-app-1"},
                   {"patient_id", "p-app-1"},
                   {"seq", 1},
                   {"role", "patient"},
                   {"kind", "answers"},
                   {"payload_json", "{\"page\":\"pg\",\"answers\":[{\"q\":\"a\",\"text\":\"toothache\"}]}"},
                   {"created_at", now}});
  other.write(QStringLiteral("interview_items"), Json{{"id", "iv-app-1:complaint.main"},
                                                      {"interview_id", "iv-app-1"},
                                                      {"patient_id", "p-app-1"},
                                                      {"kind", "fact"},
                                                      {"attr", "complaint.main"},
                                                      {"attr_kind", "state"},
                                                      {"value_json", "{\"text\":\"toothache\"}"},
                                                      {"text", "toothache"},
                                                      {"polarity", "present"},
                                                      {"source", "patient_form"},
                                                      {"source_ref_json", "{}"},
                                                      {"conflicts_with_json", "[]"},
                                                      {"settles_json", "[]"},
                                                      {"status", "unreviewed"},
                                                      {"recorded_at", now},
                                                      {"created_at", now}});

  // This device pulls what the other wrote.
  std::optional<Interview> seen;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    seen = runTask(interviews.getInterview(QStringLiteral("iv-app-1")));
    return seen && !runTask(interviews.getItems(QStringLiteral("iv-app-1"))).empty() &&
           !runTask(interviews.getTurns(QStringLiteral("iv-app-1"))).empty();
  }));
  EXPECT_EQ(seen->urgency, UrgencyTier::today);
  EXPECT_FALSE(seen->inPersian());
  EXPECT_EQ(runTask(interviews.getItems(QStringLiteral("iv-app-1")))[0].text, u"toothache");

  // The other device erases it; here it arrives erased and stays so.
  other.erase(QStringLiteral("iv-app-1"));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto i = runTask(interviews.getInterview(QStringLiteral("iv-app-1")));
    return i && i->isTombstoned();
  }));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto items = runTask(interviews.getItems(QStringLiteral("iv-app-1")));
    return !items.empty() && items[0].tombstone;
  }));
  const auto erased = *runTask(interviews.getInterview(QStringLiteral("iv-app-1")));
  EXPECT_EQ(erased.patientReport, std::nullopt);
  EXPECT_EQ(runTask(interviews.getItems(QStringLiteral("iv-app-1")))[0].text, u"");
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto turns = runTask(interviews.getTurns(QStringLiteral("iv-app-1")));
    return turns.size() == 2 && turns[0].payload == Json::object();
  }));
  // Erasing from this device: the server refuses what it does not know,
  // and the erasure of an erased interview changes nothing.
  InterviewTombstoneClient& eraser = app.registry().get<InterviewTombstoneClient>();
  try {
    runTask(eraser.tombstone(QStringLiteral("iv-unknown")));
    ADD_FAILURE() << "an unknown interview was erased";
  } catch (const InterviewTombstoneException& e) {
    EXPECT_EQ(e.code(), u"not_found");
  }
  runTask(eraser.tombstone(QStringLiteral("iv-app-1")));
  EXPECT_TRUE(runTask(interviews.getInterview(QStringLiteral("iv-app-1")))->isTombstoned());
  // A save from this device cannot bring the content back.
  Interview back = erased;
  back.flags.clear();
  back.patientReport = Json{{"said", "toothache"}};
  runTask(interviews.saveInterview(back));
  EXPECT_TRUE(runTask(interviews.getInterview(QStringLiteral("iv-app-1")))->isTombstoned());
}

// One answer erased on another device: this device blanks the item and takes
// the answer (and its follow-up) out of its copy of the turn; the other
// answers and the interview stay.
TEST(WholeAppInterviews, AnAnswerErasedOnAnotherDeviceLeavesThisOnesTurnToo) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
  InterviewRepository& interviews = app.registry().get<InterviewRepository>();
  // The composition root's catalog is the shipped one, unsigned until a dentist signs it.
  const InterviewCatalog catalog = runTask(app.registry().get<InterviewCatalogLoader>().load());
  EXPECT_EQ(catalog.files.size(), 7u);
  EXPECT_FALSE(catalog.allSigned());
  EXPECT_TRUE(catalog.nextChecks.has_value());
  InterviewDevice other(app);
  const QString now = SyncDate::toIso(DateTime::now());
  other.write(QStringLiteral("interviews"), Json{{"id", "iv-app-2"},
                                                 {"patient_id", "p-app-2"},
                                                 {"kind", "new_problem"},
                                                 {"base_mode", "full"},
                                                 {"channel", "device"},
                                                 {"respondent", "patient"},
                                                 {"recorded_via", "patient"},
                                                 {"urgency", "none"},
                                                 {"budget_json", "{}"},
                                                 {"pages_used", 1},
                                                 {"flags_json", "[]"},
                                                 {"profiles_json", "[]"},
                                                 {"started_at", now},
                                                 {"created_at", now}});
  other.write(QStringLiteral("interview_turns"),
              Json{{"id", "iv-app-2:1:1"},
                   {"interview_id", "iv-app-2"},
                   {"patient_id", "p-app-2"},
                   {"seq", 1},
                   {"role", "patient"},
                   {"kind", "answers"},
                   {"payload_json",
                    "{\"answers\":[{\"q\":\"med\",\"text\":\"warfarin\"},"
                    "{\"q\":\"med.dose\",\"text\":\"5 mg\"},{\"q\":\"meds\",\"text\":\"kept\"}]}"},
                   {"created_at", now}});
  other.write(QStringLiteral("interview_items"),
              Json{{"id", "iv-app-2:med"},
                   {"interview_id", "iv-app-2"},
                   {"patient_id", "p-app-2"},
                   {"kind", "fact"},
                   {"attr", "med.warfarin"},
                   {"attr_kind", "state"},
                   {"value_json", "{}"},
                   {"text", "warfarin"},
                   {"polarity", "present"},
                   {"source", "patient_form"},
                   {"source_ref_json", "{\"turn\":\"iv-app-2:1:1\",\"question\":\"med\"}"},
                   {"conflicts_with_json", "[]"},
                   {"settles_json", "[]"},
                   {"status", "unreviewed"},
                   {"recorded_at", now},
                   {"created_at", now}});
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return !runTask(interviews.getItems(QStringLiteral("iv-app-2"))).empty() &&
           !runTask(interviews.getTurns(QStringLiteral("iv-app-2"))).empty();
  }));

  other.eraseAnswer(QStringLiteral("iv-app-2"), QStringLiteral("iv-app-2:med"));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto items = runTask(interviews.getItems(QStringLiteral("iv-app-2")));
    return !items.empty() && items[0].tombstone;
  }));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto turns = runTask(interviews.getTurns(QStringLiteral("iv-app-2")));
    return turns.size() == 2 && turns[0].payload == Json::parse(R"({"answers":[{"q":"meds","text":"kept"}]})");
  }));
  EXPECT_EQ(runTask(interviews.getItems(QStringLiteral("iv-app-2")))[0].text, u"");
  EXPECT_FALSE(runTask(interviews.getInterview(QStringLiteral("iv-app-2")))->isTombstoned());
}

}  // namespace
}  // namespace qiv::test
