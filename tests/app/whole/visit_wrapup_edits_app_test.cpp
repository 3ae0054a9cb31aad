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

class WrapupEditsApp : public ::testing::Test {
 protected:
  void SetUp() override {
    timers_ = std::make_shared<VirtualTimers>(DateTime::now());
    app_.overrides = [timers = timers_](ServiceRegistry& registry) {
      registry.registerLazySingleton<VisitWrapupTimers>(
          [timers] { return std::make_unique<VisitWrapupTimers>(VisitWrapupTimers{timers}); });
    };
  }
  // The seeded visit's wrap-up opened by a dentist, the prepare stage
  // answered with AI off (no model service), the rows delivered.
  std::unique_ptr<VisitWrapupCubit> openAs(const char* role, std::function<void(VisitWrapupCubit::Deps&)> adjust = {}) {
    if (!app_.start() || !app_.signIn(QString::fromLatin1(role))) return nullptr;
    const QString clinic = app_.demoClinicId();
    runTask(app_.registry().get<AppDatabase>().run([clinic](Connection& c) { Seed::write(c, clinic); }));
    runTask(store().createDraftIfAbsent(Seed::draft()));
    VisitWrapupCubit::Deps d = app_.registry().get<VisitWrapupCubits>().deps();
    if (adjust) adjust(d);
    auto cubit = std::make_unique<VisitWrapupCubit>(std::move(d));
    runTask(cubit->load(Seed::draft().id, false));
    runTask(cubit->checkWrite());
    if (!AppHarness::waitUntil([&] { return !cubit->state().running; })) return nullptr;
    return cubit;
  }
  VisitWrapupRepository& store() { return app_.registry().get<VisitWrapupRepository>(); }
  QList<ClinicalEntry> stored() { return runTask(store().entriesFor(Seed::draft().id)); }
  std::optional<ClinicalEntry> storedRow(const QString& id) {
    for (const ClinicalEntry& row : stored())
      if (row.id == id) return row;
    return std::nullopt;
  }
  VisitRecord storedRecord() { return *runTask(store().getRecord(Seed::draft().id)); }
  // Waits until the holder's rows show the stored ones.
  bool caughtUp(VisitWrapupCubit& cubit) {
    return AppHarness::waitUntil([&] { return cubit.state().rows == stored(); });
  }
  static std::optional<ClinicalEntry> find(const QList<ClinicalEntry>& rows,
                                           const std::function<bool(const ClinicalEntry&)>& is) {
    for (const ClinicalEntry& row : rows)
      if (is(row)) return row;
    return std::nullopt;
  }

  std::shared_ptr<VirtualTimers> timers_;
  AppHarness app_;
};

TEST_F(WrapupEditsApp, RowsAreAddedStruckEditedConfirmedAndMovedAndRecordChangesFollowOneAnother) {
  auto cubit = openAs("dentist");
  ASSERT_TRUE(cubit);
  ASSERT_TRUE(caughtUp(*cubit));
  const qsizetype before = cubit->state().rows.size();

  // Blank text writes nothing; two rows added before either comes back share their ord.
  runTask(cubit->addRow(QStringLiteral("finding"), EntrySection::entry, QStringLiteral("   ")));
  EXPECT_EQ(stored().size(), before);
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
  runTask(cubit->strikeRow(*storedRow(plaque->id), false));
  EXPECT_FALSE(storedRow(plaque->id)->deleted);
  EXPECT_TRUE(storedRow(plaque->id)->edited);
  ClinicalEntry proposed = *told;
  proposed.status = QStringLiteral("proposed");
  proposed.progress = QStringLiteral("started");
  proposed.links = {QStringLiteral("proc:D0120")};
  runTask(store().saveEntries({proposed}));
  runTask(cubit->confirmRow(proposed));
  EXPECT_EQ(storedRow(told->id)->status, QStringLiteral("confirmed"));
  EXPECT_FALSE(storedRow(told->id)->edited) << "confirming is no edit";
  runTask(cubit->editRow(*storedRow(told->id), WrapupRowEdit{.text = QStringLiteral("told the patient")}));
  const ClinicalEntry edited = *storedRow(told->id);
  EXPECT_EQ(edited.text, QStringLiteral("told the patient"));
  EXPECT_EQ(edited.progress, QStringLiteral("started"));
  EXPECT_EQ(edited.links, QList<QString>{"proc:D0120"});
  EXPECT_TRUE(edited.edited);
  ClinicalEntry withProblem = edited;
  withProblem.problemId = QStringLiteral("p-1");
  runTask(cubit->moveRow(withProblem, std::nullopt));
  EXPECT_FALSE(storedRow(told->id)->problemId);

  // Work picked for 36 takes today's filling line of that code.
  ASSERT_TRUE(caughtUp(*cubit));
  PickedProcedure filling;
  filling.code = QStringLiteral("D2391");
  filling.tooth = 36;
  runTask(cubit->addWork({filling}, std::nullopt));
  const auto work = find(stored(), [](const ClinicalEntry& r) { return r.links.contains(u"proc:D2391"); });
  ASSERT_TRUE(work);
  EXPECT_EQ(work->links, (QList<QString>{QStringLiteral("plan:") + Seed::fillingLine, "proc:D2391"}));
  EXPECT_EQ(work->progress, QStringLiteral("done"));
  EXPECT_EQ(work->subject.teeth, QList<int>{36});

  // Events: dismissed and restored; restoring one never dismissed writes nothing.
  ASSERT_TRUE(caughtUp(*cubit));
  ASSERT_FALSE(cubit->state().events().isEmpty());
  const QString event = cubit->state().events().first().id;
  runTask(cubit->dismissEvent(event));
  const QList<VisitEvent> dropped = cubit->state().droppedEvents();
  ASSERT_EQ(dropped.size(), 1);
  EXPECT_EQ(dropped[0].id, event);
  runTask(cubit->restoreEvent(event));
  EXPECT_TRUE(cubit->state().droppedEvents().isEmpty());
  const WrapupAnswers answers = storedRecord().answers;
  runTask(cubit->restoreEvent(QStringLiteral("film:never")));
  EXPECT_EQ(storedRecord().answers, answers);

  // Two record changes asked back to back both end up in the record.
  QCoro::Task<> outcome = cubit->setOutcome(VisitOutcome::partial);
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
  EXPECT_FALSE(runTask(cubit->sign(QStringLiteral("Dr. Karimi"))));
  EXPECT_FALSE(cubit->state().signing);
  EXPECT_FALSE(cubit->state().notice);
  for (const WrapupWarning& w : red) runTask(cubit->chooseOnWarning(w, QStringLiteral("   ")));
  EXPECT_EQ(cubit->state().openRed().size(), red.size()) << "a blank reason settles nothing";
  for (const WrapupWarning& w : red) runTask(cubit->chooseOnWarning(w, QStringLiteral("tolerated before")));
  EXPECT_TRUE(cubit->state().openRed().isEmpty());

  // While the signer works, an edit is refused and says so.
  const qsizetype rows = stored().size();
  QCoro::Task<bool> signing = cubit->sign(QStringLiteral("Dr. Karimi"));
  ASSERT_TRUE(cubit->state().signing);
  runTask(cubit->addRow(QStringLiteral("finding"), EntrySection::entry, QStringLiteral("one more thing")));
  ASSERT_TRUE(cubit->state().saveError);
  EXPECT_THROW(std::rethrow_exception(cubit->state().saveError), WrapupSigningUnderway);
  EXPECT_TRUE(runTask(std::move(signing)));
  EXPECT_FALSE(cubit->state().signing);
  EXPECT_TRUE(storedRecord().isSigned());
  EXPECT_FALSE(find(stored(), [](const ClinicalEntry& r) { return r.text == u"one more thing"; }))
      << "nothing edited during signing joined the signed record";
  EXPECT_GT(stored().size(), rows) << "the signing's own rows";
  ASSERT_TRUE(AppHarness::waitUntil([&] { return cubit->state().record->isSigned(); }));
  EXPECT_FALSE(cubit->writable());
  EXPECT_FALSE(runTask(cubit->sign(QStringLiteral("Dr. Karimi")))) << "a signed record is not signed again";

  // Addenda: refused blank, without what it amends, and taken otherwise.
  ClinicalEntry late;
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
  loose.addendumOf.reset();
  EXPECT_FALSE(runTask(cubit->saveAddendum(loose, std::nullopt)));
  EXPECT_FALSE(storedRow(late.id));
  EXPECT_EQ(cubit->outcomeAfter(late), VisitOutcome::done);
  EXPECT_TRUE(runTask(cubit->saveAddendum(late, VisitOutcome::partial)));
  EXPECT_TRUE(storedRow(late.id));
  const VisitRecord amended = storedRecord();
  EXPECT_TRUE(amended.digest.endsWith(u"\nAddendum: fluoride varnish")) << amended.digest.toStdString();
  EXPECT_EQ(amended.outcome, VisitOutcome::partial);
  EXPECT_FALSE(cubit->state().notice);
  cubit->close();
}

TEST_F(WrapupEditsApp, WithoutTheVisitSignRightNeitherSigningNorAnAddendumHappens) {
  bool maySign = false;
  auto cubit = openAs("dentist", [&maySign](VisitWrapupCubit::Deps& d) { d.maySign = [&maySign] { return maySign; }; });
  ASSERT_TRUE(cubit);
  ASSERT_TRUE(caughtUp(*cubit));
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
  EXPECT_FALSE(runTask(cubit->saveAddendum(late, std::nullopt)));
  EXPECT_FALSE(storedRow(late.id));
  cubit->close();
}

}  // namespace
}  // namespace qiv::test
