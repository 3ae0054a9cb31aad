// The clinic settings editor's outcomes and write chain, and the edit guard.
#include "presentation/features/settings/clinic_settings_editor.h"
#include "core/errors/app_error_kind.h"
#include "presentation/features/settings/settings_edit_guard.h"
#include "settings_test_repository.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

namespace qiv::test {
namespace {

// Drives a clinic settings editor over settings held in memory and checks the answer a write
// gives, the row it leaves and the saves it costs. The fixture stores a row, builds the editor and
// runs start() before a test begins, so its tests write to an editor that has been started. Tasks
// are run to their end with runTask, or held back where two writes must overlap or the editor must
// go first. The last test needs no editor: it flushes small counting edits through the guard.
ClinicSettings editorStoredRow() {
  ClinicSettings s;
  s.clinicId = QStringLiteral("c1");
  s.clinicCity = QStringLiteral("Tehran");
  s.dayStartHour = 8;
  s.dayEndHour = 19;
  return s;
}

// The repository is declared before the editor, so it is destroyed after the editor that was given
// it by reference. The row has to be in place before start() runs.
struct EditorFixture : ::testing::Test {
  InMemorySettingsRepository repo;
  std::unique_ptr<ClinicSettingsEditor> editor;
  void SetUp() override {
    repo.row = editorStoredRow();
    editor = std::make_unique<ClinicSettingsEditor>(QStringLiteral("c1"), repo, QStringList{QStringLiteral("Op 1")});
    runTask(editor->start());
  }
};

TEST_F(EditorFixture, WritesAnswerSavedRejectedOrRefused) {
  using V = QVariant;
  // kind is compared with the index of the answer's variant, so the order of its alternatives
  // matters here. Closing at 8 with opening at 8 is already too early, and a break from 13 with
  // end 0 counts as one without an end.
  const struct {
    const char* what;
    QList<std::pair<QString, QVariant>> values;
    // 0 saved, 1 rejected, 2 refused
    int kind;
    QStringList problems;
    std::optional<DayHoursProblem> hours;
  } cases[] = {
      {"a blank city", {{"clinicCity", V(QString())}}, 1, {"clinicCity"}, std::nullopt},
      {"closing when opening", {{"dayEndHour", V(qint64(8))}}, 1, {}, DayHoursProblem::closesBeforeOpening},
      {"a break within the day", {{"breakStartHour", V(qint64(13))}, {"breakEndHour", V(qint64(14))}}, 0, {}, {}},
      {"a break without its end",
       {{"breakStartHour", V(qint64(13))}, {"breakEndHour", V(qint64(0))}},
       1,
       {},
       DayHoursProblem::breakIncomplete},
      {"a number where a text belongs", {{"clinicCity", V(qint64(3))}}, 2, {}, {}},
  };
  for (const auto& c : cases) {
    // The saved break would otherwise stay in the row for the cases after it.
    repo.row = editorStoredRow();
    const int savesBefore = repo.saves;
    const SettingsWrite outcome = runTask(editor->putAll(c.values));
    ASSERT_EQ(int(outcome.index()), c.kind) << c.what;
    if (c.kind == 1) {
      const auto& r = std::get<SettingsRejected>(outcome);
      QStringList keys;
      for (const auto& [key, problem] : r.problems) keys << key;
      EXPECT_EQ(keys, c.problems) << c.what;
      EXPECT_EQ(r.dayHours, c.hours) << c.what;
    }
    EXPECT_EQ(repo.saves - savesBefore, c.kind == 0 ? 1 : 0) << c.what;
  }
}

// write() gets a function and no key: closing at 7 is saved although the day opens at 8, while the
// table above has 8 against 8 rejected through putAll(). The second write returns its input
// unchanged and still counts as saved.
TEST_F(EditorFixture, TheHoursCheckNeedsAnHourKeyAndAnUnchangedWriteIsStillSaved) {
  const SettingsWrite reversed = runTask(editor->write([](const ClinicSettings& s) {
    ClinicSettings out = s;
    out.dayEndHour = 7;
    return out;
  }));
  EXPECT_TRUE(std::holds_alternative<SettingsSaved>(reversed));
  const SettingsWrite same = runTask(editor->write([](const ClinicSettings& s) { return s; }));
  ASSERT_TRUE(std::holds_alternative<SettingsSaved>(same));
  EXPECT_EQ(std::get<SettingsSaved>(same).after, *repo.row);
}

// Getting started's "Set your hours and chairs" is done once the hours page
// saved them; a write of another page leaves it open.
TEST_F(EditorFixture, ASaveOnTheHoursPageMarksTheHoursAndChairsSet) {
  const auto marked = [&] {
    return OnboardingProgress::fromJson(repo.row->onboardingJson).done.contains(OnboardingTask::hoursChairs);
  };
  ASSERT_TRUE(std::holds_alternative<SettingsSaved>(
      runTask(editor->put(QStringLiteral("clinicCity"), QStringLiteral("Karaj")))));
  EXPECT_FALSE(marked()) << "another page's setting";
  ASSERT_TRUE(std::holds_alternative<SettingsSaved>(
      runTask(editor->put(QStringLiteral("workingDays"), QVariantList{6, 7, 1, 2, 3}))));
  EXPECT_TRUE(marked()) << "the hours page's setting";
}

// Both writes are begun before either is waited for. The second has to start from the row the
// first one left: built on the row as it stood at the call, saving the doctor's name would bring
// Tehran back.
TEST_F(EditorFixture, WritesQueuedBackToBackBuildOnEachOther) {
  repo.saveTurns = 3;
  auto first = editor->put(QStringLiteral("clinicCity"), QStringLiteral("Karaj"));
  auto second = editor->put(QStringLiteral("doctorName"), QStringLiteral("Dr Sina"));
  const SettingsWrite a = runTask(std::move(first));
  const SettingsWrite b = runTask(std::move(second));
  ASSERT_TRUE(std::holds_alternative<SettingsSaved>(a));
  ASSERT_TRUE(std::holds_alternative<SettingsSaved>(b));
  EXPECT_EQ(std::get<SettingsSaved>(b).before.clinicCity, u"Karaj");
  EXPECT_EQ(repo.row->clinicCity, u"Karaj");
  EXPECT_EQ(repo.row->doctorName, u"Dr Sina");
}

TEST_F(EditorFixture, AFailedSaveIsRefusedAndTheChainGoesOn) {
  repo.failNext = std::make_exception_ptr(SettingsNotReadyException());
  const SettingsWrite refused = runTask(editor->put(QStringLiteral("clinicCity"), QStringLiteral("Karaj")));
  ASSERT_TRUE(std::holds_alternative<SettingsRefused>(refused));
  // The answer carries the exception the save failed with, and rethrowing it is how its type is
  // checked.
  EXPECT_THROW(std::rethrow_exception(std::get<SettingsRefused>(refused).error), SettingsNotReadyException);
  EXPECT_TRUE(std::holds_alternative<SettingsSaved>(
      runTask(editor->put(QStringLiteral("clinicCity"), QStringLiteral("Karaj")))));
}

TEST_F(EditorFixture, ArrivingSettingsShowAndAGoneEditorStillFinishesItsWriteSilently) {
  QSignalSpy changed(editor.get(), &ClinicSettingsEditor::changed);
  ClinicSettings other = editorStoredRow();
  other.clinicCity = QStringLiteral("Shiraz");
  repo.arrive(other);
  EXPECT_EQ(editor->shown().clinicCity, u"Shiraz");
  EXPECT_EQ(changed.size(), 1);

  repo.saveTurns = 2;
  auto pending = editor->put(QStringLiteral("clinicCity"), QStringLiteral("Yazd"));
  // The test holds the task, so the write can go on without the editor. What it still needs after
  // this point has to outlive the editor, as the repository does.
  editor.reset();
  const SettingsWrite outcome = runTask(std::move(pending));
  EXPECT_TRUE(std::holds_alternative<SettingsSaved>(outcome));
  EXPECT_EQ(repo.row->clinicCity, u"Yazd");
}

TEST(ClinicSettingsEditorStart, BeforeTheFirstReadTheDefaultsShow) {
  InMemorySettingsRepository repo;
  ClinicSettingsEditor editor(QStringLiteral("c1"), repo, {QStringLiteral("Op 1"), QStringLiteral("Op 2")});
  EXPECT_FALSE(editor.loaded());
  EXPECT_EQ(editor.shown().operatories, (QStringList{QStringLiteral("Op 1"), QStringLiteral("Op 2")}));
  EXPECT_EQ(editor.shown().recallIntervalMonths, 6);
  EXPECT_EQ(editor.shown().clinicId, u"c1");
}

// An edit that counts its flushes. With saves_ false a flush leaves it pending and answers false,
// like input that cannot be saved.
class GuardTestEdit : public PendingSettingsEdit {
 public:
  explicit GuardTestEdit(bool saves) : saves_(saves) {}
  bool pending() const override { return pendingNow; }
  QCoro::Task<bool> flush() override {
    ++flushed;
    if (saves_) pendingNow = false;
    co_return !pendingNow;
  }
  bool pendingNow = true;
  int flushed = 0;

 private:
  bool saves_;
};

TEST(SettingsEditGuard, FlushesEveryCardAndAnswersWhetherAllCouldSave) {
  SettingsEditGuard guard;
  GuardTestEdit stuck(false);
  GuardTestEdit saves(true);
  // stuck goes in first, so a guard that stopped at the first failure would not reach saves. It is
  // added twice to show that it is flushed once, and one remove() is enough to drop it.
  guard.add(&stuck);
  guard.add(&saves);
  guard.add(&stuck);
  EXPECT_TRUE(guard.pending());
  EXPECT_FALSE(runTask(guard.flush()));
  EXPECT_EQ(stuck.flushed, 1) << "held once";
  EXPECT_EQ(saves.flushed, 1) << "flushed after one that could not save";
  guard.remove(&stuck);
  EXPECT_FALSE(guard.pending());
  EXPECT_TRUE(runTask(guard.flush()));
}

}  // namespace
}  // namespace qiv::test
