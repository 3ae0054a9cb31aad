// The wrap-up holder's edits through the app's own wiring, over the seeded
// visit in the app's store: rows added, struck, edited, confirmed and moved,
// work matched to its plan line, events dismissed and restored, record
// changes that follow one another, signing (a red warning settled only with
// a reason, the visit-sign right asked again, edits refused while the signer
// works) and addenda; then the dentist's decisions: quick outcomes, answers,
// warning actions, the narrative taken over from others and the digest.

#include "core/di/service_registry.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/session/clinic_session.h"
#include "domain/clinical_notes/visit_note_repository.h"
#include "domain/plans/picked_procedure.h"
#include "domain/wrapup/code_checks.h"
#include "domain/wrapup/suggestion_tree.h"
#include "domain/wrapup/visit_events.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "domain/wrapup/wrapup_ids.h"
#include "presentation/features/visit_wrapup/cubit/visit_wrapup_cubit.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/sync/virtual_timers.h"
#include "support/wrapup_visit_seed.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

using Seed = WrapupVisitSeed;

// Each test starts with openAs, which brings up the app, signs in, seeds the visit and hands back
// a cubit wired from the app's registry. The test then acts through the cubit and checks two
// places: the cubit's state and what stored, storedRow and storedRecord read back. The cubit's
// rows catch up with the store only some time after a write, so tests call caughtUp before an
// action that depends on earlier rows. A null cubit means the setup failed, so it is asserted
// before use.
class WrapupEditsApp : public ::testing::Test {
 protected:
  // The override has to be in place before openAs starts the app. The lambda copies the shared
  // pointer, so it does not depend on the fixture's own member staying alive. The tests never move
  // this clock themselves.
  void SetUp() override {
    timers_ = std::make_shared<VirtualTimers>(DateTime::now());
    app_.overrides = [timers = timers_](ServiceRegistry& registry) {
      registry.registerLazySingleton<VisitWrapupTimers>(
          [timers] { return std::make_unique<VisitWrapupTimers>(VisitWrapupTimers{timers}); });
    };
  }
  // The seeded visit's wrap-up opened by a dentist, the prepare stage
  // answered with AI off (no model service), the rows delivered.
  std::unique_ptr<VisitWrapupCubit> openAs(const char* role, std::function<void(VisitWrapupCubit::Deps&)> adjust = {},
                                           QList<BackendStandIn::WrapupScriptStep> script = {}) {
    // The order matters: signing in needs a started app, and the short circuit skips it when the
    // start fails.
    if (!app_.start() || !app_.signIn(QString::fromLatin1(role))) return nullptr;
    const QString clinic = app_.demoClinicId();
    // The seed goes straight into the local database under the signed-in demo clinic's id, and the
    // backend gets a patient row with the same patient and clinic ids, so the two sides agree.
    runTask(app_.registry().get<AppDatabase>().run([clinic](Connection& c) { Seed::write(c, clinic); }));
    app_.backend().putRow(QStringLiteral("patients"),
                          Json{{"id", Seed::patient.toStdString()}, {"clinic_id", clinic.toStdString()}});
    // The stage answers and the draft must both exist before load, which is given the draft's id
    // and is followed by the prepare stage. The script is moved, so it cannot be used again below.
    app_.backend().scriptWrapupStages(Seed::draft().id, std::move(script));
    runTask(store().createDraftIfAbsent(Seed::draft()));
    VisitWrapupCubit::Deps d = app_.registry().get<VisitWrapupCubits>().deps();
    // The adjustment changes this local set of dependencies before the cubit takes it over. A test
    // can swap one function, such as maySign, without touching the registry.
    if (adjust) adjust(d);
    auto cubit = std::make_unique<VisitWrapupCubit>(std::move(d));
    runTask(cubit->load(Seed::draft().id, false));
    // Writing is checked before the cubit is returned because the tests start editing at once. The
    // wait after it keeps a stage that is still running from overlapping a test's first action.
    runTask(cubit->checkWrite());
    if (!AppHarness::waitUntil([&] { return !cubit->state().running; })) return nullptr;
    return cubit;
  }
  VisitWrapupRepository& store() { return app_.registry().get<VisitWrapupRepository>(); }
  QList<ClinicalEntry> stored() { return runTask(store().entriesFor(Seed::draft().id)); }
  // Struck rows are found as well, with deleted set. Tests therefore check the flag for a struck
  // row, and use an empty result only for a row that was never written.
  std::optional<ClinicalEntry> storedRow(const QString& id) {
    for (const ClinicalEntry& row : stored())
      if (row.id == id) return row;
    return std::nullopt;
  }
  // Dereferences without a check, so it may only be called after openAs has created the draft.
  VisitRecord storedRecord() { return *runTask(store().getRecord(Seed::draft().id)); }
  // Waits until the holder's rows show the stored ones.
  bool caughtUp(VisitWrapupCubit& cubit) {
    // Compares the whole lists, contents and order, and reads the store afresh on each poll, so
    // writes that land during the wait are counted too.
    return AppHarness::waitUntil([&] { return cubit.state().rows == stored(); });
  }
  // Returns a copy of the first match, which stays valid after the list it came from is replaced.
  // Callers must test it before dereferencing.
  static std::optional<ClinicalEntry> find(const QList<ClinicalEntry>& rows,
                                           const std::function<bool(const ClinicalEntry&)>& is) {
    for (const ClinicalEntry& row : rows)
      if (is(row)) return row;
    return std::nullopt;
  }

  // Declared before app_, so it is destroyed after it.
  std::shared_ptr<VirtualTimers> timers_;
  AppHarness app_;
};

TEST_F(WrapupEditsApp, RowsAreAddedStruckEditedConfirmedAndMovedAndRecordChangesFollowOneAnother) {
  auto cubit = openAs("dentist");
  ASSERT_TRUE(cubit);
  ASSERT_TRUE(caughtUp(*cubit));
  // The count is used twice: to show that blank text adds nothing, and to work out the ord of the
  // rows added next.
  const qsizetype before = cubit->state().rows.size();

  // Blank text writes nothing; two rows added before either comes back share their ord.
  runTask(cubit->addRow(QStringLiteral("finding"), EntrySection::entry, QStringLiteral("   ")));
  EXPECT_EQ(stored().size(), before);
  // QCoro tasks begin running when they are called, so both additions are under way before either
  // is waited for. Both count the same rows: with 4 rows to begin with, each would get ord 504.
  QCoro::Task<> first = cubit->addRow(QStringLiteral("finding"), EntrySection::entry, QStringLiteral("  plaque "));
  QCoro::Task<> second = cubit->addRow(QStringLiteral("communication"), EntrySection::entry, QStringLiteral("told"));
  runTask(std::move(first));
  runTask(std::move(second));
  ASSERT_TRUE(caughtUp(*cubit));
  const auto plaque = find(cubit->state().rows, [](const ClinicalEntry& r) { return r.text == u"plaque"; });
  const auto told = find(cubit->state().rows, [](const ClinicalEntry& r) { return r.text == u"told"; });
  ASSERT_TRUE(plaque && told);
  EXPECT_EQ(plaque->ord, int(before) + 500);
  EXPECT_EQ(told->ord, plaque->ord);
  EXPECT_EQ(plaque->source, EntrySource::doctorManual);
  EXPECT_EQ(plaque->status, QStringLiteral("confirmed"));
  EXPECT_EQ(plaque->subject.type, SubjectType::patient);
  EXPECT_FALSE(plaque->edited);

  // Struck and restored: edited both times; an edit of the text alone keeps the rest.
  runTask(cubit->strikeRow(*plaque));
  EXPECT_TRUE(storedRow(plaque->id)->deleted);
  // The row is read again because plaque is still the copy from before the strike. The false
  // argument turns the strike into a restore.
  runTask(cubit->strikeRow(*storedRow(plaque->id), false));
  EXPECT_FALSE(storedRow(plaque->id)->deleted);
  EXPECT_TRUE(storedRow(plaque->id)->edited);
  // The row is put back to proposed directly in the store, not through the cubit, so the cubit has
  // not marked it as edited. The progress and link are there to show that the later text edit
  // leaves them alone.
  ClinicalEntry proposed = *told;
  proposed.status = QStringLiteral("proposed");
  proposed.progress = QStringLiteral("started");
  proposed.links = {QStringLiteral("proc:D0120")};
  runTask(store().saveEntries({proposed}));
  runTask(cubit->confirmRow(proposed));
  EXPECT_EQ(storedRow(told->id)->status, QStringLiteral("confirmed"));
  EXPECT_FALSE(storedRow(told->id)->edited) << "confirming is no edit";
  // Only the text is named in the edit. The fields left out must keep their stored values, which
  // the next checks confirm for progress and links.
  runTask(cubit->editRow(*storedRow(told->id), WrapupRowEdit{.text = QStringLiteral("told the patient")}));
  const ClinicalEntry edited = *storedRow(told->id);
  EXPECT_EQ(edited.text, QStringLiteral("told the patient"));
  EXPECT_EQ(edited.progress, QStringLiteral("started"));
  EXPECT_EQ(edited.links, QList<QString>{"proc:D0120"});
  EXPECT_TRUE(edited.edited);
  // The problem is set only on the copy handed to moveRow. With no target given, the row that gets
  // stored must carry no problem.
  ClinicalEntry withProblem = edited;
  withProblem.problemId = QStringLiteral("p-1");
  runTask(cubit->moveRow(withProblem, std::nullopt));
  EXPECT_FALSE(storedRow(told->id)->problemId);

  // Work picked for 36 takes today's filling line of that code.
  ASSERT_TRUE(caughtUp(*cubit));
  // Only the code and tooth are given. The link to the plan line has to be found by the cubit,
  // which is why its rows must be up to date first.
  PickedProcedure filling;
  filling.code = QStringLiteral("D2391");
  filling.tooth = 36;
  runTask(cubit->addWork({filling}, std::nullopt));
  // The new row's id is not known here, so it is found by its procedure link. The check on links
  // also fixes their order: the plan line first, then the procedure.
  const auto work = find(stored(), [](const ClinicalEntry& r) { return r.links.contains(u"proc:D2391"); });
  ASSERT_TRUE(work);
  EXPECT_EQ(work->links, (QList<QString>{QStringLiteral("plan:") + Seed::fillingLine, "proc:D2391"}));
  EXPECT_EQ(work->progress, QStringLiteral("done"));
  EXPECT_EQ(work->subject.teeth, QList<int>{36});

  // Events: dismissed and restored; restoring one never dismissed writes nothing.
  ASSERT_TRUE(caughtUp(*cubit));
  ASSERT_FALSE(cubit->state().events().isEmpty());
  // The id is copied out before dismissing, since the list of events changes with it.
  const QString event = cubit->state().events().first().id;
  runTask(cubit->dismissEvent(event));
  const QList<VisitEvent> dropped = cubit->state().droppedEvents();
  ASSERT_EQ(dropped.size(), 1);
  EXPECT_EQ(dropped[0].id, event);
  runTask(cubit->restoreEvent(event));
  EXPECT_TRUE(cubit->state().droppedEvents().isEmpty());
  // The whole set of answers is compared afterwards, so any trace left by restoring an unknown id
  // would show.
  const WrapupAnswers answers = storedRecord().answers;
  runTask(cubit->restoreEvent(QStringLiteral("film:never")));
  EXPECT_EQ(storedRecord().answers, answers);

  // Two record changes asked back to back both end up in the record.
  QCoro::Task<> outcome = cubit->setOutcome(VisitOutcome::partial);
  // Started while the outcome change may still be under way. If it wrote back a record read before
  // that change, the partial outcome would be lost, so both fields are checked after both tasks
  // finish.
  QCoro::Task<> kind = cubit->setVisitKind(QStringLiteral("exam"));
  runTask(std::move(outcome));
  runTask(std::move(kind));
  EXPECT_EQ(storedRecord().outcome, VisitOutcome::partial);
  EXPECT_EQ(storedRecord().visitKind, QStringLiteral("exam"));
  EXPECT_EQ(cubit->state().record->visitKind, QStringLiteral("exam"));
  EXPECT_FALSE(cubit->state().saveError);
  cubit->close();
}

TEST_F(WrapupEditsApp, SigningNeedsTheRedWarningSettledWithAReasonRefusesEditsMeanwhileAndTakesAddenda) {
  auto cubit = openAs("dentist");
  ASSERT_TRUE(cubit);
  ASSERT_TRUE(caughtUp(*cubit));
  ASSERT_TRUE(cubit->maySign());
  // Amoxicillin today against the penicillin allergy.
  const QList<WrapupWarning> red = cubit->state().openRed();
  ASSERT_FALSE(red.isEmpty());
  // The attempt simply returns false: it leaves no signing state behind and raises no notice.
  EXPECT_FALSE(runTask(cubit->sign(QStringLiteral("Dr. Karimi"))));
  EXPECT_FALSE(cubit->state().signing);
  EXPECT_FALSE(cubit->state().notice);
  for (const WrapupWarning& w : red) runTask(cubit->chooseOnWarning(w, QStringLiteral("   ")));
  EXPECT_EQ(cubit->state().openRed().size(), red.size()) << "a blank reason settles nothing";
  for (const WrapupWarning& w : red) runTask(cubit->chooseOnWarning(w, QStringLiteral("tolerated before")));
  EXPECT_TRUE(cubit->state().openRed().isEmpty());

  // While the signer works, an edit is refused and says so.
  const qsizetype rows = stored().size();
  // The task is held, not waited for, so the test can act in the middle of signing. The signing
  // flag must be set before the task first suspends, or the assertion right after it would fail.
  QCoro::Task<bool> signing = cubit->sign(QStringLiteral("Dr. Karimi"));
  ASSERT_TRUE(cubit->state().signing);
  runTask(cubit->addRow(QStringLiteral("finding"), EntrySection::entry, QStringLiteral("one more thing")));
  ASSERT_TRUE(cubit->state().saveError);
  // The error is kept as an exception pointer, so rethrowing it is how its type is checked.
  EXPECT_THROW(std::rethrow_exception(cubit->state().saveError), WrapupSigningUnderway);
  EXPECT_TRUE(runTask(std::move(signing)));
  EXPECT_FALSE(cubit->state().signing);
  EXPECT_TRUE(storedRecord().isSigned());
  EXPECT_FALSE(find(stored(), [](const ClinicalEntry& r) { return r.text == u"one more thing"; }))
      << "nothing edited during signing joined the signed record";
  EXPECT_GT(stored().size(), rows) << "the signing's own rows";
  // The store already holds the signed record, but the cubit's copy arrives separately, and
  // writable is checked only once it has.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return cubit->state().record->isSigned(); }));
  EXPECT_FALSE(cubit->writable());
  EXPECT_FALSE(runTask(cubit->sign(QStringLiteral("Dr. Karimi")))) << "a signed record is not signed again";

  // Addenda: refused blank, without what it amends, and taken otherwise.
  ClinicalEntry late;
  // The entry starts out complete except for its blank text, so the first refusal can only be due
  // to that.
  late.id = QStringLiteral("late-1");
  late.patientId = Seed::patient;
  late.recordId = Seed::draft().id;
  late.kind = QStringLiteral("procedure");
  late.text = QStringLiteral("  ");
  late.addendumKind = AddendumKind::late;
  late.addendumOf = Seed::draft().id;
  EXPECT_FALSE(runTask(cubit->saveAddendum(late, std::nullopt)));
  late.text = QStringLiteral(" fluoride varnish ");
  ClinicalEntry loose = late;
  // The text is valid by now, so this refusal comes from the missing target alone. Both attempts
  // use the same id, so one lookup shows that neither left a row.
  loose.addendumOf.reset();
  EXPECT_FALSE(runTask(cubit->saveAddendum(loose, std::nullopt)));
  EXPECT_FALSE(storedRow(late.id));
  // This is the outcome worked out from the addendum itself. The save below passes partial
  // instead, and the passed value is the one stored.
  EXPECT_EQ(cubit->outcomeAfter(late), VisitOutcome::done);
  EXPECT_TRUE(runTask(cubit->saveAddendum(late, VisitOutcome::partial)));
  EXPECT_TRUE(storedRow(late.id));
  const VisitRecord amended = storedRecord();
  // The addendum goes on a new line at the end of the digest with its text trimmed, so " fluoride
  // varnish " ends up as "Addendum: fluoride varnish".
  EXPECT_TRUE(amended.digest.endsWith(u"\nAddendum: fluoride varnish")) << amended.digest.toStdString();
  EXPECT_EQ(amended.outcome, VisitOutcome::partial);
  EXPECT_FALSE(cubit->state().notice);
  cubit->close();
}

TEST_F(WrapupEditsApp, WithoutTheVisitSignRightNeitherSigningNorAnAddendumHappens) {
  bool maySign = false;
  // The function reads the local flag through a reference, so flipping the flag changes the right
  // without reopening the visit. The flag is declared before the cubit and so outlives it.
  auto cubit = openAs("dentist", [&maySign](VisitWrapupCubit::Deps& d) { d.maySign = [&maySign] { return maySign; }; });
  ASSERT_TRUE(cubit);
  ASSERT_TRUE(caughtUp(*cubit));
  // The red warnings are settled first, so the refusal that follows can only come from the missing
  // right. Editing stays allowed, as writable shows.
  for (const WrapupWarning& w : cubit->state().openRed())
    runTask(cubit->chooseOnWarning(w, QStringLiteral("tolerated before")));
  EXPECT_TRUE(cubit->writable());
  EXPECT_FALSE(cubit->maySign());
  EXPECT_FALSE(runTask(cubit->sign(QStringLiteral("Dr. Karimi"))));
  EXPECT_FALSE(storedRecord().isSigned());
  EXPECT_FALSE(cubit->state().signing);
  EXPECT_FALSE(cubit->state().notice);

  // Signed with the right, which then goes: no addendum is stored.
  maySign = true;
  ASSERT_TRUE(runTask(cubit->sign(QStringLiteral("Dr. Karimi"))));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return cubit->state().record->isSigned(); }));
  maySign = false;
  ClinicalEntry late;
  late.id = QStringLiteral("late-2");
  late.patientId = Seed::patient;
  late.recordId = Seed::draft().id;
  late.text = QStringLiteral("fluoride varnish");
  late.addendumKind = AddendumKind::late;
  late.addendumOf = Seed::draft().id;
  // The entry has text and a target, so the right is the only thing that can stop it.
  EXPECT_FALSE(runTask(cubit->saveAddendum(late, std::nullopt)));
  EXPECT_FALSE(storedRow(late.id));
  cubit->close();
}

namespace decisions {

using Step = BackendStandIn::WrapupScriptStep;

// Builds one scripted backend answer from the stage's name and its output. Fields not set here
// keep their defaults.
Step stageAnswer(const char* action, Json output) {
  Step step;
  step.action = QString::fromLatin1(action);
  step.output = std::move(output);
  return step;
}

Json option(const char* id, const char* text) {
  return {{"id", id},
          {"effect", {{"op", "add_entry"}, {"kind", "finding"}, {"text", text}, {"teeth", Json::array({36})}}}};
}

// Both options carry the id o1 on purpose, to test which one is used. The answer_kind becomes the
// kind of a written answer's row, and defer_text the text of the row made when the question is put
// off.
const Json kQuestion = {{"id", "q1"},
                        {"ask", "Pain on biting?"},
                        {"severity", "normal"},
                        {"defer_text", "Ask about pain on biting"},
                        {"answer_kind", "finding"},
                        {"options", Json::array({option("o1", "first option"), option("o1", "pain on biting")})}};

// A single choice on tooth 36. Its id is what a pick is recorded under, and its label becomes the
// text of the row the pick makes.
const Json kTree = {{"brief", Json::array()},
                    {"nodes", Json::array({{{"id", "dx-a"},
                                            {"group", "diagnosis"},
                                            {"kind", "choice"},
                                            {"label", "Pulpitis"},
                                            {"parent", ""},
                                            {"key", "dx:pulpitis"},
                                            {"teeth", Json::array({36})}}})}};

}  // namespace decisions

TEST_F(WrapupEditsApp, AnswersWarningActionsAndProblemsAreKeptWithIdsThatAnsweringAgainReplaces) {
  const Json analysis = {
      {"problems", Json::array({{{"ref", "P1"}, {"match", ""}, {"title", "pulpitis 36"}, {"status", "active"}}})},
      {"questions", Json::array({decisions::kQuestion})}};
  auto cubit = openAs("dentist", {},
                      {decisions::stageAnswer("prepare", Json::object()), decisions::stageAnswer("analyze", analysis)});
  ASSERT_TRUE(cubit);
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return cubit->state().latestPrepare().has_value() && !cubit->state().running; }));
  runTask(cubit->analyze());
  // The run's id goes into the ids of the answer, defer and problem rows, so the test can work
  // them out in advance. Answering again reaches the same rows instead of adding new ones.
  const std::optional<VisitWrapupRun> run = cubit->state().latestAnalyze();
  ASSERT_TRUE(run);
  ASSERT_EQ(cubit->state().questions().size(), 1);
  const Json question = cubit->state().questions().first();
  const QString answerId = answerRowId(run->id, QStringLiteral("q1"));
  const QString deferId = deferRowId(run->id, QStringLiteral("q1"));

  runTask(cubit->answer(QStringLiteral(" it hurts "), QStringLiteral("write"), question, *run));
  ASSERT_TRUE(storedRow(answerId));
  EXPECT_EQ(storedRow(answerId)->text, QStringLiteral("it hurts"));
  EXPECT_EQ(storedRow(answerId)->kind, QStringLiteral("finding"));
  EXPECT_EQ(storedRow(answerId)->ord, 400);
  ASSERT_TRUE(caughtUp(*cubit));
  // Putting the question off strikes the answer's row and writes a separate one under steps. The
  // recorded answer then points to the new row.
  runTask(cubit->answer(QString(), QStringLiteral("next_visit"), question, *run));
  EXPECT_TRUE(storedRow(answerId)->deleted);
  ASSERT_TRUE(storedRow(deferId));
  EXPECT_EQ(storedRow(deferId)->text, QStringLiteral("Ask about pain on biting"));
  EXPECT_EQ(storedRow(deferId)->section, EntrySection::steps);
  EXPECT_EQ(storedRow(deferId)->ord, 300);
  QList<QuestionAnswer> answers = storedRecord().answers.questions;
  ASSERT_EQ(answers.size(), 1) << "one answer per question";
  EXPECT_EQ(answers[0].pick, QStringLiteral("next_visit"));
  EXPECT_EQ(answers[0].entry, deferId);

  // An option with an effect: the later of two options of one id decides.
  ASSERT_TRUE(caughtUp(*cubit));
  // The pick swaps the rows back: the deferred one is struck and the answer's row revived under
  // its old id. Its text joins the option's text and the trimmed detail, giving "pain on biting —
  // more".
  runTask(cubit->answer(QStringLiteral("  more "), QStringLiteral("o1"), question, *run));
  EXPECT_TRUE(storedRow(deferId)->deleted);
  EXPECT_FALSE(storedRow(answerId)->deleted);
  EXPECT_EQ(storedRow(answerId)->text, QStringLiteral("pain on biting — more"));
  EXPECT_EQ(storedRow(answerId)->subject.teeth, QList<int>{36});
  EXPECT_EQ(storedRecord().answers.questions[0].detail, QStringLiteral("  more ")) << "the detail as typed";
  ASSERT_TRUE(caughtUp(*cubit));
  runTask(cubit->answer(QString(), QStringLiteral("set_aside"), question, *run));
  EXPECT_TRUE(storedRow(answerId)->deleted);
  EXPECT_EQ(storedRecord().answers.questions[0].entry, QString());

  // Warning actions: a row of their own, kept when a later action makes none.
  WrapupWarning side;
  // The warning is made by hand with only an id and a tooth, which is enough for the action to
  // build its row.
  side.id = QStringLiteral("w-side");
  side.tooth = 36;
  // For 36 the text names the same tooth on the other side, 46, while the row's subject stays on
  // 36, the tooth the warning is about.
  runTask(cubit->warningAction(side, QStringLiteral("check_also")));
  const QString sideRow = runItemId(Seed::draft().id, QStringLiteral("warning/w-side"));
  ASSERT_TRUE(storedRow(sideRow));
  EXPECT_EQ(storedRow(sideRow)->text, QStringLiteral("Also check 46 at the next visit"));
  EXPECT_EQ(storedRow(sideRow)->subject.teeth, QList<int>{36});
  EXPECT_EQ(storedRow(sideRow)->ord, 450);
  // This action makes no row, so the earlier one must survive while the recorded choice changes to
  // done.
  runTask(cubit->warningAction(side, QStringLiteral("done")));
  EXPECT_EQ(storedRow(sideRow)->text, QStringLiteral("Also check 46 at the next visit"));
  EXPECT_EQ(storedRecord().answers.choiceFor(u"w-side")->choice, QStringLiteral("done"));
  WrapupWarning primary;
  primary.id = QStringLiteral("w-primary");
  // Tooth 55 is a primary tooth in FDI numbering. Here the text names 55 itself, not its
  // counterpart 65.
  primary.tooth = 55;
  runTask(cubit->warningAction(primary, QStringLiteral("check_also")));
  EXPECT_EQ(storedRow(runItemId(Seed::draft().id, QStringLiteral("warning/w-primary")))->text,
            QStringLiteral("Also check 55 at the next visit"));

  // The analysis's problem: its status and title, marked edited.
  const QString problem = runProblemId(run->id, QStringLiteral("P1"));
  // The problem reaches the cubit's record some time after the analysis, and the status and title
  // changes need it there.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !cubit->state().record->problems.isEmpty(); }));
  runTask(cubit->setProblemStatus(problem, ProblemStatus::monitoring));
  runTask(cubit->renameProblem(problem, QStringLiteral("reversible pulpitis 36")));
  const QList<DraftProblem> problems = storedRecord().problems;
  ASSERT_EQ(problems.size(), 1);
  EXPECT_EQ(problems[0].status, ProblemStatus::monitoring);
  EXPECT_EQ(problems[0].title, QStringLiteral("reversible pulpitis 36"));
  EXPECT_TRUE(problems[0].edited);

  runTask(cubit->reviewFeedback(true));
  runTask(cubit->dismissSentence(QStringLiteral("The patient smokes.")));
  const VisitRecord record = storedRecord();
  EXPECT_EQ(record.answers.reviewUseful, true);
  const auto dismissed =
      record.answers.choiceFor(QStringLiteral("uncovered:") + shortRef(QString(), "The patient smokes."));
  ASSERT_TRUE(dismissed);
  EXPECT_EQ(dismissed->choice, QStringLiteral("dismiss"));
  EXPECT_FALSE(cubit->state().saveError);
  cubit->close();
}

TEST_F(WrapupEditsApp, QuickOutcomesNarrativeAdoptionDigestSwitchesAndSuggestionPicks) {
  auto cubit = openAs("dentist", {}, {decisions::stageAnswer("prepare", decisions::kTree)});
  ASSERT_TRUE(cubit);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return cubit->state().tree().has_value() && !cubit->state().running; }));
  const QString recordId = Seed::draft().id;
  // Finds the live row of one quick outcome by its derived id, such as quick/as_planned/0. Struck
  // rows are left out, so an empty list means the outcome has been replaced or cleared.
  const auto quickRows = [&](const char* code) {
    QList<ClinicalEntry> out;
    for (const ClinicalEntry& row : stored())
      if (!row.deleted &&
          row.id == runItemId(recordId, QStringLiteral("quick/") + QString::fromLatin1(code) + QStringLiteral("/0")))
        out.append(row);
    return out;
  };

  // Quick outcomes: the rows of the last one live, the outcome following not done.
  runTask(cubit->pickQuick(QuickOutcome::asPlanned));
  EXPECT_EQ(quickRows("as_planned").size(), 1);
  EXPECT_EQ(storedRecord().quickOutcome, QStringLiteral("as_planned"));
  ASSERT_TRUE(caughtUp(*cubit));
  runTask(cubit->pickQuick(QuickOutcome::asPlanned));
  EXPECT_EQ(quickRows("as_planned").size(), 1) << "picked again: the same row";
  ASSERT_TRUE(caughtUp(*cubit));
  runTask(cubit->pickQuick(QuickOutcome::noNewFindings));
  EXPECT_TRUE(quickRows("as_planned").isEmpty());
  ASSERT_EQ(quickRows("no_new_findings").size(), 1);
  EXPECT_EQ(quickRows("no_new_findings")[0].text, QStringLiteral("No new findings"));
  ASSERT_TRUE(caughtUp(*cubit));
  // Not done sets the visit's outcome itself, which sets up the next step: moving on to another
  // quick outcome has to take it away again.
  runTask(cubit->pickQuick(QuickOutcome::notDone, QStringLiteral("patient_left")));
  EXPECT_EQ(storedRecord().outcome, VisitOutcome::notDone);
  ASSERT_TRUE(caughtUp(*cubit));
  runTask(cubit->pickQuick(QuickOutcome::consultOnly, QStringLiteral(" options discussed ")));
  EXPECT_FALSE(storedRecord().outcome) << "leaving not done clears its outcome";
  EXPECT_EQ(quickRows("consult_only")[0].text, QStringLiteral("Consultation: options discussed"));
  // This outcome is chosen by hand while consult only is active. Clearing the quick outcome must
  // not remove it.
  runTask(cubit->setOutcome(VisitOutcome::partial));
  ASSERT_TRUE(caughtUp(*cubit));
  runTask(cubit->pickQuick(std::nullopt));
  EXPECT_TRUE(quickRows("consult_only").isEmpty());
  EXPECT_EQ(storedRecord().quickOutcome, QString());
  EXPECT_EQ(storedRecord().outcome, VisitOutcome::partial) << "kept after a quick outcome that set none";

  // Other authors' lines taken into the own line, which then replaces them.
  const QString userId = *app_.registry().get<ClinicSession>().userId;
  const auto line = [&](const char* id, const char* author, const char* body, const QString& record) {
    VisitNote note;
    note.id = QString::fromLatin1(id);
    note.recordId = record;
    note.patientId = Seed::patient;
    note.createdBy = QString::fromLatin1(author);
    note.body = QString::fromUtf8(body);
    return note;
  };
  // The user's own line is mixed in with the others to show that it is skipped. The line from
  // another record is skipped too, so of four lines only A and B are taken, with B trimmed.
  VisitNote mine = line("n-mine", "", "mine", recordId);
  mine.createdBy = userId;
  runTask(
      cubit->adoptLines({line("n-a", "other-1", "line A", recordId), mine, line("n-b", "other-2", " line B ", recordId),
                         line("n-x", "other-3", "elsewhere", QStringLiteral("another-record"))}));
  EXPECT_EQ(cubit->ownNarrativeText(), QStringLiteral("line A\nline B"));
  VisitNoteRepository& notes = app_.registry().get<VisitNoteRepository>();
  // The own narrative has an id derived from the record and the user, so there is one such note to
  // look for however many lines are adopted.
  const auto ownStored = [&]() -> std::optional<VisitNote> {
    for (const VisitNote& n : runTask(notes.notesFor(recordId)))
      if (n.id == narrativeNoteId(recordId, userId)) return n;
    return std::nullopt;
  };
  ASSERT_TRUE(ownStored());
  EXPECT_EQ(ownStored()->body, QStringLiteral("line A\nline B"));
  EXPECT_EQ(ownStored()->replaces, (QList<QString>{"n-a", "n-b"}));
  // The corrected text is added after the lines already there, in place of the other author's
  // wording.
  runTask(cubit->adoptLine(line("n-c", "other-1", "line C", recordId), QStringLiteral("line C, corrected")));
  EXPECT_EQ(ownStored()->body, QStringLiteral("line A\nline B\nline C, corrected"));

  // The own digest: trimmed and stamped, deleted when blank.
  runTask(cubit->editDigest(QStringLiteral(" Filling on 36 done. ")));
  const auto digestStored = [&]() -> std::optional<VisitNote> {
    for (const VisitNote& n : runTask(notes.notesFor(recordId)))
      if (n.id == digestNoteId(recordId, userId)) return n;
    return std::nullopt;
  };
  ASSERT_TRUE(digestStored());
  EXPECT_EQ(digestStored()->body, QStringLiteral("Filling on 36 done."));
  EXPECT_FALSE(digestStored()->deleted);
  // Blank text marks the note as deleted but does not remove it, so digestStored still finds it.
  runTask(cubit->editDigest(QStringLiteral("   ")));
  EXPECT_TRUE(digestStored()->deleted);

  // The plan's switches.
  runTask(cubit->setRecall(6));
  runTask(cubit->setPostOp(PostOpCheck::on));
  runTask(cubit->setNextInterviewMode(NextInterviewMode::required));
  // An unticked item is kept among the record's answers as the choice off under "sync:item-1".
  // Marking the visit done is kept the same way, as on under "visit:done".
  runTask(cubit->setSyncTicked(QStringLiteral("item-1"), false));
  runTask(cubit->setMarkVisitDone(true));
  VisitRecord record = storedRecord();
  EXPECT_EQ(record.recallMonths, 6);
  EXPECT_EQ(record.postOpCheck, PostOpCheck::on);
  EXPECT_EQ(record.nextInterviewMode, NextInterviewMode::required);
  EXPECT_EQ(record.answers.choiceFor(u"sync:item-1")->choice, QStringLiteral("off"));
  EXPECT_EQ(record.answers.choiceFor(u"visit:done")->choice, QStringLiteral("on"));

  // A suggestion picked makes its row; picked again, it is undone.
  const QString runId = cubit->state().tree()->runId();
  EXPECT_TRUE(runTask(cubit->touchSuggestion(QStringLiteral("dx-a"))));
  EXPECT_EQ(storedRecord().answers.picksOf(runId), (NodePicks{{"dx-a", ""}}));
  // The row is found by its run and label, and struck rows count too, so the same lookup serves
  // both before and after the pick is undone.
  const auto treeRow = [&]() {
    return find(stored(), [&](const ClinicalEntry& r) { return r.runId == runId && r.text == u"Pulpitis"; });
  };
  ASSERT_TRUE(treeRow());
  EXPECT_FALSE(treeRow()->deleted);
  EXPECT_EQ(treeRow()->source, EntrySource::doctorAnswer);
  // The second touch has to see the row made by the first, otherwise there would be nothing for it
  // to strike.
  ASSERT_TRUE(caughtUp(*cubit));
  EXPECT_TRUE(runTask(cubit->touchSuggestion(QStringLiteral("dx-a"))));
  EXPECT_TRUE(storedRecord().answers.picksOf(runId).isEmpty());
  EXPECT_TRUE(treeRow()->deleted);
  EXPECT_FALSE(cubit->state().saveError);
  cubit->close();
}

}  // namespace
}  // namespace qiv::test
