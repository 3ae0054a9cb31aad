// A film filed into a patient over another person's name in its file keeps
// saying whose its file says it is, through the app's own wiring: on the open
// mount beside the patient's own film, on the mount's printed sheet, on the
// film's printed report and in the visit wrap-up's list of what was recorded.

#include "core/di/service_registry.h"
#include "data/imaging/offline_radiograph_repository.h"
#include "data/imaging/radiograph_storage.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_engine.h"
#include "domain/imaging/film_named_person.h"
#include "domain/imaging/radiograph_ai.h"
#include "domain/imaging/radiograph_mount_repository.h"
#include "domain/imaging/radiograph_repository.h"
#include "domain/patients/patient_repository.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "presentation/features/radiology/consult/radiograph_consult_page.h"
#include "presentation/features/radiology/mounts/mount_board.h"
#include "presentation/features/radiology/mounts/mount_editor_page.h"
#include "presentation/features/radiology/viewer/radiograph_viewer_page.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/visit_wrapup/cubit/visit_wrapup_cubit.h"
#include "presentation/features/visit_wrapup/elements/wrapup_blocks.h"
#include "presentation/features/visit_wrapup/pages/visit_page.h"
#include "presentation/features/visit_wrapup/pages/visit_wrapup_page.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/pdf_read_back.h"
#include "support/qstring_printer.h"
#include "support/synced_device.h"
#include "support/ui_test_helpers.h"
#include "support/wrapup_visit_seed.h"
#include "uikit/components/async_icon_button.h"
#include "uikit/pdf/pdf_readback.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

// The clinic's other desk, with a store of its own, where films arrive by pull.
class StrangerFilmDesk : public SyncedDevice {
 public:
  StrangerFilmDesk(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member)
      : SyncedDevice(storePath, standIn, member, UserRole::dentist) {
    session.isProvider = true;
    session.bumpRevision();
    films = std::make_unique<OfflineRadiographRepository>(*db, *engine, session, *permissions);
  }
  ~StrangerFilmDesk() override {
    stop();
    films.reset();
  }
  std::unique_ptr<OfflineRadiographRepository> films;
};

// Who the stranger's file named: born on the year's last day.
const FilmNamedPerson kStranger{QStringLiteral("Dave Stranger"), QStringLiteral("X-88002"),
                                DateTime::local(1970, 12, 31)};

QString strangerFilmText(QString text) {
  return text.remove(QChar(0x2068)).remove(QChar(0x2069)).replace(QChar(0x00A0), u' ');
}

QByteArray strangerFilmPng(Qt::GlobalColor colour) {
  QImage image(320, 240, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

QString strangerPdfText(const QString& path) {
  QFile pdf(path);
  if (!pdf.open(QIODevice::ReadOnly)) return {};
  return strangerFilmText(PdfReadback(pdf.readAll()).text());
}

TEST(StrangerFilmApp, TheFilesNameFollowsTheFilmIntoItsMountTheMountsSheetAndItsReport) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ASSERT_TRUE(app.waitForSession());
  app.setLook(false, false);
  ServiceRegistry& registry = app.registry();
  RadiographRepository& films = registry.get<RadiographRepository>();
  std::optional<Patient> patient;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active" && !patient) patient = p;
    return patient.has_value();
  }));
  const QString patientName = patient->fullName().trimmed();
  // The patient's own bitewing and, beside it, a stranger's filed here anyway.
  const auto putFilm = [&](const QString& id, Qt::GlobalColor colour, std::optional<QString> named) {
    Radiograph f;
    f.id = id;
    f.patientId = patient->id;
    f.type = RadiographType::bitewing;
    f.captureDate = SyncClock::now().truncatedToSeconds();
    f.localPath = RadiographStorage().saveBytes(strangerFilmPng(colour), QStringLiteral("png"));
    // The stranger's film was read with AI: its findings go to the patient consult.
    if (named) {
      AiFinding caries;
      caries.tooth = 16;
      caries.condition = QStringLiteral("CARIES");
      caries.box = AiBox{0.1, 0.2, 0.2, 0.2};
      f.aiFindings = encodeAiFindings({caries});
    }
    f.namedInFile = std::move(named);
    runTask(films.saveRadiograph(f));
  };
  putFilm(QStringLiteral("own-bw"), Qt::gray, std::nullopt);
  putFilm(QStringLiteral("stranger-bw"), Qt::darkGray, kStranger.encode());
  RadiographMount mount;
  mount.id = QStringLiteral("mount-stranger");
  mount.patientId = patient->id;
  mount.templateId = QStringLiteral("bw2");
  mount.slotMap = {{0, QStringLiteral("own-bw")}, {1, QStringLiteral("stranger-bw")}};
  mount.createdAt = mount.updatedAt = SyncClock::now().truncatedToSeconds();
  runTask(registry.get<RadiographMountRepository>().saveMount(mount));

  // The open mount names who the stranger's file named, by its slot, and
  // marks that slot alone.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient->id + QStringLiteral("/radiology/mounts/") + mount.id));
  MountEditorPage* editor = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    editor = app.pageAs<MountEditorPage>();
    return editor && editor->board()->isVisible() && editor->board()->slotView(1) &&
           editor->board()->slotView(1)->film();
  }));
  const QString markEn = QStringLiteral("Its file named Dave Stranger (ID X-88002, born Dec 31, 1970).");
  EXPECT_EQ(strangerFilmText(editor->board()->namedInFileText()), QStringLiteral("Left BW: ") + markEn);
  EXPECT_EQ(strangerFilmText(editor->board()->slotView(1)->namedInFileText()), markEn);
  EXPECT_TRUE(editor->board()->slotView(0)->namedInFileText().isEmpty());
  // The slot's mark stands over its picture; the patient's own film has none.
  const auto markShown = [&](int slot) {
    auto* mark = editor->board()->slotView(slot)->findChild<QLabel*>(QStringLiteral("slotNamedInFile"));
    return mark && mark->isVisibleTo(editor);
  };
  EXPECT_TRUE(markShown(1));
  EXPECT_FALSE(markShown(0));
  EXPECT_TRUE(strangerFilmText(editor->board()->slotView(1)->accessibleName()).contains(markEn));
  app.root()->window()->resize(1280, 800);
  shootAndCheckEveryLook(
      QStringLiteral("mounts"), QStringLiteral("stranger_film"), app.root()->window(),
      [&](bool fa, bool dark) {
        app.setLook(fa, dark);
        app.waitIdle();
      },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("بایت‌وینگ چپ: فایل این تصویر به نام"),
                                QStringLiteral("Dave Stranger")}
                  : QStringList{QStringLiteral("Left BW: Its file named"), QStringLiteral("Dave Stranger")};
      });
  app.setLook(false, false);
  app.waitIdle();

  // The printed sheet: the patient over both films, and the stranger's named by its slot.
  ASSERT_TRUE(editor->printButton());
  QSignalSpy printed(editor, &MountEditorPage::printed);
  ASSERT_TRUE(app.click(editor->printButton()));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !printed.isEmpty(); }));
  const QString sheet = strangerPdfText(printed.first().first().toString());
  EXPECT_TRUE(sheet.contains(QStringLiteral("Patient: ") + patientName)) << sheet.toStdString();
  EXPECT_TRUE(sheet.contains(QStringLiteral("Left BW: ") + markEn)) << sheet.toStdString();
  EXPECT_FALSE(sheet.contains(QStringLiteral("Right BW: Its file"))) << sheet.toStdString();

  // The stranger's film opened from its slot: its report says whose its file is.
  ASSERT_TRUE(app.click(editor->board()->slotView(1)));
  RadiographViewerPage* viewer = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    viewer = app.pageAs<RadiographViewerPage>();
    return viewer && !viewer->cubit().state().frame.isNull();
  }));
  EXPECT_EQ(viewer->cubit().state().radiograph.id, QStringLiteral("stranger-bw"));
  // Its header, and the window, name the patient it is filed in.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return strangerFilmText(viewer->windowTitle()).contains(patientName); }))
      << viewer->windowTitle().toStdString();
  EXPECT_EQ(app.appWindow()->windowTitle(), viewer->windowTitle() + QStringLiteral(" — Qiv"));
  const QStringList viewerTexts = shownTexts(viewer);
  EXPECT_TRUE(std::any_of(viewerTexts.begin(), viewerTexts.end(), [&](const QString& t) {
    return strangerFilmText(t).contains(patientName);
  })) << viewerTexts.join(u'|').toStdString();
  app.shootEveryLook(QStringLiteral("viewer"), QStringLiteral("stranger_film_viewer"), 1280, 800);
  app.setLook(false, false);
  const QString report = strangerPdfText(runTask(viewer->exportPdf()));
  EXPECT_TRUE(report.contains(QStringLiteral("Radiograph Report"))) << report.toStdString();
  EXPECT_TRUE(report.contains(QStringLiteral("Patient: ") + patientName)) << report.toStdString();
  EXPECT_TRUE(report.contains(markEn)) << report.toStdString();
  EXPECT_TRUE(report.contains(QStringLiteral("Measurements"))) << report.toStdString();

  // The patient consult of its findings names the patient it is filed in,
  // says whose its file is, and its take-home report says it too.
  viewer->act(QStringLiteral("consult"));
  RadiographConsultPage* consult = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    consult = app.pageAs<RadiographConsultPage>();
    return consult && consult->patientName().has_value() &&
           strangerFilmText(consult->windowTitle()).contains(patientName);
  })) << (consult ? consult->windowTitle().toStdString() : std::string());
  EXPECT_EQ(strangerFilmText(consult->namedInFileText()), markEn);
  const QStringList consultTexts = shownTexts(consult);
  EXPECT_TRUE(std::any_of(consultTexts.begin(), consultTexts.end(), [&](const QString& t) {
    return strangerFilmText(t) == QStringLiteral("⚠ ") + markEn;
  })) << consultTexts.join(u'|').toStdString();
  const auto consultFiles = [&] {
    return QDir(app.home() + QStringLiteral("/Downloads"))
        .entryList({QStringLiteral("radiograph-consult-*.pdf")}, QDir::Files, QDir::Name);
  };
  const QStringList before = consultFiles();
  runTask(consult->exportPdf());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return consultFiles().size() == before.size() + 1; }));
  QStringList added = consultFiles();
  for (const QString& f : before) added.removeOne(f);
  const QString takeHome = strangerPdfText(app.home() + QStringLiteral("/Downloads/") + added.first());
  EXPECT_TRUE(takeHome.contains(patientName)) << takeHome.toStdString();
  EXPECT_TRUE(takeHome.contains(markEn)) << takeHome.toStdString();

  // The other desk's copy of the stranger's film, pulled, keeps who its file named.
  SyncEngine& sync = registry.get<SyncEngine>();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return app.backend().row(QStringLiteral("radiographs"), QStringLiteral("stranger-bw")).has_value();
  }));
  {
    QTemporaryDir dir;
    const auto member =
        app.backend().addMember(app.demoClinicId(), QStringLiteral("desk@clinic.test"), QStringLiteral("desk-pass-1"),
                                QStringLiteral("dentist"), QStringLiteral("Dr Desk"));
    StrangerFilmDesk desk(dir.filePath(QStringLiteral("desk.db")), app.backend(), member);
    desk.sync();
    const std::optional<Radiograph> there = runTask(desk.films->getRadiograph(QStringLiteral("stranger-bw")));
    ASSERT_TRUE(there);
    EXPECT_EQ(FilmNamedPerson::decode(there->namedInFile), kStranger);
    const std::optional<Radiograph> own = runTask(desk.films->getRadiograph(QStringLiteral("own-bw")));
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->namedInFile);
  }

  // In Persian, the same on the sheet of the mount.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient->id + QStringLiteral("/radiology/mounts/") + mount.id));
  app.setLook(true, false);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    editor = app.pageAs<MountEditorPage>();
    return editor && editor->board()->isVisible() && !editor->board()->namedInFileText().isEmpty();
  }));
  QSignalSpy printedFa(editor, &MountEditorPage::printed);
  ASSERT_TRUE(app.click(editor->printButton()));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !printedFa.isEmpty(); }));
  const QString sheetFa = plainPdfText(strangerPdfText(printedFa.first().first().toString()));
  for (const QString& word : {QStringLiteral("Dave Stranger"), QStringLiteral("X-88002"), QStringLiteral("۱۳۴۹")})
    EXPECT_TRUE(sheetFa.contains(word)) << word.toStdString() << "\n" << sheetFa.toStdString();
  app.setLook(false, false);
}

// The visit's wrap-up lists the film recorded in it with whose its file says it is.
TEST(StrangerFilmApp, TheWrapUpListsTheFilmWithWhoseItsFileSaysItIs) {
  using Seed = WrapupVisitSeed;
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  app.setLook(false, false);
  const QString clinic = app.demoClinicId();
  const QString mark = kStranger.encode();
  runTask(app.registry().get<AppDatabase>().run([clinic, mark](Connection& c) {
    Seed::write(c, clinic);
    c.execute(QStringLiteral("UPDATE radiographs SET named_in_file = ? WHERE id = ?"), {mark, Seed::filmToday});
  }));
  runTask(app.registry().get<VisitWrapupRepository>().createDraftIfAbsent(Seed::draft()));
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + Seed::patient + QStringLiteral("/wrapup/") + Seed::draft().id));
  VisitWrapupPage* page = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    page = app.pageAs<VisitWrapupPage>();
    return page && page->cubit()->state().record && page->cubit()->state().facts && !page->cubit()->state().running;
  }));
  // The window names the wrap-up and whose it is.
  const QString seededName = page->cubit()->state().facts->patientName;
  ASSERT_FALSE(seededName.isEmpty());
  EXPECT_TRUE(strangerFilmText(app.appWindow()->windowTitle()).contains(seededName))
      << app.appWindow()->windowTitle().toStdString();
  EXPECT_TRUE(app.appWindow()->windowTitle().endsWith(QStringLiteral(" — Qiv")));
  for (bool fa : {false, true}) {
    SCOPED_TRACE(fa ? "fa" : "en");
    app.setLook(fa, false);
    app.waitIdle();
    // The list keeps the language its visit's facts were read in; the name
    // stands in either.
    const QString expected = fa ? QStringLiteral("Dave Stranger")
                                : QStringLiteral("Its file named Dave Stranger (ID X-88002, born Dec 31, 1970).");
    QString line;
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      for (const QString& t : shownTexts(page->visitPage()->recorded()))
        if (strangerFilmText(t).contains(expected)) line = strangerFilmText(t);
      return !line.isEmpty();
    })) << shownTexts(page->visitPage()->recorded()).join(u'|').toStdString();
    // The film's own line, beside its reading.
    EXPECT_TRUE(line.contains(QStringLiteral("deep caries on"))) << line.toStdString();
  }
  app.setLook(false, false);
}

}  // namespace
}  // namespace qiv::test
