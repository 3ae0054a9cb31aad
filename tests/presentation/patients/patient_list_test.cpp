#include "presentation/features/patients/patient_list_page.h"

#include "presentation/features/patients/patient_tags.h"

#include "core/utils/digits.h"
#include "data/access/access.h"
#include "data/alerts/offline_patient_alert_repository.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "presentation/features/patient_profile/patient_profile_page.h"
#include "support/backend/run_task.h"
#include "support/motion_on.h"
#include "support/painted_text.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"
#include "support/store_work_back.h"
#include "support/test_gate.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/motion.h"
#include "uikit/components/orvane_button.h"
#include "uikit/empty/empty_state.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include "domain/patients/phone_display.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <future>
#include <optional>

namespace qiv {
namespace {

using test::PatientFixture;
using test::runTask;

TEST(PatientListSegmentsTest, SegmentsAndRowStatusByStatusAndDerivedFlags) {
  struct Case {
    const char* status;
    bool inTreatment;
    bool recallDue;
    QList<PatientSegment> segments;
    PatientDisplayStatus shown;
  };
  using S = PatientSegment;
  const Case cases[] = {
      {"active", false, false, {S::all, S::active}, PatientDisplayStatus::active},
      {"non_patient", false, false, {S::all}, PatientDisplayStatus::nonPatient},
      {"archived", false, true, {S::archived}, PatientDisplayStatus::archived},
      {"active", true, true, {S::all, S::active, S::recallDue, S::inTreatment}, PatientDisplayStatus::recallDue},
      {"inactive", true, false, {S::all, S::inTreatment, S::inactive}, PatientDisplayStatus::inactive},
      {"weird", false, false, {S::all, S::active}, PatientDisplayStatus::active},
  };
  for (const Case& c : cases) {
    Patient p;
    p.id = QStringLiteral("p");
    p.status = QString::fromLatin1(c.status);
    PatientDerivedStates derived;
    if (c.inTreatment) derived.inTreatmentIds.insert(p.id);
    if (c.recallDue) derived.recallDueIds.insert(p.id);
    QList<PatientSegment> in;
    for (int s = 0; s < kPatientSegmentCount; ++s)
      if (PatientListSegments::matches(PatientSegment(s), p, c.inTreatment, c.recallDue)) in << PatientSegment(s);
    EXPECT_EQ(in, c.segments) << c.status;
    EXPECT_EQ(PatientListSegments::displayStatus(p, derived), c.shown) << c.status;
  }
}

TEST(PatientListLocationTest, QueryDecodesBackToTheText) {
  const QString text = QStringLiteral("سارا +ahmadi 0912");
  const QString location = patientListLocation(text);
  EXPECT_TRUE(location.startsWith(QStringLiteral("/patients?q=")));
  EXPECT_FALSE(location.contains(u' '));
  const QUrl url(location);
  EXPECT_EQ(url.path(), QStringLiteral("/patients"));
  QByteArray raw = location.mid(location.indexOf(u'=') + 1).toLatin1();
  raw.replace('+', ' ');
  EXPECT_EQ(QUrl::fromPercentEncoding(raw), text);
}

// Types text into a field key by key, as a keyboard of any language does.
void typeKeyByKey(QWidget* field, const QString& text) {
  for (const QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(field, &release);
  }
}

void clearField(QWidget* field) {
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(field, Qt::Key_Backspace);
}

class PatientListTest : public PatientFixture {
 protected:
  Patient save(const QString& id, const QString& first, const QString& last, const QString& phone = {},
               const QString& file = {}, const QString& status = QStringLiteral("active")) {
    Patient p = patient(id, first, last);
    if (!phone.isEmpty()) p.phoneNumber = phone;
    if (!file.isEmpty()) p.fileNumber = file;
    p.status = status;
    runTask(device_->patients->savePatient(p, false));
    return p;
  }
  void tag(const QString& id, const QString& patientId, const QString& label) {
    runTask(device_->tags->saveTag({id, patientId, label, std::nullopt, DateTime::now()}));
  }
  std::unique_ptr<PatientListBloc> bloc(PatientListSources sources = {}, const QString& q = {}) {
    return std::make_unique<PatientListBloc>(q, *device_->patients, *device_->tags, std::move(sources));
  }
  static bool loaded(const PatientListBloc& b) { return b.state().kind == PatientListState::Kind::loaded; }
  static QStringList ids(const PatientListState& s) {
    QStringList out;
    for (const Patient& p : s.patients) out << p.id;
    return out;
  }
};

TEST_F(PatientListTest, SearchSegmentsAndTagsOverTheRealRegister) {
  save(QStringLiteral("fa"), QStringLiteral("سارا"), QStringLiteral("احمدی"), QStringLiteral("09121234567"),
       QStringLiteral("1402"));
  save(QStringLiteral("en"), QStringLiteral("John"), QStringLiteral("Baker"), QStringLiteral("09350001111"),
       QStringLiteral("77"));
  save(QStringLiteral("old"), QStringLiteral("Sara"), QStringLiteral("Archer"), {}, {}, PatientStatus::archived);
  tag(QStringLiteral("t1"), QStringLiteral("fa"), QStringLiteral("VIP"));

  auto b = bloc();
  b->loadPatients();
  EXPECT_EQ(b->state().kind, PatientListState::Kind::loading);
  ASSERT_TRUE(test::waitUntil([&] { return loaded(*b); }));
  const PatientListState& s = b->state();
  // Roster order: by last name; the archived patient is outside "all".
  EXPECT_EQ(ids(s), (QStringList{QStringLiteral("en"), QStringLiteral("fa")}));
  EXPECT_EQ(s.count(PatientSegment::all), 2);
  EXPECT_EQ(s.count(PatientSegment::archived), 1);
  EXPECT_EQ(s.tagLabels, QStringList{QStringLiteral("VIP")});
  EXPECT_EQ(s.archivedMatches, 0);

  // Name, phone and file number, typed with Persian digits.
  const struct {
    QString query;
    QStringList found;
  } searches[] = {
      {QStringLiteral("سارا"), {QStringLiteral("fa")}},
      {QStringLiteral("baker"), {QStringLiteral("en")}},
      {QStringLiteral("۰۹۱۲۱۲۳"), {QStringLiteral("fa")}},
      {QStringLiteral("۱۴۰۲"), {QStringLiteral("fa")}},
      {QStringLiteral("  "), {QStringLiteral("en"), QStringLiteral("fa")}},
  };
  for (const auto& c : searches) {
    b->searchPatients(c.query);
    EXPECT_EQ(ids(b->state()), c.found) << c.query.toStdString();
  }

  // Only the archive holds an "Archer": nothing listed, the archive counted.
  b->searchPatients(QStringLiteral("archer"));
  EXPECT_TRUE(b->state().patients.isEmpty());
  EXPECT_EQ(b->state().archivedMatches, 1);
  b->setSegment(PatientSegment::archived);
  EXPECT_EQ(ids(b->state()), QStringList{QStringLiteral("old")});
  EXPECT_EQ(b->state().archivedMatches, 0);

  // A tag filter written differently matches by key, and follows the stored label.
  b->showSearchResults({});
  b->setTagFilter(QStringLiteral("  vip "));
  EXPECT_EQ(ids(b->state()), QStringList{QStringLiteral("fa")});
  b->loadPatients();  // re-reads the derived data against the same roster
  ASSERT_TRUE(test::waitUntil([&] { return b->state().tagFilter == QStringLiteral("VIP"); }));
  // The last tag of the label gone: the filter goes at the next re-read.
  runTask(device_->tags->deleteTag(QStringLiteral("t1")));
  b->loadPatients();
  ASSERT_TRUE(test::waitUntil([&] { return !b->state().tagFilter && b->state().tagLabels.isEmpty(); }));
  EXPECT_EQ(b->state().count(PatientSegment::all), 2);

  // A new patient arrives through the watch.
  save(QStringLiteral("new"), QStringLiteral("Ali"), QStringLiteral("Zand"));
  ASSERT_TRUE(test::waitUntil([&] { return b->state().count(PatientSegment::all) == 3; }));
}

TEST_F(PatientListTest, ShowSearchResultsBeforeTheRosterEmitsNothingAndShapesTheFirstList) {
  save(QStringLiteral("a"), QStringLiteral("Ali"), QStringLiteral("Amini"));
  save(QStringLiteral("b"), QStringLiteral("Bita"), QStringLiteral("Bahrami"));
  auto b = bloc({}, QStringLiteral("x"));
  b->setSegment(PatientSegment::inactive);
  int emitted = 0;
  QObject::connect(b.get(), &PatientListBloc::stateChanged, [&] { ++emitted; });
  b->showSearchResults(QStringLiteral("bita"));
  EXPECT_EQ(emitted, 0);
  b->loadPatients();
  ASSERT_TRUE(test::waitUntil([&] { return loaded(*b); }));
  EXPECT_EQ(b->state().segment, PatientSegment::all);
  EXPECT_EQ(ids(b->state()), QStringList{QStringLiteral("b")});
}

// The derived data of a re-read that finishes after a newer one started is dropped.
TEST_F(PatientListTest, AnOlderReReadFinishingLastIsDropped) {
  save(QStringLiteral("a"), QStringLiteral("Ali"), QStringLiteral("Amini"));
  test::TestGate first, second;
  int calls = 0;
  PatientListSources sources;
  sources.derivedStates = [&]() -> QCoro::Task<PatientDerivedStates> {
    const int call = ++calls;
    PatientDerivedStates d;
    if (call == 1) co_return d;  // the first roster
    test::TestGate& gate = call == 2 ? first : second;
    co_await qCoro(&gate, &test::TestGate::opened);
    (call == 2 ? d.inTreatmentIds : d.recallDueIds).insert(QStringLiteral("a"));
    co_return d;
  };
  auto b = bloc(std::move(sources));
  b->loadPatients();
  ASSERT_TRUE(test::waitUntil([&] { return loaded(*b); }));
  b->loadPatients();  // re-read 2, held
  b->loadPatients();  // re-read 3, held
  ASSERT_TRUE(test::waitUntil([&] { return calls == 3; }));
  second.open();
  ASSERT_TRUE(test::waitUntil([&] { return b->state().derived.isRecallDue(QStringLiteral("a")); }));
  first.open();
  ASSERT_TRUE(test::waitForStoreWorkBack(*device_->db));  // the older re-read has ended
  EXPECT_TRUE(b->state().derived.isRecallDue(QStringLiteral("a")));
  EXPECT_FALSE(b->state().derived.isInTreatment(QStringLiteral("a")));
}

// The derived flags belong to patients, not to places in the roster: a
// patient arriving ahead of the others moves every place while a search and
// a segment stay as they were.
TEST_F(PatientListTest, DerivedSegmentsFollowTheirPatientsWhenTheRosterGrowsAhead) {
  save(QStringLiteral("b"), QStringLiteral("Sara"), QStringLiteral("Bahrami"));
  save(QStringLiteral("c"), QStringLiteral("Sara"), QStringLiteral("Chavoshi"));
  save(QStringLiteral("d"), QStringLiteral("Sara"), QStringLiteral("Dehghan"), {}, {}, PatientStatus::inactive);
  // Listed first and never matched: each match stands one place further on.
  save(QStringLiteral("e"), QStringLiteral("Reza"), QStringLiteral("Abedi"));
  PatientListSources sources;
  sources.derivedStates = []() -> QCoro::Task<PatientDerivedStates> {
    PatientDerivedStates d;
    d.inTreatmentIds = {QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("e")};
    d.recallDueIds = {QStringLiteral("c")};
    d.newIds = {QStringLiteral("a"), QStringLiteral("c")};
    co_return d;
  };
  auto b = bloc(std::move(sources));
  b->loadPatients();
  ASSERT_TRUE(test::waitUntil([&] { return loaded(*b) && b->state().derived.isRecallDue(QStringLiteral("c")); }));
  b->searchPatients(QStringLiteral("sara"));

  struct Expected {
    PatientSegment segment;
    QStringList ids;
  };
  Expected expected[] = {
      {PatientSegment::all, {QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}},
      {PatientSegment::active, {QStringLiteral("b"), QStringLiteral("c")}},
      {PatientSegment::inTreatment, {QStringLiteral("b"), QStringLiteral("d")}},
      {PatientSegment::recallDue, {QStringLiteral("c")}},
      {PatientSegment::inactive, {QStringLiteral("d")}},
  };
  const auto check = [&](const char* when) {
    for (const Expected& e : expected) {
      b->setSegment(e.segment);
      EXPECT_EQ(ids(b->state()), e.ids) << when << " segment " << int(e.segment);
      EXPECT_EQ(b->state().count(e.segment), e.ids.size()) << when << " segment " << int(e.segment);
      // The statuses the list shows, worked out with the roster, are each patient's own.
      const PatientListState& s = b->state();
      for (qsizetype i = 0; i < s.patients.size(); ++i)
        EXPECT_EQ(s.displayByPlace.value(s.patients.placeOf(i), PatientDisplayStatus(-1)),
                  PatientListSegments::displayStatus(s.patients[i], s.derived))
            << when << " " << s.patients[i].id.toStdString();
    }
  };
  check("first roster");
  // Sorted first: every earlier patient moves one place down.
  save(QStringLiteral("a"), QStringLiteral("Sara"), QStringLiteral("Aaron"));
  ASSERT_TRUE(test::waitUntil([&] { return b->state().count(PatientSegment::all) == 4; }));
  expected[0].ids.prepend(QStringLiteral("a"));
  expected[1].ids.prepend(QStringLiteral("a"));
  check("a patient ahead");
}

// The first list's derived data is asked with the roster, not after it, and
// the list shows once both are in: never without them, never read twice.
TEST_F(PatientListTest, TheFirstRostersDerivedDataIsAskedWithItAndShownWithIt) {
  save(QStringLiteral("a"), QStringLiteral("Ali"), QStringLiteral("Amini"));
  test::TestGate held;
  int calls = 0;
  PatientListSources sources;
  sources.derivedStates = [&]() -> QCoro::Task<PatientDerivedStates> {
    ++calls;
    co_await qCoro(&held, &test::TestGate::opened);
    PatientDerivedStates d;
    d.recallDueIds.insert(QStringLiteral("a"));
    co_return d;
  };
  auto b = bloc(std::move(sources));
  b->loadPatients();
  EXPECT_EQ(calls, 1);
  // A read queued behind the roster's: the roster is in, the derived data not yet.
  EXPECT_EQ(runTask(device_->patients->getAllPatients()).size(), 1);
  EXPECT_EQ(b->state().kind, PatientListState::Kind::loading);
  held.open();
  ASSERT_TRUE(test::waitUntil([&] { return loaded(*b); }));
  EXPECT_EQ(ids(b->state()), QStringList{QStringLiteral("a")});
  EXPECT_EQ(b->state().count(PatientSegment::recallDue), 1);
  EXPECT_EQ(calls, 1);
}

// The list's reads (its roster and tags) do not wait for a background pass
// that holds the store's thread (the follow-up pass at a start): the list
// loads while the pass still runs.
TEST_F(PatientListTest, TheListLoadsWhileABackgroundPassHoldsTheStoresThread) {
  save(QStringLiteral("a"), QStringLiteral("Ali"), QStringLiteral("Amini"));
  std::promise<void> gate;
  auto pass = device_->db->run(DbLane::background, [opened = gate.get_future().share()](Connection&) {
    opened.wait_for(test::safetyNet(std::chrono::seconds(30)));
  });
  auto b = bloc();
  b->loadPatients();
  const bool loadedDuringThePass = test::waitUntil([&] { return loaded(*b); });
  gate.set_value();
  runTask(std::move(pass));
  EXPECT_TRUE(loadedDuringThePass);
  EXPECT_EQ(ids(b->state()), QStringList{QStringLiteral("a")});
}

// The roster read ahead (at a session's start) is the one the list draws:
// a list opened after it has its patients at once, the very roster shared,
// and reads no roster of its own; a change of the register reads it again.
TEST_F(PatientListTest, TheListDrawsTheRosterReadAhead) {
  save(QStringLiteral("a"), QStringLiteral("Ali"), QStringLiteral("Amini"));
  device_->patients->readListedRosterAhead();
  ASSERT_TRUE(test::waitForStoreWorkBack(*device_->db));
  const auto held = device_->patients->watchListedRoster();
  ASSERT_TRUE(held->value()) << "the roster read ahead is held";
  const std::shared_ptr<const PatientRoster> ahead = *held->value();

  auto b = bloc();
  b->loadPatients();
  ASSERT_TRUE(test::waitUntil([&] { return loaded(*b); }));
  EXPECT_EQ(b->state().patients.roster().constData(), ahead->patients().constData());
  EXPECT_EQ(ids(b->state()), QStringList{QStringLiteral("a")});

  save(QStringLiteral("b"), QStringLiteral("Bahar"), QStringLiteral("Bahrami"));
  ASSERT_TRUE(test::waitUntil([&] { return ids(b->state()).size() == 2; }));
  EXPECT_EQ(ids(b->state()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  ASSERT_TRUE(held->value());
  EXPECT_EQ((*held->value())->size(), 2);
}

TEST_F(PatientListTest, WritesToWatchedTablesReReadOnceAfterTheBurst) {
  save(QStringLiteral("a"), QStringLiteral("Ali"), QStringLiteral("Amini"));
  int reads = 0;
  PatientListSources sources;
  sources.database = device_->db.get();
  sources.derivedStates = [&]() -> QCoro::Task<PatientDerivedStates> {
    ++reads;
    co_return PatientDerivedStates{};
  };
  auto b = bloc(std::move(sources));
  b->loadPatients();
  ASSERT_TRUE(test::waitUntil([&] { return loaded(*b); }));
  const int before = reads;
  for (int k = 0; k < 5; ++k) tag(QStringLiteral("t%1").arg(k), QStringLiteral("a"), QStringLiteral("L%1").arg(k));
  ASSERT_TRUE(test::waitUntil([&] { return b->state().tagLabels.size() == 5; }));
  // The burst's one re-read, and none left waiting.
  ASSERT_TRUE(test::waitUntil([&] { return reads > before && !b->reloadPending(); }));
  EXPECT_EQ(reads, before + 1);
  b->close();
  tag(QStringLiteral("t9"), QStringLiteral("a"), QStringLiteral("Late"));
  QCoreApplication::processEvents();
  EXPECT_FALSE(b->reloadPending()) << "a closed list waits for nothing";
  EXPECT_EQ(reads, before + 1);
}

class PatientListPageTest : public PatientListTest {
 protected:
  std::unique_ptr<PatientListPage> page(bool fa, Access* access = nullptr) {
    // Pages are built under the interface's language.
    const QLocale before;
    if (fa) QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));
    auto p = std::make_unique<PatientListPage>(bloc().release(), access);
    QLocale::setDefault(before);
    if (fa) {
      p->setLocale(QLocale(QLocale::Persian, QLocale::Iran));
      p->setLayoutDirection(Qt::RightToLeft);
    }
    p->resize(520, 640);
    p->show();
    return p;
  }
  static void shot(QWidget* w, const QString& name) {
    const QString dir = qiv::test::testBuildDir() + QStringLiteral("/../shots");
    QDir().mkpath(dir);
    test::savePicture(w->grab(), dir + u'/' + name + QStringLiteral(".png"));
  }
};

TEST_F(PatientListPageTest, AnEmptyClinicOffersTheFirstPatient) {
  auto p = page(false);
  ASSERT_TRUE(test::waitUntil([&] { return p->empty()->isVisible(); }));
  EXPECT_EQ(p->empty()->title(), QStringLiteral("No patients yet"));
  QSignalSpy add(p.get(), &PatientListPage::addPatient);
  ASSERT_NE(p->empty()->primaryButton(), nullptr);
  QTest::mouseClick(p->empty()->primaryButton(), Qt::LeftButton);
  EXPECT_EQ(add.count(), 1);
  // A segment with nobody in it says so.
  QTest::mouseClick(p->segmentChip(PatientSegment::inactive), Qt::LeftButton);
  EXPECT_EQ(p->empty()->title(), QStringLiteral("No patients in this view"));
  EXPECT_EQ(p->segmentChip(PatientSegment::inactive)->text(), QStringLiteral("Inactive"));
}

TEST_F(PatientListPageTest, TypingSearchesAndTheArchiveIsOfferedInBothLanguages) {
  save(QStringLiteral("fa"), QStringLiteral("سارا"), QStringLiteral("احمدی"), QStringLiteral("09121234567"),
       QStringLiteral("1402"));
  save(QStringLiteral("en"), QStringLiteral("John"), QStringLiteral("Baker"), QStringLiteral("09350001111"));
  save(QStringLiteral("old"), QStringLiteral("Sara"), QStringLiteral("Archer"), {}, {}, PatientStatus::archived);
  tag(QStringLiteral("t1"), QStringLiteral("fa"), QStringLiteral("VIP"));
  for (const bool fa : {false, true}) {
    auto p = page(fa);
    const QString lang = fa ? QStringLiteral("fa") : QStringLiteral("en");
    ASSERT_TRUE(test::waitUntil([&] { return p->model().rowCount() == 2 && p->tagChips().size() == 1; }));
    EXPECT_EQ(p->segmentChip(PatientSegment::all)->text(), fa ? QStringLiteral("همه (۲)") : QStringLiteral("All (2)"));
    test::settleEvents();
    shot(p.get(), QStringLiteral("patient_list_") + lang);

    QLineEdit* field = p->searchField()->lineEdit();
    typeKeyByKey(field, QStringLiteral("۰۹۱۲"));
    EXPECT_EQ(p->model().ids(), QStringList{QStringLiteral("fa")});
    clearField(field);
    typeKeyByKey(field, QStringLiteral("archer"));
    EXPECT_EQ(p->model().rowCount(), 0);
    ASSERT_TRUE(p->empty()->isVisible());
    EXPECT_EQ(
        p->empty()->message(),
        fa ? QStringLiteral("بیماران بایگانی‌شده‌ای که با جست‌وجو جورند: ۱")
           : QStringLiteral("Archived patients that match: 1"));
    shot(p.get(), QStringLiteral("patient_list_archived_offer_") + lang);
    QTest::mouseClick(p->empty()->primaryButton(), Qt::LeftButton);
    EXPECT_EQ(p->model().ids(), QStringList{QStringLiteral("old")});
    EXPECT_TRUE(p->segmentChip(PatientSegment::archived)->isChecked());

    // A tag chip filters and a second tap clears it.
    clearField(field);
    QTest::mouseClick(p->segmentChip(PatientSegment::all), Qt::LeftButton);
    QTest::mouseClick(p->tagChips().first(), Qt::LeftButton);
    EXPECT_EQ(p->model().ids(), QStringList{QStringLiteral("fa")});
    QTest::mouseClick(p->tagChips().first(), Qt::LeftButton);
    EXPECT_EQ(p->model().rowCount(), 2);

    // A new query from the router resets segment and filter.
    QTest::mouseClick(p->segmentChip(PatientSegment::archived), Qt::LeftButton);
    p->showQuery(QStringLiteral("john"));
    EXPECT_EQ(field->text(), QStringLiteral("john"));
    EXPECT_TRUE(p->segmentChip(PatientSegment::all)->isChecked());
    EXPECT_EQ(p->model().ids(), QStringList{QStringLiteral("en")});

    QSignalSpy open(p.get(), &PatientListPage::openPatient);
    Q_EMIT p->list()->recordActivated(QStringLiteral("en"));
    EXPECT_EQ(open.count(), 1);
  }
}

// A theme turned dark while the list stands: its segment and tag chips take
// the dark theme's ground and ink (a chip's ground near the page's, its
// label far from it), chosen or not, in both languages.
TEST_F(PatientListPageTest, TheFilterChipsTakeTheDarkThemeWhenItIsTurnedOn) {
  save(QStringLiteral("fa"), QStringLiteral("سارا"), QStringLiteral("احمدی"), QStringLiteral("09121234567"));
  tag(QStringLiteral("t1"), QStringLiteral("fa"), QStringLiteral("VIP"));
  for (const bool fa : {false, true}) {
    test::applyLook(nullptr, fa, false);
    auto p = page(fa);
    ASSERT_TRUE(test::waitUntil([&] { return p->tagChips().size() == 1; }));
    QTest::mouseClick(p->tagChips().first(), Qt::LeftButton);
    test::applyLook(p.get(), fa, true);
    test::settleEvents();
    const QImage shown = p->grab().toImage();
    const QColor page = OrvaneThemeX::mc(p.get()).canvas;
    const auto lightness = [](const QColor& c) { return c.toHsl().lightnessF(); };
    QList<QAbstractButton*> chips = p->tagChips();
    chips << p->segmentChip(PatientSegment::all) << p->segmentChip(PatientSegment::inactive);
    for (QAbstractButton* chip : chips) {
      ASSERT_TRUE(chip->isVisible()) << chip->text().toStdString();
      // Just inside the pill's edge at half its height, clear of its label: its ground.
      const QPoint inside = chip->mapTo(p.get(), QPoint(4, chip->height() / 2));
      const QColor ground = shown.pixelColor(inside);
      EXPECT_LT(std::abs(lightness(ground) - lightness(page)), 0.25)
          << (fa ? "fa " : "en ") << chip->text().toStdString() << ": ground " << ground.name().toStdString()
          << " on a page of " << page.name().toStdString();
      EXPECT_GE(test::strongestContrast(shown, QRect(chip->mapTo(p.get(), QPoint(0, 0)), chip->size()), ground), 96)
          << (fa ? "fa " : "en ") << chip->text().toStdString() << ": no label stands out of its ground";
    }
    shot(p.get(), QStringLiteral("patient_list_chips_dark_") + (fa ? QStringLiteral("fa") : QStringLiteral("en")));
  }
  test::applyLook(nullptr, false, false);
}

// The app changes its language in place: the search field's hint follows,
// whichever language the page was built in.
TEST_F(PatientListPageTest, TheSearchHintFollowsALanguageChangedInPlace) {
  const QString english = QStringLiteral("Search by name, phone or file number…");
  const QString persian = QStringLiteral("جست‌وجو با نام، تلفن یا شماره پرونده…");
  for (const bool builtFa : {true, false}) {
    SCOPED_TRACE(builtFa ? "built in Persian" : "built in English");
    auto p = page(builtFa);
    QLineEdit* field = p->searchField()->lineEdit();
    EXPECT_EQ(field->placeholderText(), builtFa ? persian : english);
    test::applyLook(p.get(), !builtFa, false);
    EXPECT_EQ(field->placeholderText(), builtFa ? english : persian);
    test::applyLook(p.get(), builtFa, false);
    EXPECT_EQ(field->placeholderText(), builtFa ? persian : english);
    test::applyLook(nullptr, false, false);
  }
}

TEST_F(PatientListPageTest, RowsCarryTheirStatusDemoMarkAndTagsAsPillsOfOneRowHeight) {
  save(QStringLiteral("demo-1"), QStringLiteral("Dana"), QStringLiteral("Demo"), QStringLiteral("09120000001"));
  save(QStringLiteral("b"), QStringLiteral("Bita"), QStringLiteral("Bahrami"));
  for (int k = 0; k < 12; ++k)
    tag(QStringLiteral("t%1").arg(k), QStringLiteral("b"), QStringLiteral("Allergy watch %1").arg(k));
  auto p = page(false);
  ASSERT_TRUE(test::waitUntil([&] { return p->model().rowCount() == 2 && p->tagChips().size() == 12; }));
  const int bita = p->model().rowOf(QStringLiteral("b")), dana = p->model().rowOf(QStringLiteral("demo-1"));
  const QList<PatientRowChip> demoChips = p->chipsOf(dana);
  ASSERT_EQ(demoChips.size(), 2);
  EXPECT_FALSE(demoChips[0].text.isEmpty());  // the status
  EXPECT_EQ(demoChips[1].text, QStringLiteral("Demo"));
  const QList<PatientRowChip> tagged = p->chipsOf(bita);
  ASSERT_EQ(tagged.size(), 13);
  PatientTag first{QStringLiteral("x"), QStringLiteral("b"), tagged[1].text, std::nullopt, DateTime::now()};
  EXPECT_EQ(tagged[1].color, patientTagColor(first));
  // Rows share one height; the pills that do not fit give way to a count.
  QAbstractItemDelegate* delegate = p->list()->itemDelegate();
  QStyleOptionViewItem option;
  option.initFrom(p->list());
  option.rect = QRect(0, 0, 480, 0);
  EXPECT_EQ(delegate->sizeHint(option, p->model().index(bita)), delegate->sizeHint(option, p->model().index(dana)));
  const auto placed = PatientRowDelegate::placeChips(tagged, p->font(), QRect(0, 0, 300, 24));
  EXPECT_GT(placed.hidden, 0);
  EXPECT_EQ(placed.chips.size() + placed.hidden, tagged.size());
  EXPECT_LE(placed.chips.last().box.right(), 300);
  // The file number and the phone come whole before the pills ("+98 912 1…" was cut at 60 % of the line).
  const QString details = QStringLiteral("File 12  ·  ") + isolatedPhone(QStringLiteral("+989121000000"), true);
  EXPECT_GE(PatientRowDelegate::detailsRoom(300, tagged, p->font()),
            int(std::ceil(QFontMetricsF(p->font()).horizontalAdvance(details))) + 1);
  test::settleEvents();
  shot(p.get(), QStringLiteral("patient_list_pills_en"));
}

// The demo mark never folds into "+N": however narrow the list, the file
// number and the phone are cut short to leave it room, and the other pills
// still give way in their order.
TEST_F(PatientListPageTest, TheDemoMarkStaysInSightInANarrowList) {
  save(QStringLiteral("demo-1"), QStringLiteral("Dana"), QStringLiteral("Demo"), QStringLiteral("09120000001"),
       QStringLiteral("1204"));
  tag(QStringLiteral("t1"), QStringLiteral("demo-1"), QStringLiteral("Allergy watch"));
  tag(QStringLiteral("t2"), QStringLiteral("demo-1"), QStringLiteral("Prefers mornings"));
  for (const bool fa : {false, true}) {
    SCOPED_TRACE(fa ? "Persian" : "English");
    auto p = page(fa);
    ASSERT_TRUE(test::waitUntil([&] { return p->model().rowCount() >= 1 && p->tagChips().size() == 2; }));
    const QList<PatientRowChip> chips = p->chipsOf(p->model().rowOf(QStringLiteral("demo-1")));
    ASSERT_EQ(chips.size(), 4);
    // The phone in the screen's digits, as the file number beside it.
    const QString subtitle =
        p->model()
            .data(p->model().index(p->model().rowOf(QStringLiteral("demo-1"))), RecordListModelBase::SubtitleRole)
            .toString();
    EXPECT_TRUE(subtitle.contains(fa ? QStringLiteral("۰۹۱۲ ۰۰۰ ۰۰۰۱") : QStringLiteral("0912 000 0001")))
        << subtitle.toStdString();
    const QString demo = fa ? QStringLiteral("نمونه") : QStringLiteral("Demo");
    ASSERT_EQ(chips[1].text, demo);
    EXPECT_TRUE(chips[1].kept);
    EXPECT_FALSE(chips[0].kept || chips[2].kept || chips[3].kept) << "the status and the tags may give way";
    const QFont font = p->font();
    const int demoWidth = patientChipSize(demo, font).width();
    const int countWidth = patientChipSize(QStringLiteral("+3"), font).width();
    // Details wider than any of these lines, as a long phone number is.
    for (const int width : {demoWidth + countWidth + 16, 150, 200, 260, 320, 400, 520, 900}) {
      SCOPED_TRACE(width);
      const QRect line(0, 0, width, 24);
      const PatientRowDelegate::DetailsLine laid = PatientRowDelegate::layDetailsLine(600, chips, font, line);
      QList<qsizetype> shown;
      for (const PatientRowDelegate::Shown& s : laid.placed.chips) {
        shown << s.chip;
        EXPECT_GE(s.box.left(), laid.detailsWidth);
        EXPECT_LE(s.box.right(), line.right());
      }
      EXPECT_TRUE(shown.contains(1)) << "the demo mark is drawn";
      EXPECT_EQ(shown.size() + laid.placed.hidden, chips.size());
      EXPECT_LE(laid.detailsWidth, width);
      // The others keep their order: once one gives way, none after it shows.
      QList<qsizetype> others;
      for (const qsizetype k : shown)
        if (k != 1) others << k;
      for (qsizetype i = 0; i < others.size(); ++i) EXPECT_EQ(others[i], (i == 0 ? 0 : i + 1));
      // Room is left for the count of those that gave way.
      if (laid.placed.hidden > 0)
        EXPECT_LE(laid.placed.chips.last().box.right() + 8 +
                      patientChipSize(QStringLiteral("+%1").arg(laid.placed.hidden), font).width(),
                  line.right() + 1);
    }
    // Short details stay whole, and every pill then fits a wide line.
    const PatientRowDelegate::DetailsLine wide =
        PatientRowDelegate::layDetailsLine(120, chips, font, QRect(0, 0, 1200, 24));
    EXPECT_EQ(wide.detailsWidth, 120);
    EXPECT_EQ(wide.placed.hidden, 0);
    // The pane beside a chosen patient, as narrow as the page makes it.
    p->setDetailBuilder([](const QString& id) { return new QLabel(id); });
    p->resize(840, 560);
    test::applyLook(p.get(), fa, fa);
    test::settleEvents();
    // The count of the pills that gave way is written in the screen's digits.
    p->resize(520, 560);
    test::settleEvents();
    QStringList counts;
    for (const QString& text : test::paintedTexts(p.get()))
      if (text.startsWith(u'+')) counts << text;
    ASSERT_FALSE(counts.isEmpty()) << "no pill gave way in the narrow list";
    for (const QString& count : counts)
      EXPECT_EQ(count, fa ? faDigits(count) : latinDigits(count)) << count.toStdString();
    p->resize(840, 560);
    test::settleEvents();
    shot(p.get(),
         QStringLiteral("patient_list_narrow_demo_") + (fa ? QStringLiteral("fa_dark") : QStringLiteral("en")));
    test::applyLook(nullptr, false, false);
  }
}

TEST_F(PatientListPageTest, AWidePageShowsTheChosenPatientBesideTheListAndANarrowOnePushes) {
  save(QStringLiteral("a"), QStringLiteral("Ali"), QStringLiteral("Amini"));
  save(QStringLiteral("b"), QStringLiteral("Bita"), QStringLiteral("Bahrami"));
  for (const bool fa : {false, true}) {
    auto p = page(fa);
    QStringList built;
    p->setDetailBuilder([&](const QString& id) {
      built << id;
      auto* profile = new QLabel(QStringLiteral("Profile of ") + id);
      profile->setAlignment(Qt::AlignCenter);
      return profile;
    });
    const int listed = fa ? 3 : 2;
    ASSERT_TRUE(test::waitUntil([&] { return p->model().rowCount() == listed; }));
    p->resize(839, 600);
    test::settleEvents();
    EXPECT_FALSE(p->showsTwoPanes());
    QSignalSpy open(p.get(), &PatientListPage::openPatient);
    Q_EMIT p->list()->recordActivated(QStringLiteral("a"));
    EXPECT_EQ(open.count(), 1);
    EXPECT_TRUE(built.isEmpty());

    p->resize(840, 600);
    test::settleEvents();
    ASSERT_TRUE(p->showsTwoPanes());
    EXPECT_EQ(p->list()->width() <= PatientListPage::kListPaneWidth, true);
    // A wide window widens the list, up to a bound.
    p->resize(1600, 600);
    test::settleEvents();
    EXPECT_EQ(p->listPane()->width(), 480);
    p->resize(2400, 600);
    test::settleEvents();
    EXPECT_EQ(p->listPane()->width(), 520);
    p->resize(840, 600);
    test::settleEvents();
    // The segments a narrow pane cannot hold are scrolled to, never cut off for good.
    QAbstractButton* last = p->segmentChip(PatientSegment(kPatientSegmentCount - 1));
    QScrollArea* strip = nullptr;
    for (QWidget* w = last; w && !strip; w = w->parentWidget()) strip = qobject_cast<QScrollArea*>(w);
    ASSERT_NE(strip, nullptr);
    QScrollBar* bar = strip->horizontalScrollBar();
    ASSERT_TRUE(bar->isVisible()) << fa;
    bool lastShown = false;
    for (const int end : {bar->minimum(), bar->maximum()}) {
      bar->setValue(end);
      test::settleEvents();
      const QRect lastInView(last->mapTo(strip->viewport(), QPoint(0, 0)), last->size());
      lastShown = lastShown || strip->viewport()->rect().contains(lastInView);
    }
    EXPECT_TRUE(lastShown) << fa;
    ASSERT_TRUE(p->detailEmpty()->isVisible());
    EXPECT_EQ(p->detailEmpty()->title(),
              fa ? QStringLiteral("لطفاً یک بیمار انتخاب کنید.") : QStringLiteral("Please select a patient."));
    shot(p.get(), QStringLiteral("patient_list_two_panes_empty_") + (fa ? QStringLiteral("fa") : QStringLiteral("en")));
    const QRect row = p->list()->visualRect(p->model().indexOf(QStringLiteral("b")));
    QTest::mouseClick(p->list()->viewport(), Qt::LeftButton, {}, row.center());
    if (p->selectedId().isEmpty()) QTest::mouseDClick(p->list()->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(p->selectedId(), QStringLiteral("b"));
    EXPECT_EQ(open.count(), 1);
    ASSERT_NE(p->detail(), nullptr);
    EXPECT_TRUE(p->detail()->isVisible());
    EXPECT_EQ(p->list()->currentId(), QStringLiteral("b"));
    // The chosen patient stays chosen while the roster changes.
    save(QStringLiteral("c") + QString::number(listed), QStringLiteral("Cyrus"), QStringLiteral("Amani"));
    ASSERT_TRUE(test::waitUntil([&] { return p->model().rowCount() == listed + 1; }));
    EXPECT_EQ(p->list()->currentId(), QStringLiteral("b"));
    Q_EMIT p->list()->recordActivated(QStringLiteral("a"));
    EXPECT_EQ(built, (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    test::settleEvents();
    shot(p.get(), QStringLiteral("patient_list_two_panes_") + (fa ? QStringLiteral("fa") : QStringLiteral("en")));
  }
}

}  // namespace
}  // namespace qiv

namespace qiv {
namespace {

// Fifty thousand patients: the list is one view over a model (no widget per
// row) and a keystroke filters the held roster without a database read.
TEST_F(PatientListPageTest, FiftyThousandPatientsStayOneViewAndSearchInMemory) {
  QList<Patient> many;
  many.reserve(50000);
  for (int k = 0; k < 50000; ++k) {
    Patient p =
        patient(QStringLiteral("p%1").arg(k), QStringLiteral("First%1").arg(k), QStringLiteral("Last%1").arg(k));
    p.phoneNumber = QStringLiteral("0912%1").arg(k, 7, 10, QLatin1Char('0'));
    many.append(std::move(p));
  }
  runTask(device_->patients->savePatients(many), std::chrono::seconds(120));
  auto p = page(false);
  ASSERT_TRUE(test::waitUntil([&] { return p->model().rowCount() == 50000; }, std::chrono::seconds(60)));
  const int widgetsBefore = int(p->findChildren<QWidget*>().size());
  p->list()->scrollToBottom();
  test::settleEvents();
  EXPECT_EQ(int(p->findChildren<QWidget*>().size()), widgetsBefore);
  // Seven keystrokes, each a pass over the held roster, answered before the
  // next event is handled (a database read could not be). How fast it is
  // belongs to the patient benchmark.
  typeKeyByKey(p->searchField()->lineEdit(), QStringLiteral("0912004"));
  EXPECT_EQ(p->model().rowCount(), 10000);
}

// Opens a listed patient as a click does (or a double click, where the platform wants one).
void activate(PatientListPage& p, const QString& id) {
  const QRect row = p.list()->visualRect(p.model().indexOf(id));
  QSignalSpy opened(p.list(), &RecordListView::recordActivated);
  QTest::mouseClick(p.list()->viewport(), Qt::LeftButton, {}, row.center());
  if (opened.isEmpty()) QTest::mouseDClick(p.list()->viewport(), Qt::LeftButton, {}, row.center());
}

TEST(RowEntranceTest, TheFirstTwelveRowsComeInFortyMillisecondsApartAndLaterOnesAreThere) {
  using E = RowEntranceDelegate;
  const struct {
    int row, ms;
    double opacity, slide;
  } cases[] = {
      {0, 0, 0, E::kSlide},
      {0, E::kFadeMs, 1, 0},
      {3, 3 * E::kStaggerMs, 0, E::kSlide},
      {3, 3 * E::kStaggerMs + E::kFadeMs, 1, 0},
      {11, 11 * E::kStaggerMs - 1, 0, E::kSlide},
      {12, 0, 1, 0},
      {4000, 0, 1, 0},
  };
  for (const auto& c : cases) {
    const auto look = E::lookAt(c.row, c.ms);
    EXPECT_DOUBLE_EQ(look.opacity, c.opacity) << c.row << " at " << c.ms;
    EXPECT_DOUBLE_EQ(look.slide, c.slide) << c.row << " at " << c.ms;
  }
  // Half way through its fade a row is more than half there (it eases out).
  const auto half = E::lookAt(1, E::kStaggerMs + E::kFadeMs / 2);
  EXPECT_GT(half.opacity, 0.5);
  EXPECT_LT(half.opacity, 1);
  EXPECT_NEAR(half.slide, E::kSlide * (1 - half.opacity), 1e-9);
}

TEST_F(PatientListPageTest, RowsEnterWhenAListAppearsNeverOnAKeystrokeAndNotAtAllWithoutMotion) {
  for (int k = 0; k < 20; ++k)
    save(QStringLiteral("p%1").arg(k, 2, 10, QLatin1Char('0')), QStringLiteral("First%1").arg(k),
         QStringLiteral("Last%1").arg(k, 2, 10, QLatin1Char('0')));
  {
    // Without motion (the desktop's choice, and the tests' platform) nothing moves or waits.
    auto p = page(false);
    ASSERT_TRUE(test::waitUntil([&] { return p->model().rowCount() == 20; }));
    EXPECT_FALSE(p->entrance()->running());
    QTest::mouseClick(p->segmentChip(PatientSegment::inactive), Qt::LeftButton);
    ASSERT_TRUE(p->empty()->isVisible());
    EXPECT_FALSE(fadingIn(p->empty()));
  }
  test::MotionOn motion;
  auto p = page(false);
  ASSERT_TRUE(test::waitUntil([&] { return p->model().rowCount() == 20; }));
  EXPECT_TRUE(p->entrance()->running());
  QTest::qWait(3 * RowEntranceDelegate::kStaggerMs + 60);
  shot(p.get(), QStringLiteral("patient_list_entrance_en"));
  ASSERT_TRUE(test::waitUntil([&] { return !p->entrance()->running(); }, std::chrono::seconds(5)));

  // Typing narrows the same list: its rows stay where they are.
  typeKeyByKey(p->searchField()->lineEdit(), QStringLiteral("First1"));
  EXPECT_EQ(p->model().rowCount(), 11);
  EXPECT_FALSE(p->entrance()->running());
  clearField(p->searchField()->lineEdit());

  // An empty view fades in as a whole; the list coming back enters again.
  QTest::mouseClick(p->segmentChip(PatientSegment::inactive), Qt::LeftButton);
  ASSERT_TRUE(p->empty()->isVisible());
  EXPECT_TRUE(fadingIn(p->empty()));
  QTest::mouseClick(p->segmentChip(PatientSegment::all), Qt::LeftButton);
  EXPECT_TRUE(p->entrance()->running());
  // Once in, the panel paints directly again.
  ASSERT_TRUE(
      test::waitUntil([&] { return !p->entrance()->running() && !fadingIn(p->empty()); }, std::chrono::seconds(5)));
  EXPECT_EQ(p->empty()->graphicsEffect(), nullptr);
}

TEST_F(PatientListPageTest, ImportIsOfferedOnlyToWhoMayImportAndOpensItsRoute) {
  const struct {
    const char* who;
    std::optional<UserRole> role;
    bool offered;
  } cases[] = {
      {"no access", std::nullopt, false},
      {"owner", UserRole::owner, true},
      {"receptionist", UserRole::receptionist, false},
  };
  for (const auto& c : cases) {
    std::optional<Access> access;
    if (c.role) {
      device_->session.role = *c.role;
      access.emplace(*device_->permissions);
    }
    auto p = page(false, access ? &*access : nullptr);
    EXPECT_EQ(p->importButton()->isVisibleTo(p.get()), c.offered) << c.who;
  }
  {
    // A right given while the list shows offers the import at once.
    device_->session.role = UserRole::receptionist;
    Access access(*device_->permissions);
    auto p = page(false, &access);
    EXPECT_FALSE(p->importButton()->isVisibleTo(p.get()));
    device_->session.role = UserRole::owner;
    device_->session.bumpRevision();
    EXPECT_TRUE(p->importButton()->isVisibleTo(p.get()));
  }

  // The owner's import opens its route; this build has no import page, so
  // the router shows its not-found page there.
  device_->session.role = UserRole::owner;
  Access access(*device_->permissions);
  Router router({
      Route(QStringLiteral("/patients"), [&](const RouteState&) { return page(true, &access).release(); }),
  });
  RouterView view(router);
  view.resize(640, 800);
  view.show();
  router.go(QStringLiteral("/patients"));
  ASSERT_TRUE(test::waitUntil([&] { return !router.isNavigating() && view.page(); }));
  auto* list = qobject_cast<PatientListPage*>(view.page());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->importButton()->toolTip(), QStringLiteral("وارد کردن بیماران"));
  EXPECT_EQ(list->importButton()->accessibleName(), QStringLiteral("وارد کردن بیماران"));
  test::settleEvents();
  shot(&view, QStringLiteral("patient_list_import_fa"));
  QTest::mouseClick(list->importButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return router.location() == QStringLiteral("/patients/import"); }));
  EXPECT_EQ(router.entries().last().route, -1);
  EXPECT_TRUE(router.canPop());
}

// The real profile beside the list, in both languages and both themes.
TEST_F(PatientListPageTest, AWideListShowsTheChosenPatientsProfileAndAFreshOneForEachChoice) {
  save(QStringLiteral("a"), QStringLiteral("Ali"), QStringLiteral("Amini"), QStringLiteral("09121112233"),
       QStringLiteral("12"));
  save(QStringLiteral("b"), QStringLiteral("Bita"), QStringLiteral("Bahrami"), QStringLiteral("09350001111"),
       QStringLiteral("1402"));
  tag(QStringLiteral("t1"), QStringLiteral("b"), QStringLiteral("VIP"));
  OfflinePatientAlertRepository alerts(*device_->db, *device_->engine, device_->session, *device_->permissions);
  Access access(*device_->permissions);
  const auto profile = [&](const QString& id) -> QWidget* {
    PatientProfileDeps d;
    d.patients = device_->patients.get();
    d.alerts = &alerts;
    d.tags = device_->tags.get();
    d.access = &access;
    d.sources.database = device_->db.get();
    d.now = [] { return DateTime::local(2024, 5, 15, 10, 0); };
    d.links.open = [](const QString&) {};
    return new PatientProfilePage(id, std::move(d), true);
  };
  const auto loadedProfile = [](QWidget* w, const QString& title) {
    auto* profile = qobject_cast<PatientProfilePage*>(w);
    return profile && profile->bloc()->state().kind == PatientDetailState::Kind::loaded && profile->title() == title;
  };
  for (const bool dark : {false, true}) {
    for (const bool fa : {false, true}) {
      const QString name = QStringLiteral("patient_list_profile_") +
                           (fa ? QStringLiteral("fa") : QStringLiteral("en")) +
                           (dark ? QStringLiteral("_dark") : QStringLiteral("_light"));
      const QLocale locale = fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English);
      AppTheme::instance().setTheme(dark ? OrvaneTheme::dark(locale) : OrvaneTheme::light(locale));
      auto p = page(fa, &access);
      p->setDetailBuilder(profile);
      p->resize(1280, 820);
      ASSERT_TRUE(test::waitUntil([&] { return p->model().rowCount() == 2; }));
      ASSERT_TRUE(p->showsTwoPanes());

      activate(*p, QStringLiteral("b"));
      ASSERT_TRUE(test::waitUntil([&] { return loadedProfile(p->detail(), QStringLiteral("Bita Bahrami")); }));
      auto* first = qobject_cast<PatientProfilePage*>(p->detail());
      EXPECT_TRUE(first->embedded());
      EXPECT_EQ(first->objectName(), QStringLiteral("detail-b"));
      EXPECT_EQ(first->backButton(), nullptr);
      // Built apart and placed beside the list, it speaks the list's language.
      EXPECT_EQ(first->editButton()->toolTip(), fa ? QStringLiteral("ویرایش بیمار") : QStringLiteral("Edit Patient"));
      EXPECT_TRUE(first->isVisible());
      // The profile stands at the end side of the list: the left in Persian.
      const int listX = p->list()->mapTo(p.get(), QPoint()).x(), detailX = first->mapTo(p.get(), QPoint()).x();
      EXPECT_EQ(detailX > listX, !fa) << name.toStdString();
      EXPECT_EQ(p->list()->currentId(), QStringLiteral("b"));
      test::settleEvents();
      shot(p.get(), name);

      // Another choice builds a fresh profile; the first one goes.
      QPointer<QWidget> old = first;
      activate(*p, QStringLiteral("a"));
      ASSERT_TRUE(test::waitUntil([&] { return loadedProfile(p->detail(), QStringLiteral("Ali Amini")); }));
      EXPECT_NE(p->detail(), old.data());
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      EXPECT_TRUE(old.isNull());
      EXPECT_EQ(p->detail()->objectName(), QStringLiteral("detail-a"));
      // Choosing the shown patient again keeps the profile as it is.
      QWidget* second = p->detail();
      activate(*p, QStringLiteral("a"));
      test::settleEvents();
      EXPECT_EQ(p->detail(), second);
    }
  }
  AppTheme::instance().setTheme(OrvaneTheme::light(QLocale(QLocale::English)));
}

}  // namespace
}  // namespace qiv
