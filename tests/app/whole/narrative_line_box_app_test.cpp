// The narrative line box over the app's own wiring (the real store, the
// launcher's record making, the member's write check): the first pause in
// typing makes the visit's record and saves the line once; a line changed
// elsewhere shows when the member is not typing; a member whose right to
// write went meanwhile is refused by the store, and the box says so.

#include "core/di/service_registry.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/session/clinic_session.h"
#include "domain/access/permission_catalog.h"
#include "domain/clinical_notes/visit_note_repository.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "domain/wrapup/wrapup_ids.h"
#include "presentation/features/visit_wrapup/cubit/visit_wrapup_cubit.h"
#include "presentation/features/visit_wrapup/elements/narrative_line_box.h"
#include "presentation/shared/dictation/dictation_field.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/store_work_back.h"
#include "support/sync/virtual_timers.h"
#include "support/test_time.h"
#include "support/wrapup_visit_seed.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"

#include <gtest/gtest.h>
#include <QTest>
#include <QVBoxLayout>

namespace qiv::test {
namespace {

using LineSeed = WrapupVisitSeed;

class NarrativeLineBoxApp : public ::testing::Test {
 protected:
  void SetUp() override {
    timers_ = std::make_shared<VirtualTimers>(DateTime::now());
    app_.overrides = [timers = timers_](ServiceRegistry& registry) {
      registry.registerLazySingleton<VisitWrapupTimers>(
          [timers] { return std::make_unique<VisitWrapupTimers>(VisitWrapupTimers{timers}); });
    };
    ASSERT_TRUE(app_.start());
    ASSERT_TRUE(app_.signIn(QStringLiteral("dentist")));
    app_.setLook(false, false);
    const QString clinic = app_.demoClinicId();
    runTask(app_.registry().get<AppDatabase>().run([clinic](Connection& c) { LineSeed::write(c, clinic); }));
  }
  // The box of the seeded visit, which has no record yet, in a window of its own.
  NarrativeLineBox* makeBox() {
    host_ = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(host_.get());
    auto* box = new NarrativeLineBox(app_.registry().get<NarrativeLineDeps>(), LineSeed::patient, LineSeed::appointment,
                                     {QStringLiteral("What I know / saw"), QString()}, host_.get());
    column->addWidget(box);
    host_->resize(600, 300);
    host_->show();
    return box;
  }
  QString recordId() const { return visitRecordIdFor(LineSeed::appointment); }
  QString lineId() { return narrativeNoteId(recordId(), *app_.registry().get<ClinicSession>().userId); }
  std::optional<VisitNote> storedLine() {
    for (const VisitNote& note : runTask(app_.registry().get<VisitNoteRepository>().notesFor(recordId())))
      if (note.id == lineId()) return note;
    return std::nullopt;
  }
  void settle() {
    ASSERT_TRUE(waitForStoreWorkBack(app_.registry().get<AppDatabase>()));
    QCoreApplication::processEvents();
  }

  std::shared_ptr<VirtualTimers> timers_;
  AppHarness app_;
  std::unique_ptr<QWidget> host_;
};

TEST_F(NarrativeLineBoxApp, SavesOncePerPauseMakingTheRecordFirstAndFollowsTheLineElsewhere) {
  NarrativeLineBox* box = makeBox();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return box->writable(); }));
  EXPECT_FALSE(runTask(app_.registry().get<VisitWrapupRepository>().getRecord(recordId())));

  QWidget* editor = box->field()->box()->field()->editor();
  editor->setFocus();
  QTest::keyClicks(editor, QStringLiteral("abc"));
  timers_->advance(std::chrono::milliseconds(699));
  settle();
  EXPECT_FALSE(storedLine()) << "nothing before the pause has lasted 700 ms";
  timers_->advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !box->dirty(); }));
  const std::optional<VisitRecord> record = runTask(app_.registry().get<VisitWrapupRepository>().getRecord(recordId()));
  ASSERT_TRUE(record) << "the first save makes the visit's record";
  EXPECT_EQ(record->appointmentId, LineSeed::appointment);
  EXPECT_EQ(record->status, u"draft");
  ASSERT_TRUE(storedLine());
  EXPECT_EQ(storedLine()->body, u"abc");
  EXPECT_EQ(storedLine()->kind, VisitNoteKind::narrative);
  EXPECT_TRUE(box->field()->errorText().isEmpty());

  // Written elsewhere: shown while the member is not typing here.
  editor->clearFocus();
  VisitNote elsewhere = *storedLine();
  elsewhere.body = QStringLiteral("abc, then the pulp was exposed");
  runTask(app_.registry().get<VisitNoteRepository>().saveNote(elsewhere));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return box->field()->text() == elsewhere.body; }));

  // While the member types, a change elsewhere leaves the typing alone.
  editor->setFocus();
  QTest::keyClicks(editor, QStringLiteral("!"));
  elsewhere.body = QStringLiteral("changed on the other device");
  runTask(app_.registry().get<VisitNoteRepository>().saveNote(elsewhere));
  settle();
  EXPECT_EQ(box->field()->text(), u"abc, then the pulp was exposed!");

  // Cleared: an empty line is saved, not deleted; leaving before the pause
  // is over still saves.
  box->field()->controller()->setText(QString());
  timers_->advance(std::chrono::milliseconds(200));
  host_.reset();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return storedLine() && storedLine()->body.isEmpty(); }));
  EXPECT_FALSE(storedLine()->deleted);
}

TEST_F(NarrativeLineBoxApp, AWriteOfAMemberWhoseRightWentIsRefusedByTheStore) {
  NarrativeLineBox* box = makeBox();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return box->writable(); }));
  // The session's refresh after the sign-in would put the right back.
  ASSERT_TRUE(app_.waitIdle());
  QWidget* editor = box->field()->box()->field()->editor();
  editor->setFocus();
  QTest::keyClicks(editor, QStringLiteral("Pain on 36"));

  // The right goes before the pause ends: the box turns read-only and the
  // typed line, still written, is refused inside the write.
  ClinicSession& session = app_.registry().get<ClinicSession>();
  session.capabilities.insert(capabilityName(Capability::clinicalChartWrite), false);
  session.bumpRevision();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !box->writable(); }));
  EXPECT_TRUE(box->field()->readOnly());
  EXPECT_EQ(box->field()->explanation(), u"You can read this wrap-up, but not change it.");

  QSignalSpy wrote(box, &NarrativeLineBox::wrote);
  timers_->advance(std::chrono::milliseconds(700));
  ASSERT_TRUE(wrote.wait(safetyNetMs(10000)));
  settle();
  EXPECT_EQ(box->field()->errorText(), u"You can read this wrap-up, but not change it.");
  EXPECT_TRUE(box->dirty()) << "the text stays to be written";
  EXPECT_EQ(box->field()->text(), u"Pain on 36");
  EXPECT_FALSE(storedLine());
  EXPECT_FALSE(runTask(app_.registry().get<VisitWrapupRepository>().getRecord(recordId())))
      << "no record is made for a member who may not write";
  EXPECT_FALSE(AppHarness::logLines(QStringLiteral("line not saved")).isEmpty());
}

}  // namespace
}  // namespace qiv::test
