// The mount list, the layout sheet and the capture's mount picker over the
// real store, driven by events: rows in order with their counts (every
// stored slot counts until the films arrive), a view-only member's list and
// picker, making a mount from a layout, the capture order, and the words for
// refused edits.

#include "presentation/features/radiology/mounts/mount_picker_sheet.h"
#include "presentation/features/radiology/mounts/mount_template_sheet.h"
#include "presentation/features/radiology/mounts/mount_write_gate.h"
#include "presentation/features/radiology/mounts/radiograph_mounts_page.h"

#include "data/imaging/film_write_check.h"
#include "data/imaging/offline_radiograph_mount_repository.h"
#include "data/imaging/offline_radiograph_repository.h"
#include "domain/access/access_refused.h"
#include "l10n/app_localizations.h"
#include "support/chart_store_fixture.h"
#include "support/shown_notice.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_error.h"
#include "uikit/theme/glass_sheet.h"

#include <QApplication>

namespace qiv::test {
namespace {

// Checks the mount widgets by saving mounts through the fixture's repositories, opening the page
// or a sheet, and waiting until the widget shows what was saved. The page and the sheets get the
// same repositories, permissions and film check from deps(), so a sign-in made by a test also
// reaches widgets already open. Sheets live in their own top-level windows and are found by
// shownSheet(). page.create() and showMountPickerSheet() return a task that is kept while the
// sheet is up and run to its end once the sheet is answered. The glyph, the capture order and the
// refusal words are checked without saved mounts.
const AppLocalizations& englishTexts() { return lookupAppLocalizations(QLocale(QLocale::English)); }
// Looked up directly, so a test can compare both languages without changing the look of the
// running application.
const AppLocalizations& persianTexts() { return lookupAppLocalizations(QLocale(QLocale::Persian, QLocale::Iran)); }

// Looks through the children of the top-level windows, because a sheet's content sits inside a
// GlassSheet window. A closed sheet that still exists does not count, since its window must be
// visible. That makes the null result usable as a "has closed" condition too.
template <typename T>
T* shownSheet() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* s = w->findChild<T*>(); s && w->isVisible()) return s;
  return nullptr;
}

// Builds an unsaved mount for patient-1. The day in May 2024 is the sort key of these tests: a
// higher day is a newer mount, and two mounts with the same day tie exactly. The map goes from
// slot index, starting at 0, to film id, and nothing here checks that the film exists.
RadiographMount listMount(const QString& id, const QString& templateId, QMap<int, QString> slots, int day,
                          std::optional<QString> name = std::nullopt) {
  RadiographMount m;
  m.id = id;
  m.patientId = QStringLiteral("patient-1");
  m.templateId = templateId;
  m.name = std::move(name);
  m.slotMap = std::move(slots);
  m.createdAt = DateTime::local(2024, 5, day, 10, 0);
  m.updatedAt = m.createdAt;
  return m;
}

class MountListTest : public ChartStoreFixture {
 protected:
  // The base runs first because the repositories dereference the database, engine and permissions
  // it prepares. The look is set to English and light since the expected texts below are English
  // unless a test switches.
  void SetUp() override {
    ChartStoreFixture::SetUp();
    applyLook(nullptr, false, false);
    films_ = std::make_unique<OfflineRadiographRepository>(*db_, *engine_, session_, *permissions_);
    mounts_ = std::make_unique<OfflineRadiographMountRepository>(*db_, *engine_, session_, *permissions_);
    check_ = std::make_unique<FilmWriteCheck>(*permissions_, db_.get());
  }
  // Takes things down from the outside in: sheets, then the page, then the store, then the objects
  // the page referred to. Resetting a repository before the page would leave the page with
  // dangling references.
  void TearDown() override {
    // A test that stops at a failed ASSERT can leave a sheet open, so whatever is still visible is
    // closed here.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* sheet = qobject_cast<GlassSheet*>(w); sheet && sheet->isVisible()) sheet->pop();
    // Lets work woken by the closing sheets finish while the page and the repositories still
    // exist.
    settleEvents();
    page_.reset();
    settleEvents();
    closeStore();
    mounts_.reset();
    films_.reset();
    check_.reset();
    ChartStoreFixture::TearDown();
  }
  // The result holds references to the repositories and raw pointers to the check and the
  // permissions, so nothing built from it may outlive the fixture's members. The lambdas copy the
  // check's pointer and do not capture the fixture itself.
  MountScreenDeps deps() {
    FilmWriteCheck* check = check_.get();
    return MountScreenDeps{
        .mounts = *mounts_,
        .films = *films_,
        .immediateBlocker = [check] { return check->blocker(); },
        .writeBlocker = [check](QString id) { return check->blockerForPatient(std::move(id)); },
        .rights = permissions_.get(),
    };
  }
  // Saves a film with no picture file. The counts need its id among the patient's films and
  // nothing more.
  void putFilm(const QString& id) {
    Radiograph f;
    f.id = id;
    f.patientId = QStringLiteral("patient-1");
    f.captureDate = DateTime::utc(2024, 5, 1, 9, 0);
    runTask(films_->saveRadiograph(f));
  }
  // Returns while the mounts may still be loading, so callers wait before reading rows. The page
  // belongs to page_, and a second call would destroy the first page.
  RadiographMountsPage& openList() {
    page_ = std::make_unique<RadiographMountsPage>(QStringLiteral("patient-1"), deps());
    page_->resize(900, 700);
    page_->show();
    return *page_;
  }
  // View-only text and disabled rows depend on the member's rights, so tests wait for the gate
  // before reading them. A failed ASSERT in here ends this helper alone; the calling test goes on.
  void waitSettled(MountWriteGate* gate) {
    ASSERT_TRUE(waitUntil([gate] { return gate->settled(); }));
  }

  std::unique_ptr<OfflineRadiographRepository> films_;
  std::unique_ptr<OfflineRadiographMountRepository> mounts_;
  std::unique_ptr<FilmWriteCheck> check_;
  // Declared after the repositories and the check it uses, so member destruction would also remove
  // it first.
  std::unique_ptr<RadiographMountsPage> page_;
};

TEST_F(MountListTest, RowsNewestFirstWithTheirCountsAndTitles) {
  putFilm(QStringLiteral("f1"));
  putFilm(QStringLiteral("f2"));
  // "gone-film" is never saved. This mount therefore counts 2 of 4 until the films arrive and 1 of
  // 4 afterwards.
  runTask(mounts_->saveMount(listMount(QStringLiteral("old"), QStringLiteral("bw4"),
                                       {{0, QStringLiteral("f1")}, {1, QStringLiteral("gone-film")}}, 2)));
  runTask(mounts_->saveMount(
      listMount(QStringLiteral("named"), QStringLiteral("fmx18"), {}, 3, QStringLiteral("Before implants"))));
  runTask(mounts_->saveMount(listMount(QStringLiteral("odd"), QStringLiteral("later-layout"),
                                       {{0, QStringLiteral("f1")}, {5, QStringLiteral("f2")}}, 4)));
  RadiographMountsPage& page = openList();
  ASSERT_TRUE(waitUntil([&] { return page.shownMounts().size() == 3 && !page.showsProgress(); }));
  // Created on days 4, 3 and 2, the reverse of the order in which they were saved.
  EXPECT_EQ(page.shownMounts(), (QStringList{"odd", "named", "old"}));
  // Waits for the text instead of checking it once, because the rows can be up before the film
  // list has corrected the count from 2 to 1.
  ASSERT_TRUE(waitUntil([&] { return page.rowOf(QStringLiteral("old"))->subtitle().startsWith(u"1 of 4"); }));
  EXPECT_EQ(page.rowOf(QStringLiteral("old"))->title(), QStringLiteral("Bitewings (4)"));
  EXPECT_EQ(page.rowOf(QStringLiteral("named"))->title(), QStringLiteral("Before implants"));
  // A layout this build does not have: "Mount", and a total of what is placed.
  EXPECT_EQ(page.rowOf(QStringLiteral("odd"))->title(), QStringLiteral("Mount"));
  EXPECT_TRUE(page.rowOf(QStringLiteral("odd"))->subtitle().startsWith(u"2 of 2 placed"));
  EXPECT_TRUE(page.newMountButton()->isVisible());
  EXPECT_EQ(page.viewOnlyText(), QString());

  // In Persian, with Persian digits and the Jalali date.
  applyLook(&page, true, false);
  settleEvents();
  // The row is asked for again after the switch, so the check does not rest on a row pointer from
  // before it.
  EXPECT_TRUE(page.rowOf(QStringLiteral("old"))->subtitle().startsWith(QStringLiteral("۱ از ۴ جایگذاری شده")));
  applyLook(&page, false, false);
}

TEST_F(MountListTest, AViewOnlyMemberSeesTheListWithoutWaysToChangeIt) {
  // Saved before the switch of role, since a receptionist may not write mounts.
  runTask(mounts_->saveMount(listMount(QStringLiteral("m1"), QStringLiteral("bw2"), {}, 2)));
  signInAs(UserRole::receptionist);
  RadiographMountsPage& page = openList();
  ASSERT_TRUE(waitUntil([&] { return page.shownMounts().size() == 1; }));
  waitSettled(page.gate());
  settleEvents();
  EXPECT_EQ(page.viewOnlyText(), QStringLiteral("View only: your role can't arrange X-ray mounts."));
  EXPECT_FALSE(page.newMountButton()->isVisible());
  EXPECT_TRUE(page.rowOf(QStringLiteral("m1"))->tappable());  // the editor opens read-only

  // No mounts: the panel says why, and offers no button.
  signInAs(UserRole::dentist);
  runTask(mounts_->deleteMount(QStringLiteral("m1")));
  signInAs(UserRole::receptionist);
  ASSERT_TRUE(waitUntil([&] { return page.showsEmpty(); }));
  EXPECT_EQ(page.emptyState()->message(), QStringLiteral("View only: your role can't arrange X-ray mounts."));
  EXPECT_EQ(page.emptyState()->actionLabel(), QString());
}

TEST_F(MountListTest, ANewMountComesFromALayoutAndDismissingMakesNone) {
  RadiographMountsPage& page = openList();
  ASSERT_TRUE(waitUntil([&] { return page.showsEmpty(); }));
  // The panel offers "New mount" itself, so the floating button steps aside.
  EXPECT_EQ(page.emptyState()->actionLabel(), QStringLiteral("New mount"));
  EXPECT_FALSE(page.newMountButton()->isVisible());

  // The task is held in a variable while the sheet is open; running it to its end here would wait
  // for an answer the test has not given yet.
  auto dismissed = page.create();
  MountTemplateSheet* sheet = nullptr;
  // The condition also stores the sheet it finds, so the pointer is set as soon as the wait
  // succeeds.
  ASSERT_TRUE(waitUntil([&] { return (sheet = shownSheet<MountTemplateSheet>()) != nullptr; }));
  // Nothing is chosen yet, and without a layout there is nothing to create.
  EXPECT_FALSE(sheet->createButton()->isEnabled());
  qobject_cast<GlassSheet*>(sheet->window())->reject();
  runTask(std::move(dismissed));
  // The old sheet has to be gone before the next create(), or shownSheet() could hand back the
  // dismissed one.
  ASSERT_TRUE(waitUntil([] { return !shownSheet<MountTemplateSheet>(); }));
  EXPECT_TRUE(runTask(mounts_->getMountsForPatient(QStringLiteral("patient-1"))).isEmpty());

  auto making = page.create();
  ASSERT_TRUE(waitUntil([&] { return (sheet = shownSheet<MountTemplateSheet>()) != nullptr; }));
  QTest::mouseClick(sheet->row(QStringLiteral("fmx18")), Qt::LeftButton);
  EXPECT_TRUE(sheet->createButton()->isEnabled());
  EXPECT_TRUE(sheet->row(QStringLiteral("fmx18"))->property("selected").toBool());
  QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
  runTask(std::move(making));
  const QList<RadiographMount> made = runTask(mounts_->getMountsForPatient(QStringLiteral("patient-1")));
  ASSERT_EQ(made.size(), 1);
  EXPECT_EQ(made[0].templateId, QStringLiteral("fmx18"));
  // No name is stored, which leaves the title to be worked out from the layout, as with "Bitewings
  // (4)" above.
  EXPECT_EQ(made[0].name, std::nullopt);
  EXPECT_TRUE(made[0].slotMap.isEmpty());
  // QUuid::fromString gives a null id for text it cannot parse, so this proves that the new id is
  // a well-formed UUID.
  EXPECT_FALSE(QUuid::fromString(made[0].id).isNull());
  // The open page has to pick up the new mount by itself; it is not reopened.
  ASSERT_TRUE(waitUntil([&] { return page.shownMounts() == QStringList{made[0].id}; }));
}

TEST_F(MountListTest, TheGlyphDrawsEveryFilmOfALayout) {
  const MountTemplate& fmx = *mountTemplateById(QStringLiteral("fmx18"));
  const QList<QRectF> films = MountTemplateGlyph::filmRects(fmx, QSizeF(44, 32));
  ASSERT_EQ(films.size(), 18);
  int portrait = 0;
  for (const QRectF& f : films) {
    EXPECT_GE(f.width(), 1);
    EXPECT_GE(f.height(), 1);
    // QRectF::contains accepts rectangles that touch the edge, so films may reach the border of
    // the 44 by 32 box but not cross it.
    EXPECT_TRUE(QRectF(0, 0, 44, 32).contains(f));
    // The comparison is strict, so a square film would count as lying. With 18 films, 14 standing
    // leaves 4.
    if (f.height() > f.width()) ++portrait;
  }
  EXPECT_EQ(portrait, 14);  // the periapicals stand, the four bitewings lie
}

TEST_F(MountListTest, TheCaptureOrderPutsRoomFirstAndNewestFirst) {
  // The films that exist. The id "deleted" used in the cases is left out on purpose.
  const std::optional<QSet<QString>> live = QSet<QString>{"f1", "f2", "f3", "f4"};
  const QMap<int, QString> fullBw2{{0, "f1"}, {1, "f2"}};
  struct Case {
    const char* name;
    QList<RadiographMount> mounts;
    // No value means the films have not arrived yet, which differs from an empty set, where no
    // film would exist.
    std::optional<QSet<QString>> liveIds;
    QStringList order;
    // Runs parallel to the expected order, not to the order of the input mounts.
    QList<bool> full;
  };
  // In the first case the days are 1, 2 and 3 for older, full and newest. Sorting by date alone
  // would give newest, full, older; room comes first, so full drops to the end. The two "deleted"
  // cases share one mount: 2 of 2 slots filled without a film list, 1 of 2 with it. The last case
  // passes b before a, so keeping the input order would fail it.
  const std::vector<Case> cases = {
      {"an older with room, a newer full one, the newest with room",
       {listMount("older", "bw4", {}, 1), listMount("full", "bw2", fullBw2, 2), listMount("newest", "fmx18", {}, 3)},
       live,
       {"newest", "older", "full"},
       {false, false, true}},
      {"a layout this build lacks is never full",
       {listMount("odd", "later-layout", {{0, "f1"}, {1, "f2"}}, 1)},
       live,
       {"odd"},
       {false}},
      {"before the films arrive a deleted film still fills its slot",
       {listMount("a", "bw2", {{0, "f1"}, {1, "deleted"}}, 1)},
       std::nullopt,
       {"a"},
       {true}},
      {"once they arrived it no longer does",
       {listMount("a", "bw2", {{0, "f1"}, {1, "deleted"}}, 1)},
       live,
       {"a"},
       {false}},
      {"equal creation instants by id",
       {listMount("b", "bw4", {}, 1), listMount("a", "bw4", {}, 1)},
       live,
       {"a", "b"},
       {false, false}},
  };
  for (const Case& c : cases) {
    // Adds the case's name to a failure message, which the loop alone would not show.
    SCOPED_TRACE(c.name);
    QStringList order;
    QList<bool> full;
    for (const MountCaptureRow& row : orderMountsForCapture(c.mounts, c.liveIds)) {
      order << row.mount.id;
      full << row.full();
    }
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(full, c.full);
  }
}

TEST_F(MountListTest, RefusedEditsAreToldInTheirOwnWords) {
  struct Case {
    const char* name;
    // The refusals have unrelated sources and types, so they travel as exception pointers, the
    // form in which mountViewOnlyText receives them.
    std::exception_ptr error;
    const char16_t* en;
    const char16_t* fa;
  };
  const std::vector<Case> cases = {
      {"outside the doctors' scope", std::make_exception_ptr(FilmWriteRefused(FilmWriteRefusal::outOfScope)),
       u"View only: this patient isn't one of your doctors' patients, so their mounts can't be changed.",
       u"فقط مشاهده: این بیمار از بیماران درمانگرانِ شما نیست، پس مونتاژهای او را نمی‌توانید تغییر دهید."},
      {"no right", std::make_exception_ptr(FilmWriteRefused(FilmWriteRefusal::noPermission)),
       u"View only: your role can't arrange X-ray mounts.",
       u"فقط مشاهده: نقش شما اجازهٔ چیدن مونتاژ رادیوگرافی را ندارد."},
      {"a check that failed", std::make_exception_ptr(FilmWriteRefused(FilmWriteRefusal::unchecked)),
       u"View only: your access to this patient couldn't be checked just now.",
       u"فقط مشاهده: دسترسی شما به این بیمار اکنون بررسی نشد."},
      {"the store's own check, out of scope",
       std::make_exception_ptr(AccessRefused(Capability::imagingWrite, AccessRefusal::outsideScope)),
       u"View only: this patient isn't one of your doctors' patients, so their mounts can't be changed.",
       u"فقط مشاهده: این بیمار از بیماران درمانگرانِ شما نیست، پس مونتاژهای او را نمی‌توانید تغییر دهید."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first and last cases carry different exception types but expect the same sentence, so
    // the reader is told the same thing whichever check refused.
    EXPECT_EQ(mountViewOnlyText(englishTexts(), c.error), QString::fromUtf16(c.en));
    EXPECT_EQ(mountViewOnlyText(persianTexts(), c.error), QString::fromUtf16(c.fa));
  }
  // An error that is no refusal must not be worded as view only; it falls back to the general
  // error message.
  const std::exception_ptr other = std::make_exception_ptr(AppException(QStringLiteral("database is locked")));
  EXPECT_EQ(mountViewOnlyText(englishTexts(), other), appErrorMessage(englishTexts(), other));

  QWidget screen;
  screen.resize(600, 400);
  screen.show();
  showMountEditFailure(&screen, std::make_exception_ptr(MountGone()));
  // A notice that should not appear cannot be waited for, so events are settled first to give a
  // wrong one time to show.
  settleEvents();
  EXPECT_EQ(noticeText(&screen), QString());  // the editor leaves by itself
  showMountEditFailure(&screen, std::make_exception_ptr(FilmWriteRefused(FilmWriteRefusal::outOfScope)));
  ASSERT_TRUE(waitUntil([&] { return !noticeText(&screen).isEmpty(); }));
  EXPECT_TRUE(noticeText(&screen).startsWith(u"View only: this patient"));
  // Without this the next wait would end at once on the notice already showing.
  clearNotices(&screen);
  showMountEditFailure(&screen, other);
  ASSERT_TRUE(waitUntil([&] { return !noticeText(&screen).isEmpty(); }));
  EXPECT_EQ(noticeText(&screen), appErrorMessage(englishTexts(), other));
  clearNotices(&screen);
}

TEST_F(MountListTest, ThePickerOffersMountsWithRoomAndANewOne) {
  putFilm(QStringLiteral("f1"));
  putFilm(QStringLiteral("f2"));
  runTask(mounts_->saveMount(listMount(QStringLiteral("older"), QStringLiteral("bw4"), {}, 1)));
  // Both films were saved above, so this two-slot mount stays full after the films arrive as well.
  runTask(mounts_->saveMount(listMount(QStringLiteral("full"), QStringLiteral("bw2"),
                                       {{0, QStringLiteral("f1")}, {1, QStringLiteral("f2")}}, 2)));
  runTask(mounts_->saveMount(listMount(QStringLiteral("newest"), QStringLiteral("fmx18"), {}, 3)));
  // Declared before the tasks that open sheets over it, so it is destroyed after them.
  QWidget host;
  host.resize(900, 700);
  host.show();
  auto picking = showMountPickerSheet(&host, QStringLiteral("patient-1"), deps());
  MountPickerSheet* picker = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (picker = shownSheet<MountPickerSheet>()) != nullptr; }));
  ASSERT_TRUE(waitUntil([&] { return picker->shownMounts().size() == 3; }));
  waitSettled(picker->gate());
  ASSERT_TRUE(waitUntil([&] { return !picker->rowOf(QStringLiteral("full"))->isEnabled(); }));
  // Full is newer than older, day 2 against day 1, and still comes last because it has no room.
  EXPECT_EQ(picker->shownMounts(), (QStringList{"newest", "older", "full"}));
  EXPECT_TRUE(picker->rowOf(QStringLiteral("newest"))->isEnabled());
  EXPECT_EQ(picker->rowOf(QStringLiteral("full"))->subtitle(), QStringLiteral("2 of 2 placed"));
  EXPECT_TRUE(picker->newMountRow()->isEnabled());
  EXPECT_EQ(picker->viewOnlyText(), QString());

  // Goes through both languages and both themes. What follows reads ids and row states, not words,
  // so it does not depend on the look left behind.
  shootAndCheckEveryLook(
      QStringLiteral("mounts"), QStringLiteral("capture_picker"), picker->window(),
      [&](bool fa, bool dark) { applyLook(picker->window(), fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("ثبت در کدام مونتاژ؟"), QStringLiteral("پر")}
                  : QStringList{QStringLiteral("Capture into which mount?"), QStringLiteral("Full")};
      });

  // A tap on a full row chooses nothing; on one with room it closes with its id.
  QTest::mouseClick(picker->rowOf(QStringLiteral("full")), Qt::LeftButton);
  // Gives a wrongly accepted tap time to close the sheet before the check that it is still open.
  settleEvents();
  ASSERT_TRUE(shownSheet<MountPickerSheet>());
  QTest::mouseClick(picker->rowOf(QStringLiteral("older")), Qt::LeftButton);
  EXPECT_EQ(runTask(std::move(picking)), QStringLiteral("older"));
  // The second picker is opened only after the first has gone, so shownSheet() cannot find the
  // wrong one.
  ASSERT_TRUE(waitUntil([] { return !shownSheet<MountPickerSheet>(); }));

  // A new mount from a layout: the capture starts into it; dismissing the layouts leaves the picker open.
  auto again = showMountPickerSheet(&host, QStringLiteral("patient-1"), deps());
  ASSERT_TRUE(waitUntil([&] { return (picker = shownSheet<MountPickerSheet>()) != nullptr; }));
  QTest::mouseClick(picker->newMountRow(), Qt::LeftButton);
  MountTemplateSheet* layouts = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (layouts = shownSheet<MountTemplateSheet>()) != nullptr; }));
  qobject_cast<GlassSheet*>(layouts->window())->reject();
  ASSERT_TRUE(waitUntil([&] { return !shownSheet<MountTemplateSheet>(); }));
  ASSERT_TRUE(shownSheet<MountPickerSheet>());
  // Dismissing the layouts stored nothing: the three mounts saved at the start are still the only
  // ones.
  EXPECT_EQ(runTask(mounts_->getMountsForPatient(QStringLiteral("patient-1"))).size(), 3);
  QTest::mouseClick(picker->newMountRow(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return (layouts = shownSheet<MountTemplateSheet>()) != nullptr; }));
  // Chooses through the sheet's own method; clicking a layout's row is covered by the test of the
  // mount list.
  layouts->choose(QStringLiteral("bw4"));
  QTest::mouseClick(layouts->createButton(), Qt::LeftButton);
  // The picker's task ends with the id of the mount just made, so the caller handles a new mount
  // like an existing one.
  const std::optional<QString> made = runTask(std::move(again));
  ASSERT_TRUE(made);
  const std::optional<RadiographMount> created = runTask(mounts_->getMount(*made));
  ASSERT_TRUE(created);
  EXPECT_EQ(created->templateId, QStringLiteral("bw4"));
}

TEST_F(MountListTest, AViewOnlyMemberCanChooseNothingInThePicker) {
  // All four slots are empty, so the row's disabled state below can come only from the role and
  // not from a full mount.
  runTask(mounts_->saveMount(listMount(QStringLiteral("m1"), QStringLiteral("bw4"), {}, 1)));
  signInAs(UserRole::receptionist);
  QWidget host;
  host.resize(900, 700);
  host.show();
  auto picking = showMountPickerSheet(&host, QStringLiteral("patient-1"), deps());
  MountPickerSheet* picker = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (picker = shownSheet<MountPickerSheet>()) != nullptr; }));
  ASSERT_TRUE(waitUntil([&] { return picker->shownMounts().size() == 1; }));
  waitSettled(picker->gate());
  settleEvents();
  EXPECT_EQ(picker->viewOnlyText(), QStringLiteral("View only: your role can't arrange X-ray mounts."));
  EXPECT_FALSE(picker->rowOf(QStringLiteral("m1"))->isEnabled());
  EXPECT_FALSE(picker->newMountRow()->isEnabled());
  qobject_cast<GlassSheet*>(picker->window())->reject();
  // Dismissing yields no id at all, which a caller can tell apart from a chosen mount.
  EXPECT_EQ(runTask(std::move(picking)), std::nullopt);
}

TEST_F(MountListTest, TheListAndTheLayoutsInEveryLook) {
  putFilm(QStringLiteral("f1"));
  // One named and one unnamed mount, one with a film and one empty, so the pictures show both
  // kinds of row.
  runTask(mounts_->saveMount(listMount(QStringLiteral("m1"), QStringLiteral("fmx18"), {{0, QStringLiteral("f1")}}, 2)));
  runTask(mounts_->saveMount(
      listMount(QStringLiteral("m2"), QStringLiteral("bw4"), {}, 3, QStringLiteral("Recall bitewings"))));
  RadiographMountsPage& page = openList();
  ASSERT_TRUE(waitUntil([&] { return page.shownMounts().size() == 2; }));
  shootAndCheckEveryLook(
      QStringLiteral("mounts"), QStringLiteral("list"), &page, [&](bool fa, bool dark) { applyLook(&page, fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("مونتاژ فیلم‌ها"), QStringLiteral("مونتاژ جدید")}
                  : QStringList{QStringLiteral("Mounts"), QStringLiteral("New mount")};
      });
  auto creating = page.create();
  MountTemplateSheet* sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (sheet = shownSheet<MountTemplateSheet>()) != nullptr; }));
  sheet->choose(QStringLiteral("bw4"));
  // The invisible characters around 7×3 are the Unicode left-to-right isolate and its end. They
  // keep the two numbers in this order inside right-to-left Persian text.
  EXPECT_EQ(sheet->row(QStringLiteral("fmx18"))->subtitle(), QStringLiteral("18 · \u20667×3\u2069"));
  shootAndCheckEveryLook(
      QStringLiteral("mounts"), QStringLiteral("layouts"), sheet->window(),
      [&](bool fa, bool dark) {
        // The sheet is a window of its own over the page, so both are switched; otherwise the page
        // behind would keep the earlier look.
        applyLook(&page, fa, dark);
        applyLook(sheet->window(), fa, dark);
      },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("انتخاب چیدمان"), QStringLiteral("ساختن مونتاژ")}
                  : QStringList{QStringLiteral("Choose a layout"), QStringLiteral("Create mount")};
      });
  qobject_cast<GlassSheet*>(sheet->window())->reject();
  // Runs the dismissed task to its end while the page still exists, before TearDown destroys it.
  runTask(std::move(creating));
}

}  // namespace
}  // namespace qiv::test
