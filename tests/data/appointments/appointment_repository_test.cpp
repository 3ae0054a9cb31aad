/*
 * Runs the appointment, series, request and type repositories against a local database and checks
 * three results of a write: the stored row, the payload queued for sync and the call to the
 * listeners. Local writes go through the repository methods, which check the session's rights,
 * while pulled rows enter through the static `applyRemote()` functions. `queued()` shows the
 * outbox, and whether an earlier write still waits there decides if the next one sends the whole
 * row or just its changes, so tests call `clearOutbox()` between the two. Several tests let a pull
 * land between a save's read and its write.
 */
#include "appointment_store_fixture.h"
#include "data/local/tables/appointment_requests_table.h"

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

TEST_F(AppointmentRepositoryTest, NewVisitIsStoredQueuedAndAnnounced) {
  Appointment a = visit("a1", nine);
  // Stored in one normal form: trimmed, lower case, and with an underscore for the hyphen.
  a.confirmationStatus = QStringLiteral(" Left-Message ");
  save(a);
  const AppointmentRow r = row("a1");
  EXPECT_EQ(r.visitStatus, "scheduled");
  EXPECT_EQ(r.status, "Scheduled");
  EXPECT_EQ(r.confirmationStatus, "left_message");
  EXPECT_EQ(r.statusBy, std::nullopt);
  EXPECT_EQ(r.createdBy, "u1");
  EXPECT_EQ(r.arrivedAt, std::nullopt);
  EXPECT_EQ(r.clinicId, "c1");

  const auto payloads = queued();
  ASSERT_EQ(payloads.size(), 1u);
  std::vector<std::string> keys;
  for (auto it = payloads[0].begin(); it != payloads[0].end(); ++it) keys.push_back(it.key());
  // The order counts as well as the names. A new visit goes whole, without `changed_columns`, and
  // the author columns `status_by` and `created_by` are kept out of the payload.
  EXPECT_EQ(keys,
            (std::vector<std::string>{
                "id",           "patient_id",   "start_time",          "end_time",         "operatory_id", "notes",
                "status",       "visit_status", "confirmation_status", "arrived_at",       "provider_id",  "plan_id",
                "visit_number", "series_id",    "type_code",           "clashes_accepted", "clinic_id",    "created_at",
                "updated_at",   "deleted"}));
  EXPECT_EQ(payloads[0]["start_time"], SyncDate::toIso(nine).toStdString());
  // The first listener fails: it is logged, the second still hears, the caller is not troubled.
  ASSERT_EQ(second_->changes.size(), 1u);
  // The first half of the pair is the visit before the change, which is empty for a new one.
  EXPECT_FALSE(second_->changes[0].first);
  EXPECT_EQ(second_->changes[0].second.id, "a1");
  EXPECT_EQ(first_->changes.size(), 1u);
}

TEST_F(AppointmentRepositoryTest, NewVisitStatusSetsArrivalConfirmationAndAuthor) {
  Appointment arrived = visit("a1", nine, "Arrived");
  arrived.arrivedAt = nine.add(5min);
  save(arrived);
  EXPECT_EQ(row("a1").arrivedAt, nine.add(5min));
  EXPECT_EQ(row("a1").statusBy, "u1");

  // The word Confirmed is an answer from the patient, not a stage of the visit, so it sets the
  // confirmation column. An answer given explicitly, such as declined below, is kept over the one
  // the word implies.
  Appointment confirmed = visit("a2", nine, "Confirmed");
  save(confirmed);
  EXPECT_EQ(row("a2").confirmationStatus, "confirmed");
  confirmed.id = "a3";
  confirmed.confirmationStatus = "declined";
  save(confirmed);
  EXPECT_EQ(row("a3").confirmationStatus, "declined");
}

TEST_F(AppointmentRepositoryTest, MovesKeepOrResetTheAxes) {
  // A confirmed visit moved loses its confirmation and goes back to scheduled.
  Appointment a = visit("a1", nine, "Confirmed");
  save(a);
  save(a.moved(nine.add(1h), nine.add(90min)));
  EXPECT_EQ(row("a1").confirmationStatus, "unconfirmed");
  EXPECT_EQ(row("a1").visitStatus, "scheduled");
  EXPECT_EQ(row("a1").status, "Scheduled");

  // An arrived visit moved within its clinic day keeps its state and first arrival, even when the value
  // still carries the older word: the state follows the code.
  Appointment b = visit("b1", nine, "Arrived");
  b.arrivedAt = nine;
  save(b);
  // Two hours later on the same day. Word and code now disagree, and the stored word must come out
  // as Arrived, taken from the code.
  Appointment stale = b.moved(nine.add(2h), nine.add(150min));
  stale.status = QStringLiteral("Scheduled");
  stale.visitStatus = QStringLiteral("arrived");
  save(stale);
  EXPECT_EQ(row("b1").visitStatus, "arrived");
  EXPECT_EQ(row("b1").status, "Arrived");
  EXPECT_EQ(row("b1").arrivedAt, nine);
  // To another clinic day: scheduled again, without an arrival.
  save(b.moved(nine.add(24h), nine.add(25h)));
  EXPECT_EQ(row("b1").visitStatus, "scheduled");
  EXPECT_EQ(row("b1").arrivedAt, std::nullopt);
}

TEST_F(AppointmentRepositoryTest, StatusWrites) {
  // An unknown id answers false and must queue nothing, or the server would be sent a change to a
  // visit this device doesn't hold.
  EXPECT_FALSE(runTask(repo_->setVisitStatus("missing", "arrived")));
  EXPECT_TRUE(queued().empty());

  save(visit("a1", nine));
  // While the save still waits in the outbox, the whole row goes (without
  // the type code), naming still only the status columns it changed.
  EXPECT_TRUE(runTask(repo_->setVisitStatus("a1", "in_chair")));
  EXPECT_EQ(row("a1").status, "Seated");
  EXPECT_EQ(row("a1").statusBy, "u1");
  Json last = queued().back();
  EXPECT_FALSE(last.contains("type_code"));
  EXPECT_TRUE(last.contains("notes"));
  // The patient's answer it leaves alone goes unnamed; each column named carries what it held.
  EXPECT_EQ(last["changed_columns"], Json::array({"status", "visit_status", "arrived_at"}));
  EXPECT_EQ(last["changed_from"],
            (Json{{"status", "Scheduled"}, {"visit_status", "scheduled"}, {"arrived_at", nullptr}}));

  // With the insert gone from the outbox, the next write stands alone and names the one column it
  // changes.
  clearOutbox();
  // Upper case is accepted and stored in lower case. The visit's stage stays as it was, because
  // the two are separate axes.
  EXPECT_TRUE(runTask(repo_->setConfirmationStatus("a1", "CONFIRMED")));
  EXPECT_EQ(row("a1").confirmationStatus, "confirmed");
  EXPECT_EQ(row("a1").visitStatus, "in_chair");
  last = queued().back();
  EXPECT_EQ(last["changed_columns"], Json::array({"confirmation_status"}));
  EXPECT_EQ(last["changed_from"], (Json{{"confirmation_status", "unconfirmed"}}));

  runTask(repo_->deleteAppointment("a1"));
  // A deleted visit is treated like a missing one: the write answers false.
  EXPECT_FALSE(runTask(repo_->setVisitStatus("a1", "completed")));
}

TEST_F(AppointmentRepositoryTest, CompletingAPlanVisitMovesThePlanOnce) {
  Appointment a = visit("a1", nine);
  a.planId = QStringLiteral("plan1");
  a.visitNumber = 2;
  save(a);
  EXPECT_TRUE(planSteps.empty());
  a.status = QStringLiteral("Completed");
  save(a);
  // The second save finds the visit already completed, so no step is reported. It is the change to
  // completed that moves the plan, not the state.
  save(a);
  EXPECT_EQ(planSteps, (std::vector<std::pair<QString, int>>{{"plan1", 2}}));
}

TEST_F(AppointmentRepositoryTest, DeletesQueueTombstones) {
  // A delete of an id this device doesn't hold is still queued, with just four keys, so that it
  // can reach a copy elsewhere. No listener is told, as there is no visit to describe.
  runTask(repo_->deleteAppointment("ghost"));
  Json tomb = queued().back();
  std::vector<std::string> keys;
  for (auto it = tomb.begin(); it != tomb.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "clinic_id", "updated_at", "deleted"}));
  EXPECT_TRUE(second_->deleted.empty());

  save(visit("a1", nine));
  runTask(repo_->deleteAppointment("a1"));
  // Deleting again must not announce the visit twice, which would make listeners undo their work a
  // second time.
  runTask(repo_->deleteAppointment("a1"));
  EXPECT_TRUE(row("a1").deleted);
  EXPECT_EQ(second_->deleted.size(), 1u);  // only the live visit's delete is announced
  EXPECT_EQ(queued().back()["changed_columns"], Json::array({"deleted"}));
  EXPECT_TRUE(runTask(repo_->getAppointmentsForPatient("p1")).isEmpty());
}

// A visit deleted while a form held it is never brought back by saving the
// form: before the save, by a pull, or by a pull that lands between the
// save's read and its write (the retry then finds it deleted).
TEST_F(AppointmentRepositoryTest, SavingAVisitDeletedMeanwhileIsRefused) {
  // Changes the table directly, past the repository, so the checks after the save see what the
  // save did and not a delete made through it.
  const auto markDeletedByPull = [](Connection& c) {
    c.execute("UPDATE appointments SET deleted = 1, updated_at = updated_at + 60 WHERE id = 'a1'");
  };
  enum class When { deletedHere, pulledBefore, pulledDuringTheSave, removedDuringTheSave };
  struct GoneCase {
    const char* name;
    When when;
  };
  const GoneCase cases[] = {{"deleted here", When::deletedHere},
                            {"a pulled deletion", When::pulledBefore},
                            {"a deletion pulled during the save", When::pulledDuringTheSave},
                            {"a removal pulled during the save", When::removedDuringTheSave}};
  for (const GoneCase& c : cases) {
    // The row is removed outright, not marked, so that the save of a1 is a fresh insert in every
    // case.
    run([](Connection& conn) { conn.execute("DELETE FROM appointments"); });
    save(visit("a1", nine));
    clearOutbox();
    Appointment edited = visit("a1", nine.add(1h));
    edited.notes = QStringLiteral("moved by the open form");
    std::exception_ptr error;
    if (c.when == When::deletedHere) runTask(repo_->deleteAppointment("a1"));
    if (c.when == When::pulledBefore) run(markDeletedByPull);
    // Taken after the delete has made its own announcements, so any increase comes from the
    // refused save.
    const auto changesBefore = second_->changes.size();
    if (c.when == When::deletedHere || c.when == When::pulledBefore) {
      error = failureOf(repo_->saveAppointment(edited));
    } else {
      // The save reads first; the pull is queued on the database behind that read.
      auto saving = repo_->saveAppointment(edited);
      if (c.when == When::pulledDuringTheSave) run(markDeletedByPull);
      else run([](Connection& conn) { conn.execute("DELETE FROM appointments WHERE id = 'a1'"); });
      error = failureOf(std::move(saving));
    }
    // Has to be an ASSERT, because rethrowing a null `exception_ptr` is undefined behaviour.
    ASSERT_TRUE(error) << c.name;
    EXPECT_THROW(std::rethrow_exception(error), AppointmentGoneException) << c.name;
    const auto left = run([](Connection& conn) { return conn.selectOne<AppointmentsTable>("WHERE id = 'a1'"); });
    // The removal case leaves no row at all; in the others the row stays, marked as deleted.
    if (left) EXPECT_TRUE(left->deleted) << c.name;
    // An entry with `deleted` set to false would bring the visit back on other devices. An entry
    // without the key is let pass by the default.
    for (const Json& queuedRow : queued()) EXPECT_NE(queuedRow.value("deleted", true), false) << c.name;
    EXPECT_EQ(second_->changes.size(), changesBefore) << c.name;
  }
}

TEST_F(AppointmentRepositoryTest, WritesWithoutTheSchedulingRightAreRefused) {
  session_.role = UserRole::lab;
  EXPECT_THROW(save(visit("a1", nine)), AccessRefused);
  EXPECT_THROW(runTask(repo_->deleteAppointment("a1")), AccessRefused);
  // The refusal has to come before both the outbox and the table are touched, or a forbidden
  // change would still be sent.
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(run([](Connection& c) { return c.selectRows<AppointmentsTable>().size(); }), 0u);
}

TEST_F(AppointmentRepositoryTest, ReadsJoinThePatientAndKeepTheClinicDay) {
  // Saved out of order on purpose: the day's list comes back by start time. The visit 24 hours
  // later is at 09:00 on the next day and stays out.
  save(visit("late", nine.add(14h)));  // 23:00
  save(visit("early", nine));
  save(visit("next-day", nine.add(24h)));
  const auto day = runTask(repo_->getAppointmentsForDate(nine));
  ASSERT_EQ(day.size(), 2);
  EXPECT_EQ(day[0].id, "early");
  EXPECT_EQ(day[1].id, "late");
  ASSERT_TRUE(day[0].patient);
  EXPECT_EQ(day[0].patient->lastName, "Ahmadi");
  // The first entry is cancelled by its display word although its code says scheduled, and it
  // isn't counted. The other two share a clinic day, so the map has one key with the value 2.
  const auto counts = OfflineAppointmentRepository::countLiveVisitsByDay(
      {{nine, "Cancelled", "scheduled"}, {nine, "Scheduled", "arrived"}, {nine.add(1h), "Scheduled", "scheduled"}});
  EXPECT_EQ(counts, (QMap<DateTime, int>{{ClinicClock::dayOf(nine), 2}}));
}

TEST_F(AppointmentRepositoryTest, PulledRows) {
  const QString stamp = SyncDate::toIso(nine);
  const auto apply = [this](Json row) {
    run([row](Connection& c) { OfflineAppointmentRepository::applyRemote(c, row); });
  };
  // Carries no `status`, to show that the display word is worked out when a pulled row lacks it.
  const Json base{{"id", "a1"},
                  {"patient_id", "p1"},
                  {"start_time", stamp.toStdString()},
                  {"end_time", stamp.toStdString()},
                  {"operatory_id", "Chair 1"},
                  {"visit_status", "arrived"},
                  {"clinic_id", "c1"},
                  {"updated_at", stamp.toStdString()},
                  {"type_code", "exam"}};
  apply(base);
  EXPECT_EQ(row("a1").status, "Arrived");  // no display word: it follows the code
  EXPECT_EQ(row("a1").typeCode, "exam");

  // Without a readable stamp or start, or an id: skipped, never stamped now.
  for (const char* key : {"updated_at", "start_time", "id"}) {
    Json broken = base;
    broken["id"] = "broken";
    // A missing id is tested by leaving the key out; the two dates are tested with text that
    // doesn't parse.
    if (std::string(key) == "id") broken.erase("id");
    else broken[key] = "not a date";
    apply(broken);
  }
  EXPECT_EQ(run([](Connection& c) { return c.selectRows<AppointmentsTable>().size(); }), 1u);

  Json older = base;
  // One hour older than the stored row, so it is ignored. The row after it has an equal stamp and
  // is applied: the stored row wins only when it is newer.
  older["updated_at"] = SyncDate::toIso(nine.subtract(1h)).toStdString();
  older["notes"] = "older";
  apply(older);
  EXPECT_EQ(row("a1").notes, std::nullopt);
  Json same = base;
  same.erase("type_code");
  same["notes"] = "same stamp";
  apply(same);
  EXPECT_EQ(row("a1").notes, "same stamp");
  EXPECT_EQ(row("a1").typeCode, "exam");  // a row without the key keeps the local type
  // A `__deleted` row takes the local row out of the table altogether, unlike a local delete,
  // which marks it. It needs no stamp to be applied.
  apply(Json{{"id", "a1"}, {"__deleted", true}});
  EXPECT_EQ(run([](Connection& c) { return c.selectRows<AppointmentsTable>().size(); }), 0u);
}

TEST_F(AppointmentRepositoryTest, SeriesAreCreatedDeletedAndMerged) {
  AppointmentSeries s{.id = "s1",
                      .patientId = "p1",
                      .operatoryId = "Chair 1",
                      .frequency = " Monthly",
                      .recurInterval = 2,
                      .occurrenceCount = 6,
                      .startDate = nine,
                      .durationMinutes = 45,
                      .createdAt = nine};
  runTask(series_->createSeries(s));
  const auto read = runTask(series_->getSeries("s1"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->frequency, "monthly");
  EXPECT_EQ(read->occurrenceCount, 6);
  runTask(series_->deleteSeries("s1"));
  EXPECT_FALSE(runTask(series_->getSeries("s1")));
  const auto payloads = queued("appointment_series");
  ASSERT_EQ(payloads.size(), 2u);
  // The delete is sent with the row's other columns because its insert is still waiting in the
  // outbox.
  EXPECT_EQ(payloads[1]["deleted"], true);
  EXPECT_EQ(payloads[1]["duration_minutes"], 45);  // the whole row goes with the delete,
  EXPECT_EQ(payloads[0].count("changed_columns"), 0u);
  EXPECT_EQ(payloads[1].value("changed_columns", Json()),
            Json::array({"deleted"}));  // naming the one column it changes
  // Unlike `deleteAppointment()`, a delete of an unknown series queues nothing.
  runTask(series_->deleteSeries("unknown"));
  EXPECT_EQ(queued("appointment_series").size(), 2u);

  const std::string stamp = SyncDate::toIso(nine).toStdString();
  run([stamp](Connection& c) {
    // Leaves out length, interval and frequency, which are filled with 60 minutes, 1 and weekly. A
    // missing start date gets no such default, so s3 below is skipped.
    OfflineAppointmentSeriesRepository::applyRemote(c, Json{{"id", "s2"},
                                                            {"patient_id", "p1"},
                                                            {"operatory_id", "Chair 2"},
                                                            {"start_date", stamp},
                                                            {"clinic_id", "c1"},
                                                            {"updated_at", stamp}});
    OfflineAppointmentSeriesRepository::applyRemote(
        c, Json{{"id", "s3"}, {"patient_id", "p1"}, {"clinic_id", "c1"}, {"updated_at", stamp}});
  });
  const auto pulled = runTask(series_->getSeries("s2"));
  ASSERT_TRUE(pulled);
  EXPECT_EQ(pulled->durationMinutes, 60);
  EXPECT_EQ(pulled->recurInterval, 1);
  EXPECT_EQ(pulled->frequency, "weekly");
  EXPECT_FALSE(runTask(series_->getSeries("s3")));  // no start: skipped, not booked for now
}

TEST_F(AppointmentRepositoryTest, ALongListJoinsEveryPatientAndLeavesOutTheArchivedOnes) {
  // More requests than one statement binds patients for, each of its own patient.
  constexpr int kCount = 1201;
  run([](Connection& db) {
    // One transaction for all 2402 inserts, since committing each of them by itself would be slow.
    db.transaction([](Connection& c) {
      const DateTime at = DateTime::local(2024, 1, 1);
      for (int i = 0; i < kCount; ++i) {
        auto patient = PatientsCompanion::insert(QStringLiteral("lp-%1").arg(i), QStringLiteral("Name%1").arg(i),
                                                 QStringLiteral("Long"), "c1", at, at);
        if (i % 7 == 3) patient.status = QStringLiteral("archived");
        c.insert(patient);
        const DateTime created = at.add(std::chrono::minutes(i));
        c.insert(AppointmentRequestsCompanion::insert(QStringLiteral("lr-%1").arg(i), QStringLiteral("lp-%1").arg(i),
                                                      created, "c1", created));
      }
    });
  });
  const QList<AppointmentRequest> listed = runTask(requests_->getRequests());
  int expected = 0;
  for (int i = 0; i < kCount; ++i) expected += i % 7 == 3 ? 0 : 1;
  ASSERT_EQ(listed.size(), expected);
  for (const AppointmentRequest& r : listed) {
    ASSERT_TRUE(r.patient) << r.id.toStdString();
    // Guards against patients being joined to the wrong request when the ids are fetched in
    // several batches. `mid(3)` cuts the lp- prefix, so lp-12 has to bring Name12.
    EXPECT_EQ(r.patient->id, r.patientId);
    EXPECT_EQ(r.patient->firstName, QStringLiteral("Name") + r.patientId.mid(3));
  }
}

TEST_F(AppointmentRepositoryTest, RequestsAreListedSavedAndMoved) {
  run([](Connection& c) {
    const DateTime at = DateTime::local(2024, 1, 1);
    auto archived = PatientsCompanion::insert("p2", "Reza", "Karimi", "c1", at, at);
    archived.status = QStringLiteral("archived");
    c.insert(archived);
  });
  const auto request = [this](const QString& id, const QString& patient, int day, const QString& priority) {
    AppointmentRequest r;
    r.id = id;
    r.patientId = patient;
    r.priority = priority;
    r.createdAt = nine.add(std::chrono::hours(24 * day));
    return r;
  };
  EXPECT_TRUE(runTask(requests_->saveRequest(request("normal", "p1", 0, "normal"))));
  EXPECT_TRUE(runTask(requests_->saveRequest(request("urgent-late", "p1", 2, "urgent"))));
  // Its patient isn't stored here. The request must still be listed, just without a patient,
  // whereas the one of the archived patient p2 is hidden.
  EXPECT_TRUE(runTask(requests_->saveRequest(request("urgent-early", "newcomer", 1, "urgent"))));
  EXPECT_TRUE(runTask(requests_->saveRequest(request("archived", "p2", 0, "urgent"))));
  AppointmentRequest online = request("online", "", 3, "normal");
  online.source = "public";
  EXPECT_TRUE(runTask(requests_->saveRequest(online)));
  // An online request has no patient yet. The empty id is sent as null, since an empty text would
  // look like a reference to a patient.
  EXPECT_TRUE(queued("appointment_requests").back()["patient_id"].is_null());

  QStringList ids;
  for (const auto& r : runTask(requests_->getRequests())) ids << r.id;
  // Urgent requests come before normal ones, and within one priority the older comes first: day 1,
  // day 2, then day 0, day 3.
  EXPECT_EQ(ids, (QStringList{"urgent-early", "urgent-late", "normal", "online"}));
  // Asking for it by id hides it too, not just the list.
  EXPECT_FALSE(runTask(requests_->getRequest("archived")));
  EXPECT_FALSE(runTask(requests_->getRequest("urgent-early"))->patient);  // its patient is not on this device

  // A stored request changes only its own wishes; its insert still waits, so the whole row goes.
  AppointmentRequest edited = request("normal", "p1", 0, "urgent");
  // Saving a stored request takes over the priority but neither the status nor the contact name,
  // so a form held open for long can't undo a booking. The status has its own methods.
  edited.status = "cancelled";
  edited.contactName = "someone else";
  EXPECT_TRUE(runTask(requests_->saveRequest(edited)));
  const auto stored = *runTask(requests_->getRequest("normal"));
  EXPECT_EQ(stored.priority, "urgent");
  EXPECT_EQ(stored.status, "waiting");
  EXPECT_EQ(stored.contactName, "");
  EXPECT_TRUE(queued("appointment_requests").back().contains("source"));

  // The insert must be gone from the outbox, or `markBooked()` would send the whole row and the
  // exact comparison below would fail.
  clearOutbox();
  EXPECT_TRUE(runTask(requests_->markBooked("normal", QString("a1"))));
  // Over the request this device holds: what the mark changes, each over what it held.
  EXPECT_EQ(queued("appointment_requests").back(),
            (Json{{"id", "normal"},
                  {"status", "scheduled"},
                  {"appointment_id", "a1"},
                  {"clinic_id", "c1"},
                  {"updated_at", queued("appointment_requests").back()["updated_at"]},
                  {"changed_columns", {"status", "appointment_id"}},
                  {"changed_from", {{"status", "waiting"}, {"appointment_id", nullptr}}}}));
  // Returns how many requests it moved: those linked to a1 that hold the first status. The second
  // call finds none, because the request is already waiting.
  EXPECT_EQ(runTask(requests_->moveLinked("a1", "scheduled", "waiting")), 1);
  EXPECT_EQ(runTask(requests_->getRequest("normal"))->status, "waiting");
  EXPECT_EQ(runTask(requests_->moveLinked("a1", "scheduled", "waiting")), 0);

  runTask(requests_->deleteRequest("ghost"));
  // The four keys of a bare tombstone, as for an unknown visit.
  EXPECT_EQ(queued("appointment_requests").back().size(), 4u);
  runTask(requests_->deleteRequest("normal"));
  // While deleted, a request refuses both a status change and a save. `restoreRequest()` is the
  // way back, so a form still open can't revive it.
  EXPECT_FALSE(runTask(requests_->setStatus("normal", "cancelled")));
  EXPECT_FALSE(runTask(requests_->saveRequest(request("normal", "p1", 0, "normal"))));
  runTask(requests_->restoreRequest("normal"));
  EXPECT_TRUE(runTask(requests_->getRequest("normal")));
}

// Visit types are clinic-wide: changing them needs the settings right.
TEST_F(AppointmentRepositoryTest, TypesNeedTheSettingsRight) {
  OfflineAppointmentTypeRepository types(*db_, *engine_, session_, *permissions_);
  AppointmentType exam;
  // The id is made from clinic and code, as in c1:builtin:exam, so two devices that override the
  // same built-in type write the same row.
  exam.id = AppointmentType::overrideId("c1", "exam");
  exam.code = "exam";
  exam.kind = AppointmentKind::exam;
  exam.builtIn = true;
  exam.active = false;
  EXPECT_THROW(runTask(types.saveType(exam)), AccessRefused);
  // The repository already built sees the new role, because it holds the session by reference and
  // checks the right on each write.
  session_.role = UserRole::owner;
  runTask(types.saveType(exam));
  const auto stored = runTask(types.getOverrides());
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored[0].id, "c1:builtin:exam");
  EXPECT_FALSE(stored[0].active);
  EXPECT_EQ(queued("appointment_types").back()["kind"], "exam");

  // Going back to the built-in type means deleting the clinic's override, which is also queued so
  // that other devices drop it.
  runTask(types.resetToLibrary("exam"));
  EXPECT_TRUE(runTask(types.getOverrides()).isEmpty());
  EXPECT_EQ(queued("appointment_types").back()["deleted"], true);
  runTask(types.resetToLibrary("exam"));  // nothing stored: nothing queued
  EXPECT_EQ(queued("appointment_types").size(), 2u);

  const std::string stamp = SyncDate::toIso(nine).toStdString();
  run([stamp](Connection& c) {
    // Color, active flag and minutes are missing, not unreadable, so they are filled with defaults
    // and the row is stored.
    OfflineAppointmentTypeRepository::applyRemote(
        c, Json{{"id", "t1"}, {"code", "custom_1"}, {"clinic_id", "c1"}, {"updated_at", stamp}});
  });
  const auto pulled = runTask(types.getOverrides());
  ASSERT_EQ(pulled.size(), 1);
  EXPECT_EQ(pulled[0].color, 0xFF6B7280u);
  EXPECT_TRUE(pulled[0].active);
  EXPECT_EQ(pulled[0].defaultMinutes, 30);
}

// A pulled visit type or series whose number does not read is skipped with a
// log line: never cast out of range, never written with a default in its place.
TEST_F(AppointmentRepositoryTest, PulledTypesAndSeriesWithAnUnreadableNumberAreSkipped) {
  const std::string stamp = SyncDate::toIso(nine).toStdString();
  struct UnreadableNumber {
    const char* table;
    const char* key;
    Json value;
  };
  // Covers numbers too large for their column and texts that are no number. For example, 1e19 is
  // beyond a signed 64-bit integer, whose largest value is about 9.2e18, and casting such a double
  // would be undefined.
  const UnreadableNumber cases[] = {
      {"appointment_types", "color", 1e30},
      {"appointment_types", "default_minutes", -1e300},
      {"appointment_types", "sort_order", "first"},
      {"appointment_series", "recur_interval", 1e19},
      {"appointment_series", "occurrence_count", "six"},
      {"appointment_series", "duration_minutes", -1e30},
  };
  int n = 0;
  for (const UnreadableNumber& u : cases) {
    // A fresh id for each case, so a row or a log line left by an earlier case can't satisfy the
    // checks.
    const std::string id = "bad-" + std::to_string(n++);
    const bool type = std::string(u.table) == "appointment_types";
    // Everything but the one bad value is complete, so that value is the only reason to skip the
    // row.
    Json pulled =
        type ? Json{{"id", id}, {"code", "custom_" + id}, {"clinic_id", "c1"}, {"updated_at", stamp}}
             : Json{{"id", id},          {"patient_id", "p1"}, {"operatory_id", "Chair 1"}, {"start_date", stamp},
                    {"clinic_id", "c1"}, {"updated_at", stamp}};
    pulled[u.key] = u.value;
    const auto stored = run([type, pulled](Connection& c) {
      if (type) {
        OfflineAppointmentTypeRepository::applyRemote(c, pulled);
        return c.selectOne<AppointmentTypesTable>("WHERE id = ?", {pulled["id"].get<QString>()}).has_value();
      }
      OfflineAppointmentSeriesRepository::applyRemote(c, pulled);
      return c.selectOne<AppointmentSeriesTable>("WHERE id = ?", {pulled["id"].get<QString>()}).has_value();
    });
    EXPECT_FALSE(stored) << u.table << " " << u.key;
    // Relies on the skip message being the last line logged, so nothing may log between
    // `applyRemote()` and this point.
    const QString logged = AppLogger::recentLines().last();
    EXPECT_TRUE(logged.contains(QString::fromStdString(id))) << u.key << ": " << logged.toStdString();
    EXPECT_TRUE(logged.contains(QStringLiteral("unreadable %1 skipped").arg(QLatin1String(u.key)))) << u.key;
  }
}

// The visit's cancellation sends its booked request back to the waitlist, and back again.
TEST_F(AppointmentRepositoryTest, WaitlistHookFollowsTheVisit) {
  // Registered in this test alone; in the others a change to a visit leaves requests as they are.
  listeners_.add(std::make_shared<WaitlistVisitHook>(*requests_));
  AppointmentRequest r;
  r.id = "r1";
  r.patientId = "p1";
  r.createdAt = nine;
  runTask(requests_->saveRequest(r));
  save(visit("a1", nine));
  runTask(requests_->markBooked("r1", QString("a1")));
  const auto status = [this] { return runTask(requests_->getRequest("r1"))->status; };
  runTask(repo_->setVisitStatus("a1", "cancelled"));
  EXPECT_EQ(status(), "waiting");
  // Works because the cancellation changed just the status and kept the request's link to a1.
  // Without the link the hook couldn't tell which request to book again.
  runTask(repo_->setVisitStatus("a1", "scheduled"));
  EXPECT_EQ(status(), "scheduled");
  runTask(repo_->deleteAppointment("a1"));
  EXPECT_EQ(status(), "waiting");
}

TEST_F(AppointmentRepositoryTest, PulledRequestsKeepOrClearTheirVisit) {
  const std::string stamp = SyncDate::toIso(nine).toStdString();
  const auto apply = [this](Json row) {
    run([row](Connection& c) { OfflineAppointmentRequestRepository::applyRemote(c, row); });
  };
  apply(Json{{"id", "r1"}, {"appointment_id", "a1"}, {"clinic_id", "c1"}, {"updated_at", stamp}});
  // The key `appointment_id` is absent, which means not mentioned, so the stored link stays. An
  // explicit null, as in the next row applied, clears it.
  apply(Json{{"id", "r1"}, {"reason", "pain"}, {"clinic_id", "c1"}, {"updated_at", stamp}});
  auto r = *runTask(requests_->getRequest("r1"));
  EXPECT_EQ(r.reason, "pain");
  EXPECT_EQ(r.status, "waiting");
  EXPECT_EQ(run([](Connection& c) { return c.selectOne<AppointmentRequestsTable>("WHERE id = 'r1'")->appointmentId; }),
            "a1");
  apply(Json{{"id", "r1"}, {"appointment_id", nullptr}, {"clinic_id", "c1"}, {"updated_at", stamp}});
  EXPECT_EQ(run([](Connection& c) { return c.selectOne<AppointmentRequestsTable>("WHERE id = 'r1'")->appointmentId; }),
            std::nullopt);
  apply(Json{{"id", "r2"}, {"clinic_id", "c1"}});  // no stamp: skipped
  EXPECT_FALSE(runTask(requests_->getRequest("r2")));
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// Guarded writes change a row only while it holds what the writer saw; a change made meanwhile stays.
TEST_F(AppointmentRepositoryTest, GuardedWritesLeaveAChangeMadeMeanwhile) {
  AppointmentRequest r;
  r.id = QStringLiteral("g1");
  r.patientId = QStringLiteral("p1");
  r.createdAt = nine;
  ASSERT_TRUE(runTask(requests_->saveRequest(r)));

  struct Case {
    const char* from;
    const char* to;
    GuardedWrite outcome;
    const char* after;
  };
  // The cases run in order on one request, each starting from what the one before left. The second
  // expects waiting but finds cancelled, so it answers changed and leaves the row alone.
  const Case cases[] = {
      {"waiting", "cancelled", GuardedWrite::written, "cancelled"},
      {"waiting", "waiting", GuardedWrite::changed, "cancelled"},  // the undo of a request booked since
      {"cancelled", "waiting", GuardedWrite::written, "waiting"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    const std::size_t before = queued("appointment_requests").size();
    EXPECT_EQ(runTask(requests_->setStatusFrom(r.id, QString::fromLatin1(c.from), QString::fromLatin1(c.to))),
              c.outcome);
    EXPECT_EQ(runTask(requests_->getRequest(r.id))->status, QString::fromLatin1(c.after));
    // One more entry for a write that happened and none for a refused one, so a guard that fails
    // sends nothing to the server.
    EXPECT_EQ(queued("appointment_requests").size(), before + (c.outcome == GuardedWrite::written ? 1 : 0));
  }
  EXPECT_EQ(runTask(requests_->setStatusFrom(QStringLiteral("ghost"), QStringLiteral("waiting"),
                                             QStringLiteral("cancelled"))),
            GuardedWrite::gone);

  // A restore brings back only a request that is still deleted.
  EXPECT_FALSE(runTask(requests_->restoreRequest(r.id)));
  runTask(requests_->deleteRequest(r.id));
  // A deleted request answers gone and not changed, even though its status is still the one the
  // caller expects.
  EXPECT_EQ(runTask(requests_->setStatusFrom(r.id, QStringLiteral("waiting"), QStringLiteral("cancelled"))),
            GuardedWrite::gone);
  EXPECT_TRUE(runTask(requests_->restoreRequest(r.id)));
  EXPECT_FALSE(runTask(requests_->restoreRequest(r.id)));
  EXPECT_FALSE(runTask(requests_->restoreRequest(QStringLiteral("ghost"))));

  // A visit's answer: only over the answer the writer recorded.
  save(visit("v1", nine));
  EXPECT_EQ(runTask(repo_->setConfirmationStatusFrom("v1", "unconfirmed", "left_message")), GuardedWrite::written);
  EXPECT_EQ(row("v1").confirmationStatus, "left_message");
  ASSERT_TRUE(runTask(repo_->setConfirmationStatus("v1", "confirmed")));  // another answer meanwhile
  // The caller expects the left-message answer, but the visit has been confirmed since, so the
  // undo must not overwrite it.
  EXPECT_EQ(runTask(repo_->setConfirmationStatusFrom("v1", " Left-Message ", "unconfirmed")), GuardedWrite::changed);
  EXPECT_EQ(row("v1").confirmationStatus, "confirmed");
  runTask(repo_->deleteAppointment("v1"));
  // The expected answer matches what the visit held, so it is the deletion alone that leads to
  // gone.
  EXPECT_EQ(runTask(repo_->setConfirmationStatusFrom("v1", "confirmed", "declined")), GuardedWrite::gone);
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// An editor's save merges what its member changed over the visit as the
// write finds it: a note another device's pull stores between the save's
// first read and its write stays, and the save names only its own column.
TEST_F(AppointmentRepositoryTest, AnEditorsSaveKeepsANoteStoredWhileItWrites) {
  // The visit as the editor loaded it. `saveAppointmentEdit()` gets it next to the edited copy,
  // and what differs between them, here the chair, is what the member changed.
  const Appointment opened = visit("v1", nine);
  save(opened);
  Appointment edited = opened;
  edited.operatoryId = QStringLiteral("Chair 2");
  // The task runs until it waits for its first read of the visit; the pulled
  // note is queued behind that read and lands before the save's write.
  QCoro::Task<> saving = repo_->saveAppointmentEdit(edited, opened);
  QCoro::Task<> pulled = db_->run([](Connection& c) {
    // Sets just the id, the note and the stamp. Columns not set in a companion stay out of the
    // UPDATE, so the pull itself doesn't touch the chair.
    AppointmentsCompanion change;
    change.id = QStringLiteral("v1");
    change.notes = std::optional<QString>(QStringLiteral("bring the old films"));
    change.updatedAt = DateTime::now();
    c.update(change);
  });
  // Both tasks are already under way, so the order of these two waits doesn't decide which write
  // lands first.
  runTask(std::move(saving));
  runTask(std::move(pulled));
  EXPECT_EQ(row("v1").operatoryId, QStringLiteral("Chair 2"));
  EXPECT_EQ(row("v1").notes, std::optional<QString>(QStringLiteral("bring the old films")));
  const Json sent = queued().back();
  // If the save also named `notes`, it would send the editor's old empty note over the one from
  // the other device.
  EXPECT_EQ(sent.value("changed_columns", Json()), Json::array({"operatory_id"})) << sent.dump();
}

}  // namespace
}  // namespace qiv::test
