// The DICOM receiver as the app makes it: from the composition root's
// factory, writing into the app's own incoming folder, with a real sender.

#include "app/startup/app_launch.h"
#include "core/di/service_registry.h"
#include "core/utils/app_support_dir.h"
#include "data/capture/dicom/dicom_scp_server.h"
#include "data/local/app_database.h"
#include "data/settings/radiology_prefs.h"
#include "domain/imaging/film_named_person.h"
#include "domain/imaging/radiograph_repository.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/radiology/page/radiology_dialogs.h"
#include "presentation/features/radiology/page/radiology_page.h"
#include "presentation/features/radiology/radiology_cubit.h"
#include "presentation/features/radiology/radiology_intake_hub.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/dcmtk_dump.h"
#include "support/shown_notice.h"
#include "support/store_unit.h"
#include "support/test_paths.h"
#include "support/test_time.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// The receiver comes from the registered factory, two fixtures go to it through DCMTK's storescu,
// and both sides are then dumped and compared. Without the tools the test is skipped before the
// app is started.
TEST(DicomReceiverAppTest, FilmsSentToTheAppsReceiverLandInItsIncomingFolder) {
  if (QStandardPaths::findExecutable(QStringLiteral("storescu")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("dcmdump")).isEmpty()) {
    GTEST_SKIP() << "DCMTK's tools are not installed";
  }
  AppHarness app;
  ASSERT_TRUE(app.start());
  const QString incoming = QDir(AppSupportDir::get()).filePath(QStringLiteral("dicom_incoming"));
  // Port 0 lets the system choose a free port, so the number to send to is known only after the
  // start and is read from boundPort.
  auto receiver = app.registry().get<DicomReceiverFactory>()(incoming, QStringLiteral("QIV_SCP"), 0);
  // No port is held before the start, and the last line of the test expects the same after
  // dispose.
  ASSERT_FALSE(receiver->boundPort().has_value());
  ASSERT_TRUE(runTask(receiver->start(), safetyNet(10s)));
  // The spy is in place before anything is sent, so no announcement can be missed.
  QSignalSpy announced(receiver.get(), &DicomScpServer::imageReceived);

  const QDir fixtures(QDir(testSourceDir()).filePath(QStringLiteral("support/fixtures/dicom")));
  QProcess storescu;
  // Error output is merged into the standard output, so the failure message below shows both.
  storescu.setProcessChannelMode(QProcess::MergedChannels);
  // The -aec title is the one the sender calls, and it is the same title the factory was given.
  storescu.start(QStringLiteral("storescu"),
                 {QStringLiteral("-aec"), QStringLiteral("QIV_SCP"), QStringLiteral("127.0.0.1"),
                  QString::number(*receiver->boundPort()), fixtures.filePath(QStringLiteral("native_u12_hb11.dcm")),
                  fixtures.filePath(QStringLiteral("bmp_persian_name.dcm"))});
  // This blocks the test's thread without running its event loop, so storescu can finish only if
  // the receiver answers from another thread.
  ASSERT_TRUE(storescu.waitForFinished(int(safetyNet(60s).count())));
  EXPECT_EQ(storescu.exitCode(), 0) << storescu.readAll().toStdString();
  // The announcements may still be queued for this thread, so events are run until two are in. The
  // exact count is checked after that, so a third would fail.
  ASSERT_TRUE(announced.size() >= 2 || AppHarness::waitUntil([&] { return announced.size() >= 2; }));
  ASSERT_EQ(announced.size(), 2);
  // What is in the folder is what was sent: every element, the pixels byte
  // for byte, under the syntax the two sides agreed on.
  const QStringList sent{fixtures.filePath(QStringLiteral("native_u12_hb11.dcm")),
                         fixtures.filePath(QStringLiteral("bmp_persian_name.dcm"))};
  // Announcement i is compared with sent file i, which relies on both keeping the order of
  // storescu's arguments.
  QStringList paths;
  for (const auto& signal : announced) paths << signal.at(0).toString();
  // Exactly two files, so nothing half-written or temporary may be left beside them.
  EXPECT_EQ(QDir(incoming).entryList(QDir::Files, QDir::Name).size(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(paths[i].toStdString());
    // The file must lie directly in the incoming folder, not in a folder below it.
    EXPECT_EQ(QFileInfo(paths[i]).absolutePath(), QFileInfo(incoming).absoluteFilePath());
    const DcmtkDump original = dcmtkDump(sent[i], AppSupportDir::get());
    const DcmtkDump stored = dcmtkDump(paths[i], AppSupportDir::get());
    EXPECT_EQ(stored.exitCode, 0);
    EXPECT_EQ(stored.transferSyntax, original.transferSyntax);  // storescu's own first choice, which the app takes
    // Guards the comparison itself: if the dump of the fixture held no pixel data, the two sides
    // could agree without any pixels being compared.
    ASSERT_TRUE(original.elements.join(u'\n').contains(QStringLiteral("PixelData")));
    EXPECT_EQ(stored.elements, original.elements);
    // This has to stop the test on a mismatch, because the loop counts by the original's list and
    // indexes the stored one.
    ASSERT_EQ(stored.binaries.size(), original.binaries.size());
    for (qsizetype b = 0; b < original.binaries.size(); ++b) {
      // Hashes are compared instead of the raw bytes, so a failure prints 40 hex digits and not a
      // whole image.
      EXPECT_EQ(QCryptographicHash::hash(stored.binaries[b], QCryptographicHash::Sha1).toHex(),
                QCryptographicHash::hash(original.binaries[b], QCryptographicHash::Sha1).toHex());
    }
  }
  // dispose is run to its end before the port is asked for, and by then the receiver must have
  // given it up.
  runTask(receiver->dispose(), safetyNet(10s));
  EXPECT_FALSE(receiver->boundPort().has_value());
}

// On a device where the receiver is switched on, it listens from the sign-in,
// whatever page is open: a unit pushing while staff are on the home is
// answered, and its object waits in the intake. Closing the app stops the
// receiver before Qt's teardown: its port is free once the close has run.
TEST(DicomReceiverAppTest, ListensFromTheSignInWithTheHomeOpenAndStopsWhenTheAppCloses) {
  if (QStandardPaths::findExecutable(QStringLiteral("storescu")).isEmpty())
    GTEST_SKIP() << "DCMTK's tools are not installed";
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  {
    // The settings are stored in this run and the app is then restarted, so the receiver under
    // test comes from a start with the switch already on, not from turning it on.
    RadiologyPrefs& prefs = app.registry().get<RadiologyPrefs>();
    ASSERT_TRUE(prefs.setDicomPort(0));  // any free port
    ASSERT_TRUE(prefs.setDicomListenerEnabled(true));
  }
  // No sign-in follows this restart: the session is expected to come back by itself, and the
  // receiver with it.
  ASSERT_TRUE(app.restart());
  ASSERT_TRUE(app.waitForSession());
  // Fetched from the registry again, since the services used before the restart belonged to the
  // earlier run.
  RadiologyIntakeHub& hub = app.registry().get<RadiologyIntakeHub>();
  // The hub may have no receiver yet, or one that has no port yet, so both are checked before the
  // port is read.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return hub.sharedDicom() && hub.sharedDicom()->boundPort(); }))
      << "the receiver does not listen with the home open";
  // Kept as a plain number, because the receiver is gone by the time the port is tried again at
  // the end.
  const int port = *hub.sharedDicom()->boundPort();
  // Shows that no radiology page was needed to get the receiver going.
  EXPECT_TRUE(app.location().startsWith(QStringLiteral("/home"))) << app.location().toStdString();

  const QDir fixtures(QDir(testSourceDir()).filePath(QStringLiteral("support/fixtures/dicom")));
  QProcess storescu;
  storescu.setProcessChannelMode(QProcess::MergedChannels);
  storescu.start(QStringLiteral("storescu"),
                 {QStringLiteral("-aec"), QStringLiteral("QIV_SCP"), QStringLiteral("127.0.0.1"), QString::number(port),
                  fixtures.filePath(QStringLiteral("native_u12_hb11.dcm"))});
  ASSERT_TRUE(storescu.waitForFinished(int(safetyNet(60s).count())));
  EXPECT_EQ(storescu.exitCode(), 0) << storescu.readAll().toStdString();
  // With no X-rays page open to take it, the object stays in the hub's unfiled list.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return hub.unfiled().size() == 1; }));
  EXPECT_EQ(hub.unfiled().first().origin, CaptureOrigin::dicomPush);
  // The entry must point at a file that is really on the disk, not just at a name.
  EXPECT_TRUE(QFile::exists(hub.unfiled().first().sourcePath));

  // The app's closing step is called directly while the test still holds the hub, so the hub can
  // be asked afterwards whether it let its receiver go.
  app.launch().closeDatabaseBeforeExit();
  EXPECT_FALSE(hub.sharedDicom());
  // Listening on the same port is the proof that it is free: it fails while another socket is
  // still listening there.
  QTcpServer again;
  EXPECT_TRUE(again.listen(QHostAddress::AnyIPv4, quint16(port))) << "the receiver still holds its port";
}

// Runs a command-line tool and returns its exit code, or -1 if it did not start, crashed or ran
// out of time. Callers compare with 0, so each of these fails them.
int runTool(const QString& tool, const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(tool, arguments);
  // When time runs out, the QProcess is destroyed on return, and that also kills the tool if it is
  // still running.
  if (!process.waitForFinished(int(safetyNet(60s).count()))) return -1;
  // An exit code means something only after a normal exit, so a crash is turned into -1.
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Two objects pushed while the home is open, one for each of two patients,
// both wait in the intake, on the disk too: the app closed and started again
// over the same HOME offers each on its own patient's X-rays and on no
// other, with the sender's patient shown; the import takes it there.
TEST(DicomReceiverAppTest, WaitingImagesOutliveARestartAndAreOfferedOnTheirOwnPatientsPage) {
  if (QStandardPaths::findExecutable(QStringLiteral("storescu")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("dcmodify")).isEmpty())
    GTEST_SKIP() << "DCMTK's tools are not installed";
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  // The patients are held by value, so their ids and names can still be used after the restarts
  // below.
  QList<Patient> two;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // The condition runs again until it holds, so the list is emptied each time. Otherwise a first
    // pass that found one patient and a second that found the same one would count as two.
    two.clear();
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active" && two.size() < 2) two << p;
    return two.size() == 2;
  }));
  {
    RadiologyPrefs& prefs = registry.get<RadiologyPrefs>();
    ASSERT_TRUE(prefs.setDicomPort(0));
    ASSERT_TRUE(prefs.setDicomListenerEnabled(true));
  }
  ASSERT_TRUE(app.restart());
  ASSERT_TRUE(app.waitForSession());
  {
    // The block ends before the next restart, so this hub is not used beyond the run it belongs
    // to.
    RadiologyIntakeHub& hub = app.registry().get<RadiologyIntakeHub>();
    ASSERT_TRUE(AppHarness::waitUntil([&] { return hub.sharedDicom() && hub.sharedDicom()->boundPort(); }));
    const int port = *hub.sharedDicom()->boundPort();

    // Each object names its patient by the record's id, name and birth date.
    QTemporaryDir sends;
    QStringList objects;
    for (int i = 0; i < 2; ++i) {
      const QString object = QDir(sends.path()).filePath(QStringLiteral("film%1.dcm").arg(i));
      ASSERT_TRUE(QFile::copy(
          QDir(testSourceDir()).filePath(QStringLiteral("support/fixtures/dicom/native_u12_hb11.dcm")), object));
      // Both objects are copies of one fixture, so -gin and -gse give each its own instance and
      // series UID. Without that, the two would carry the same instance UID and could be taken for
      // one image. The -nb option leaves no backup file in the folder.
      QStringList edits{QStringLiteral("-nb"),
                        QStringLiteral("-gin"),
                        QStringLiteral("-gse"),
                        QStringLiteral("-i"),
                        QStringLiteral("(0010,0020)=") + two[i].id,
                        QStringLiteral("-i"),
                        QStringLiteral("(0010,0010)=") + two[i].lastName + u'^' + two[i].firstName};
      // The birth date is written in DICOM's form, so 5 March 1980 becomes 19800305. For a patient
      // without one the element is erased, so that a date left from the fixture does not speak
      // against the match.
      if (two[i].dateOfBirth)
        edits << QStringLiteral("-i")
              << QStringLiteral("(0010,0030)=") +
                     two[i].dateOfBirth->toQDateTime().toString(QStringLiteral("yyyyMMdd"));
      else edits << QStringLiteral("-e") << QStringLiteral("(0010,0030)");
      // The file name goes last, after the edits, and dcmodify changes the copy in place.
      ASSERT_EQ(runTool(QStringLiteral("dcmodify"), edits << object), 0);
      objects << object;
    }
    // Both files go out in one storescu call, so the receiver gets two objects from one sender in
    // a row.
    ASSERT_EQ(runTool(QStringLiteral("storescu"), QStringList{QStringLiteral("-aec"), QStringLiteral("QIV_SCP"),
                                                              QStringLiteral("127.0.0.1"), QString::number(port)} +
                                                      objects),
              0);
    // The count alone is not enough. Each arrival must also be described before the app is closed,
    // as the restart is meant to find finished entries.
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      return hub.unfiled().size() == 2 && std::all_of(hub.unfiled().begin(), hub.unfiled().end(),
                                                      [](const PendingArrival& a) { return a.described; });
    })) << "both wait in the intake";
  }

  // Closed and started again: the pushes are offered from the disk.
  ASSERT_TRUE(app.restart());
  ASSERT_TRUE(app.waitForSession());
  RadiologyIntakeHub& hub = app.registry().get<RadiologyIntakeHub>();
  // Checked without a wait: once the session is up, the hub must already have listed what lay on
  // the disk.
  ASSERT_EQ(hub.unfiled().size(), 2) << "the waiting pushes were not kept on the disk";
  RadiographRepository& films = app.registry().get<RadiographRepository>();
  // Asks the repository again at each call, so it can be used inside a wait.
  const auto filmsOf = [&](const Patient& p) { return runTask(films.getRadiographsForPatient(p.id)).size(); };
  // Returns the page only once its intake is no longer suspended, and null if any step fails. The
  // return type is spelled out because nullptr and the page pointer are different types, which a
  // lambda cannot deduce together.
  const auto openRadiology = [&](const Patient& p) -> RadiologyPage* {
    if (!app.go(QStringLiteral("/patients/") + p.id + QStringLiteral("/radiology"))) return nullptr;
    RadiologyPage* page = app.pageAs<RadiologyPage>();
    if (!page || !AppHarness::waitUntil([&] { return !page->cubit().intakeSuspended(); })) return nullptr;
    return page;
  };
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    RadiologyPage* page = openRadiology(two[i]);
    ASSERT_TRUE(page);
    // A pointer to the cubit's state and not a copy, so the waits and checks below see it change.
    const RadiologyState* s = &page->cubit().state();
    ASSERT_TRUE(AppHarness::waitUntil([&] { return s->pendingArrivals.size() == 1 && s->waitingFacts.size() == 1; }))
        << s->pendingArrivals.size() << " offered";
    // Only this patient's: the other one still waits for its own page.
    ASSERT_TRUE(waitForAppWorkBack(app.registry()));
    // The count is checked again after the app's work has come to rest, since a second offer could
    // have come in after the wait above ended.
    EXPECT_EQ(s->pendingArrivals.size(), 1);
    // An image offered on its own patient's page has left the hub's list. With the first page open
    // one is still there (1 - 0), with the second open none is (1 - 1).
    EXPECT_EQ(hub.unfiled().size(), 1 - i);
    // Copied out, because filing the image empties the state it comes from.
    const WaitingFacts facts = s->waitingFacts.begin().value();
    // Id, name and birth date were all written from this patient's record, so the match has to be
    // the full one.
    EXPECT_EQ(facts.match, DicomPatientMatch::same);
    EXPECT_EQ(facts.patientId, two[i].id);
    if (i == 0) app.shootEveryLook(QStringLiteral("radiology"), QStringLiteral("waiting_after_restart"), 1280, 800);
    // A matching image gets the one-step button. The tests with strangers below expect another one
    // in its place.
    ASSERT_TRUE(AppHarness::waitUntil([&] { return page->bannerButton(QStringLiteral("File here")); }))
        << page->bannerTexts().join(u'|').toStdString();
    ASSERT_TRUE(app.click(page->bannerButton(QStringLiteral("File here"))));
    // Both must hold: the film can be read back from the repository, and the cubit is done with
    // the import.
    ASSERT_TRUE(AppHarness::waitUntil([&] { return filmsOf(two[i]) == 1 && !page->cubit().state().busy; }));
    EXPECT_TRUE(s->pendingArrivals.isEmpty());
  }
  // Counted again at the end, so a second filing that also touched the first patient would show.
  EXPECT_EQ(filmsOf(two[0]), 1);
  EXPECT_EQ(filmsOf(two[1]), 1);
  // Filed, they wait no more: the next start offers nothing.
  ASSERT_TRUE(app.restart());
  ASSERT_TRUE(app.waitForSession());
  EXPECT_TRUE(app.registry().get<RadiologyIntakeHub>().unfiled().isEmpty());
}

// A push naming someone the clinic does not know is offered on the open
// patient's page with the sender's facts, but never filed there in one
// step: only a question that names both people files it, the answer given,
// and the audit log says who was named and whose record took it.
TEST(DicomReceiverAppTest, AStrangersFilmIsFiledIntoTheOpenPatientOnlyThroughTheConfirmation) {
  if (QStandardPaths::findExecutable(QStringLiteral("storescu")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("dcmodify")).isEmpty())
    GTEST_SKIP() << "DCMTK's tools are not installed";
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  // Held by value for use after the restart. The loop does not stop at the first match, so this
  // ends up as the last active patient in the list.
  std::optional<Patient> open;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active") open = p;
    return open.has_value();
  }));
  {
    RadiologyPrefs& prefs = registry.get<RadiologyPrefs>();
    ASSERT_TRUE(prefs.setDicomPort(0));
    ASSERT_TRUE(prefs.setDicomListenerEnabled(true));
  }
  ASSERT_TRUE(app.restart());
  ASSERT_TRUE(app.waitForSession());
  RadiologyIntakeHub& hub = app.registry().get<RadiologyIntakeHub>();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return hub.sharedDicom() && hub.sharedDicom()->boundPort(); }));
  QTemporaryDir sends;
  const QString object = QDir(sends.path()).filePath(QStringLiteral("stranger.dcm"));
  ASSERT_TRUE(QFile::copy(QDir(testSourceDir()).filePath(QStringLiteral("support/fixtures/dicom/native_u12_hb11.dcm")),
                          object));
  // The id, name and birth date replace those in the copy. A DICOM name puts the family name
  // first, with ^ before the given name.
  ASSERT_EQ(runTool(QStringLiteral("dcmodify"),
                    {QStringLiteral("-nb"), QStringLiteral("-gin"), QStringLiteral("-gse"), QStringLiteral("-i"),
                     QStringLiteral("(0010,0020)=X99"), QStringLiteral("-i"), QStringLiteral("(0010,0010)=Doe^John"),
                     QStringLiteral("-i"), QStringLiteral("(0010,0030)=19700101"), object}),
            0);
  // Sent while no X-rays page is open, so the image goes to the hub first and is offered when the
  // page opens.
  ASSERT_EQ(runTool(QStringLiteral("storescu"),
                    {QStringLiteral("-aec"), QStringLiteral("QIV_SCP"), QStringLiteral("127.0.0.1"),
                     QString::number(*hub.sharedDicom()->boundPort()), object}),
            0);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return hub.unfiled().size() == 1; }));

  RadiographRepository& films = app.registry().get<RadiographRepository>();
  const auto filed = [&] { return runTask(films.getRadiographsForPatient(open->id)).size(); };
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + open->id + QStringLiteral("/radiology")));
  RadiologyPage* page = app.pageAs<RadiologyPage>();
  ASSERT_TRUE(page);
  RadiologyCubit& cubit = page->cubit();
  // The offer and the facts read from its file are two separate parts of the state, and the checks
  // below use both.
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return cubit.state().pendingArrivals.size() == 1 && cubit.state().waitingFacts.size() == 1; }));
  // Copied, because it is handed to the import below and must not depend on the list it came from.
  const PendingArrival arrival = cubit.state().pendingArrivals.first();
  EXPECT_EQ(cubit.state().waitingFacts.begin()->patientId, QStringLiteral("X99"));
  // The first flag is Persian and the second is dark, so this is the light English look. The
  // buttons below are found by their English text.
  app.setLook(false, false);
  const QString anyway = QStringLiteral("File here anyway…");
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->bannerButton(anyway); }))
      << page->bannerTexts().join(u'|').toStdString();
  // Checked once the other button is up, so the banner is known to have been built. The lookup has
  // to match the whole label, as "File here anyway…" begins with the same words.
  EXPECT_FALSE(page->bannerButton(QStringLiteral("File here"))) << "a stranger's film is offered in one click";
  app.shootEveryLook(QStringLiteral("radiology"), QStringLiteral("stranger_waiting"), 1280, 800);

  // The one-click road refuses it, and files nothing.
  EXPECT_FALSE(runTask(cubit.importPendingArrival(arrival)));
  // A filing that went on in the background would show only later, so the app's work is waited for
  // before the films are counted.
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
  EXPECT_EQ(filed(), 0);
  EXPECT_EQ(cubit.state().pendingArrivals.size(), 1);

  // Clicks the banner's button, waits for the question, checks that it names both people and
  // presses the button with the given object name. It returns false as soon as a step cannot be
  // done. A wrong text is recorded as a failure, but the question is still answered.
  const auto answer = [&](const QString& button) -> bool {
    if (!app.click(page->bannerButton(anyway))) return false;
    QDialog* question = nullptr;
    // The pointer is set inside the condition, so when the wait succeeds it is the dialog that was
    // seen on the screen.
    if (!AppHarness::waitUntil([&] { return (question = openQuestion()) && question->isVisible(); })) return false;
    // The two people may be named in different labels, so all the texts are joined before they are
    // searched.
    QStringList texts;
    for (QLabel* label : question->findChildren<QLabel*>()) texts << label->text();
    const QString said = texts.join(u'\n');
    EXPECT_TRUE(said.contains(QStringLiteral("Doe")) && said.contains(QStringLiteral("X99"))) << said.toStdString();
    EXPECT_TRUE(said.contains(open->firstName) && said.contains(open->lastName)) << said.toStdString();
    auto* b = question->findChild<OrvaneButton*>(button);
    if (!b) return false;
    QTest::mouseClick(b, Qt::LeftButton);
    // Returns once the question is gone, so the next call cannot find this one and take it for its
    // own.
    return AppHarness::waitUntil([] { return !openQuestion(); });
  };
  // Cancelled: nothing filed, the card stays.
  ASSERT_TRUE(answer(QStringLiteral("cancel")));
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
  // Nothing was filed and the offer is still there, which is what lets the same lambda be used
  // again for the confirmation.
  EXPECT_EQ(filed(), 0);
  EXPECT_EQ(cubit.state().pendingArrivals.size(), 1);
  // Confirmed: filed into the open patient, and on record as that step.
  ASSERT_TRUE(answer(QStringLiteral("fileHere")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return filed() == 1 && !cubit.state().busy; }));
  EXPECT_TRUE(cubit.state().pendingArrivals.isEmpty());
  AppDatabase& db = app.registry().get<AppDatabase>();
  QString summary;
  // The audit entry may be written after the film can be read, so it is polled for. An empty
  // summary counts as not written yet.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // The id is copied into the lambda, so the query holds no reference to the test's patient.
    summary = onStore(db, [id = open->id](Connection& c) {
      return c
          .scalar(QStringLiteral("SELECT summary FROM audit_log WHERE entity_table = 'patients' AND row_id = ? AND "
                                 "operation = 'film_filed_for_other_name'"),
                  {id})
          .toText();
    });
    return !summary.isEmpty();
  })) << "the filing is not in the audit log";
  // One line has to hold the whole story: the id and name from the file, and the id of the record
  // that took the film.
  EXPECT_TRUE(summary.contains(QStringLiteral("X99"))) << summary.toStdString();
  EXPECT_TRUE(summary.contains(QStringLiteral("Doe"))) << summary.toStdString();
  EXPECT_TRUE(summary.contains(open->id)) << summary.toStdString();
}

// A push naming a stranger that arrives while the open patient's X-rays are
// on the screen is held on the page's amber bar; the bar offers no one-click
// filing: only the question naming both people files it, and the film then
// keeps who its file named and the audit log says so.
TEST(DicomReceiverAppTest, AStrangersFilmOnTheLiveBarIsFiledOnlyThroughTheConfirmationAndKeepsItsMark) {
  if (QStandardPaths::findExecutable(QStringLiteral("storescu")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("dcmodify")).isEmpty())
    GTEST_SKIP() << "DCMTK's tools are not installed";
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  std::optional<Patient> open;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active") open = p;
    return open.has_value();
  }));
  {
    RadiologyPrefs& prefs = registry.get<RadiologyPrefs>();
    ASSERT_TRUE(prefs.setDicomPort(0));
    ASSERT_TRUE(prefs.setDicomListenerEnabled(true));
  }
  ASSERT_TRUE(app.restart());
  ASSERT_TRUE(app.waitForSession());
  RadiologyIntakeHub& hub = app.registry().get<RadiologyIntakeHub>();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return hub.sharedDicom() && hub.sharedDicom()->boundPort(); }));
  // Here the page is opened before anything is sent, the opposite order to the test above. That is
  // what brings the film to the live bar instead of the hub's waiting list.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + open->id + QStringLiteral("/radiology")));
  RadiologyPage* page = app.pageAs<RadiologyPage>();
  ASSERT_TRUE(page);
  RadiologyCubit& cubit = page->cubit();
  // The page must be taking images in and listening before the push. Otherwise the film could end
  // up waiting in the hub and heldDicom would stay empty.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !cubit.intakeSuspended() && cubit.state().dicomListening; }));

  QTemporaryDir sends;
  const QString object = QDir(sends.path()).filePath(QStringLiteral("stranger.dcm"));
  ASSERT_TRUE(QFile::copy(QDir(testSourceDir()).filePath(QStringLiteral("support/fixtures/dicom/native_u12_hb11.dcm")),
                          object));
  ASSERT_EQ(runTool(QStringLiteral("dcmodify"), {QStringLiteral("-nb"), QStringLiteral("-gin"), QStringLiteral("-gse"),
                                                 QStringLiteral("-i"), QStringLiteral("(0010,0020)=X-88002"),
                                                 QStringLiteral("-i"), QStringLiteral("(0010,0010)=Stranger^Dave"),
                                                 QStringLiteral("-i"), QStringLiteral("(0010,0030)=19700101"), object}),
            0);
  ASSERT_EQ(runTool(QStringLiteral("storescu"),
                    {QStringLiteral("-aec"), QStringLiteral("QIV_SCP"), QStringLiteral("127.0.0.1"),
                     QString::number(*hub.sharedDicom()->boundPort()), object}),
            0);
  // Held images are kept apart from pendingArrivals: this list is for what arrives while the page
  // is open.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return cubit.state().heldDicom.size() == 1; }))
      << page->bannerTexts().join(u'|').toStdString();

  RadiographRepository& films = app.registry().get<RadiographRepository>();
  // Returns the films themselves and not their number, because the mark on the filed one is read
  // at the end.
  const auto filed = [&] { return runTask(films.getRadiographsForPatient(open->id)); };
  app.setLook(false, false);
  const QString anyway = QStringLiteral("File here anyway…");
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->bannerButton(anyway); }))
      << page->bannerTexts().join(u'|').toStdString();
  // Neither wording of the one-step button may be on the page, while the longer one is already
  // known to be there.
  EXPECT_FALSE(page->bannerButton(QStringLiteral("File it here"))) << "a stranger's film is filed in one click";
  EXPECT_FALSE(page->bannerButton(QStringLiteral("File here")));
  app.shootEveryLook(QStringLiteral("radiology"), QStringLiteral("stranger_held_live"), 1280, 800);
  // Set back to light English after the pictures, since the button is looked up by its English
  // label.
  app.setLook(false, false);

  // Works like the lambda in the test above, but expects the name in reading order: the file holds
  // family^given, and the question shows the given name first.
  const auto answer = [&](const QString& button) -> bool {
    if (!app.click(page->bannerButton(anyway))) return false;
    QDialog* question = nullptr;
    if (!AppHarness::waitUntil([&] { return (question = openQuestion()) && question->isVisible(); })) return false;
    QStringList texts;
    for (QLabel* label : question->findChildren<QLabel*>()) texts << label->text();
    const QString said = texts.join(u'\n');
    EXPECT_TRUE(said.contains(QStringLiteral("Dave Stranger")) && said.contains(QStringLiteral("X-88002")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(open->firstName) && said.contains(open->lastName)) << said.toStdString();
    auto* b = question->findChild<OrvaneButton*>(button);
    if (!b) return false;
    QTest::mouseClick(b, Qt::LeftButton);
    return AppHarness::waitUntil([] { return !openQuestion(); });
  };
  // The question in each look, cancelled each time.
  const QString shots = testBuildDir() + QStringLiteral("/shots/radiology");
  QDir().mkpath(shots);
  // The four looks are ordered so that each step changes one flag: Persian comes on, then dark,
  // then Persian goes off again.
  for (const auto& [fa, dark] :
       {std::pair(false, false), std::pair(true, false), std::pair(true, true), std::pair(false, true)}) {
    app.setLook(fa, dark);
    // The banner's button is found by its text, so the label has to follow the language of the
    // look.
    const QString label = fa ? QStringLiteral("با این حال در همین پرونده ثبت شود…") : anyway;
    ASSERT_TRUE(AppHarness::waitUntil([&] { return page->bannerButton(label); }));
    ASSERT_TRUE(app.click(page->bannerButton(label)));
    QDialog* question = nullptr;
    ASSERT_TRUE(AppHarness::waitUntil([&] { return (question = openQuestion()) && question->isVisible(); }));
    // Pending events are run first, so the picture shows the dialog laid out and painted.
    settleEvents();
    savePicture(question->grab(), shots + QStringLiteral("/stranger_question_%1%2.png")
                                              .arg(fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                                   dark ? QStringLiteral("_dark") : QString()));
    // The object name is the same in both languages, so cancelling needs no translated label.
    QTest::mouseClick(question->findChild<OrvaneButton*>(QStringLiteral("cancel")), Qt::LeftButton);
    ASSERT_TRUE(AppHarness::waitUntil([] { return !openQuestion(); }));
  }
  app.setLook(false, false);
  // Cancelled: nothing filed, the bar stays.
  ASSERT_TRUE(answer(QStringLiteral("cancel")));
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
  EXPECT_TRUE(filed().empty());
  // Five questions have been cancelled by now, four for the pictures and one through the lambda,
  // and the image is still held.
  EXPECT_EQ(cubit.state().heldDicom.size(), 1);
  // Confirmed: filed into the open patient, marked, and on record as that step.
  ASSERT_TRUE(answer(QStringLiteral("fileHere")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return filed().size() == 1 && !cubit.state().busy; }));
  EXPECT_TRUE(cubit.state().heldDicom.isEmpty());
  // The mark is stored with the film as encoded text. It is checked to be readable before its
  // parts are used.
  const std::optional<FilmNamedPerson> named = FilmNamedPerson::decode(filed().front().namedInFile);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->name, QStringLiteral("Dave Stranger"));
  EXPECT_EQ(named->id, QStringLiteral("X-88002"));
  // The name and id as written, each kept whole in a sentence of either direction.
  EXPECT_EQ(named->markText(false).remove(QChar(0x2068)).remove(QChar(0x2069)),
            QStringLiteral("Its file named Dave Stranger (ID X-88002, born Jan 1, 1970)."));
  // The mark on the film and the audit entry are two separate records of the same step, so both
  // are checked.
  AppDatabase& db = app.registry().get<AppDatabase>();
  QString summary;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    summary = onStore(db, [id = open->id](Connection& c) {
      return c
          .scalar(QStringLiteral("SELECT summary FROM audit_log WHERE entity_table = 'patients' AND row_id = ? AND "
                                 "operation = 'film_filed_for_other_name'"),
                  {id})
          .toText();
    });
    return !summary.isEmpty();
  })) << "the filing is not in the audit log";
  EXPECT_TRUE(summary.contains(QStringLiteral("X-88002"))) << summary.toStdString();
  EXPECT_TRUE(summary.contains(QStringLiteral("Dave Stranger"))) << summary.toStdString();
  EXPECT_TRUE(summary.contains(open->id)) << summary.toStdString();
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
  app.shootEveryLook(QStringLiteral("radiology"), QStringLiteral("stranger_filed_marked"), 1280, 800);

  // Another of his, left: the notice names its file, never where the app keeps it.
  ASSERT_EQ(runTool(QStringLiteral("storescu"),
                    {QStringLiteral("-aec"), QStringLiteral("QIV_SCP"), QStringLiteral("127.0.0.1"),
                     QString::number(*hub.sharedDicom()->boundPort()), object}),
            0);
  // The same object is sent a second time and is held again, although a film made from it is
  // already filed.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return cubit.state().heldDicom.size() == 1; }));
  // The path is copied before the click, because leaving the image takes it out of the list.
  const QString held = *cubit.state().heldDicom.first().sourcePath;
  ASSERT_TRUE(app.click(page->bannerButton(QStringLiteral("Not this patient"))));
  const QString said = noticeText(page);
  EXPECT_TRUE(said.startsWith(QStringLiteral("Not filed: "))) << said.toStdString();
  // The notice may show the file's name, but neither the path of its folder nor the folder's own
  // name.
  EXPECT_TRUE(said.contains(QFileInfo(held).fileName())) << said.toStdString();
  EXPECT_FALSE(said.contains(QFileInfo(held).absolutePath())) << said.toStdString();
  EXPECT_FALSE(said.contains(QStringLiteral("dicom_incoming"))) << said.toStdString();
}

// Pushes naming strangers wait for a page, are offered on every patient's
// X-rays and hold each exit up, until the clinic discards them from the one
// list of waiting images: one with its file kept, one with its file deleted.
// Neither is offered again, on any page or after a restart, and leaving the
// page asks nothing.
TEST(DicomReceiverAppTest, StrangersFilmsAreDiscardedFromTheListOfWaitingImagesForGood) {
  if (QStandardPaths::findExecutable(QStringLiteral("storescu")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("dcmodify")).isEmpty())
    GTEST_SKIP() << "DCMTK's tools are not installed";
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  QList<Patient> two;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    two.clear();
    // At most two patients are taken, and the list starts empty on each pass, so the same one
    // cannot be counted twice.
    for (const Patient& p : runTask(app.registry().get<PatientRepository>().getAllPatients()))
      if (p.status == u"active" && two.size() < 2) two << p;
    return two.size() == 2;
  }));
  {
    RadiologyPrefs& prefs = app.registry().get<RadiologyPrefs>();
    ASSERT_TRUE(prefs.setDicomPort(0));
    ASSERT_TRUE(prefs.setDicomListenerEnabled(true));
  }
  ASSERT_TRUE(app.restart());
  ASSERT_TRUE(app.waitForSession());
  RadiologyIntakeHub& hub = app.registry().get<RadiologyIntakeHub>();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return hub.sharedDicom() && hub.sharedDicom()->boundPort(); }));
  QTemporaryDir sends;
  QStringList objects;
  for (int i = 0; i < 2; ++i) {
    const QString object = QDir(sends.path()).filePath(QStringLiteral("stranger%1.dcm").arg(i));
    ASSERT_TRUE(QFile::copy(
        QDir(testSourceDir()).filePath(QStringLiteral("support/fixtures/dicom/native_u12_hb11.dcm")), object));
    // The counter goes into both id and name, which gives X-88000 and X-88001: two different
    // strangers, each with an instance UID of its own.
    ASSERT_EQ(
        runTool(QStringLiteral("dcmodify"), {QStringLiteral("-nb"), QStringLiteral("-gin"), QStringLiteral("-gse"),
                                             QStringLiteral("-i"), QStringLiteral("(0010,0020)=X-8800%1").arg(i),
                                             QStringLiteral("-i"), QStringLiteral("(0010,0010)=Stranger^Dave%1").arg(i),
                                             QStringLiteral("-i"), QStringLiteral("(0010,0030)=19700101"), object}),
        0);
    objects << object;
  }
  ASSERT_EQ(runTool(QStringLiteral("storescu"),
                    QStringList{QStringLiteral("-aec"), QStringLiteral("QIV_SCP"), QStringLiteral("127.0.0.1"),
                                QString::number(*hub.sharedDicom()->boundPort())} +
                        objects),
            0);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return hub.unfiled().size() == 2 &&
           std::all_of(hub.unfiled().begin(), hub.unfiled().end(), [](const PendingArrival& a) { return a.described; });
  }));
  // The paths are noted while the hub still lists the images. Once they are discarded, this is the
  // only way left here to ask what became of the files.
  QStringList received;
  for (const PendingArrival& a : hub.unfiled()) received << a.sourcePath;

  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + two[0].id + QStringLiteral("/radiology")));
  RadiologyPage* page = app.pageAs<RadiologyPage>();
  ASSERT_TRUE(page);
  RadiologyCubit& cubit = page->cubit();
  // Neither object names a known patient, so both are offered on this page. In the test with
  // matching names each page got just its own.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return cubit.state().pendingArrivals.size() == 2; }))
      << "a stranger's push is offered on the open patient's page";
  WaitingImagesDialog* list = nullptr;
  // Opens the list and waits until a visible one is found. Callers set the pointer to null first,
  // as a pointer left from the last round would end the wait at once.
  const auto openList = [&] {
    page->showWaitingImages();
    return AppHarness::waitUntil([&] {
      for (WaitingImagesDialog* d : page->findChildren<WaitingImagesDialog*>())
        if (d->isVisible()) list = d;
      return list != nullptr;
    });
  };
  // The list as each look makes it.
  const QString shots = testBuildDir() + QStringLiteral("/shots/radiology");
  QDir().mkpath(shots);
  for (const auto& [fa, dark] :
       {std::pair(false, false), std::pair(true, false), std::pair(true, true), std::pair(false, true)}) {
    app.setLook(fa, dark);
    list = nullptr;
    ASSERT_TRUE(openList());
    settleEvents();
    savePicture(list->grab(), shots + QStringLiteral("/waiting_images_list_%1%2.png")
                                          .arg(fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                               dark ? QStringLiteral("_dark") : QString()));
    list->close();
    // A closed dialog can stay among the page's children for a while, so the next round begins
    // only when none is left.
    AppHarness::waitUntil([&] { return page->findChildren<WaitingImagesDialog*>().isEmpty(); });
  }
  app.setLook(false, false);
  list = nullptr;
  ASSERT_TRUE(openList());
  // One row for each waiting image, which is what the counts after each discard start from.
  ASSERT_EQ(list->rowTitles().size(), 2);

  // Presses the first discard button found in the list, answers the question by object name and
  // waits until it is closed. All rows share one button name, so the caller has no say in which
  // image goes first.
  const auto discard = [&](const QString& answer) -> bool {
    auto* button = list->findChild<OrvaneButton*>(QStringLiteral("radiology-waiting-discard"));
    if (!button) return false;
    QTest::mouseClick(button, Qt::LeftButton);
    QDialog* question = nullptr;
    if (!AppHarness::waitUntil([&] { return (question = openQuestion()) && question->isVisible(); })) return false;
    auto* b = question->findChild<OrvaneButton*>(answer);
    if (!b) return false;
    QTest::mouseClick(b, Qt::LeftButton);
    return AppHarness::waitUntil([] { return !openQuestion(); });
  };
  // The first, its file kept; the second, its file deleted with it.
  ASSERT_TRUE(discard(QStringLiteral("keepFile")));
  // The row must be gone before the next discard. Otherwise the search could find the button of
  // the image just discarded.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return list->rowTitles().size() == 1; }));
  ASSERT_TRUE(discard(QStringLiteral("deleteFile")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return list->rowTitles().isEmpty(); }));
  // The two results add up as 0 or 1 each, so the sum says that one file is left. Which one is not
  // checked, as the order of the rows is not tied to the order noted above.
  EXPECT_EQ(QFile::exists(received[0]) + QFile::exists(received[1]), 1) << "one kept, one deleted";
  EXPECT_TRUE(cubit.state().pendingArrivals.isEmpty());
  EXPECT_TRUE(hub.unfiled().isEmpty());
  list->close();
  // The page is asked directly whether it may be left. It must say yes with no question opened,
  // since no image is waiting any more.
  EXPECT_TRUE(runTask(page->confirmLeaving())) << "leaving asks nothing";
  EXPECT_FALSE(openQuestion());

  // Another patient's page offers neither, nor does the next start.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + two[1].id + QStringLiteral("/radiology")));
  RadiologyPage* other = app.pageAs<RadiologyPage>();
  ASSERT_TRUE(other);
  // Nothing offered means something only once the page is taking images in and the app's work has
  // come to rest. Before that, an offer could still be on its way.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !other->cubit().intakeSuspended(); }));
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
  EXPECT_TRUE(other->cubit().state().pendingArrivals.isEmpty());
  // The restart matters most for the image whose file was kept: it is still on the disk, and the
  // hub must not list it again.
  ASSERT_TRUE(app.restart());
  ASSERT_TRUE(app.waitForSession());
  EXPECT_TRUE(app.registry().get<RadiologyIntakeHub>().unfiled().isEmpty());
}

}  // namespace
}  // namespace qiv::test
