// Two devices of a clinic open the wrap-up of the same visit through the
// local backend: each opening leaves its own unsent draft of the one record
// id, and whatever each writes under it, both end with one record holding
// both devices' rows, and a record signed on one is locked on the other.

#include "core/utils/sync_date.h"
#include "data/local/tables/visit_records_table.h"
#include "data/sync/sync_clock.h"
#include "data/wrapup/offline_visit_wrapup_repository.h"
#include "domain/clinical_notes/visit_note_repository.h"
#include "domain/wrapup/wrapup_ids.h"
#include "support/qstring_printer.h"
#include "support/synced_device.h"

namespace qiv::test {
namespace {

class WrapupDevice : public SyncedDevice {
 public:
  WrapupDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : SyncedDevice(storePath, standIn, member, role) {
    session.isProvider = true;
    session.bumpRevision();
    wrapups = std::make_unique<OfflineVisitWrapupRepository>(*db, *engine, session, *permissions);
  }
  ~WrapupDevice() override {
    stop();
    wrapups.reset();
  }
  std::unique_ptr<OfflineVisitWrapupRepository> wrapups;
};

class WrapupTwoDevices : public SyncedDeviceFixture<WrapupDevice> {
 protected:
  void SetUp() override {
    SyncedDeviceFixture::SetUp();
    for (const char* name : {"a", "b"}) {
      const QString who = QString::fromLatin1(name);
      const auto member = standIn_->addMember(owner_.clinicId, who + QStringLiteral("@clinic.test"),
                                              who + QStringLiteral("-pass-1"), QStringLiteral("dentist"));
      devices_.push_back(newDevice(who, member, UserRole::dentist));
    }
  }
  void TearDown() override {
    devices_.clear();
    SyncedDeviceFixture::TearDown();
  }
  WrapupDevice& a() { return *devices_.at(0); }
  WrapupDevice& b() { return *devices_.at(1); }
  static VisitRecord visit() {
    VisitRecord r;
    r.id = visitRecordIdFor(QStringLiteral("appt-1"));
    r.patientId = QStringLiteral("patient-1");
    r.appointmentId = QStringLiteral("appt-1");
    r.occurredAt = DateTime::utc(2024, 4, 2, 9, 0);
    r.visitKind = QStringLiteral("exam");
    return r;
  }
  static ClinicalEntry row(const QString& id, const QString& text) {
    ClinicalEntry e;
    e.id = id;
    e.patientId = QStringLiteral("patient-1");
    e.recordId = visit().id;
    e.kind = QStringLiteral("finding");
    e.text = text;
    return e;
  }
  std::vector<std::unique_ptr<WrapupDevice>> devices_;
};

TEST_F(WrapupTwoDevices, BothOpenTheSameVisitAndEndWithOneRecord) {
  runTask(a().wrapups->createDraftIfAbsent(visit()));
  VisitRecord other = visit();
  other.narrative = QStringLiteral("opened on B");
  runTask(b().wrapups->createDraftIfAbsent(other));
  EXPECT_EQ(a().outboxCount() + b().outboxCount(), 0) << "opening a visit sends nothing";

  // Each writes a row under its own unsent draft: each queues the draft as
  // an insert, and the second insert leaves the first one's record as it is.
  runTask(a().wrapups->saveEntries({row(QStringLiteral("e-a"), QStringLiteral("caries on 36"))}));
  runTask(b().wrapups->saveEntries({row(QStringLiteral("e-b"), QStringLiteral("plaque"))}));
  a().sync();
  b().sync();
  a().sync();
  for (WrapupDevice* d : {&a(), &b()}) {
    EXPECT_EQ(d->count(QStringLiteral("SELECT count(*) FROM visit_records")), 1);
    EXPECT_EQ(runTask(d->wrapups->entriesFor(visit().id)).size(), 2);
    EXPECT_EQ(d->outboxCount(), 0);
  }
  EXPECT_EQ(standIn_->rows(QStringLiteral("visit_records")).size(), 1);

  // A saves and signs; B, which still holds a draft, is refused after the pull.
  VisitRecord done = visit();
  done.narrative = QStringLiteral("filled 36");
  runTask(a().wrapups->saveRecord(done));
  runTask(a().wrapups->signRecord(done));
  a().sync();
  b().sync();
  const auto onB = runTask(b().wrapups->getRecord(visit().id));
  ASSERT_TRUE(onB);
  EXPECT_TRUE(onB->isSigned());
  EXPECT_EQ(onB->narrative, "filled 36");
  EXPECT_EQ(onB->signedBy, a().session.userId) << "who signed is the server's record of the signing write";
  const auto error = failureOf(b().wrapups->saveRecord(other));
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), VisitRecordSignedException);
}

TEST_F(WrapupTwoDevices, TheServerKeepsASignedRecordToItsAddenda) {
  VisitRecord done = visit();
  runTask(a().wrapups->createDraftIfAbsent(done));
  done.narrative = QStringLiteral("filled 36");
  runTask(a().wrapups->signRecord(done));
  a().sync();
  b().sync();

  // A device that still sends an edit of the signed record (an old build, a
  // queued change) is refused by the server; addenda pass.
  Json edited = *standIn_->row(QStringLiteral("visit_records"), done.id);
  edited["narrative"] = "rewritten elsewhere";
  edited["updated_at"] = SyncDate::toIso(SyncClock::now()).toStdString();
  edited.erase("signed_by");
  edited.erase("created_by");
  runTask(b().engine->enqueueUpsert(QStringLiteral("visit_records"), done.id, edited));
  Json late = Json{{"id", "late-row"},
                   {"patient_id", "patient-1"},
                   {"record_id", done.id.toStdString()},
                   {"source", "doctor_manual"},
                   {"clinic_id", owner_.clinicId.toStdString()},
                   {"created_at", edited["updated_at"]},
                   {"updated_at", edited["updated_at"]}};
  runTask(b().engine->enqueueUpsert(QStringLiteral("clinical_entries"), QStringLiteral("late-row"), late));
  b().sync();
  EXPECT_FALSE(standIn_->row(QStringLiteral("clinical_entries"), QStringLiteral("late-row")))
      << "a row of a signed record that is no addendum is refused";
  EXPECT_EQ(standIn_->row(QStringLiteral("visit_records"), done.id)->value("narrative", std::string()), "filled 36");
  EXPECT_EQ(standIn_->row(QStringLiteral("visit_records"), done.id)->value("signed_by", std::string()),
            a().session.userId->toStdString())
      << "the server records who signed it";

  runTask(
      a().wrapups->amendSigned(done.id, std::nullopt, std::nullopt, QStringLiteral("Filled 36; recall in 6 months")));
  ClinicalEntry addendum = row(QStringLiteral("add-1"), QStringLiteral("sensitivity settled"));
  // A late addendum names its record, as the app's amendment writes it.
  addendum.addendumOf = done.id;
  addendum.addendumKind = AddendumKind::late;
  runTask(a().wrapups->saveEntries({addendum}));
  a().sync();
  EXPECT_EQ(a().outboxCount(), 0) << "the addenda were taken";
  EXPECT_EQ(standIn_->row(QStringLiteral("visit_records"), done.id)->value("summary", std::string()),
            "Filled 36; recall in 6 months");
  EXPECT_TRUE(standIn_->row(QStringLiteral("clinical_entries"), QStringLiteral("add-1")));
}

TEST_F(WrapupTwoDevices, TwoDevicesSigningAtOnceEndWithOneSignature) {
  runTask(a().wrapups->createDraftIfAbsent(visit()));
  runTask(b().wrapups->createDraftIfAbsent(visit()));
  VisitRecord onA = visit();
  onA.summary = QStringLiteral("signed on A");
  onA.signedAt = DateTime::utc(2024, 4, 2, 10, 0);
  VisitRecord onB = visit();
  onB.summary = QStringLiteral("signed on B");
  onB.signedAt = DateTime::utc(2024, 4, 2, 10, 5);
  runTask(a().wrapups->signRecord(onA));
  runTask(b().wrapups->signRecord(onB));
  a().sync();
  b().sync();
  a().sync();
  b().sync();

  const auto server = standIn_->row(QStringLiteral("visit_records"), visit().id);
  ASSERT_TRUE(server);
  EXPECT_EQ(b().outboxCount(), 0) << "B's refused signing is given up";
  EXPECT_EQ(server->value("signed_by", std::string()), a().session.userId->toStdString());
  EXPECT_EQ(server->value("summary", std::string()), "signed on A") << "the later signing is refused, not merged";
  EXPECT_EQ(standIn_->rows(QStringLiteral("visit_records")).size(), 1);
  for (WrapupDevice* d : {&a(), &b()}) {
    const auto record = runTask(d->wrapups->getRecord(visit().id));
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->isSigned());
    EXPECT_EQ(record->summary, "signed on A") << "both devices end with the one signature";
    ASSERT_TRUE(record->signedAt);
    EXPECT_TRUE(record->signedAt->isAtSameMomentAs(*onA.signedAt));
    EXPECT_EQ(record->signedBy, a().session.userId);
  }
}

TEST_F(WrapupTwoDevices, APulledRecordReplacesADraftOnlyOpenedHereEvenWithItsInsertQueued) {
  runTask(a().wrapups->createDraftIfAbsent(visit()));
  runTask(b().wrapups->createDraftIfAbsent(visit()));
  runTask(b().wrapups->saveEntries({row(QStringLiteral("e-b"), QStringLiteral("plaque"))}));
  ASSERT_EQ(b().queuedEntries(QStringLiteral("visit_records")).size(), 1u) << "the draft's insert waits";
  VisitRecord done = visit();
  done.narrative = QStringLiteral("filled 36");
  runTask(a().wrapups->saveRecord(done));
  a().sync();

  // A's record reaches B before B sends anything (a page that came by a
  // notice): B's draft holds nothing of its own, so the server's copy takes
  // its place at once; the pull's cursor moves past it either way.
  const auto onServer = standIn_->row(QStringLiteral("visit_records"), done.id);
  ASSERT_TRUE(onServer);
  runTask(b().engine->applyPulledPage(QStringLiteral("visit_records"), {*onServer}));
  auto onB = runTask(b().wrapups->getRecord(done.id));
  ASSERT_TRUE(onB);
  EXPECT_EQ(onB->narrative, "filled 36");

  b().sync();
  a().sync();
  EXPECT_EQ(standIn_->row(QStringLiteral("visit_records"), done.id)->value("narrative", std::string()), "filled 36")
      << "B's queued insert left the server's record as it was";
  for (WrapupDevice* d : {&a(), &b()}) {
    EXPECT_EQ(runTask(d->wrapups->getRecord(done.id))->narrative, "filled 36");
    EXPECT_EQ(runTask(d->wrapups->entriesFor(done.id)).size(), 1);
    EXPECT_EQ(d->outboxCount(), 0);
  }

  // A draft B saved itself is its own change: a pulled copy waits until B's
  // upload has gone.
  VisitRecord mine = done;
  mine.narrative = QStringLiteral("filled 36, sensitive");
  runTask(b().wrapups->saveRecord(mine));
  Json older = *onServer;
  older["narrative"] = "from elsewhere";
  older["updated_at"] = SyncDate::toIso(SyncClock::now()).toStdString();
  runTask(b().engine->applyPulledPage(QStringLiteral("visit_records"), {older}));
  EXPECT_EQ(runTask(b().wrapups->getRecord(done.id))->narrative, "filled 36, sensitive");
}

}  // namespace
}  // namespace qiv::test
