// Two desks of a clinic over the local backend, each with its own encrypted
// store, for the undos of a removal or a step: desk 1 acts and syncs, desk 2
// changes the record (another column before it pulled the action, or the
// column the action wrote after it) and syncs, desk 1 pulls and presses Undo. An undo is an edit of the row as it now
// stands: it puts back only what its action changed. A change another desk made over a removed row never lands on it
// (that desk takes the removed row back and is told), so the undo of a removal gives back the row as its remover left
// it; where the other desk changed what a step wrote, nothing is written and the refusal names the value now.

#include "core/errors/app_error_kind.h"
#include "data/alerts/offline_patient_alert_repository.h"
#include "data/clinical_notes/offline_clinical_note_repository.h"
#include "data/consents/offline_consent_repository.h"
#include "data/insurance/offline_claim_repository.h"
#include "data/insurance/offline_patient_coverage_repository.h"
#include "data/ledger/offline_ledger_repository.h"
#include "data/reminders/offline_reminder_repository.h"
#include "data/sync/take_backs.h"
#include "data/team/offline_provider_repository.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"

namespace qiv::test {
namespace {

// A desk of these tests: the base class brings the store, session, engine, permissions and
// patients, and this one adds a repository for each kind of record the tests act on. They all work
// over that one store and engine, so a write through any of them is sent by the same `sync()` and
// counted by the same `outboxCount()`.
class UndoDevice : public PatientDevice {
 public:
  // The repositories keep to one build order because `claims` is handed a raw pointer to `ledger`:
  // the ledger has to exist first. A repository added here needs its reset in the destructor too,
  // placed so that it goes before whatever it points at.
  UndoDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : PatientDevice(storePath, standIn, member, role) {
    // The owner of these tests treats patients too: the clinical note is hers to chart.
    session.capabilities.insert(QStringLiteral("clinicalChartWrite"), true);
    // The capability above is put straight into the session's set, so the revision is bumped by
    // hand, and before any repository is built on the session.
    session.bumpRevision();
    providers = std::make_unique<OfflineProviderRepository>(*db, session, *engine, permissions.get());
    coverages = std::make_unique<OfflinePatientCoverageRepository>(*db, *engine, session, *permissions);
    alerts = std::make_unique<OfflinePatientAlertRepository>(*db, *engine, session, *permissions);
    reminders = std::make_unique<OfflineReminderRepository>(*db, *engine, session, *permissions, nullptr);
    notes = std::make_unique<OfflineClinicalNoteRepository>(*db, *engine, session, *permissions);
    ledger = std::make_unique<OfflineLedgerRepository>(*db, *engine, session, *permissions);
    claims = std::make_unique<OfflineClaimRepository>(*db, *engine, session, *permissions, ledger.get());
    consents = std::make_unique<OfflineConsentRepository>(*db, *engine, session, *permissions);
  }
  // The device is stopped while its repositories still exist, then they go in the reverse of their
  // build order, so `claims` is gone before the `ledger` it points at. The base class's part, with
  // the store and engine they refer to, is destroyed after this body.
  ~UndoDevice() override {
    stop();
    consents.reset();
    claims.reset();
    ledger.reset();
    notes.reset();
    reminders.reset();
    alerts.reset();
    coverages.reset();
    providers.reset();
  }

  // Declared in build order as well, so that even without the explicit resets the members would be
  // destroyed last to first.
  std::unique_ptr<OfflineProviderRepository> providers;
  std::unique_ptr<OfflinePatientCoverageRepository> coverages;
  std::unique_ptr<OfflinePatientAlertRepository> alerts;
  std::unique_ptr<OfflineReminderRepository> reminders;
  std::unique_ptr<OfflineClinicalNoteRepository> notes;
  std::unique_ptr<OfflineLedgerRepository> ledger;
  std::unique_ptr<OfflineClaimRepository> claims;
  std::unique_ptr<OfflineConsentRepository> consents;
};

using UndoTwoDevicesTest = SyncedDeviceFixture<UndoDevice>;

// Finds a record by id in a list a repository returned. It answers a copy, because callers pass
// the list as a temporary that is gone once their statement ends.
template <typename Record>
Record recordOf(const QList<Record>& all, const QString& id) {
  for (const Record& r : all)
    if (r.id == id) return r;
  // A row the desk should list but doesn't ends the test here; a default record would instead be
  // edited and saved under an empty id.
  throw std::runtime_error("no such record");
}

// One row of the table-driven test below. `make` and `act` run on desk 1 and `meanwhile` on desk
// 2, which gets the record by syncing and never makes it itself. The last field defaults to false,
// so a case whose action removes nothing can leave it out.
struct UndoCase {
  const char* name;
  const char* table;
  std::function<void(UndoDevice&, const QString& id)> make;
  // Desk 1's action; what it answers is its undo.
  std::function<std::function<QCoro::Task<>()>(UndoDevice&, const QString& id)> act;
  // Desk 2's change.
  std::function<void(UndoDevice&, const QString& id)> meanwhile;
  // True where the undo must throw `ChangedElsewhereRefused` and queue nothing; false where it
  // must go through.
  bool refused;
  // What the server and both desks hold after the undo: wire column and value.
  std::vector<std::pair<const char*, Json>> stands;
  // Desk 2's change met the removal: desk 2 is told it was not kept.
  bool metRemoval = false;
};

// Runs each case through the same steps on one pair of desks: make, share, act, change elsewhere,
// undo, share again. Then it compares the server's row, both stores, both outboxes and desk 2's
// list of changes not kept. The syncs between the steps decide which desk's write meets which, so
// their order is part of each case.
TEST_F(UndoTwoDevicesTest, AnUndoPutsBackOnlyWhatItsActionChangedAndOnlyWhileItStillHoldsIt) {
  standIn_->treatPatients(owner_.memberId);  // the owner charts too: the clinical note's rows
  // Both desks sign in with the owner's account, so what differs between them is what each store
  // has pulled, not what its member may do.
  auto b = newDevice(QStringLiteral("front-desk"), owner_);
  Patient sara;
  sara.id = QStringLiteral("p-1");
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::now().truncatedToSeconds();
  // The patient comes before the cases because their coverages, alerts, reminders, notes and
  // claims all name `p-1`. It isn't synced here; the first case's syncs carry it to the server and
  // to desk 2.
  runTask(device_->patients->savePatient(sara, false));

  const auto makeProvider = [](UndoDevice& d, const QString& id) {
    runTask(d.providers->saveProvider(Provider{id, QStringLiteral("Dr Karimi"), QStringLiteral("DDS"), {}, true}));
  };
  const auto makeCoverage = [](UndoDevice& d, const QString& id) {
    PatientCoverage c;
    c.id = id;
    c.patientId = QStringLiteral("p-1");
    c.payerId = QStringLiteral("tamin");
    c.payerNameEn = QStringLiteral("Social Security");
    c.payerNameFa = QStringLiteral("تأمین اجتماعی");
    c.memberId = QStringLiteral("M-100");
    runTask(d.coverages->upsert(c));
  };
  const auto makeAlert = [](UndoDevice& d, const QString& id) {
    runTask(d.alerts->saveAlert(PatientAlert{id, QStringLiteral("p-1"), QStringLiteral("Penicillin"),
                                             QStringLiteral("warning"), DateTime::now().truncatedToSeconds()}));
  };
  const auto makeReminder = [](UndoDevice& d, const QString& id) {
    Reminder r;
    r.id = id;
    r.patientId = QStringLiteral("p-1");
    r.title = QStringLiteral("Call about the crown");
    // Two days ahead, so the reminder doesn't fall due while the test runs.
    r.dueDate = DateTime::now().add(std::chrono::hours(48)).truncatedToSeconds();
    runTask(d.reminders->saveReminder(r));
  };
  const auto makeNote = [](UndoDevice& d, const QString& id) {
    // The plan, "Review in a week", is the value the note's case expects to find again after desk
    // 2 tried to change it.
    runTask(d.notes->saveNote(ClinicalNote{id, QStringLiteral("p-1"), DateTime::now().truncatedToSeconds(),
                                           QStringLiteral("Pain on 36"), QString(), QString(),
                                           QStringLiteral("Review in a week"), std::nullopt, std::nullopt}));
  };
  // The page's own undo of each action: the removal taken back by id, a step by what it wrote.
  const auto deleteProvider = [](UndoDevice& d, const QString& id) {
    runTask(d.providers->deleteProvider(id));
    // The id is captured by value, as the undo runs long after this helper has returned; the desk
    // is captured by reference and outlives the cases. A lambda coroutine reads its captures from
    // the closure, not from its own frame, so the closure must live until the task is done. The
    // loop below keeps it in a local for that reason.
    return std::function<QCoro::Task<>()>([&d, id]() -> QCoro::Task<> { co_await d.providers->restoreProvider(id); });
  };
  const auto removeCoverage = [](UndoDevice& d, const QString& id) {
    runTask(d.coverages->softDelete(id));
    return std::function<QCoro::Task<>()>([&d, id]() -> QCoro::Task<> { co_await d.coverages->restore(id); });
  };
  const auto removeAlert = [](UndoDevice& d, const QString& id) {
    runTask(d.alerts->deleteAlert(id));
    return std::function<QCoro::Task<>()>([&d, id]() -> QCoro::Task<> { co_await d.alerts->restoreAlert(id); });
  };
  const auto deleteNote = [](UndoDevice& d, const QString& id) {
    runTask(d.notes->deleteNote(id));
    return std::function<QCoro::Task<>()>([&d, id]() -> QCoro::Task<> { co_await d.notes->restoreNote(id); });
  };
  const auto makeClaim = [](UndoDevice& d, const QString& id) {
    InsuranceClaim c;
    c.id = id;
    c.patientId = QStringLiteral("p-1");
    c.claimDate = DateTime::now().truncatedToSeconds();
    c.totalAmount = 2500000;
    c.payerName = QStringLiteral("Tamin");
    runTask(d.claims->saveClaim(c));
  };
  const auto deleteClaim = [](UndoDevice& d, const QString& id) {
    runTask(d.claims->deleteClaim(id));
    return std::function<QCoro::Task<>()>([&d, id]() -> QCoro::Task<> { co_await d.claims->restoreClaim(id); });
  };
  const auto dismissReminder = [](UndoDevice& d, const QString& id) {
    // The call names the status it expects to replace and then the new one, and the undo swaps the
    // two. That is what lets it be refused: if desk 2 has moved the row from `dismissed` to
    // `done`, the undo still expects `dismissed` and doesn't match.
    runTask(d.reminders->updateStatusFrom(id, QStringLiteral("pending"), QStringLiteral("dismissed")));
    return std::function<QCoro::Task<>()>([&d, id]() -> QCoro::Task<> {
      co_await d.reminders->updateStatusFrom(id, QStringLiteral("dismissed"), QStringLiteral("pending"));
    });
  };

  // Five removals, where the undo goes through and desk 2's change is dropped, and one status
  // step, where desk 2's change stays and the undo is refused.
  const std::vector<UndoCase> cases = {
      {"a provider's deletion undone after another desk changed the title",
       "providers",
       makeProvider,
       deleteProvider,
       [](UndoDevice& d, const QString& id) {
         // Desk 2 hasn't synced since desk 1's deletion, so its own store still lists the
         // provider. The copy as opened goes along with the edited one, and the two differ in the
         // title alone.
         const Provider opened = recordOf(runTask(d.providers->getProviders()), id);
         Provider edited = opened;
         edited.title = QStringLiteral("Orthodontist");
         runTask(d.providers->saveProviderEdit(edited, opened));
       },
       false,
       {{"deleted", Json(false)}, {"title", Json("DDS")}},
       true},
      {"a coverage's removal undone after another desk changed the member id",
       "patient_coverages",
       makeCoverage,
       removeCoverage,
       [](UndoDevice& d, const QString& id) {
         const PatientCoverage opened = recordOf(runTask(d.coverages->getForPatient(QStringLiteral("p-1"))), id);
         PatientCoverage edited = opened;
         edited.memberId = QStringLiteral("M-200");
         runTask(d.coverages->upsertEdit(edited, opened));
       },
       false,
       {{"deleted", Json(false)}, {"member_id", Json("M-100")}},
       true},
      {"an alert's removal undone after another desk made it critical",
       "patient_alerts",
       makeAlert,
       removeAlert,
       [](UndoDevice& d, const QString& id) {
         // The alert is saved whole, with no opened copy beside it, so this case covers a plain
         // save meeting a removal as well as the edits that name what they started from.
         PatientAlert alert = recordOf(runTask(d.alerts->getAlertsForPatient(QStringLiteral("p-1"))), id);
         alert.severity = QStringLiteral("critical");
         runTask(d.alerts->saveAlert(alert));
       },
       false,
       {{"deleted", Json(false)}, {"severity", Json("warning")}},
       true},
      {"a clinical note's deletion undone after another desk changed its plan",
       "clinical_notes",
       makeNote,
       deleteNote,
       [](UndoDevice& d, const QString& id) {
         ClinicalNote note = recordOf(runTask(d.notes->getNotesForPatient(QStringLiteral("p-1"))), id);
         note.plan = QStringLiteral("Crown next visit");
         runTask(d.notes->saveNote(note));
       },
       false,
       {{"deleted", Json(false)}, {"plan", Json("Review in a week")}},
       true},
      {"a claim's deletion undone after another desk changed the referral number",
       "insurance_claims",
       makeClaim,
       deleteClaim,
       [](UndoDevice& d, const QString& id) {
         const InsuranceClaim opened = recordOf(runTask(d.claims->getClaimsForPatient(QStringLiteral("p-1"))), id);
         InsuranceClaim edited = opened;
         // `makeClaim` sets no referral number, so the value that must stand after the undo is
         // null, not an earlier text.
         edited.referralNumber = QStringLiteral("R-77");
         runTask(d.claims->saveClaimEdit(edited, opened));
       },
       false,
       {{"deleted", Json(false)}, {"referral_number", Json()}},
       true},
      {"a reminder's dismissal undone after another desk marked it done",
       "reminders",
       makeReminder,
       dismissReminder,
       [](UndoDevice& d, const QString& id) {
         // Over the dismissal it has pulled: a change made without it would be the server's to refuse.
         d.sync();
         // The expected status is `dismissed`, which desk 2 holds only after the sync above;
         // before it, its row still says `pending`.
         runTask(d.reminders->updateStatusFrom(id, QStringLiteral("dismissed"), QStringLiteral("done")));
       },
       true,
       {{"status", Json("done")}}},
  };
  int n = 0;
  for (const UndoCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString table = QString::fromLatin1(c.table);
    // Each case gets a row of its own, `undo-1` to `undo-6`, so nothing left by an earlier case
    // can satisfy or upset a later one.
    const QString id = QStringLiteral("undo-%1").arg(++n);
    c.make(*device_, id);
    device_->sync();
    // Desk 2 must hold the record before desk 1 acts, or `meanwhile` would find nothing to change.
    b->sync();
    // The action happens here; its undo is only handed back, to be run after desk 2's change.
    const auto undo = c.act(*device_, id);
    // Sends the action to the server first, so that desk 2's change, made without having pulled
    // it, arrives second.
    device_->sync();
    c.meanwhile(*b, id);
    b->sync();
    device_->sync();  // desk 1 pulls desk 2's change before its Undo
    if (c.refused) {
      EXPECT_THROW(runTask(undo()), ChangedElsewhereRefused);
      // Checked before the next sync, which would empty the outbox and hide a write queued by a
      // refused undo.
      EXPECT_EQ(device_->outboxCount(), 0);
    } else {
      runTask(undo());
    }
    // Desk 1 sends before desk 2 pulls; the other way round, desk 2 would be compared without the
    // undo.
    device_->sync();
    b->sync();

    const std::optional<Json> server = standIn_->row(table, id);
    // The row is dereferenced below, so a missing one ends the whole test, later cases included.
    ASSERT_TRUE(server);
    // A column absent from the row reads as null here, so the claim's referral number may be
    // either missing or null.
    for (const auto& [column, value] : c.stands) EXPECT_EQ(server->value(column, Json()), value) << server->dump();
    for (UndoDevice* device : {device_.get(), b.get()}) {
      SCOPED_TRACE(device == b.get() ? "desk 2" : "desk 1");
      for (const auto& [column, value] : c.stands) {
        const QString stored = device->run([table, id, column = QString::fromLatin1(column)](Connection& conn) {
          QString out;
          conn.query(
              QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE id = ?"),
              {id}, [&out](const ResultRow& r) { out = r.value(0).toText(); });
          return out;
        });
        // Turns the expected wire value into the text the store gives: null becomes empty, false
        // becomes "0", and a string stays as it is. A number in `stands` would need a branch of
        // its own, since `get<std::string>()` throws on one.
        const QString expected = value.is_null()      ? QString()
                                 : value.is_boolean() ? QString::fromLatin1(value.get<bool>() ? "1" : "0")
                                                      : QString::fromStdString(value.get<std::string>());
        EXPECT_EQ(stored, expected) << column;
      }
      EXPECT_EQ(device->outboxCount(), 0);
    }
    const std::vector<take_backs::TakenBack> told = b->run([](Connection& conn) { return take_backs::recent(conn); });
    // All four fields must match. The row id is unique to the case, so notices from earlier cases
    // still in the list don't count.
    const auto named = std::find_if(told.begin(), told.end(), [&](const take_backs::TakenBack& t) {
      return t.table == table && t.rowId == id && t.act == u"changed" && t.cause == u"removed_elsewhere";
    });
    // Compares two booleans, so it also fails when desk 2 is told of a loss that didn't happen, as
    // in the reminder's case.
    EXPECT_EQ(named != told.end(), c.metRemoval) << "desk 2 told of its change not kept";
  }
}

// An undo of a removal another desk already took back writes nothing.
TEST_F(UndoTwoDevicesTest, ARemovalBroughtBackElsewhereIsNotTakenBackAgain) {
  auto b = newDevice(QStringLiteral("front-desk"), owner_);
  const QString id = QStringLiteral("prov-1");
  runTask(device_->providers->saveProvider(Provider{id, QStringLiteral("Dr Karimi"), QStringLiteral("DDS"), {}, true}));
  device_->sync();
  runTask(device_->providers->deleteProvider(id));
  device_->sync();
  b->sync();
  // Desk 2 has pulled the deletion, so there is a removal to take back and the call answers true.
  EXPECT_TRUE(runTask(b->providers->restoreProvider(id)));
  b->sync();
  // Desk 1 has to pull the restored row first; until then its own store still shows the provider
  // as deleted.
  device_->sync();
  EXPECT_FALSE(runTask(device_->providers->restoreProvider(id)));
  EXPECT_EQ(device_->outboxCount(), 0);
  // An id the store has never held gets the same answer as a row that isn't removed: false, with
  // no exception.
  EXPECT_FALSE(runTask(device_->providers->restoreProvider(QStringLiteral("never-stored"))));
}

// A removal undone a moment after it, within the same second, stands undone
// on the server and on both desks, sent apart or queued together, with the
// server's clock a second either way of the desk's (a skew below the one the
// desks correct). Both writes are the desk's own, stamped by its push clock,
// which never stamps a row's next push before its last.
TEST_F(UndoTwoDevicesTest, ARemovalUndoneInTheSameSecondStandsUndone) {
  standIn_->treatPatients(owner_.memberId);
  auto b = newDevice(QStringLiteral("front-desk"), owner_);
  Patient sara;
  sara.id = QStringLiteral("p-1");
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::now().truncatedToSeconds();
  runTask(device_->patients->savePatient(sara, false));
  // The same three steps for each kind of record. Unlike an `UndoCase`, the restore is a plain
  // call, since no other desk changes the row in between.
  struct Road {
    const char* name;
    const char* table;
    std::function<void(UndoDevice&, const QString&)> make;
    std::function<void(UndoDevice&, const QString&)> remove;
    std::function<void(UndoDevice&, const QString&)> restore;
  };
  const std::vector<Road> roads = {
      {"provider", "providers",
       [](UndoDevice& d, const QString& id) {
         runTask(d.providers->saveProvider(Provider{id, QStringLiteral("Dr Karimi"), QStringLiteral("DDS"), {}, true}));
       },
       [](UndoDevice& d, const QString& id) { runTask(d.providers->deleteProvider(id)); },
       [](UndoDevice& d, const QString& id) { runTask(d.providers->restoreProvider(id)); }},
      {"alert", "patient_alerts",
       [](UndoDevice& d, const QString& id) {
         runTask(d.alerts->saveAlert(PatientAlert{id, QStringLiteral("p-1"), QStringLiteral("Penicillin"),
                                                  QStringLiteral("warning"), DateTime::now().truncatedToSeconds()}));
       },
       [](UndoDevice& d, const QString& id) { runTask(d.alerts->deleteAlert(id)); },
       [](UndoDevice& d, const QString& id) { runTask(d.alerts->restoreAlert(id)); }},
      {"ledger entry", "ledger_entries",
       [](UndoDevice& d, const QString& id) {
         LedgerEntry e;
         e.id = id;
         e.patientId = QStringLiteral("p-1");
         e.type = QStringLiteral("Charge");
         e.amount = Money::fromReal(250000);
         e.date = DateTime::now().truncatedToSeconds();
         e.description = QStringLiteral("Filling");
         runTask(d.ledger->addLedgerEntry(e));
       },
       [](UndoDevice& d, const QString& id) { runTask(d.ledger->deleteLedgerEntry(id)); },
       [](UndoDevice& d, const QString& id) { runTask(d.ledger->restoreLedgerEntry(id)); }},
      {"consent", "consents",
       [](UndoDevice& d, const QString& id) {
         Consent c;
         c.id = id;
         c.patientId = QStringLiteral("p-1");
         c.title = QStringLiteral("Filling consent");
         c.body = QStringLiteral("I consent to the filling.");
         c.type = ConsentType::treatment;
         runTask(d.consents->saveConsent(c, std::nullopt));
       },
       [](UndoDevice& d, const QString& id) { runTask(d.consents->deleteConsent(id)); },
       [](UndoDevice& d, const QString& id) { runTask(d.consents->restoreConsent(id)); }},
  };
  // How the server's clock stands against the desk's, and whether the removal is sent before the
  // restore is made. A positive offset puts the server ahead.
  struct Timing {
    const char* name;
    int serverAheadSeconds;
    bool syncBetween;
  };
  const Timing timings[] = {{"same clock, synced between", 0, true},
                            {"same clock, both queued", 0, false},
                            {"server a second ahead, synced between", 1, true},
                            {"server a second behind, synced between", -1, true}};
  // Four timings over four kinds of record make sixteen rows, `same-second-1` to `same-second-16`.
  int n = 0;
  for (const Timing& t : timings) {
    for (const Road& r : roads) {
      SCOPED_TRACE(std::string(t.name) + ": " + r.name);
      const QString id = QStringLiteral("same-second-%1").arg(++n);
      // Puts the clock back before each row is made, so the previous round's offset doesn't reach
      // the creation; the skew starts with the removal.
      standIn_->setClockOffsetSeconds(0);
      r.make(*device_, id);
      device_->sync();
      b->sync();
      standIn_->setClockOffsetSeconds(t.serverAheadSeconds);
      r.remove(*device_, id);
      // When skipped, the removal and the restore wait in the outbox together and both leave with
      // the sync after the restore.
      if (t.syncBetween) device_->sync();
      // Runs in either case. If the removal was sent, desk 2 now holds the row as deleted and has
      // to accept the restore over it later; if not, it has no removal to pull yet.
      b->sync();
      r.restore(*device_, id);
      device_->sync();
      b->sync();
      // Desk 1 syncs once more after its push, so its row is checked after another chance to pull
      // what the server holds, including the removal and restore it sent itself.
      device_->sync();
      const std::optional<Json> server = standIn_->row(QString::fromLatin1(r.table), id);
      ASSERT_TRUE(server);
      // The fallback is null, so a row without the column fails here and doesn't pass as not
      // deleted.
      EXPECT_EQ(server->value("deleted", Json()), Json(false)) << server->dump();
      for (UndoDevice* device : {device_.get(), b.get()}) {
        const QString deleted = device->run([table = QString::fromLatin1(r.table), id](Connection& conn) {
          QString out;
          conn.query(QStringLiteral("SELECT deleted FROM ") + table + QStringLiteral(" WHERE id = ?"), {id},
                     [&out](const ResultRow& row) { out = row.value(0).toText(); });
          return out;
        });
        EXPECT_EQ(deleted, QStringLiteral("0")) << (device == b.get() ? "desk 2" : "desk 1");
        EXPECT_EQ(device->outboxCount(), 0);
      }
    }
  }
  standIn_->setClockOffsetSeconds(0);
}

}  // namespace
}  // namespace qiv::test
