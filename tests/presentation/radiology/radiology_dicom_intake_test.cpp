// DICOM objects pushed by a real sender (DCMTK's storescu) to the receiver
// the radiology pages share: one bind for all pages, a port someone else
// holds, objects of this patient filed at once, of another held until the
// user files or skips them, and objects that find no page waiting for the next.

#include "radiology_cubit_fixture.h"

#include "support/test_paths.h"
#include "support/test_time.h"

#include "data/capture/waiting_pushes.h"
#include "domain/imaging/film_named_person.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <algorithm>
#include <filesystem>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

bool haveSender() {
  for (const char* tool : {"storescu", "dcmodify"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) return false;
  return true;
}

int runTool(const QString& tool, const QStringList& arguments, QString* output = nullptr) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(tool, arguments);
  if (!process.waitForFinished(int(safetyNet(60s).count()))) return -1;
  if (output) *output = QString::fromLocal8Bit(process.readAll());
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

class RadiologyDicomTest : public RadiologyCubitTest {
 protected:
  void SetUp() override {
    RadiologyCubitTest::SetUp();
    ASSERT_TRUE(radiologyPrefs_.setDicomPort(0));  // any free port
    ASSERT_TRUE(radiologyPrefs_.setDicomListenerEnabled(true));
    savePatient(QStringLiteral("patient-1"), QStringLiteral("Sara"), QStringLiteral("Karimi"),
                DateTime::local(1990, 4, 1), QStringLiteral("0012345678"));
    savePatient(QStringLiteral("patient-12"), QStringLiteral("Reza"), QStringLiteral("Ahmadi"),
                DateTime::local(1975, 9, 30));
  }

  // A film object naming the patient as a sensor's software would, with a
  // new instance UID of its own.
  QString film(const QString& name, const QString& patientId, const QString& birthDate) {
    const QString path = sends_.filePath(QString::number(++made_) + QStringLiteral(".dcm"));
    const QString fixture =
        QDir(testSourceDir()).filePath(QStringLiteral("support/fixtures/dicom/native_u12_hb11.dcm"));
    EXPECT_TRUE(QFile::copy(fixture, path));
    QString output;
    EXPECT_EQ(runTool(QStringLiteral("dcmodify"),
                      {QStringLiteral("-nb"), QStringLiteral("-gin"), QStringLiteral("-i"),
                       QStringLiteral("(0010,0010)=") + name, QStringLiteral("-i"),
                       QStringLiteral("(0010,0020)=") + patientId, QStringLiteral("-i"),
                       QStringLiteral("(0010,0030)=") + birthDate, path},
                      &output),
              0)
        << output.toStdString();
    return path;
  }
  void push(const QStringList& files) {
    const std::optional<int> port = hub_.sharedDicom() ? hub_.sharedDicom()->boundPort() : std::nullopt;
    ASSERT_TRUE(port);
    QString output;
    ASSERT_EQ(runTool(QStringLiteral("storescu"),
                      QStringList{QStringLiteral("-aec"), QStringLiteral("QIV_SCP"), QStringLiteral("127.0.0.1"),
                                  QString::number(*port)} +
                          files,
                      &output),
              0)
        << output.toStdString();
  }
  QList<Radiograph> filmsOf(const QString& patientId) { return runTask(films_->getRadiographsForPatient(patientId)); }
  // A page the member may write on, listening.
  RadiologyCubit& openListening(const QString& patientId) {
    RadiologyCubit& page = open(patientId);
    page.load();
    runTask(page.resumeIntake());
    EXPECT_TRUE(waitUntil([&] { return page.state().dicomListening; }));
    return page;
  }

  QTemporaryDir sendsDir_;
  QDir sends_{sendsDir_.path()};
  int made_ = 0;
};

TEST_F(RadiologyDicomTest, PagesOpeningTogetherShareOneReceiverAndAPortInUseIsReportedWithTheSwitchLeftOn) {
  RadiologyCubit& first = open(QStringLiteral("patient-12"));
  RadiologyCubit& second = open();
  auto a = first.startDicomListener();
  auto b = second.startDicomListener();
  EXPECT_TRUE(runTask(std::move(a)));
  EXPECT_TRUE(runTask(std::move(b)));
  ASSERT_TRUE(hub_.sharedDicom());
  ASSERT_TRUE(first.state().dicomPort);
  EXPECT_TRUE(first.state().dicomListening);
  EXPECT_TRUE(second.state().dicomListening);
  EXPECT_EQ(first.state().dicomPort, second.state().dicomPort);

  // Released for the set-up screen: the switch stays on, and the page takes the receiver back.
  runTask(second.releaseDicomPort());
  EXPECT_FALSE(hub_.sharedDicom());
  EXPECT_FALSE(second.state().dicomListening);
  EXPECT_FALSE(second.state().dicomPort);
  EXPECT_TRUE(radiologyPrefs_.dicomListenerEnabled());

  QTcpServer other;
  ASSERT_TRUE(other.listen(QHostAddress(QHostAddress::LocalHost), 0));
  ASSERT_TRUE(radiologyPrefs_.setDicomPort(other.serverPort()));
  EXPECT_FALSE(runTask(second.startDicomListener()));
  EXPECT_FALSE(hub_.sharedDicom());
  EXPECT_FALSE(second.state().dicomListening);
  EXPECT_EQ(second.state().error, QStringLiteral("dicom_port_unavailable"));
  EXPECT_EQ(second.state().errorDetail, QString::number(other.serverPort()));
  EXPECT_TRUE(radiologyPrefs_.dicomListenerEnabled());

  other.close();
  runTask(second.resumeDicomIfConfigured());
  EXPECT_TRUE(second.state().dicomListening);
  runTask(second.stopDicomListener());
  EXPECT_FALSE(radiologyPrefs_.dicomListenerEnabled());
  EXPECT_FALSE(hub_.sharedDicom());
}

TEST_F(RadiologyDicomTest, PushesGoToTheNewestPageAndAnotherPatientsObjectIsHeldUntilFiledOrSkipped) {
  if (!haveSender()) GTEST_SKIP() << "DCMTK's tools are not installed";
  RadiologyCubit& older = openListening(QStringLiteral("patient-12"));
  RadiologyCubit& page = openListening(QStringLiteral("patient-1"));

  // Her national id as the patient id files it at once, whatever the name says;
  // another birth date is held; both came in one association, in order.
  push({film(QStringLiteral("Someone^Else"), QStringLiteral("0012345678"), QStringLiteral("19900401")),
        film(QStringLiteral("Karimi^Sara"), QStringLiteral("X-77"), QStringLiteral("19800101"))});
  // The received files as they arrived (the event loop has not turned since
  // the sender ended, so no page took them yet), held by names of the test's.
  const QDir incoming(RadiographStorage::incomingFolder());
  QTemporaryDir arrivedDir;
  const QDir arrived(arrivedDir.path());
  for (const QString& name : incoming.entryList(QDir::Files))
    std::filesystem::create_hard_link(incoming.filePath(name).toStdString(), arrived.filePath(name).toStdString());
  ASSERT_EQ(arrived.entryList(QDir::Files).size(), 2);
  ASSERT_TRUE(waitUntil(
      [&] { return filmsOf(QStringLiteral("patient-1")).size() == 1 && page.state().heldDicom.size() == 1; }));
  const Radiograph filed = filmsOf(QStringLiteral("patient-1"))[0];
  EXPECT_EQ(filed.source, QStringLiteral("dicom"));
  EXPECT_FALSE(filed.namedInFile) << "it named her";
  EXPECT_EQ(filed.type, RadiographType::periapical);  // the Modality "IO"
  // The film's own file is the received one under a name of its own, not a
  // copy; the incoming folder keeps only what still waits (the held object).
  // Before, every filed object stayed there too.
  ASSERT_TRUE(filed.localPath);
  EXPECT_TRUE(RadiographStorage::holds(*filed.localPath));
  const auto sameFile = [](const QString& a, const QString& b) {
    return std::filesystem::equivalent(std::filesystem::path(a.toStdString()), std::filesystem::path(b.toStdString()));
  };
  const QStringList received = arrived.entryList(QDir::Files);
  EXPECT_TRUE(std::any_of(received.begin(), received.end(),
                          [&](const QString& name) { return sameFile(arrived.filePath(name), *filed.localPath); }));
  EXPECT_TRUE(older.state().heldDicom.isEmpty());
  const HeldDicom held = page.state().heldDicom[0];
  EXPECT_EQ(held.patientId(), QStringLiteral("X-77"));
  EXPECT_EQ(held.origin, CaptureOrigin::dicomPush);
  ASSERT_TRUE(held.sourcePath);
  // The filed object's name goes once its film is stored, off the event loop.
  ASSERT_TRUE(waitUntil([&] { return incoming.entryList(QDir::Files).size() == 1; }))
      << incoming.entryList(QDir::Files).join(u' ').toStdString();
  EXPECT_TRUE(sameFile(incoming.filePath(incoming.entryList(QDir::Files)[0]), *held.sourcePath));

  // Skipped: offered to another patient's page, never to this one again.
  page.dismissHeldDicom(held);
  EXPECT_TRUE(page.state().heldDicom.isEmpty());
  ASSERT_EQ(hub_.unfiled().size(), 1);
  EXPECT_TRUE(hub_.unfiled()[0].declinedBy.contains(QStringLiteral("patient-1")));
  runTask(page.resumeIntake());
  EXPECT_TRUE(page.state().pendingArrivals.isEmpty());
  // Closed, the older page is on top again and claims it.
  runTask(page.close());
  ASSERT_TRUE(waitUntil([&] { return older.state().pendingArrivals.size() == 1; }));
  EXPECT_EQ(older.state().pendingArrivals[0].sourcePath, *held.sourcePath);
  EXPECT_FALSE(older.state().pendingArrivals[0].bytes);  // a push is read again from its file

  // Filed anyway on a page that holds it: saved without asking again.
  RadiologyCubit& again = openListening(QStringLiteral("patient-1"));
  push({film(QStringLiteral("Karimi^Sara"), QStringLiteral("X-78"), QStringLiteral("19800101"))});
  ASSERT_TRUE(waitUntil([&] { return again.state().heldDicom.size() == 1; }));
  EXPECT_TRUE(runTask(again.fileHeldDicom(again.state().heldDicom[0])));
  EXPECT_TRUE(again.state().heldDicom.isEmpty());
  EXPECT_FALSE(again.state().busy);
  EXPECT_EQ(filmsOf(QStringLiteral("patient-1")).size(), 2);
  // It keeps who its file named.
  std::optional<FilmNamedPerson> named;
  for (const Radiograph& f : filmsOf(QStringLiteral("patient-1")))
    if (f.namedInFile) named = FilmNamedPerson::decode(f.namedInFile);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->id, QStringLiteral("X-78"));
  EXPECT_EQ(named->name, QStringLiteral("Sara Karimi"));
  EXPECT_EQ(named->birthDate, DateTime::local(1980, 1, 1));
  // Filed by hand, it leaves the incoming folder too; the other patient's waits on.
  EXPECT_EQ(incoming.entryList(QDir::Files).size(), 1);
}

// The receiver runs on with the session when the last page closes.
TEST_F(RadiologyDicomTest, APushToACoveredPageWaitsAndClosingTheLastPageLeavesItForTheNextOne) {
  if (!haveSender()) GTEST_SKIP() << "DCMTK's tools are not installed";
  RadiologyCubit& page = openListening(QStringLiteral("patient-1"));
  // The page went from the screen but its close has not ended: nobody takes the push.
  page.suspendIntake();
  push({film(QStringLiteral("Karimi^Sara"), QStringLiteral("0012345678"), QStringLiteral("19900401"))});
  ASSERT_TRUE(waitUntil([&] { return page.state().pendingArrivals.size() == 1; }));
  runTask(page.close());
  EXPECT_TRUE(hub_.sharedDicom());
  EXPECT_TRUE(radiologyPrefs_.dicomListenerEnabled());
  ASSERT_EQ(hub_.unfiled().size(), 1);
  EXPECT_EQ(hub_.unfiled()[0].origin, CaptureOrigin::dicomPush);

  RadiologyCubit& next = openListening(QStringLiteral("patient-1"));
  ASSERT_TRUE(waitUntil([&] { return next.state().pendingArrivals.size() == 1; }));
  EXPECT_TRUE(hub_.unfiled().isEmpty());
  EXPECT_TRUE(next.state().dicomListening);
}

// Pushes that find no page wait in a file beside the received objects, with
// the sender's patient, and a new run of the app reads them back. Each is
// offered where its patient is: on that patient's page and no other, and an
// object naming nobody of the clinic on every page; a decline and a filing
// are kept too.
TEST_F(RadiologyDicomTest, WaitingPushesAreKeptOnTheDiskAndOfferedByTheirPatient) {
  if (!haveSender()) GTEST_SKIP() << "DCMTK's tools are not installed";
  const QString kept = sendsDir_.filePath(QStringLiteral("waiting.json"));
  // The next run reads a copy of the file, one of its own each time: a run
  // that reads it describes what it found and may write it back, which must
  // not race the writes of this run's hub.
  int runs = 0;
  const auto nextRun = [&] {
    const QString copy = sendsDir_.filePath(QStringLiteral("waiting-next-%1.json").arg(++runs));
    QFile::copy(kept, copy);
    RadiologyIntakeHub again;
    again.keepWaitingIn(std::make_unique<WaitingPushFile>(copy, RadiographStorage::incomingFolder()));
    return again.unfiled();
  };
  hub_.keepWaitingIn(std::make_unique<WaitingPushFile>(kept, RadiographStorage::incomingFolder()));
  runTask(openListening(QStringLiteral("patient-1")).close());
  push({film(QStringLiteral("Karimi^Sara"), QStringLiteral("0012345678"), QStringLiteral("19900401")),
        film(QStringLiteral("Ahmadi^Reza"), QStringLiteral("R-12"), QStringLiteral("19750930")),
        film(QStringLiteral("Nowhere^Nima"), QStringLiteral("N-1"), QStringLiteral("20010101"))});
  const auto allRead = [](const QList<PendingArrival>& list) {
    return std::all_of(list.begin(), list.end(), [](const PendingArrival& a) { return a.described; });
  };
  ASSERT_TRUE(waitUntil([&] { return hub_.unfiled().size() == 3 && allRead(hub_.unfiled()); }));
  // The run that found all three described is the one read: a later copy may
  // be taken while this run's hub writes the file again.
  QList<PendingArrival> readBack;
  ASSERT_TRUE(waitUntil([&] {
    readBack = nextRun();
    return readBack.size() == 3 && allRead(readBack);
  }));
  QHash<QString, QString> pathOf;  // by the sender's patient id
  for (const PendingArrival& a : readBack) {
    EXPECT_EQ(a.origin, CaptureOrigin::dicomPush);
    ASSERT_TRUE(a.sender && a.sender->id && a.stamp);
    pathOf.insert(*a.sender->id, a.sourcePath);
  }
  ASSERT_EQ(pathOf.size(), 3);
  const auto offeredOn = [](const RadiologyCubit& page) {
    QStringList paths;
    for (const PendingArrival& a : page.state().pendingArrivals) paths << a.sourcePath;
    paths.sort();
    return paths;
  };
  const auto sorted = [](QStringList list) {
    list.sort();
    return list;
  };

  RadiologyCubit& sara = openListening(QStringLiteral("patient-1"));
  ASSERT_TRUE(waitUntil([&] { return sara.state().pendingArrivals.size() == 2; }));
  EXPECT_EQ(offeredOn(sara), sorted({pathOf[QStringLiteral("0012345678")], pathOf[QStringLiteral("N-1")]}));
  ASSERT_EQ(hub_.unfiled().size(), 1);
  EXPECT_EQ(hub_.unfiled()[0].sourcePath, pathOf[QStringLiteral("R-12")]) << "another patient's push is not offered";
  // Not hers: declined, and the next run knows it.
  // Over a copy: each decline and filing gives the page a new state.
  for (const PendingArrival& a : QList<PendingArrival>(sara.state().pendingArrivals))
    if (a.sourcePath == pathOf[QStringLiteral("N-1")]) sara.dismissPendingArrival(a, true);
  ASSERT_TRUE(waitUntil([&] {
    for (const PendingArrival& a : nextRun())
      if (a.sourcePath == pathOf[QStringLiteral("N-1")]) return a.declinedBy.contains(QStringLiteral("patient-1"));
    return false;
  }));
  runTask(sara.close());

  RadiologyCubit& reza = openListening(QStringLiteral("patient-12"));
  ASSERT_TRUE(waitUntil([&] { return reza.state().pendingArrivals.size() == 2; }));
  EXPECT_EQ(offeredOn(reza), sorted({pathOf[QStringLiteral("R-12")], pathOf[QStringLiteral("N-1")]}));
  ASSERT_EQ(hub_.unfiled().size(), 1);
  EXPECT_EQ(hub_.unfiled()[0].sourcePath, pathOf[QStringLiteral("0012345678")]) << "passed on, still hers";
  // Filed on him: it waits no more, the others do.
  for (const PendingArrival& a : QList<PendingArrival>(reza.state().pendingArrivals))
    if (a.sourcePath == pathOf[QStringLiteral("R-12")]) EXPECT_TRUE(runTask(reza.importPendingArrival(a)));
  EXPECT_EQ(filmsOf(QStringLiteral("patient-12")).size(), 1);
  ASSERT_TRUE(waitUntil([&] { return nextRun().size() == 2; }));
  for (const PendingArrival& a : nextRun()) EXPECT_NE(a.sourcePath, pathOf[QStringLiteral("R-12")]);
}

}  // namespace
}  // namespace qiv::test
