// What the intake editor, the Jalali date dialog and the question sheet start
// with, and the intake view following its form on the real store.

#include "support/chart_store_fixture.h"

#include "data/forms/offline_intake_form_repository.h"
#include "presentation/features/intake/intake_screen_setup.h"

#include <QSignalSpy>

namespace qiv::test {
namespace {

TEST(IntakeScreenSetup, TheEditorStartsFromItsFormOrEmpty) {
  EXPECT_EQ(IntakeEditorStart::of(std::nullopt), IntakeEditorStart{});
  IntakeForm f;
  f.chiefComplaint = QStringLiteral("Pain");
  f.medications = QStringLiteral("Warfarin");
  f.allergies = QStringLiteral("Latex");
  f.notes = QStringLiteral("Call first");
  f.signerName = QStringLiteral("Sara");
  f.conditions = {QStringLiteral("asthma"), QStringLiteral("asthma"), QStringLiteral("diabetes")};
  f.isSmoker = true;
  const IntakeEditorStart s = IntakeEditorStart::of(f);
  EXPECT_EQ(s.signer, "Sara");
  EXPECT_EQ(s.conditions, (QSet<QString>{"asthma", "diabetes"}));
  EXPECT_EQ(s.smoker, true);
  EXPECT_FALSE(s.pregnant);
  f.signerName.reset();
  EXPECT_EQ(IntakeEditorStart::of(f).signer, "");
}

TEST(IntakeScreenSetup, TheJalaliDialogStartsWithPlainNumbers) {
  const std::pair<DateTime, JalaliDialogStart> cases[] = {
      {DateTime::local(2024, 3, 20), {"1403", "1", "1"}},  // Nowruz: month 1, not 01
      {DateTime::local(2024, 5, 1), {"1403", "2", "12"}},
      {DateTime::local(2025, 3, 20, 23, 30), {"1403", "12", "30"}},
  };
  for (const auto& [date, start] : cases)
    EXPECT_EQ(JalaliDialogStart::of(date), start) << start.year.toStdString() << "-" << start.month.toStdString();
}

TEST(IntakeScreenSetup, TheQuestionSheetStartsFromItsQuestionOrTheDefaults) {
  const QuestionSheetStart fresh = QuestionSheetStart::of(std::nullopt);
  EXPECT_EQ(fresh.type, FormFieldType::shortText);
  EXPECT_FALSE(fresh.required);
  EXPECT_TRUE(fresh.options.isEmpty());
  FormFieldDef q;
  q.key = QStringLiteral("colour");
  q.type = FormFieldType::choice;
  q.labelEn = QStringLiteral("Colour");
  q.helpFa = QStringLiteral(u"رنگ");
  q.required = true;
  q.prefill = QStringLiteral("patient.name");
  q.options = {{QStringLiteral("red"), QStringLiteral("Red"), QStringLiteral(u"قرمز")}};
  const QuestionSheetStart s = QuestionSheetStart::of(q);
  EXPECT_EQ(s.type, FormFieldType::choice);
  EXPECT_TRUE(s.required);
  EXPECT_EQ(s.prefill, "patient.name");
  EXPECT_EQ(s.helpFa, QStringLiteral(u"رنگ"));
  EXPECT_EQ(s.options, q.options);
}

class IntakeViewFollow : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    intakes_ = std::make_unique<OfflineIntakeFormRepository>(*db_, *engine_, session_, *permissions_);
  }
  void TearDown() override {
    closeStore();
    intakes_.reset();
    ChartStoreFixture::TearDown();
  }
  std::unique_ptr<OfflineIntakeFormRepository> intakes_;
};

TEST_F(IntakeViewFollow, ANewerVersionShowsAndTheLastStaysWhenItGoes) {
  IntakeForm f;
  f.id = QStringLiteral("i1");
  f.patientId = QStringLiteral("patient-1");
  f.allergies = QStringLiteral("Latex");
  f.createdAt = DateTime::local(2024, 5, 1, 9, 0);
  runTask(intakes_->saveForm(f));
  IntakeViewFollower follower(f, *intakes_);
  QSignalSpy changed(&follower, &IntakeViewFollower::formChanged);
  f.allergies = QStringLiteral("Latex, penicillin");
  runTask(intakes_->saveForm(f));
  ASSERT_TRUE(waitUntil([&] { return follower.form().allergies == u"Latex, penicillin"; }));
  session_.role = UserRole::owner;
  session_.bumpRevision();
  runTask(intakes_->deleteForm(f.id));
  runTask(intakes_->getFormsForPatient(f.patientId));  // the watch has read the list without it
  settleEvents();
  EXPECT_EQ(follower.form().allergies, "Latex, penicillin");
  EXPECT_GE(changed.size(), 1);
}

}  // namespace
}  // namespace qiv::test
