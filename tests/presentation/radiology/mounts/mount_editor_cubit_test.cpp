// The mount editor's state holder over the real store: placements that tag
// films from their slot and take back only what they wrote, moves that carry
// a slot's teeth along, the ranking of the films offered for a slot, the
// free layout standing in for an unknown template, optimistic saves that
// roll back only their own write, and the write gate following the member's
// rights (a check that fails leaves the mount view-only).

#include "presentation/features/radiology/mounts/mount_editor_cubit.h"

#include "data/imaging/film_write_check.h"
#include "data/imaging/offline_radiograph_mount_repository.h"
#include "data/imaging/offline_radiograph_repository.h"
#include "domain/access/access_refused.h"
#include "support/chart_store_fixture.h"
#include "support/test_gate.h"

#include <QCoro/QCoroSignal>

namespace qiv::test {
namespace {

// The real store of mounts, whose saves a test can hold or make fail.
class HeldMounts : public RadiographMountRepository {
 public:
  explicit HeldMounts(RadiographMountRepository& real) : real_(real) {}
  QCoro::Task<std::optional<RadiographMount>> getMount(QString id) override {
    if (failReads) throw AppException(QStringLiteral("disk I/O error"));
    return real_.getMount(std::move(id));
  }
  std::unique_ptr<ValueWatch<WatchedMount>> watchMount(QString id) override { return real_.watchMount(id); }
  QCoro::Task<QList<RadiographMount>> getMountsForPatient(QString patientId) override {
    return real_.getMountsForPatient(std::move(patientId));
  }
  std::unique_ptr<ValueWatch<Watched<RadiographMount>>> watchMountsForPatient(QString patientId) override {
    return real_.watchMountsForPatient(std::move(patientId));
  }
  QCoro::Task<> saveMount(RadiographMount mount) override {
    TestGate* gate = holdNext;
    holdNext = nullptr;
    const bool fail = failNext;
    failNext = false;
    if (gate) co_await qCoro(gate, &TestGate::opened);
    if (fail) throw AppException(QStringLiteral("database is locked"));
    co_await real_.saveMount(std::move(mount));
  }
  QCoro::Task<> deleteMount(QString id) override { return real_.deleteMount(std::move(id)); }

  bool failReads = false;
  bool failNext = false;
  TestGate* holdNext = nullptr;

 private:
  RadiographMountRepository& real_;
};

class MountEditorTest : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    films_ = std::make_unique<OfflineRadiographRepository>(*db_, *engine_, session_, *permissions_);
    realMounts_ = std::make_unique<OfflineRadiographMountRepository>(*db_, *engine_, session_, *permissions_);
    mounts_ = std::make_unique<HeldMounts>(*realMounts_);
    check_ = std::make_unique<FilmWriteCheck>(*permissions_, db_.get());
  }
  void TearDown() override {
    for (auto& cubit : cubits_) runTask(cubit->close());
    closeStore();
    cubits_.clear();
    mounts_.reset();
    realMounts_.reset();
    films_.reset();
    check_.reset();
    ChartStoreFixture::TearDown();
  }

  Radiograph film(const QString& id, RadiographType type = RadiographType::other,
                  std::optional<QString> teeth = std::nullopt, int day = 1) {
    Radiograph f;
    f.id = id;
    f.patientId = QStringLiteral("patient-1");
    f.type = type;
    f.toothNumbers = std::move(teeth);
    f.captureDate = DateTime::utc(2024, 5, day, 9, 0);
    runTask(films_->saveRadiograph(f));
    return *runTask(films_->getRadiograph(id));
  }
  RadiographMount mount(const QString& templateId = QStringLiteral("fmx18"), QMap<int, QString> slots = {}) {
    RadiographMount m;
    m.id = QStringLiteral("mount-1");
    m.patientId = QStringLiteral("patient-1");
    m.templateId = templateId;
    m.slotMap = std::move(slots);
    m.createdAt = DateTime::utc(2024, 5, 2, 10, 0);
    runTask(realMounts_->saveMount(m));
    return m;
  }
  MountEditorCubit& open(FilmWriteBlocker blocker = {}) {
    if (!blocker) blocker = [this](QString id) { return check_->blockerForPatient(std::move(id)); };
    cubits_.push_back(std::make_unique<MountEditorCubit>(
        QStringLiteral("mount-1"), MountEditorDeps{*mounts_, *films_, std::move(blocker), permissions_.get()}));
    MountEditorCubit& cubit = *cubits_.back();
    runTask(cubit.load());
    EXPECT_TRUE(waitUntil([&] { return cubit.state().filmsLoaded; }));
    return cubit;
  }
  Radiograph stored(const QString& id) { return *runTask(films_->getRadiograph(id)); }
  // The films as the holder sees them once the watch has delivered `done`.
  void waitFor(MountEditorCubit& cubit, const std::function<bool(const MountEditorState&)>& done) {
    ASSERT_TRUE(waitUntil([&] { return done(cubit.state()); }));
  }

  std::unique_ptr<OfflineRadiographRepository> films_;
  std::unique_ptr<OfflineRadiographMountRepository> realMounts_;
  std::unique_ptr<HeldMounts> mounts_;
  std::unique_ptr<FilmWriteCheck> check_;
  std::vector<std::unique_ptr<MountEditorCubit>> cubits_;
};

// Slot 0 of the full-mouth series: a periapical of 18, 17, 16; slot 2: a periapical of 13.
TEST_F(MountEditorTest, PlacingTagsFromTheSlotAndLeavingTakesBackOnlyWhatItWrote) {
  struct Case {
    const char* name;
    RadiographType type;
    std::optional<QString> teeth;
    // What the user writes on the film while it sits in slot 0 (none: nothing).
    std::optional<QString> userTeeth;
    // What happens next: "clear" slot 0, "move" it to slot 2, "replace" it with another film.
    const char* then;
    RadiographType typeWhilePlaced;
    std::optional<QString> teethWhilePlaced;
    RadiographType typeAfter;
    std::optional<QString> teethAfter;
  };
  using T = RadiographType;
  const QString slot0 = QStringLiteral("18,17,16");
  const std::vector<Case> cases = {
      {"an untagged film cleared", T::other, std::nullopt, std::nullopt, "clear", T::periapical, slot0, T::other,
       std::nullopt},
      {"an untagged film replaced", T::other, std::nullopt, std::nullopt, "replace", T::periapical, slot0, T::other,
       std::nullopt},
      {"an untagged film whose teeth the user changed, cleared", T::other, std::nullopt, QStringLiteral("18, 17"),
       "clear", T::periapical, slot0, T::other, QStringLiteral("18, 17")},
      {"a film with its own type and teeth", T::bitewing, QStringLiteral("46"), std::nullopt, "clear", T::bitewing,
       QStringLiteral("46"), T::bitewing, QStringLiteral("46")},
      {"a typed film without teeth learns only the teeth", T::bitewing, std::nullopt, std::nullopt, "clear",
       T::bitewing, slot0, T::bitewing, std::nullopt},
      {"an untagged film moved takes the new slot's tags", T::other, std::nullopt, std::nullopt, "move", T::periapical,
       slot0, T::periapical, QStringLiteral("13")},
      {"a film tagged for the slot earlier, moved", T::periapical, QStringLiteral("16 17 18"), std::nullopt, "move",
       T::periapical, QStringLiteral("16 17 18"), T::periapical, QStringLiteral("13")},
      {"a film with the user's own teeth, moved", T::periapical, QStringLiteral("17"), std::nullopt, "move",
       T::periapical, QStringLiteral("17"), T::periapical, QStringLiteral("17")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sql(QStringLiteral("DELETE FROM radiographs"));
    sql(QStringLiteral("DELETE FROM radiograph_mounts"));
    const Radiograph placed = film(QStringLiteral("film-a"), c.type, c.teeth);
    const Radiograph other = film(QStringLiteral("film-b"), T::periapical, QStringLiteral("18,17,16"), 2);
    mount();
    MountEditorCubit& editor = open();
    runTask(editor.place(0, placed));
    const Radiograph during = stored(QStringLiteral("film-a"));
    EXPECT_EQ(during.type, c.typeWhilePlaced);
    EXPECT_EQ(during.toothNumbers, c.teethWhilePlaced);
    EXPECT_EQ(editor.state().mount->slotMap.value(0), QStringLiteral("film-a"));
    if (c.userTeeth) runTask(films_->saveTags(QStringLiteral("film-a"), c.userTeeth, std::nullopt));
    waitFor(editor, [&](const MountEditorState& s) {
      return s.radiographInSlot(0) &&
             s.radiographInSlot(0)->toothNumbers == stored(QStringLiteral("film-a")).toothNumbers;
    });
    const QString then = QString::fromLatin1(c.then);
    if (then == u"clear") runTask(editor.clear(0));
    else if (then == u"move") runTask(editor.place(2, stored(QStringLiteral("film-a"))));
    else runTask(editor.place(0, other));
    const Radiograph after = stored(QStringLiteral("film-a"));
    EXPECT_EQ(after.type, c.typeAfter);
    EXPECT_EQ(after.toothNumbers, c.teethAfter);
    if (then == u"move") {
      EXPECT_FALSE(editor.state().mount->slotMap.contains(0));
      EXPECT_EQ(editor.state().mount->slotMap.value(2), QStringLiteral("film-a"));
    }
    // The replacing film had its own tags: they stay.
    EXPECT_EQ(stored(QStringLiteral("film-b")).toothNumbers, QStringLiteral("18,17,16"));
    runTask(editor.close());
  }
}

TEST_F(MountEditorTest, TheFilmsOfferedForASlotAreRanked) {
  using T = RadiographType;
  film(QStringLiteral("placed"), T::periapical, std::nullopt, 9);
  film(QStringLiteral("bw-new"), T::bitewing, std::nullopt, 8);
  film(QStringLiteral("pa-old"), T::periapical, std::nullopt, 1);
  film(QStringLiteral("pa-new"), T::periapical, std::nullopt, 5);
  film(QStringLiteral("pa-twin-b"), T::periapical, std::nullopt, 3);
  film(QStringLiteral("pa-twin-a"), T::periapical, std::nullopt, 3);
  film(QStringLiteral("occupant"), T::periapical, std::nullopt, 7);
  mount(QStringLiteral("fmx18"), {{0, QStringLiteral("occupant")}, {5, QStringLiteral("placed")}});
  MountEditorCubit& editor = open();
  struct Case {
    int slot;
    QStringList order;
  };
  const std::vector<Case> cases = {
      // A periapical slot: fitting films newest first (ties by id), then the bitewing, then the placed one.
      {0, {"pa-new", "pa-twin-a", "pa-twin-b", "pa-old", "bw-new", "placed"}},
      // An empty periapical slot also offers the occupant of another slot, placed elsewhere.
      {1, {"pa-new", "pa-twin-a", "pa-twin-b", "pa-old", "bw-new", "placed", "occupant"}},
      // A bitewing slot puts the bitewing first.
      {7, {"bw-new", "pa-new", "pa-twin-a", "pa-twin-b", "pa-old", "placed", "occupant"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    QStringList ids;
    for (const PlaceCandidate& candidate : editor.state().candidatesFor(c.slot)) ids << candidate.film.id;
    // Placed films sort among themselves by date: "placed" (day 9) before "occupant" (day 7).
    EXPECT_EQ(ids, c.order);
  }
  const QList<PlaceCandidate> forSlot1 = editor.state().candidatesFor(1);
  ASSERT_TRUE(forSlot1.back().currentSlot);
  EXPECT_EQ(forSlot1.back().currentSlot->index, 0);
}

TEST_F(MountEditorTest, AnUnknownTemplateShowsTheFreeLayoutAndIsNeverFull) {
  for (int i = 0; i < 6; ++i) film(QStringLiteral("f%1").arg(i));
  mount(QStringLiteral("someday-layout"), {{0, QStringLiteral("f0")},
                                           {1, QStringLiteral("f1")},
                                           {2, QStringLiteral("f2")},
                                           {3, QStringLiteral("f3")},
                                           {7, QStringLiteral("f4")}});
  MountEditorCubit& editor = open();
  const MountEditorState& s = editor.state();
  EXPECT_EQ(s.mountTemplate().id, QStringLiteral("free4"));
  EXPECT_EQ(s.filledCount(), 5);
  EXPECT_FALSE(s.isFull());
  EXPECT_EQ(s.mount->mountTemplate(), nullptr);

  // A built-in template is full once every slot holds a film that exists.
  sql(QStringLiteral("DELETE FROM radiograph_mounts"));
  mount(QStringLiteral("bw2"), {{0, QStringLiteral("f0")}, {1, QStringLiteral("f1")}});
  waitFor(editor, [](const MountEditorState& st) { return st.mount && st.mount->templateId == u"bw2"; });
  EXPECT_TRUE(editor.state().isFull());
  // A deleted film no longer counts, though clearing still removes its entry.
  runTask(films_->deleteRadiograph(QStringLiteral("f1")));
  waitFor(editor, [](const MountEditorState& st) { return !st.isFull(); });
  EXPECT_EQ(editor.state().filledCount(), 1);
  EXPECT_FALSE(editor.state().radiographInSlot(1));
  runTask(editor.clear(1));
  EXPECT_FALSE(runTask(realMounts_->getMount(QStringLiteral("mount-1")))->slotMap.contains(1));
}

TEST_F(MountEditorTest, AFailedSaveRollsBackOnlyItsOwnWrite) {
  film(QStringLiteral("f1"));
  film(QStringLiteral("f2"));
  mount();
  MountEditorCubit& editor = open();

  // Alone: the mount comes back as it was, and the edit fails.
  mounts_->failNext = true;
  EXPECT_THROW(runTask(editor.rename(QStringLiteral("Before implants"))), AppException);
  EXPECT_EQ(editor.state().mount->name, std::nullopt);

  // A later edit stands although an earlier one fails after it.
  TestGate gate;
  mounts_->holdNext = &gate;
  mounts_->failNext = true;
  auto first = editor.place(0, stored(QStringLiteral("f1")));
  EXPECT_EQ(editor.state().mount->slotMap.value(0), QStringLiteral("f1"));  // shown at once
  runTask(editor.rename(QStringLiteral("Recall")));
  gate.open();
  EXPECT_THROW(runTask(std::move(first)), AppException);
  EXPECT_EQ(editor.state().mount->name, QStringLiteral("Recall"));
  EXPECT_EQ(runTask(realMounts_->getMount(QStringLiteral("mount-1")))->name, QStringLiteral("Recall"));

  // Renaming to blanks stores an empty name, not none.
  runTask(editor.rename(QStringLiteral("   ")));
  EXPECT_EQ(runTask(realMounts_->getMount(QStringLiteral("mount-1")))->name, QString());
}

TEST_F(MountEditorTest, AutoFillPlacesTaggedFilmsOnlyOnceTheFilmsArrived) {
  film(QStringLiteral("molars"), RadiographType::periapical, QStringLiteral("18,17"));
  film(QStringLiteral("loose"));
  mount(QStringLiteral("fmx18"));
  MountEditorCubit& editor = open();
  EXPECT_EQ(runTask(editor.autoFill()), 1);
  EXPECT_EQ(runTask(realMounts_->getMount(QStringLiteral("mount-1")))->slotMap.value(0), QStringLiteral("molars"));
  const int queuedBefore = int(queued(QStringLiteral("radiograph_mounts")).size());
  EXPECT_EQ(runTask(editor.autoFill()), 0);
  EXPECT_EQ(int(queued(QStringLiteral("radiograph_mounts")).size()), queuedBefore);  // nothing written

  // Before the first film list arrives there is nothing to place from.
  MountEditorCubit early(QStringLiteral("mount-1"), MountEditorDeps{*mounts_, *films_, {}, nullptr});
  EXPECT_EQ(runTask(early.autoFill()), 0);
  runTask(early.close());
}

TEST_F(MountEditorTest, AGoneMountRefusesEveryEdit) {
  const Radiograph f = film(QStringLiteral("f1"));
  mount();
  MountEditorCubit& editor = open();
  runTask(realMounts_->deleteMount(QStringLiteral("mount-1")));  // as another device's delete lands
  waitFor(editor, [](const MountEditorState& s) { return s.gone; });
  EXPECT_THROW(runTask(editor.place(0, f)), MountGone);
  EXPECT_THROW(runTask(editor.rename(QStringLiteral("x"))), MountGone);
  EXPECT_THROW(runTask(editor.autoFill()), MountGone);
  EXPECT_THROW(runTask(editor.remove()), MountGone);

  // A mount never found is gone from the first read, and watches nothing.
  MountEditorCubit& missing = *cubits_.emplace_back(std::make_unique<MountEditorCubit>(
      QStringLiteral("no-such-mount"), MountEditorDeps{*mounts_, *films_, {}, nullptr}));
  runTask(missing.load());
  EXPECT_FALSE(missing.state().loading);
  EXPECT_TRUE(missing.state().gone);
  EXPECT_FALSE(missing.state().mount);
}

TEST_F(MountEditorTest, DeletingTakesBackThisVisitsTagsAndKeepsTheFilms) {
  film(QStringLiteral("f1"));
  mount();
  MountEditorCubit& editor = open();
  runTask(editor.place(2, stored(QStringLiteral("f1"))));
  EXPECT_EQ(stored(QStringLiteral("f1")).toothNumbers, QStringLiteral("13"));
  runTask(editor.remove());
  EXPECT_TRUE(editor.state().gone);
  EXPECT_FALSE(runTask(realMounts_->getMount(QStringLiteral("mount-1"))));
  EXPECT_EQ(stored(QStringLiteral("f1")).type, RadiographType::other);
  EXPECT_EQ(stored(QStringLiteral("f1")).toothNumbers, std::nullopt);
}

TEST_F(MountEditorTest, AFailedFirstReadKeepsItsErrorUntilARetryReadsTheMount) {
  mount();
  mounts_->failReads = true;
  auto& editor = *cubits_.emplace_back(
      std::make_unique<MountEditorCubit>(QStringLiteral("mount-1"), MountEditorDeps{*mounts_, *films_, {}, nullptr}));
  runTask(editor.load());
  EXPECT_FALSE(editor.state().loading);
  EXPECT_TRUE(editor.state().loadError);
  EXPECT_FALSE(editor.state().gone);
  mounts_->failReads = false;
  runTask(editor.load());
  EXPECT_FALSE(editor.state().loadError);
  EXPECT_TRUE(editor.state().mount);
}

TEST_F(MountEditorTest, TheWriteGateFollowsTheMembersRights) {
  const Radiograph f = film(QStringLiteral("f1"));
  mount();
  MountEditorCubit& editor = open();
  EXPECT_FALSE(editor.state().writeBlocker);

  signInAs(UserRole::receptionist);  // no imaging write right
  waitFor(editor, [](const MountEditorState& s) { return s.writeBlocker.has_value(); });
  EXPECT_EQ(editor.state().writeBlocker->reason(), FilmWriteRefusal::noPermission);
  EXPECT_THROW(runTask(editor.place(0, f)), FilmWriteRefused);

  signInAs(UserRole::dentist);
  waitFor(editor, [](const MountEditorState& s) { return !s.writeBlocker; });
  runTask(editor.place(0, f));

  // A check that fails leaves the mount view-only, and asks again on the next change.
  bool failing = true;
  auto& flaky = open([&failing](QString) -> QCoro::Task<std::optional<FilmWriteRefused>> {
    if (failing) throw AppException(QStringLiteral("scope unreadable"));
    co_return std::nullopt;
  });
  ASSERT_TRUE(flaky.state().writeBlocker);
  EXPECT_EQ(flaky.state().writeBlocker->reason(), FilmWriteRefusal::unchecked);
  failing = false;
  signInAs(UserRole::dentist);
  waitFor(flaky, [](const MountEditorState& s) { return !s.writeBlocker; });
}

TEST_F(MountEditorTest, OnlyTheNewestGateCheckStoresItsAnswer) {
  mount();
  std::vector<std::pair<TestGate*, std::optional<FilmWriteRefused>>> answers;
  std::vector<std::unique_ptr<TestGate>> gates;
  int calls = 0;
  auto& editor = open([&](QString) -> QCoro::Task<std::optional<FilmWriteRefused>> {
    if (calls++ == 0) co_return std::nullopt;  // the first read's check
    gates.push_back(std::make_unique<TestGate>());
    TestGate* gate = gates.back().get();
    // The newer check refuses, so its answer differs from none stored.
    const std::optional<FilmWriteRefused> answer =
        calls == 3 ? std::optional<FilmWriteRefused>(FilmWriteRefused(FilmWriteRefusal::noPermission)) : std::nullopt;
    co_await qCoro(gate, &TestGate::opened);
    co_return answer;
  });
  ASSERT_FALSE(editor.state().writeBlocker);
  signInAs(UserRole::receptionist);  // an older check, which will allow
  signInAs(UserRole::dentist);       // the newer one, which refuses
  ASSERT_TRUE(waitUntil([&] { return gates.size() >= 2; }));
  gates[1]->open();
  settleEvents();
  ASSERT_TRUE(editor.state().writeBlocker) << "the newest answer is stored";
  gates[0]->open();
  settleEvents();
  ASSERT_TRUE(editor.state().writeBlocker) << "the older answer came last and was kept";
  EXPECT_EQ(editor.state().writeBlocker->reason(), FilmWriteRefusal::noPermission);
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// The store checks every mount write itself: a gate that has not caught up
// with the member's rights writes nothing, and the board goes back.
TEST_F(MountEditorTest, AStaleGateNeverWrites) {
  const Radiograph f = film(QStringLiteral("f1"));
  mount();
  MountEditorCubit& editor =
      open([](QString) -> QCoro::Task<std::optional<FilmWriteRefused>> { co_return std::nullopt; });
  signInAs(UserRole::receptionist);
  settleEvents();
  ASSERT_FALSE(editor.state().writeBlocker);  // this gate still says yes
  EXPECT_THROW(runTask(editor.place(0, f)), AccessRefused);
  EXPECT_FALSE(editor.state().mount->slotMap.contains(0));
  signInAs(UserRole::dentist);
  EXPECT_FALSE(runTask(realMounts_->getMount(QStringLiteral("mount-1")))->slotMap.contains(0));
  EXPECT_EQ(stored(QStringLiteral("f1")).type, RadiographType::other);
}

}  // namespace
}  // namespace qiv::test
