// Two desks of a clinic in Tehran over the local backend mark the same visit
// apart: one desk's mark reaches the server first, the other's is refused and
// waits on that desk's sync sheet for its member's choice. The sheet shows
// the choice as the two acts the desks did, one line each, in the screen's
// words and digits and at the clinic's time of day, and a choice keeps or
// forgets every column the act wrote.

#include "core/utils/clinic_clock.h"
#include "core/utils/clock.h"
#include "core/utils/device_zone.h"
#include "core/utils/money_context.h"
#include "data/appointments/appointment_rows.h"
#include "data/appointments/offline_appointment_repository.h"
#include "data/local/connection.h"
#include "data/local/tables/appointments_table.h"
#include "domain/entities/status_codes.h"
#include "presentation/features/sync_status/both_changed_words.h"
#include "presentation/features/sync_status/sync_status_sheet.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"

#include <QApplication>
#include <QTest>
#include <cctype>

namespace qiv::test {
namespace {

class MarkDesk : public PatientDevice {
 public:
  MarkDesk(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : PatientDevice(storePath, standIn, member, role) {
    appointments = std::make_unique<OfflineAppointmentRepository>(*db, *engine, session, *permissions, listeners);
  }
  ~MarkDesk() override {
    stop();
    appointments.reset();
  }
  void mark(const QString& id, const QString& status) {
    const VisitStatusWritten w =
        runTask(appointments->setVisitStatusFrom({id, VisitStatus::scheduled, status, std::nullopt}));
    EXPECT_EQ(w.outcome, GuardedWrite::written) << status.toStdString();
  }
  Appointment visit(const QString& id) {
    return appointmentFromRow(
        *run([id](Connection& c) { return c.selectOne<AppointmentsTable>(QStringLiteral("WHERE id = ?"), {id}); }));
  }
  AppointmentChangeListeners listeners;
  std::unique_ptr<OfflineAppointmentRepository> appointments;
};

struct Choice {
  const char* name;
  const QString* mine;    // this desk's mark, at 10:42
  const QString* theirs;  // the other desk's, at 10:43, on the server first
  bool fa;
  const char16_t* theirsLine;
  const char16_t* mineLine;
};

void PrintTo(const Choice& choice, std::ostream* os) { *os << choice.name; }

const Choice kChoices[] = {
    {"a no-show over a seating, in English", &VisitStatus::noShow, &VisitStatus::inChair, false,
     u"Another device: Seated in chair at 10:43", u"Yours, on this device: Marked no-show at 10:42"},
    {"a no-show over a seating, in Persian", &VisitStatus::noShow, &VisitStatus::inChair, true,
     u"دستگاه دیگر: روی یونیت نشست، ساعت ۱۰:۴۳",
     u"شما، در این دستگاه: نوبت ازدست‌رفته ثبت شد، ساعت ۱۰:۴۲"},
    {"a check-in over a cancellation, in English", &VisitStatus::arrived, &VisitStatus::cancelled, false,
     u"Another device: Cancelled at 10:43", u"Yours, on this device: Checked in at 10:42"},
    {"a seating over a no-show, in Persian", &VisitStatus::inChair, &VisitStatus::noShow, true,
     u"دستگاه دیگر: نوبت ازدست‌رفته ثبت شد، ساعت ۱۰:۴۳",
     u"شما، در این دستگاه: روی یونیت نشست، ساعت ۱۰:۴۲"},
};

class BothChangedChoiceTest : public SyncedDeviceFixture<MarkDesk>, public ::testing::WithParamInterface<Choice> {
 protected:
  void SetUp() override {
    SyncedDeviceFixture::SetUp();
    ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
  }
  void TearDown() override {
    ClinicClock::setZoneProvider({});
    applyLook(nullptr, false, false);
    SyncedDeviceFixture::TearDown();
  }
  // The desks' clock and the server's at `wall` on the clinic's today.
  void at(ClockOverride& clock, QTime wall) {
    const DateTime instant = ClinicClock::instantAt(ClinicClock::dateAndTimeOf(DateTime::now()).first, wall);
    clock.set(instant);
    standIn_->setClockOffsetSeconds(instant.difference(DateTime::now()).count() / 1'000'000);
  }
};

TEST_P(BothChangedChoiceTest, AStatusBothDesksMarkedIsOneChoiceOfTwoActsInTheScreensWordsAndTheClinicsTime) {
  const Choice& choice = GetParam();
  // The device's own zone is not the clinic's: what the sheet says is Tehran's.
  DeviceZone zone("UTC");
  ClockOverride clock(DateTime::now());
  at(clock, QTime(9, 0));
  standIn_->treatPatients(owner_.memberId);
  auto front = newDevice(QStringLiteral("front"), owner_);
  Patient sara;
  sara.id = QStringLiteral("p-1");
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = Clock::now().truncatedToSeconds();
  runTask(device_->patients->savePatient(sara, false));
  Appointment visit;
  visit.id = QStringLiteral("v-1");
  visit.patientId = sara.id;
  visit.startTime = Clock::now().add(std::chrono::hours(1)).truncatedToSeconds();
  visit.endTime = visit.startTime.add(std::chrono::minutes(30));
  visit.operatoryId = QStringLiteral("Chair 1");
  visit.createdAt = Clock::now().truncatedToSeconds();
  runTask(device_->appointments->saveAppointment(visit));
  device_->sync();
  front->sync();

  at(clock, QTime(10, 42, 5));
  device_->mark(visit.id, *choice.mine);
  at(clock, QTime(10, 43, 5));
  front->mark(visit.id, *choice.theirs);
  front->sync();
  device_->sync();
  ASSERT_EQ(device_->engine->snapshot().bothChanged > 0, true);

  auto sheet = std::make_unique<SyncStatusSheet>(SyncSheetServices::of(device_->engine.get()));
  applyLook(sheet.get(), choice.fa, false);
  sheet->resize(520, 1000);
  sheet->show();
  ASSERT_TRUE(waitUntil([&] { return !sheet->bothChangedRows().isEmpty(); }));
  // One row: the status, its older word and the arrival were one act.
  ASSERT_EQ(sheet->bothChangedRows().size(), 1);
  SyncBothChangedRow* row = sheet->bothChangedRows().front();
  EXPECT_EQ(row->theirs(), QString::fromUtf16(choice.theirsLine));
  EXPECT_EQ(row->mine(), QString::fromUtf16(choice.mineLine));
  EXPECT_TRUE(row->title().contains(u"Sara Zand")) << row->title().toStdString();

  // "Keep mine" keeps the whole act: on the server the visit is this desk's
  // mark again, its older word and arrival with it.
  QTest::mouseClick(row->keepMine(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return sheet->bothChangedRows().isEmpty(); }));
  EXPECT_EQ(device_->engine->snapshot().bothChanged, 0);
  device_->sync();
  const std::optional<Json> server = standIn_->row(QStringLiteral("appointments"), visit.id);
  ASSERT_TRUE(server);
  const Appointment here = device_->visit(visit.id);
  EXPECT_EQ(server->value("visit_status", Json()), Json(choice.mine->toStdString()));
  EXPECT_EQ(server->value("status", Json()), Json(VisitStatus::toLegacy(*choice.mine).toStdString()));
  EXPECT_EQ(server->value("arrived_at", Json()).is_null(), !VisitStatus::hasArrived(*choice.mine));
  EXPECT_EQ(here.visitStatus, *choice.mine);
}

// A fee waiting for a choice reads as money, and her own act's moment is on
// the server's clock, as the other desk's is: a desk ten minutes fast never
// says she changed it after the other desk did when she did it before.
TEST(BothChangedWords, AFeeReadsAsMoneyAndHerMomentIsOnTheServersClock) {
  DeviceZone zone("Asia/Tehran");
  both_changed::WaitingValue fee;
  fee.table = QStringLiteral("treatment_plan_items");
  fee.rowId = QStringLiteral("tp-1");
  fee.column = QStringLiteral("fee");
  fee.mine = Json(3100000.0);
  fee.theirs = Json(2800000.0);
  for (bool fa : {false, true}) {
    const QString act = bothChangedAct({fee}, true, fa, std::nullopt);
    EXPECT_TRUE(act.contains(MoneyContext(fa).money(Money::fromReal(3100000)))) << act.toStdString();
    EXPECT_FALSE(act.contains(fa ? QStringLiteral("۳۱۰۰۰۰۰") : QStringLiteral("3100000"))) << act.toStdString();
  }
  // The line is named by its procedure and tooth, as a change not kept is.
  fee.procedureCode = QStringLiteral("D2391");
  fee.procedureDescription = QStringLiteral("Composite, one surface");
  fee.tooth = 16;
  EXPECT_TRUE(bothChangedRecord(fee, false).contains(u"tooth 16")) << bothChangedRecord(fee, false).toStdString();
  EXPECT_TRUE(bothChangedRecord(fee, true).contains(u"دندان ۱۶")) << bothChangedRecord(fee, true).toStdString();
  both_changed::WaitingValue phone;
  phone.table = QStringLiteral("patients");
  EXPECT_TRUE(bothChangedRecord(phone, false).isEmpty());
  const DateTime noted = DateTime::utc(2027, 1, 2, 21, 32, 55);
  ClinicClock::setServerOffset(std::chrono::minutes(10));
  EXPECT_EQ(bothChangedOwnMoment(noted), DateTime::utc(2027, 1, 2, 21, 22, 55));
  ClinicClock::setServerOffset(std::nullopt);
  EXPECT_EQ(bothChangedOwnMoment(noted), noted);
}

INSTANTIATE_TEST_SUITE_P(Marks, BothChangedChoiceTest, ::testing::ValuesIn(kChoices),
                         [](const ::testing::TestParamInfo<Choice>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

}  // namespace
}  // namespace qiv::test
