// The watched export folder through the radiology pages, with the real
// watcher on a temporary folder and virtual time: which page takes a new
// file, what waits while a page is covered and where it goes when pages
// close or decline it, declines per version of a file, retries of a corrupt
// picture, and the sensor set-up's test file.

#include "radiology_cubit_fixture.h"

#include "domain/imaging/film_named_person.h"
#include "support/dicom_film.h"
#include "support/sync/virtual_timers.h"

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

class RadiologyWatchTest : public RadiologyCubitTest {
 protected:
  void SetUp() override {
    RadiologyCubitTest::SetUp();
    folder_ = exports_.path();
    // Listed every 3 virtual seconds, so the test moves the watch on by itself.
    watcher_ = std::make_unique<HotFolderWatcher>(
        &radiologyPrefs_, HotFolderWatcher::Options{timers_, [](const QString&) { return true; }});
  }
  QString at(const QString& name) const { return QDir(folder_).filePath(name); }
  void drop(const QString& name, const QByteArray& bytes) {
    QFile file(at(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }
  // Virtual seconds pass (at most a minute) until the condition holds.
  bool settleUntil(const std::function<bool()>& done) {
    for (int second = 0; second < 60; ++second) {
      if (done()) return true;
      timers_->advance(1s);
      waitUntil([&] { return !watcher_->busy(); });
    }
    return done();
  }
  RadiologyCubit& openWriting(const QString& patientId) {
    RadiologyCubit& page = open(patientId);
    runTask(page.resumeIntake());
    return page;
  }
  int filmsOf(const QString& patientId) { return int(runTask(films_->getRadiographsForPatient(patientId)).size()); }

  QTemporaryDir exports_;
  QString folder_;
  std::shared_ptr<VirtualTimers> timers_ = std::make_shared<VirtualTimers>(DateTime::now());
};

TEST_F(RadiologyWatchTest, AMissingFolderIsReportedAndNothingIsRemembered) {
  RadiologyCubit& page = openWriting(QStringLiteral("patient-1"));
  const QString gone = at(QStringLiteral("not-there"));
  EXPECT_FALSE(runTask(page.startWatching(gone, RadiographType::bitewing)));
  EXPECT_EQ(page.state().error, QStringLiteral("watch_folder_missing"));
  EXPECT_EQ(page.state().errorDetail, gone);
  EXPECT_FALSE(page.state().watchingPath);
  EXPECT_FALSE(radiologyPrefs_.lastWatchedFolder());
  EXPECT_FALSE(radiologyPrefs_.watchFolderEnabled());

  EXPECT_TRUE(runTask(page.startWatching(folder_, RadiographType::bitewing)));
  EXPECT_EQ(page.state().watchingPath, folder_);
  EXPECT_EQ(radiologyPrefs_.lastWatchedFolder(), folder_);
  runTask(page.stopWatching());
  EXPECT_FALSE(page.state().watchingPath);
  EXPECT_FALSE(radiologyPrefs_.watchFolderEnabled());
  EXPECT_EQ(radiologyPrefs_.lastWatchedFolder(), folder_);
}

// Two patients' pages, p1 and p12; a new film lands in the folder. Where it
// ends depends on which page is newer, whether it is covered, and what its
// user answers.
enum class Answer { none, closeNewer, notThisPatientThenClose, laterThenResume };
enum class Ends { savedForNewer, savedForOlder, waitsOnNewer, waitsOnOlder };

struct TwoPageCase {
  const char* name;
  bool p1IsNewer;
  bool coverNewer;
  Answer answer;
  Ends ends;
};

const TwoPageCase kTwoPageCases[] = {
    {"TheNewerPageTakesIt", true, false, Answer::none, Ends::savedForNewer},
    {"TheNewerPageTakesItWhicheverPatient", false, false, Answer::none, Ends::savedForNewer},
    {"ACoveredPageKeepsItWaiting", true, true, Answer::none, Ends::waitsOnNewer},
    {"ClosingHandsItToTheOtherPage", false, true, Answer::closeNewer, Ends::waitsOnOlder},
    {"NotThisPatientOffersItToTheOtherPatient", true, true, Answer::notThisPatientThenClose, Ends::waitsOnOlder},
    {"LaterBringsItBackToTheSamePage", true, true, Answer::laterThenResume, Ends::waitsOnNewer},
};

class TwoPagesTest : public RadiologyWatchTest, public ::testing::WithParamInterface<TwoPageCase> {};

TEST_P(TwoPagesTest, ANewFolderFileEndsWhereThePagesSay) {
  const TwoPageCase& c = GetParam();
  const QString p1 = QStringLiteral("patient-1"), p12 = QStringLiteral("patient-12");
  RadiologyCubit& older = openWriting(c.p1IsNewer ? p12 : p1);
  RadiologyCubit& newer = openWriting(c.p1IsNewer ? p1 : p12);
  ASSERT_TRUE(runTask(newer.startWatching(folder_, RadiographType::bitewing)));
  if (c.coverNewer) newer.suspendIntake();

  const QByteArray bytes = intakePng(32, 24);
  drop(QStringLiteral("exposure.png"), bytes);
  ASSERT_TRUE(settleUntil([&] { return filmsOf(newer.patientId()) > 0 || !newer.state().pendingArrivals.isEmpty(); }));

  switch (c.answer) {
    case Answer::none: break;
    case Answer::closeNewer: runTask(newer.close()); break;
    case Answer::notThisPatientThenClose:
      newer.dismissPendingArrivals(true);
      EXPECT_TRUE(newer.state().pendingArrivals.isEmpty());
      runTask(newer.resumeIntake());  // declined here: not offered again
      EXPECT_TRUE(newer.state().pendingArrivals.isEmpty());
      runTask(newer.close());
      break;
    case Answer::laterThenResume:
      newer.suspendIntake();
      newer.dismissPendingArrivals(false);
      EXPECT_TRUE(newer.state().pendingArrivals.isEmpty());
      runTask(newer.resumeIntake());
      break;
  }

  const auto waitingOn = [](RadiologyCubit& page) { return page.closed() ? 0 : page.state().pendingArrivals.size(); };
  switch (c.ends) {
    case Ends::savedForNewer:
      EXPECT_EQ(filmsOf(newer.patientId()), 1);
      EXPECT_EQ(filmsOf(older.patientId()), 0);
      break;
    case Ends::savedForOlder: EXPECT_EQ(filmsOf(older.patientId()), 1); break;
    case Ends::waitsOnNewer:
      ASSERT_EQ(waitingOn(newer), 1);
      EXPECT_EQ(newer.state().pendingArrivals[0].bytes, bytes);  // kept as it settled
      EXPECT_EQ(waitingOn(older), 0);
      break;
    case Ends::waitsOnOlder:
      ASSERT_EQ(waitingOn(older), 1);
      EXPECT_EQ(waitingOn(newer), 0);
      break;
  }
  EXPECT_TRUE(hub_.unfiled().isEmpty());
  if (c.ends == Ends::waitsOnNewer || c.ends == Ends::waitsOnOlder) {
    // Imported from memory: the file itself may have gone meanwhile.
    RadiologyCubit& taker = c.ends == Ends::waitsOnNewer ? newer : older;
    ASSERT_TRUE(QFile::remove(at(QStringLiteral("exposure.png"))));
    // A picture that names nobody is never filed with the others; the user files it.
    runTask(taker.importPendingArrivals());
    EXPECT_EQ(filmsOf(taker.patientId()), 0);
    ASSERT_EQ(waitingOn(taker), 1);
    EXPECT_TRUE(runTask(taker.importPendingArrival(taker.state().pendingArrivals[0])));
    EXPECT_EQ(filmsOf(taker.patientId()), 1);
    EXPECT_FALSE(taker.state().busy);
    EXPECT_FALSE(taker.state().error);
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, TwoPagesTest, ::testing::ValuesIn(kTwoPageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file declined for a patient stays declined for that version of it only.
struct DeclineCase {
  const char* name;
  bool grow;     // rewritten with another size
  bool retouch;  // its modification time moved
  bool offeredToDecliner;
};

const DeclineCase kDeclineCases[] = {
    {"TheSameVersionStaysDeclined", false, false, false},
    {"AnotherSizeIsANewFilm", true, false, true},
    {"AnotherTimeIsANewFilm", false, true, true},
};

class DeclineTest : public RadiologyWatchTest, public ::testing::WithParamInterface<DeclineCase> {};

TEST_P(DeclineTest, ADeclineHoldsPerFileVersion) {
  const DeclineCase& c = GetParam();
  // Watched once, so the folder's files are known; then one lands unwatched.
  {
    RadiologyCubit& first = openWriting(QStringLiteral("patient-1"));
    ASSERT_TRUE(runTask(first.startWatching(folder_, RadiographType::bitewing)));
    runTask(first.close());
  }
  drop(QStringLiteral("late.png"), intakePng(20, 20));
  RadiologyCubit& page = openWriting(QStringLiteral("patient-1"));
  ASSERT_TRUE(runTask(page.startWatching(folder_, RadiographType::bitewing)));
  ASSERT_EQ(page.state().pendingArrivals.size(), 1);
  EXPECT_FALSE(page.state().pendingArrivals[0].bytes);
  page.dismissPendingArrivals(true);
  runTask(page.close());
  // The program starts again: nothing is left unfiled, and the watcher knows
  // only what it remembered in the preferences.
  hub_.claim(hub_.unfiled());
  watcher_ = std::make_unique<HotFolderWatcher>(
      &radiologyPrefs_, HotFolderWatcher::Options{timers_, [](const QString&) { return true; }});

  if (c.grow) drop(QStringLiteral("late.png"), intakePng(30, 30));
  if (c.retouch) {
    QFile file(at(QStringLiteral("late.png")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
  }
  RadiologyCubit& again = openWriting(QStringLiteral("patient-1"));
  ASSERT_TRUE(runTask(again.startWatching(folder_, RadiographType::bitewing)));
  EXPECT_EQ(again.state().pendingArrivals.size(), c.offeredToDecliner ? 1 : 0);
  EXPECT_EQ(hub_.unfiled().size(), c.offeredToDecliner ? 0 : 1);
  runTask(again.close());
  hub_.claim(hub_.unfiled());
  watcher_ = std::make_unique<HotFolderWatcher>(
      &radiologyPrefs_, HotFolderWatcher::Options{timers_, [](const QString&) { return true; }});
  // Another patient's page is offered it either way.
  RadiologyCubit& other = openWriting(QStringLiteral("patient-12"));
  ASSERT_TRUE(runTask(other.startWatching(folder_, RadiographType::bitewing)));
  EXPECT_EQ(other.state().pendingArrivals.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Versions, DeclineTest, ::testing::ValuesIn(kDeclineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RadiologyWatchTest, ACorruptPictureIsTriedThreeTimesThenShownWithItsName) {
  RadiologyCubit& page = openWriting(QStringLiteral("patient-1"));
  ASSERT_TRUE(runTask(page.startWatching(folder_, RadiographType::bitewing)));
  drop(QStringLiteral("broken.png"), QByteArray(600, 'x'));
  ASSERT_TRUE(settleUntil([&] { return page.state().error.has_value(); }));
  EXPECT_EQ(page.state().error, QStringLiteral("image_unreadable"));
  EXPECT_EQ(page.state().errorDetail, QStringLiteral("broken.png"));
  EXPECT_TRUE(logHas(QStringLiteral("after retries")));
  EXPECT_EQ(filmsOf(QStringLiteral("patient-1")), 0);
}

TEST_F(RadiologyWatchTest, TheSetUpTestFileIsNeverOfferedUntilARealExposureOverwritesIt) {
  RadiologyCubit& page = openWriting(QStringLiteral("patient-1"));
  ASSERT_TRUE(runTask(page.startWatching(folder_, RadiographType::bitewing)));
  drop(QStringLiteral("test.png"), intakePng(16, 16));
  page.ignoreSetupTestFile(at(QStringLiteral("test.png")));
  for (int second = 0; second < 8; ++second) timers_->advance(1s), waitUntil([&] { return !watcher_->busy(); });
  EXPECT_EQ(filmsOf(QStringLiteral("patient-1")), 0);
  EXPECT_TRUE(page.state().pendingArrivals.isEmpty());

  drop(QStringLiteral("test.png"), intakePng(48, 40));
  ASSERT_TRUE(settleUntil([&] { return filmsOf(QStringLiteral("patient-1")) == 1; }));
}

// Pushes that name no patient the page knows are never filed by the bulk
// import: each is filed by the user, read again from its file then.
TEST_F(RadiologyWatchTest, AWaitingPushIsReadAgainOnImportAndOneThatWentIsReported) {
  const QString kept = at(QStringLiteral("kept.dcm")), gone = at(QStringLiteral("gone.dcm"));
  drop(QStringLiteral("kept.dcm"), intakeDicom());
  drop(QStringLiteral("gone.dcm"), intakeDicom());
  for (const QString& path : {gone, kept}) {
    PendingArrival push;
    push.sourcePath = path;
    push.origin = CaptureOrigin::dicomPush;
    push.arrivedAt = Clock::now();
    hub_.stash(push);
  }
  RadiologyCubit& page = openWriting(QStringLiteral("patient-1"));
  // Offered once the hub has read whom they name (nobody).
  ASSERT_TRUE(waitUntil([&] { return page.state().pendingArrivals.size() == 2; }));
  ASSERT_TRUE(waitUntil([&] { return page.state().waitingFacts.size() == 2; }));
  for (const WaitingFacts& facts : page.state().waitingFacts) {
    EXPECT_TRUE(facts.dicom);
    EXPECT_EQ(facts.match, DicomPatientMatch::unknown);
  }
  ASSERT_TRUE(QFile::remove(gone));
  runTask(page.importPendingArrivals());
  EXPECT_EQ(page.state().pendingArrivals.size(), 2) << "filed together with nobody's name on them";
  EXPECT_TRUE(filmsOf(QStringLiteral("patient-1")) == 0);
  const QList<PendingArrival> waiting = page.state().pendingArrivals;
  for (const PendingArrival& arrival : waiting)
    EXPECT_EQ(runTask(page.importPendingArrival(arrival)), arrival.sourcePath == kept);
  EXPECT_EQ(page.state().error, QStringLiteral("arrival_missing"));
  EXPECT_EQ(page.state().errorDetail, QStringLiteral("gone.dcm"));
  EXPECT_TRUE(page.state().pendingArrivals.isEmpty());
  EXPECT_TRUE(page.state().heldDicom.isEmpty());
  EXPECT_EQ(filmsOf(QStringLiteral("patient-1")), 1);
}

// Waiting arrivals keep their bytes up to 256 MiB in all; past that an
// arrival keeps only its path and stamp, and its file is read again when it
// is taken in.
TEST_F(RadiologyWatchTest, WaitingArrivalsKeepTheirBytesUpToTheBudgetAndTheRestAreReadAgain) {
  // One buffer shared by the arrivals, each counting its whole size; a small
  // film still fits after one that did not.
  const QByteArray third(RadiologyIntakeHub::kMaxWaitingBytes / 3 - 4096, 'x');
  const QByteArray film = intakePng(24, 24);
  RadiologyCubit& page = open(QStringLiteral("patient-1"));  // intake suspended: arrivals wait
  const struct {
    const char* name;
    const QByteArray& delivered;
    bool keepsBytes;
  } arrivals[] = {
      {"a.png", third, true},     {"b.png", third, true},    {"c.png", third, true},
      {"over.png", third, false}, {"small.png", film, true},
  };
  for (const auto& a : arrivals) {
    drop(QString::fromLatin1(a.name), film);
    runTask(page.onFolderArrival(at(QString::fromLatin1(a.name)), a.delivered));
  }
  const QList<PendingArrival> waiting = page.state().pendingArrivals;
  ASSERT_EQ(waiting.size(), 5);
  for (const auto& a : arrivals) {
    SCOPED_TRACE(a.name);
    const auto it = std::find_if(waiting.begin(), waiting.end(), [&](const PendingArrival& w) {
      return w.sourcePath == at(QString::fromLatin1(a.name));
    });
    ASSERT_NE(it, waiting.end());
    EXPECT_EQ(it->bytes.has_value(), a.keepsBytes);
    if (!a.keepsBytes) EXPECT_EQ(it->stamp, HotFolderWatcher::statOf(it->sourcePath));
  }
  EXPECT_EQ(hub_.waitingBytes(), 3 * third.size() + film.size());
  EXPECT_LE(hub_.waitingBytes(), RadiologyIntakeHub::kMaxWaitingBytes);

  // Taken in: the one without bytes is read from its file, which still is as offered.
  runTask(page.resumeIntake());
  page.dismissPendingArrivals(false);
  for (const PendingArrival& w : waiting)
    if (w.sourcePath == at(QStringLiteral("over.png"))) page.adopt({w});
  ASSERT_EQ(page.state().pendingArrivals.size(), 1);
  EXPECT_TRUE(runTask(page.importPendingArrival(page.state().pendingArrivals[0])));
  const auto saved = runTask(films_->getRadiographsForPatient(QStringLiteral("patient-1")));
  ASSERT_EQ(saved.size(), 1);
  QFile file(saved[0].localPath.value_or(QString()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), film);
}

// A DICOM file naming a stranger, dropped in the watched folder while the
// patient's page takes arrivals, is held there; filed anyway, the film keeps
// who its file named and the audit log has the step; one naming nobody is
// filed as any film, unmarked and with no such entry.
TEST_F(RadiologyWatchTest, AStrangersDicomFromTheFolderIsHeldAndFiledOnlyAsAnotherPersonsFilm) {
  savePatient(QStringLiteral("patient-1"), QStringLiteral("Sara"), QStringLiteral("Karimi"),
              DateTime::local(1980, 1, 1));
  QStringList audited;
  RadiologyCubit& page = openWith([&audited](RadiologyDeps& d) {
    d.audit = [&audited](QString patientId, QString operation, QString summary) -> QCoro::Task<> {
      audited << patientId + u'|' + operation + u'|' + summary;
      co_return;
    };
  });
  runTask(page.resumeIntake());
  ASSERT_FALSE(page.intakeSuspended());
  const auto named = [](const QByteArray& name, const QByteArray& id, const QByteArray& born) {
    QByteArray out = detail::part10Head("1.2.826.0.1.3680043.10.7", "1.2.840.10008.1.2.1");
    if (!name.isEmpty()) detail::dicomElement(out, 0x0010, 0x0010, "PN", name);
    if (!id.isEmpty()) detail::dicomElement(out, 0x0010, 0x0020, "LO", id);
    if (!born.isEmpty()) detail::dicomElement(out, 0x0010, 0x0030, "DA", born);
    const QByteArray film = intakeDicom();
    // The image's elements of a film that names nobody, after the patient's.
    out.append(film.mid(film.indexOf(QByteArray("\x28\x00\x02\x00", 4))));
    return out;
  };
  const QByteArray stranger = named("Stranger^Dave", "X-88002", "19700101");
  drop(QStringLiteral("stranger.dcm"), stranger);
  runTask(page.onFolderArrival(at(QStringLiteral("stranger.dcm")), stranger));
  ASSERT_EQ(page.state().heldDicom.size(), 1);
  const HeldDicom held = page.state().heldDicom[0];
  EXPECT_EQ(held.origin, CaptureOrigin::folder);
  EXPECT_TRUE(held.namesSomeone());
  EXPECT_TRUE(runTask(films_->getRadiographsForPatient(QStringLiteral("patient-1"))).isEmpty());

  EXPECT_TRUE(runTask(page.fileHeldDicom(held)));
  const auto films = runTask(films_->getRadiographsForPatient(QStringLiteral("patient-1")));
  ASSERT_EQ(films.size(), 1);
  const std::optional<FilmNamedPerson> mark = FilmNamedPerson::decode(films[0].namedInFile);
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->name, QStringLiteral("Dave Stranger"));
  EXPECT_EQ(mark->id, QStringLiteral("X-88002"));
  ASSERT_EQ(audited.size(), 1);
  EXPECT_EQ(audited[0],
            QStringLiteral("patient-1|film_filed_for_other_name|sender names Dave Stranger (ID X-88002, born "
                           "1970-01-01); filed into patient patient-1 from stranger.dcm"));

  // Naming nobody: held only because nobody chose it, filed unmarked.
  const QByteArray nobody = named({}, {}, {});
  drop(QStringLiteral("nobody.dcm"), nobody);
  runTask(page.onFolderArrival(at(QStringLiteral("nobody.dcm")), nobody));
  ASSERT_EQ(page.state().heldDicom.size(), 1);
  EXPECT_FALSE(page.state().heldDicom[0].namesSomeone());
  EXPECT_TRUE(runTask(page.fileHeldDicom(page.state().heldDicom[0])));
  const auto both = runTask(films_->getRadiographsForPatient(QStringLiteral("patient-1")));
  ASSERT_EQ(both.size(), 2);
  EXPECT_EQ(std::count_if(both.begin(), both.end(), [](const Radiograph& f) { return f.namedInFile.has_value(); }), 1);
  EXPECT_EQ(audited.size(), 1);
}

}  // namespace
}  // namespace qiv::test
