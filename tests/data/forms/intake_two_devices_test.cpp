// One completed intake written under one id on two devices while both were
// offline, as one interview report filed on both writes it: the server keeps
// the first copy and refuses the second as a change to a completed form. A
// second copy that says the same is there already and leaves its device's
// outbox, the server's row taken in its place; one that says anything else
// stays queued and shown, never dropped.

#include "data/forms/offline_intake_form_repository.h"
#include "data/sync/fixed_rows.h"
#include "data/sync/outbox_problems.h"
#include "support/qstring_printer.h"
#include "support/synced_device.h"

namespace qiv::test {
namespace {

class IntakeDevice : public SyncedDevice {
 public:
  IntakeDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : SyncedDevice(storePath, standIn, member, role) {
    intakes = std::make_unique<OfflineIntakeFormRepository>(*db, *engine, session, *permissions);
  }
  ~IntakeDevice() override {
    stop();
    intakes.reset();
  }
  std::unique_ptr<OfflineIntakeFormRepository> intakes;
};

class IntakeTwoDevices : public SyncedDeviceFixture<IntakeDevice> {
 protected:
  void SetUp() override {
    SyncedDeviceFixture::SetUp();
    const auto member = standIn_->addMember(owner_.clinicId, QStringLiteral("second@clinic.test"),
                                            QStringLiteral("second-pass-1"), QStringLiteral("owner"));
    second_ = newDevice(QStringLiteral("second"), member);
  }
  void TearDown() override {
    second_.reset();
    SyncedDeviceFixture::TearDown();
  }
  // A completed intake as each device files it: made at its own moment.
  static IntakeForm completed(const QString& id, const DateTime& createdAt) {
    IntakeForm f;
    f.id = id;
    f.patientId = QStringLiteral("patient-1");
    f.chiefComplaint = QStringLiteral("A check-up");
    f.conditions = {QStringLiteral("anticoagulants")};
    f.allergies = QStringLiteral("Penicillin");
    f.notes = QStringLiteral("From the pre-visit interview, confirmed by the dentist.");
    f.status = QStringLiteral("completed");
    f.signedAt = DateTime::utc(2024, 4, 2, 9, 30);
    f.createdAt = createdAt;
    return f;
  }
  std::vector<OutboxProblem> problemsOf(IntakeDevice& device, const QString& id) {
    std::vector<OutboxProblem> out;
    for (const OutboxProblem& p : runTask(device.engine->outboxProblems()))
      if (p.rowId == id) out.push_back(p);
    return out;
  }
  std::unique_ptr<IntakeDevice> second_;
};

TEST_F(IntakeTwoDevices, ASecondCopyOfACompletedIntakeLeavesTheOutboxOnlyWhenTheServerHoldsWhatItSays) {
  struct Case {
    const char* id;
    std::function<void(IntakeForm&)> secondWrites;
    bool alreadyThere;
  };
  const Case cases[] = {
      {"same-words", [](IntakeForm&) {}, true},
      {"another-allergy", [](IntakeForm& f) { f.allergies = QStringLiteral("Penicillin, latex"); }, false},
      {"unsigned", [](IntakeForm& f) { f.signedAt.reset(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const QString id = QString::fromLatin1(c.id);
    const IntakeForm first = completed(id, DateTime::utc(2024, 4, 2, 9, 0));
    IntakeForm other = completed(id, DateTime::utc(2024, 4, 2, 9, 5));
    c.secondWrites(other);
    runTask(device_->intakes->saveForm(first));
    runTask(second_->intakes->saveForm(other));
    device_->sync();
    second_->sync();
    const std::optional<IntakeForm> here = runTask(second_->intakes->getFormById(id));
    ASSERT_TRUE(here);
    const auto queued = second_->queuedEntries(QStringLiteral("intake_forms"));
    const auto waiting =
        std::count_if(queued.begin(), queued.end(), [&](const OutboxEntry& e) { return e.rowId == id; });
    if (c.alreadyThere) {
      EXPECT_EQ(waiting, 0);
      EXPECT_TRUE(problemsOf(*second_, id).empty());
      // The server's row in the local one's place: the first device's moment.
      EXPECT_EQ(here->createdAt.toLocal(), first.createdAt.toLocal());
    } else {
      // Kept as written, queued and shown on the sync status as held.
      EXPECT_EQ(waiting, 1);
      const std::vector<OutboxProblem> shown = problemsOf(*second_, id);
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown.front().state, QStringLiteral("held"));
      EXPECT_EQ(here->allergies, other.allergies);
      EXPECT_EQ(here->signedAt.has_value(), other.signedAt.has_value());
      if (here->signedAt && other.signedAt) EXPECT_EQ(here->signedAt->toLocal(), other.signedAt->toLocal());
    }
    // The server keeps the first copy whatever the second says.
    int onServer = 0;
    for (const Json& row : standIn_->rows(QStringLiteral("intake_forms"))) {
      if (jsonString(row, "id") != id) continue;
      ++onServer;
      EXPECT_EQ(jsonString(row, "allergies"), first.allergies);
    }
    EXPECT_EQ(onServer, 1);
  }
}

TEST(ServerRowHolds, EveryColumnSentSaveTheWritesOwnStampsAndItsNamedColumns) {
  const Json sent = {{"id", "f1"},
                     {"allergies", "Penicillin"},
                     {"signed_at", "2024-04-02T09:30:00.000Z"},
                     {"is_smoker", false},
                     {"created_at", "2024-04-02T09:05:00.000Z"},
                     {"updated_at", "2024-04-02T09:06:00.000Z"}};
  Json server = sent;
  server["signed_at"] = "2024-04-02T09:30:00+00:00";
  server["created_at"] = "2024-04-02T09:00:00+00:00";
  server["updated_at"] = "2024-04-02T09:01:00+00:00";
  server["created_by"] = "someone";
  EXPECT_TRUE(serverRowHolds(server, sent));
  // The columns a write named are how it landed, not what the row holds.
  Json named = sent;
  named["changed_columns"] = Json::array({"allergies", "signed_at"});
  EXPECT_TRUE(serverRowHolds(server, named));
  server["changed_columns"] = Json::array({"is_smoker"});
  EXPECT_TRUE(serverRowHolds(server, named));
  struct Case {
    const char* column;
    Json value;
  };
  const Case differs[] = {{"allergies", "Penicillin, latex"},
                          {"signed_at", "2024-04-02T09:31:00+00:00"},
                          {"signed_at", nullptr},
                          {"is_smoker", true}};
  for (const Case& c : differs) {
    SCOPED_TRACE(c.column);
    Json changed = server;
    changed[c.column] = c.value;
    EXPECT_FALSE(serverRowHolds(changed, sent));
  }
  Json lacking = server;
  lacking.erase("allergies");
  EXPECT_FALSE(serverRowHolds(lacking, sent));
}

}  // namespace
}  // namespace qiv::test
