// The watched reads of the schedule: a local write, a pulled row and a
// deletion reach an open watch without a reload; each watch keeps to its own
// day, range, patient or clinic.

#include "appointment_store_fixture.h"
#include "core/di/service_registry.h"
#include "data/appointments/treatment_plan_visits.h"

#include <QTest>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

class AppointmentWatchTest : public AppointmentRepositoryTest {
 protected:
  using DayCounts = QMap<DateTime, int>;
  template <typename T>
  static bool settlesOn(ValueWatch<T>& watch, const std::function<bool(const T&)>& ok) {
    return waitUntil([&] { return watch.value() && ok(*watch.value()); }, 5s);
  }
  static QStringList ids(const QList<Appointment>& list) {
    QStringList out;
    for (const auto& a : list) out << a.id;
    return out;
  }
  void pull(Json row) {
    run([row](Connection& c) { OfflineAppointmentRepository::applyRemote(c, row); });
  }
  Json pulled(const QString& id, const DateTime& start, const QString& clinic = "c1") const {
    const std::string stamp = SyncDate::toIso(nine).toStdString();
    return Json{{"id", id},
                {"patient_id", "p1"},
                {"start_time", SyncDate::toIso(start).toStdString()},
                {"end_time", SyncDate::toIso(start.add(30min)).toStdString()},
                {"operatory_id", "Chair 1"},
                {"status", "Scheduled"},
                {"visit_status", "scheduled"},
                {"clinic_id", clinic},
                {"updated_at", stamp}};
  }
};

TEST_F(AppointmentWatchTest, ADayFollowsWritesPullsAndDeletionsOfThatDayOnly) {
  const DateTime day = DateTime::local(2024, 5, 6);
  auto watch = repo_->watchAppointmentsForDate(day);
  ASSERT_TRUE(settlesOn<QList<Appointment>>(*watch, [](const auto& l) { return l.isEmpty(); }));

  save(visit("late", nine.add(3h)));
  save(visit("early", nine));
  save(visit("next-day", nine.add(24h)));
  // Ending at midnight, it holds nothing of the day.
  save(visit("day-before", DateTime::local(2024, 5, 5, 23, 30)));
  ASSERT_TRUE(settlesOn<QList<Appointment>>(*watch, [](const auto& l) {
    return ids(l) == QStringList{"early", "late"};
  }));
  EXPECT_EQ(watch->value()->front().patient->firstName, "Sara") << "the patient is joined";

  // A pulled visit of the day arrives as well; a deleted one leaves.
  pull(pulled("pulled", nine.add(1h)));
  ASSERT_TRUE(settlesOn<QList<Appointment>>(*watch, [](const auto& l) {
    return ids(l) == QStringList{"early", "pulled", "late"};
  }));
  runTask(repo_->deleteAppointment("early"));
  ASSERT_TRUE(settlesOn<QList<Appointment>>(*watch, [](const auto& l) {
    return ids(l) == QStringList{"pulled", "late"};
  }));

  // A patient's new name reaches the open day.
  run([](Connection& c) { c.execute("UPDATE patients SET first_name = 'Sarah' WHERE id = 'p1'"); });
  ASSERT_TRUE(settlesOn<QList<Appointment>>(
      *watch, [](const auto& l) { return !l.isEmpty() && l.front().patient->firstName == "Sarah"; }));

  // Moving a visit out of the day takes it out of the day's watch.
  Appointment moved = visit("late", nine.add(48h));
  save(moved);
  ASSERT_TRUE(settlesOn<QList<Appointment>>(*watch, [](const auto& l) { return ids(l) == QStringList{"pulled"}; }));
}

TEST_F(AppointmentWatchTest, APatientsVisitsAndARangeKeepTheirOrder) {
  run([](Connection& c) {
    c.insert(PatientsCompanion::insert("p2", "Reza", "Karimi", "c1", DateTime::local(2024, 1, 1),
                                       DateTime::local(2024, 1, 1)));
  });
  auto mine = repo_->watchAppointmentsForPatient("p1");
  auto week = repo_->watchAppointmentsBetween(DateTime::local(2024, 5, 4), DateTime::local(2024, 5, 11));
  save(visit("a", nine));
  save(visit("b", nine.add(72h)));
  save(visit("out-of-range", nine.add(24h * 9)));
  Appointment other = visit("other", nine.add(1h));
  other.patientId = "p2";
  save(other);
  ASSERT_TRUE(settlesOn<QList<Appointment>>(*mine, [](const auto& l) {
    return ids(l) == QStringList{"out-of-range", "b", "a"};
  })) << "newest first";
  ASSERT_TRUE(settlesOn<QList<Appointment>>(*week, [](const auto& l) {
    return ids(l) == QStringList{"a", "other", "b"};
  })) << "by start";
}

TEST_F(AppointmentWatchTest, DayCountsLeaveOutCancelledMissedAndOtherClinicsVisits) {
  auto counts = repo_->watchVisitCountsBetween(DateTime::local(2024, 5, 1), DateTime::local(2024, 6, 1));
  ASSERT_TRUE(settlesOn<DayCounts>(*counts, [](const auto& m) { return m.isEmpty(); }));
  save(visit("a", nine));
  save(visit("b", nine.add(1h)));
  save(visit("c", nine.add(24h)));
  save(visit("cancelled", nine.add(2h)));
  runTask(repo_->setVisitStatus("cancelled", "cancelled"));
  save(visit("missed", nine.add(3h)));
  runTask(repo_->setVisitStatus("missed", "no_show"));
  // Older data: a cancelled display word under a scheduled code is not counted; an arrival always is.
  Json legacy = pulled("legacy", nine.add(4h));
  legacy["status"] = "Cancelled";
  pull(legacy);
  Json arrived = pulled("arrived", nine.add(5h));
  arrived["status"] = "Cancelled";
  arrived["visit_status"] = "arrived";
  pull(arrived);
  pull(pulled("elsewhere", nine.add(6h), "c2"));
  const DayCounts expected{{DateTime::local(2024, 5, 6), 3}, {DateTime::local(2024, 5, 7), 1}};
  ASSERT_TRUE(settlesOn<DayCounts>(*counts, [&](const auto& m) { return m == expected; })) << counts->value()->size();
}

TEST_F(AppointmentWatchTest, TheClinicsStoredTypesFollowTheirSaves) {
  session_.role = UserRole::owner;
  OfflineAppointmentTypeRepository types(*db_, *engine_, session_, *permissions_);
  auto watch = types.watchOverrides();
  ASSERT_TRUE(settlesOn<QList<AppointmentType>>(*watch, [](const auto& l) { return l.isEmpty(); }));
  AppointmentType own;
  own.id = "t1";
  own.code = "custom_abcd1234";
  own.nameEn = "Whitening";
  runTask(types.saveType(own));
  ASSERT_TRUE(settlesOn<QList<AppointmentType>>(
      *watch, [](const auto& l) { return l.size() == 1 && l[0].nameEn == "Whitening"; }));
}

// A booked request is closed into its visit, or only marked scheduled when the booking named none.
TEST_F(AppointmentWatchTest, ABookedRequestIsClosed) {
  for (const char* id : {"r1", "r2"}) {
    AppointmentRequest r;
    r.id = id;
    r.patientId = "p1";
    r.createdAt = nine;
    runTask(requests_->saveRequest(r));
  }
  save(visit("a1", nine));
  EXPECT_TRUE(runTask(markRequestBooked(*requests_, "r1", runTask(repo_->getAppointmentsForDate(nine)).front())));
  EXPECT_TRUE(runTask(markRequestBooked(*requests_, "r2", std::nullopt)));
  EXPECT_FALSE(runTask(markRequestBooked(*requests_, "ghost", std::nullopt)));
  const auto linked = [this](const QString& id) {
    return run(
        [id](Connection& c) { return c.selectOne<AppointmentRequestsTable>("WHERE id = ?", {id})->appointmentId; });
  };
  EXPECT_EQ(runTask(requests_->getRequest("r1"))->status, "scheduled");
  EXPECT_EQ(linked("r1"), QString("a1"));
  EXPECT_EQ(runTask(requests_->getRequest("r2"))->status, "scheduled");
  EXPECT_EQ(linked("r2"), std::nullopt);
  // Closed into the visit, it follows the visit back to the waitlist.
  listeners_.add(std::make_shared<WaitlistVisitHook>(*requests_));
  runTask(repo_->setVisitStatus("a1", "cancelled"));
  EXPECT_EQ(runTask(requests_->getRequest("r1"))->status, "waiting");
  EXPECT_EQ(runTask(requests_->getRequest("r2"))->status, "scheduled");
}

// Completing a plan's visit moves the plan on through the registered plans, or
// through the stand-in that says plans are not available.
TEST(TreatmentPlanVisitsTest, TheRegisteredPlansOrTheStandIn) {
  class RecordingPlans : public TreatmentPlanVisits {
   public:
    QCoro::Task<> startVisit(QString planId, int visitNumber) override {
      started.push_back({planId, visitNumber});
      co_return;
    }
    std::vector<std::pair<QString, int>> started;
  };
  EXPECT_FALSE(NoTreatmentPlanVisits().available());
  ServiceRegistry registry;
  const PlanVisitStarter start = planVisitStarter(registry);
  runTask(start("plan-1", 2));  // nothing registered: nothing moves, nothing fails
  auto plans = std::make_unique<RecordingPlans>();
  RecordingPlans* recorded = plans.get();
  registry.registerSingleton<TreatmentPlanVisits>(std::move(plans));
  runTask(start("plan-1", 3));
  EXPECT_EQ(recorded->started, (std::vector<std::pair<QString, int>>{{"plan-1", 3}}));
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// Cancelling a series takes its remaining visits and its record in one change; what is past or over stays.
TEST_F(AppointmentWatchTest, CancellingASeriesTakesWhatIsLeftInOneChange) {
  runTask(series_->createSeries(AppointmentSeries{.id = "s1",
                                                  .patientId = "p1",
                                                  .operatoryId = "Chair 1",
                                                  .frequency = "weekly",
                                                  .recurInterval = 1,
                                                  .occurrenceCount = 5,
                                                  .startDate = nine,
                                                  .durationMinutes = 30,
                                                  .createdAt = nine}));
  const DateTime now = nine.add(24h * 7);
  const auto inSeries = [this](const QString& id, const DateTime& start) {
    Appointment a = visit(id, start);
    a.seriesId = QStringLiteral("s1");
    save(a);
  };
  inSeries("past", nine);
  inSeries("now", now);
  inSeries("next", now.add(24h * 7));
  inSeries("later", now.add(24h * 14));
  inSeries("done-early", now.add(24h * 21));
  runTask(repo_->setVisitStatus("done-early", "completed"));
  save(visit("other", now.add(24h)));
  clearOutbox();
  second_->deleted.clear();

  // Without the scheduling right nothing of it is written.
  session_.role = UserRole::lab;
  EXPECT_THROW(runTask(repo_->cancelSeries("s1", now)), AccessRefused);
  EXPECT_TRUE(queued().empty());
  EXPECT_TRUE(runTask(series_->getSeries("s1")).has_value());
  session_.role = UserRole::receptionist;

  EXPECT_EQ(runTask(repo_->cancelSeries("s1", now)), 2);
  QStringList live;
  for (const auto& a : runTask(repo_->getAppointmentsForPatient("p1"))) live << a.id;
  EXPECT_EQ(live, (QStringList{"done-early", "other", "now", "past"}));
  EXPECT_FALSE(runTask(series_->getSeries("s1")).has_value());
  // One transaction queued both tables: the visits' deletions, then the whole series row.
  const auto visits = queued("appointments");
  ASSERT_EQ(visits.size(), 2u);
  EXPECT_EQ(visits[0]["id"], "next");
  EXPECT_EQ(visits[1]["deleted"], true);
  const auto seriesRows = queued("appointment_series");
  ASSERT_EQ(seriesRows.size(), 1u);
  EXPECT_EQ(seriesRows[0]["deleted"], true);
  EXPECT_EQ(seriesRows[0]["occurrence_count"], 5);
  ASSERT_EQ(second_->deleted.size(), 2u);
  EXPECT_EQ(second_->deleted[0].id, "next");

  // Nothing left: nothing written.
  EXPECT_EQ(runTask(repo_->cancelSeries("s1", now)), 0);
  EXPECT_EQ(queued("appointment_series").size(), 1u);
}

}  // namespace
}  // namespace qiv::test
