/*
 * Drives the patient status menu on a real test database, from the click on a status to the rows
 * it leaves behind. The fixture builds a household of two whose head has a visit, reminders, a
 * family insurance and a debt, while the other member has none of these. The menu runs as a
 * detached coroutine, so a test can click through its sheet and dialogs while it waits, then reads
 * the result, the notice and the tables. Archiving is followed to its undo, a refusal must write
 * nothing, and making a patient inactive skips the dialog. The question why visits are cancelled
 * is also asked on its own, in both languages and themes.
 */
#include "presentation/features/patient_status/patient_status_menu.h"

#include "core/utils/detached_task.h"
#include "data/appointments/offline_appointment_repository.h"
#include "data/local/connection.h"
#include "data/patients/offline_patient_status_store.h"
#include "data/session/clinic_config.h"
#include "domain/patients/household_sources.h"
#include "presentation/features/board/visit_cancel.h"
#include "support/backend/run_task.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"
#include "support/store_unit.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/theme/glass_sheet.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

namespace qiv {
namespace {

using test::PatientFixture;
using test::runTask;
using test::waitUntil;

// Answers coverage and balance questions from two hashes that the fixture fills. A patient missing
// from them has no coverage and a balance of zero, because QHash::value returns a default. One
// object stands in for both sources.
class HeldCoverages : public PatientCoverageSource, public PatientLedgerSource {
 public:
  QCoro::Task<QList<PatientCoverage>> getForPatient(QString id) override { co_return coverages.value(id); }
  std::unique_ptr<ValueWatch<QList<LedgerEntry>>> watchLedgerForPatient(QString) override {
    return std::make_unique<ValueWatch<QList<LedgerEntry>>>();
  }
  QCoro::Task<Money> getPatientBalance(QString id) override { co_return Money::fromReal(balances.value(id)); }
  QHash<QString, QList<PatientCoverage>> coverages;
  QHash<QString, double> balances;
};

// Returns nullptr while no such window is visible, which lets waitUntil poll it. Hidden windows
// are passed over, so a closed dialog that still exists is not taken for an open one.
template <typename T>
T* visibleTopLevel() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<T*>(w); d && d->isVisible()) return d;
  return nullptr;
}

class StatusMenuTest : public PatientFixture {
 protected:
  void SetUp() override {
    PatientFixture::SetUp();
    appointments_ = std::make_unique<OfflineAppointmentRepository>(*device_->db, *device_->engine, device_->session,
                                                                   *device_->permissions, listeners_);
    store_ = std::make_unique<OfflinePatientStatusStore>(*device_->db, *device_->engine, device_->session,
                                                         *device_->permissions, &listeners_);
    // The steps build on each other: the family, then the two patients who carry its id, then the
    // head, who is one of them.
    runTask(device_->families->saveFamily(Family{QStringLiteral("f"), std::nullopt, DateTime::now()}));
    for (const auto& [id, first] : {std::pair{"h", "Hamid"}, std::pair{"m", "Mina"}}) {
      Patient p = patient(QString::fromLatin1(id), QString::fromLatin1(first), QStringLiteral("Zand"));
      p.familyId = QStringLiteral("f");
      runTask(device_->patients->savePatient(p, false));
    }
    runTask(device_->families->setHead(QStringLiteral("f"), QStringLiteral("h")));
    // Hamid holds this coverage and it extends to the family. That is why handing over the
    // headship has something to say about Mina's insurance.
    PatientCoverage tamin;
    tamin.id = QStringLiteral("cov");
    tamin.patientId = QStringLiteral("h");
    tamin.payerNameEn = QStringLiteral("Tamin");
    tamin.coversFamily = true;
    held_.coverages.insert(QStringLiteral("h"), {tamin});
    held_.balances.insert(QStringLiteral("h"), 12.5);
    // 86400 seconds ahead puts the visit and both reminders on the next day, so they count as
    // still to come. The visit lasts 3600 seconds, one hour.
    const qint64 start = DateTime::now().secondsSinceEpoch() + 86400;
    device_->exec(QStringLiteral("INSERT INTO appointments (id, patient_id, start_time, end_time, operatory_id, "
                                 "clinic_id, created_at, updated_at) VALUES ('v', 'h', ?, ?, 'A', ?, ?, ?)"),
                  {start, start + 3600, device_->session.clinicId, start, start});
    // Both reminders belong to Hamid but point at different things: one at visit v, the other at
    // coverage cov. That link is what gives the renewal a box of its own in the dialog.
    for (const char* r : {"visit", "renewal"})
      device_->exec(QStringLiteral("INSERT INTO reminders (id, patient_id, title, due_date, related_id, clinic_id, "
                                   "updated_at) VALUES (?, 'h', 'R', ?, ?, ?, ?)"),
                    {QString::fromLatin1(r), start,
                     QString::fromLatin1(r) == u"visit" ? QStringLiteral("v") : QStringLiteral("cov"),
                     device_->session.clinicId, start});
    host_ = std::make_unique<QWidget>();
    host_->resize(800, 600);
    host_->show();
  }
  // The host window goes first, then the store and the repository, and the device they were built
  // on last.
  void TearDown() override {
    host_.reset();
    store_.reset();
    appointments_.reset();
    PatientFixture::TearDown();
  }
  // The pointers are borrowed from the fixture, so the result must not outlive the test. The flag
  // is captured by value because the menu calls mayWriteSchedule long after this function has
  // returned.
  PatientStatusDeps deps(bool maySchedule = true) {
    PatientStatusDeps d;
    d.patients = device_->patients.get();
    d.families = device_->families.get();
    d.appointments = appointments_.get();
    d.store = store_.get();
    d.ledger = &held_;
    d.coverages = &held_;
    d.mayWriteSchedule = [maySchedule] { return maySchedule; };
    d.mayPickHead = [] { return true; };
    return d;
  }
  // Opens the menu for the patient and picks a status on its sheet.
  void choose(const QString& patientId, const QString& code, bool maySchedule = true) {
    // The patient must exist, as the result is read without a check. A failed ASSERT below leaves
    // only this helper, and the calling test carries on.
    const Patient p = *runTask(device_->patients->getPatientById(patientId));
    // Cleared for each menu, so that a second choose in one test is not taken as finished because
    // the first one was.
    done_ = false;
    // The lambda captures nothing and gets everything as parameters. A coroutine copies its
    // parameters into its own frame, while captures live in the lambda, which is gone when choose
    // returns and the menu is still open.
    auto run = [](StatusMenuTest* self, Patient p, PatientStatusDeps d) -> QCoro::Task<> {
      self->result_ = co_await showPatientStatusMenu(self->host_.get(), p, d);
      self->done_ = true;
    };
    // The menu is started and not waited for: it finishes only after clicks that this same thread
    // has yet to make.
    startDetached(run(this, p, deps(maySchedule)), QStringLiteral("test"), QStringLiteral("status menu"));
    GlassSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = visibleTopLevel<GlassSheet>()) != nullptr; }));
    auto* row = sheet->findChild<OrvaneButton*>(QStringLiteral("status-") + code);
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton);
  }
  QString statusOf(const QString& id) { return runTask(device_->patients->getPatientById(id))->status; }
  QString column(const QString& sql) {
    return test::onStore(*device_->db, [sql](Connection& c) { return c.scalar(sql).toText(); });
  }
  QString notice() {
    NoticeCard* card = SnackBarHost::of(host_->window())->current();
    return card ? card->request().message : QString();
  }

  // Declared before the repository and the store that are given it, so it is destroyed after them.
  AppointmentChangeListeners listeners_;
  std::unique_ptr<OfflineAppointmentRepository> appointments_;
  std::unique_ptr<OfflinePatientStatusStore> store_;
  HeldCoverages held_;
  std::unique_ptr<QWidget> host_;
  // Empty when the menu changed nothing. It keeps its last value until the next menu ends, so it
  // may be read only once done_ is true.
  std::optional<QString> result_;
  bool done_ = false;
};

TEST_F(StatusMenuTest, ArchivingTheHeadCancelsWhatWasTickedHandsOverAndUndoes) {
  // The balance sentence checked below takes its currency sign from here.
  ClinicConfig::instance().currencySymbol = QStringLiteral("$");
  choose(QStringLiteral("h"), QStringLiteral("archived"));
  StatusConfirmDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = visibleTopLevel<StatusConfirmDialog>()) != nullptr; }));
  const QStringList texts = dialog->texts();
  // U+2068 and U+2069 isolate a name inside the sentence, so a name in the other writing direction
  // cannot reorder the words around it. Amounts use U+2066, which fixes them left to right.
  EXPECT_EQ(texts.first(), QStringLiteral("Archive \u2068Hamid Zand\u2069?"));
  // The count takes in both reminders, the visit's and the renewal's, although the renewal also
  // has its own box.
  EXPECT_TRUE(texts.contains(QStringLiteral("2 reminders still to go out")));
  EXPECT_TRUE(
      texts.contains(QStringLiteral("Still owes \u2066$12.50\u2069. Changing the status does not clear a balance.")));
  // The test never clicks this box, yet the visit ends up cancelled: it is ticked without the
  // user's doing, unlike the renewal box, which starts empty.
  EXPECT_EQ(dialog->followUpsBox()->text(), QStringLiteral("Also cancel those visits and reminders"));
  ASSERT_TRUE(dialog->renewalsBox());
  EXPECT_EQ(dialog->renewalsBox()->text(), QStringLiteral("Also stop the renewal reminder for \u2068Tamin\u2069"));
  EXPECT_FALSE(dialog->renewalsBox()->isChecked());
  // Choosing a new head ticks the renewal box while the user has not touched it.
  auto* mina = dialog->findChild<QRadioButton*>(QStringLiteral("statusNewHead-m"));
  ASSERT_TRUE(mina);
  mina->click();
  EXPECT_TRUE(dialog->renewalsBox()->isChecked());
  // The texts are fetched again because the list taken earlier dates from before a new head was
  // chosen.
  EXPECT_TRUE(dialog->texts().contains(QStringLiteral(
      "\u2068Hamid Zand\u2069's family insurance (\u2068Tamin\u2069) will no longer cover \u2068Mina Zand\u2069.")));
  test::saveScreenshot(dialog, QStringLiteral("status_confirm_en"));
  QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
  // The visit goes off the day as every cancellation does: asked why.
  QDialog* why = nullptr;
  // Any dialog could be a QDialog, so this one is known by its object name.
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->objectName() == u"visit:cancel") why = qobject_cast<QDialog*>(w);
    return why != nullptr;
  }));
  QStringList asked;
  for (QLabel* label : why->findChildren<QLabel*>()) asked << label->text();
  EXPECT_TRUE(asked.contains(QStringLiteral("The visit still to come of \u2068Hamid Zand\u2069 is cancelled. Why?")))
      << asked.join(u'|').toStdString();
  QTest::mouseClick(why->findChild<QAbstractButton*>(QStringLiteral("clinic")), Qt::LeftButton);

  // The menu ends only after the second dialog is answered, so the tables are read no earlier than
  // this.
  ASSERT_TRUE(waitUntil([&] { return done_; }));
  EXPECT_EQ(column(QStringLiteral("SELECT notes FROM appointments WHERE id = 'v'")),
            QStringLiteral("Cancelled by the clinic"));
  EXPECT_EQ(result_, QStringLiteral("archived"));
  EXPECT_EQ(statusOf(QStringLiteral("h")), PatientStatus::archived);
  EXPECT_EQ(column(QStringLiteral("SELECT visit_status FROM appointments WHERE id = 'v'")),
            QStringLiteral("cancelled"));
  // The renewal is dismissed because picking Mina ticked its box; no click on the box itself was
  // made.
  EXPECT_EQ(column(QStringLiteral("SELECT status FROM reminders WHERE id = 'renewal'")), QStringLiteral("dismissed"));
  EXPECT_EQ(runTask(device_->families->getFamily(QStringLiteral("f")))->headOfHouseholdPatientId, QStringLiteral("m"));
  EXPECT_EQ(notice(),
            QStringLiteral("\u2068Hamid Zand\u2069: Archived. \u2068Mina Zand\u2069 is now head of household."));

  QTest::mouseClick(SnackBarHost::of(host_->window())->current()->actionButton(), Qt::LeftButton);
  // The menu's coroutine is already over, so done_ cannot tell when the undo is through and the
  // status is polled instead. The checks that follow read at once, which relies on the rest being
  // restored by the time the status is back.
  ASSERT_TRUE(waitUntil([&] { return statusOf(QStringLiteral("h")) == PatientStatus::active; }));
  EXPECT_EQ(column(QStringLiteral("SELECT visit_status FROM appointments WHERE id = 'v'")),
            QStringLiteral("scheduled"));
  // The reason written with the cancellation has to go too. QString treats null and empty as
  // equal, so either passes.
  EXPECT_EQ(column(QStringLiteral("SELECT notes FROM appointments WHERE id = 'v'")), QString());
  EXPECT_EQ(column(QStringLiteral("SELECT status FROM reminders WHERE id = 'renewal'")), QStringLiteral("pending"));
  EXPECT_EQ(runTask(device_->families->getFamily(QStringLiteral("f")))->headOfHouseholdPatientId, QStringLiteral("h"));
}

// The question of why several visits go off the day reads in each look, the
// count in the screen's digits; its answer is the reason asked.
TEST_F(StatusMenuTest, TheQuestionOfWhyTheVisitsGoReadsInEveryLook) {
  const QString dir = test::testBuildDir() + QStringLiteral("/shots/patient_status");
  QDir().mkpath(dir);
  for (const bool dark : {false, true})
    for (const bool fa : {false, true}) {
      test::applyLook(host_.get(), fa, dark);
      std::optional<VisitCancel::Reason> reason;
      bool answered = false;
      // The coroutine writes through pointers to variables of this loop pass. Waiting for answered
      // before the pass ends keeps them alive for as long as it needs them.
      auto ask = [](QWidget* host, std::optional<VisitCancel::Reason>* out, bool* done) -> QCoro::Task<> {
        *out = co_await VisitCancel::askMany(host, 2, QStringLiteral("Hamid Zand"));
        *done = true;
      };
      startDetached(ask(host_.get(), &reason, &answered), QStringLiteral("test"), QStringLiteral("ask why"));
      QDialog* why = nullptr;
      ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w->isVisible() && w->objectName() == u"visit:cancel") why = qobject_cast<QDialog*>(w);
        return why != nullptr;
      }));
      QStringList texts;
      for (QLabel* label : why->findChildren<QLabel*>()) texts << label->text();
      const QString expected =
          fa ? QStringLiteral("۲ نوبت آیندهٔ \u2068Hamid Zand\u2069 لغو می‌شود. چرا؟")
             : QStringLiteral("The 2 visits still to come of \u2068Hamid Zand\u2069 are cancelled. Why?");
      EXPECT_TRUE(texts.contains(expected)) << texts.join(u'|').toStdString();
      // Pending layout and paint events have to run first, or the picture would show a dialog not
      // yet arranged.
      test::settleEvents();
      test::savePicture(why->grab(), dir + QStringLiteral("/cancel_visits_why_%1%2.png")
                                               .arg(fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                                    dark ? QStringLiteral("_dark") : QString()));
      // Here the button "patient" is taken where the archiving test takes "clinic", so between
      // them two of the answers are tried.
      QTest::mouseClick(why->findChild<QAbstractButton*>(QStringLiteral("patient")), Qt::LeftButton);
      ASSERT_TRUE(waitUntil([&] { return answered; }));
      EXPECT_EQ(reason, VisitCancel::Reason::patientAsked);
    }
  // Puts the look back to English and light, so the last pass of the loop does not carry over.
  test::applyLook(host_.get(), false, false);
}

TEST_F(StatusMenuTest, WithoutTheScheduleRightOnlyUntiedRemindersMayGoAndNotNowWritesNothing) {
  // Set on the host before the menu opens, so the sheet and the dialog come up in Persian.
  host_->setLocale(QLocale(QLocale::Persian, QLocale::Iran));
  host_->setLayoutDirection(Qt::RightToLeft);
  choose(QStringLiteral("m"), QStringLiteral("non_patient"), false);
  StatusConfirmDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = visibleTopLevel<StatusConfirmDialog>()) != nullptr; }));
  // Mina is a member, not the head: no household question, no renewal row.
  EXPECT_EQ(dialog->renewalsBox(), nullptr);
  EXPECT_EQ(dialog->findChild<QRadioButton*>(QStringLiteral("statusKeepHead")), nullptr);
  EXPECT_EQ(dialog->texts().first(),
            QStringLiteral("\u2068Mina Zand\u2069 به‌عنوان غیربیمار ثبت شود؟"));
  test::saveScreenshot(dialog, QStringLiteral("status_confirm_fa"));
  // Counted while the dialog is open and again after the refusal: an equal number shows that Not
  // now queued no change.
  const int before = device_->outboxCount();
  QTest::mouseClick(dialog->notNowButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return done_; }));
  EXPECT_EQ(result_, std::nullopt);
  EXPECT_EQ(device_->outboxCount(), before);
}

TEST_F(StatusMenuTest, MakingActiveOrInactiveIsWrittenAtOnce) {
  choose(QStringLiteral("m"), QStringLiteral("inactive"));
  ASSERT_TRUE(waitUntil([&] { return done_; }));
  // Checked only after the menu has finished, when a confirmation would have kept it waiting and
  // the test would have stopped above.
  EXPECT_EQ(visibleTopLevel<StatusConfirmDialog>(), nullptr);
  EXPECT_EQ(statusOf(QStringLiteral("m")), PatientStatus::inactive);
  EXPECT_EQ(notice(), QStringLiteral("\u2068Mina Zand\u2069: Inactive"));
  // The present status, or a dismissed sheet: nothing.
  choose(QStringLiteral("m"), QStringLiteral("inactive"));
  ASSERT_TRUE(waitUntil([&] { return done_; }));
  // The first menu left "inactive" in result_, so an empty value proves that the second one ran
  // and changed nothing.
  EXPECT_EQ(result_, std::nullopt);
}

}  // namespace
}  // namespace qiv
