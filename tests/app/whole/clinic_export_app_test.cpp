// The clinic's own data taken out through the app's wiring: the owner on the
// data-and-privacy settings exports the demo clinic of the local backend as
// one ZIP, with a film on this device and one only in cloud storage, and the
// archive reads back (unzip -t; its records counted as the store holds them;
// both films in files.json); the records-only file lands beside it; only an
// owner or a manager is offered either.

#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/utils/app_support_dir.h"
#include "data/imaging/r2_storage_datasource.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "presentation/features/settings/clinic_settings_editor.h"
#include "presentation/features/settings/export_data_card.h"
#include "presentation/features/settings/settings_page_view.h"
#include "presentation/features/settings/settings_shell.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/store_unit.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/pdf/pdf_export.h"

#include <gtest/gtest.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

namespace qiv::test {
namespace {

class ExportOpener : public FileOpener {
 public:
  bool open(const QString& path) override {
    opened << path;
    return true;
  }
  bool showInFolder(const QString& path) override {
    shown << path;
    return true;
  }
  QStringList opened, shown;
};

// The notice at the end of an export: it names the file and the folder it went
// to, and its action shows that folder.
void expectSavedNotice(AppHarness& app, ExportOpener& opener, const QString& path) {
  NoticeCard* card = AppHarness::currentNotice(app.appWindow());
  ASSERT_TRUE(card) << "no notice after the export";
  const NoticeRequest& notice = card->request();
  // The name is read as typed once the joiners that keep it on one line are out.
  EXPECT_TRUE(QString(notice.message).remove(QChar(0x2060)).contains(QFileInfo(path).fileName()))
      << notice.message.toStdString();
  EXPECT_TRUE(notice.message.contains(QFileInfo(path).absoluteDir().dirName())) << notice.message.toStdString();
  ASSERT_TRUE(notice.action) << "no way to its folder";
  EXPECT_EQ(notice.action->label, QStringLiteral("Show in folder"));
  opener.shown.clear();
  notice.action->onPressed();
  EXPECT_EQ(opener.shown, QStringList{path});
  card->close(false);
}

SettingsPageView* dataPage(AppHarness& app) {
  if (!app.go(QStringLiteral("/admin/clinic/data"))) return nullptr;
  SettingsShell* shell = nullptr;
  AppHarness::waitUntil([&] {
    shell = app.pageAs<SettingsShell>();
    return shell && shell->editor()->loaded() && shell->providersLoaded() && shell->pageView();
  });
  return shell ? shell->pageView() : nullptr;
}

// The card of the page on show (the page and its cards are made again in each look).
ExportDataCard* exportCard(AppHarness& app) {
  ExportDataCard* card = nullptr;
  AppHarness::waitUntil([&] {
    SettingsShell* shell = app.pageAs<SettingsShell>();
    SettingsPageView* page = shell ? shell->pageView() : nullptr;
    card = page ? qobject_cast<ExportDataCard*>(page->card(QStringLiteral("exportData"))) : nullptr;
    return card && card->isVisible();
  });
  return card;
}

// Answers "Export anyway" when the device's copy is not in step.
void exportAnyway(AppHarness& app) {
  for (QMessageBox* box : app.appWindow()->findChildren<QMessageBox*>()) {
    if (!box->isVisible() || box->objectName() != u"exportData:stale") continue;
    for (QAbstractButton* b : box->buttons())
      if (box->buttonRole(b) == QMessageBox::AcceptRole) b->click();
  }
}

// What waits in the app's share folder: files, and the export's scratch folders.
QStringList sharedLeft() {
  return QDir(QDir(AppSupportDir::get()).filePath(QStringLiteral("share")))
      .entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QHash<QString, QByteArray> entriesOf(const QString& path) {
  QHash<QString, QByteArray> out;
  QuaZip zip(path);
  EXPECT_TRUE(zip.open(QuaZip::mdUnzip));
  for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
    QuaZipFile file(&zip);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    out.insert(file.getActualFileName(), file.readAll());
  }
  return out;
}

TEST(WholeAppClinicExport, TheOwnerExportsTheDemoClinicAndTheArchiveReadsBackWithItsRecordsAndFilms) {
  AppHarness app;
  app.overrides = [](ServiceRegistry& r) {
    r.registerLazySingleton<FileOpener>([] { return std::make_unique<ExportOpener>(); });
  };
  ASSERT_TRUE(app.start());
  auto* opener = dynamic_cast<ExportOpener*>(&app.registry().get<FileOpener>());
  ASSERT_TRUE(opener);
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  ASSERT_TRUE(app.waitIdle());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));

  // One film on this device, one only in the clinic's cloud storage.
  AppDatabase& db = app.registry().get<AppDatabase>();
  const QString clinic = app.demoClinicId();
  const QString patient = onStore(db, [clinic](Connection& c) {
    return c.scalar(QStringLiteral("SELECT id FROM patients WHERE deleted = 0 AND clinic_id = ? ORDER BY id"), {clinic})
        .toText();
  });
  ASSERT_FALSE(patient.isEmpty());
  const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(4000, 'f');
  const QByteArray jpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(6000, 'c');
  const QString folder = QDir(AppSupportDir::get()).filePath(QStringLiteral("radiographs"));
  QDir().mkpath(folder);
  const QString localPath = QDir(folder).filePath(QStringLiteral("export-film.png"));
  {
    QFile f(localPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(png);
  }
  const QString cloudUrl = runTask(app.registry().get<R2StorageDatasource>().uploadImageBytes(jpeg, "jpg"));
  onStore(db, [clinic, patient, localPath, cloudUrl](Connection& c) {
    const QString sql = QStringLiteral(
        "INSERT INTO radiographs (id, patient_id, capture_date, clinic_id, updated_at, local_path, remote_url) "
        "VALUES (?, ?, 0, ?, 0, ?, ?)");
    c.execute(sql, {QStringLiteral("export-local"), patient, clinic, localPath, SqlValue()});
    c.execute(sql, {QStringLiteral("export-cloud"), patient, clinic, SqlValue(), cloudUrl});
  });

  // The staff exit code stays on the device; the other interview settings go along.
  onStore(db, [clinic](Connection& c) {
    c.execute(QStringLiteral("UPDATE clinic_settings SET interview_json = ? WHERE id = ?"),
              {QStringLiteral(R"({"exitCodeHash":"pbkdf2-sha256$60000$c2FsdA==$a2V5","staleMonths":7})"), clinic});
  });

  // Reached from the command palette, as from the settings.
  ASSERT_TRUE(app.openFromPalette({QStringLiteral("Export clinic data")}, QStringLiteral("/admin/clinic/data")));
  ExportDataCard* card = exportCard(app);
  ASSERT_TRUE(card);
  // The page rebuilds its cards in each look: each is found again.
  app.shootEveryLook(QStringLiteral("clinic_export_app"), QStringLiteral("data_privacy"));
  for (const bool fa : {false, true})
    for (const bool dark : {false, true}) {
      app.setLook(fa, dark);
      SCOPED_TRACE(std::string(fa ? "fa" : "en") + (dark ? " dark" : ""));
      card = exportCard(app);
      ASSERT_TRUE(card);
      expectLookShows(
          card, fa,
          fa ? QStringList{QStringLiteral("خروجی داده‌های مطب"), QStringLiteral("فقط سوابق")}
             : QStringList{QStringLiteral("Export clinic data"), QStringLiteral("Records only")});
    }
  app.setLook(false, false);
  card = exportCard(app);
  ASSERT_TRUE(card);

  bool done = false;
  QObject::connect(card, &ExportDataCard::finished, [&] { done = true; });
  card->everythingButton()->click();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    exportAnyway(app);
    return done;
  }));
  // The whole clinic's data is placed, never handed to another program unasked.
  EXPECT_EQ(opener->opened, QStringList());
  const QDir downloads(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
  const QStringList zips = downloads.entryList({QStringLiteral("clinic-export-*.zip")}, QDir::Files);
  ASSERT_EQ(zips.size(), 1) << zips.join(u',').toStdString();
  const QString zipPath = downloads.absoluteFilePath(zips[0]);
  expectSavedNotice(app, *opener, zipPath);
  EXPECT_TRUE(zipPath.endsWith(u".zip"));
  EXPECT_TRUE(QFileInfo(zipPath).fileName().startsWith(QStringLiteral("clinic-export-") +
                                                       ExportFile::safeSegment(clinic) + u'-'));
  // Made in the share folder, then moved whole into the downloads folder: nothing of it waits there.
  EXPECT_EQ(QFileInfo(zipPath).absolutePath(),
            QFileInfo(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)).absoluteFilePath());
  EXPECT_FALSE(QFileInfo::exists(zipPath + QStringLiteral(".part")));
  EXPECT_EQ(sharedLeft(), QStringList());

  QProcess unzip;
  unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), zipPath});
  ASSERT_TRUE(unzip.waitForFinished(safetyNetMs(30000)));
  EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();

  const auto entries = entriesOf(zipPath);
  const Json data = Json::parse(entries.value(QStringLiteral("clinic-data.json")).toStdString());
  EXPECT_EQ(data["clinic_id"], clinic.toStdString());
  EXPECT_EQ(data["contents"], "records_and_files");
  const auto stored = [&](const char* table) {
    return onStore(db, [clinic, table](Connection& c) {
      return c
          .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE deleted = 0 AND clinic_id = ? AND "
                                 "substr(id, 1, 5) <> 'demo-'")
                      .arg(QString::fromLatin1(table)),
                  {clinic})
          .toInteger();
    });
  };
  for (const char* table : {"patients", "appointments", "ledger_entries", "radiographs"}) {
    EXPECT_EQ(data["counts"][table], stored(table)) << table;
    EXPECT_EQ(data["tables"][table].size(), data["counts"][table].get<size_t>()) << table;
  }
  EXPECT_GT(data["counts"]["patients"].get<int>(), 0);
  ASSERT_EQ(data["tables"]["clinic_settings"].size(), 1u);
  const Json interview = Json::parse(data["tables"]["clinic_settings"][0]["interviewJson"].get<std::string>());
  EXPECT_FALSE(interview.contains("exitCodeHash"));
  EXPECT_EQ(interview["staleMonths"], 7);
  EXPECT_FALSE(entries.value(QStringLiteral("clinic-data.json")).contains("pbkdf2")) << "nowhere in the records";
  const Json files = Json::parse(entries.value(QStringLiteral("files.json")).toStdString());
  QStringList fromWhere;
  for (const Json& f : files["files"])
    if (f["row_id"] == "export-local" || f["row_id"] == "export-cloud")
      fromWhere << QString::fromStdString(f["row_id"].get<std::string>() + "=" + f["from"].get<std::string>());
  fromWhere.sort();
  EXPECT_EQ(fromWhere, (QStringList{"export-cloud=cloud", "export-local=device"}));
  const QString folderOf =
      QStringLiteral("files/patients/") + ExportFile::safeSegment(patient) + QStringLiteral("/radiographs/");
  EXPECT_EQ(entries.value(folderOf + QStringLiteral("export-local.png")), png);
  EXPECT_EQ(entries.value(folderOf + QStringLiteral("export-cloud.jpg")), jpeg);
  EXPECT_EQ(data["files"]["included"], files["files"].size());
  // The export itself is on record.
  EXPECT_GE(onStore(db,
                    [](Connection& c) {
                      return c
                          .scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log WHERE entity_table = 'clinic_data'"))
                          .toInteger();
                    }),
            1);

  // The records alone, as a JSON file beside it.
  done = false;
  card->recordsButton()->click();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    exportAnyway(app);
    return done;
  }));
  ASSERT_EQ(opener->opened.size(), 1);
  expectSavedNotice(app, *opener, opener->opened[0]);
  QFile records(opener->opened[0]);
  ASSERT_TRUE(records.open(QIODevice::ReadOnly));
  const Json alone = Json::parse(records.readAll().toStdString());
  EXPECT_EQ(alone["contents"], "records_only");
  EXPECT_FALSE(alone.contains("files"));
  EXPECT_EQ(alone["counts"]["patients"], data["counts"]["patients"]);
  EXPECT_EQ(QFileInfo(records.fileName()).absolutePath(), QFileInfo(zipPath).absolutePath());
  EXPECT_EQ(sharedLeft(), QStringList());
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
}

TEST(WholeAppClinicExport, TheProgressDialogShowsTheFilesStageAndACancelLeavesNothing) {
  AppHarness app;
  app.overrides = [](ServiceRegistry& r) {
    r.registerLazySingleton<FileOpener>([] { return std::make_unique<ExportOpener>(); });
  };
  ASSERT_TRUE(app.start());
  auto* opener = dynamic_cast<ExportOpener*>(&app.registry().get<FileOpener>());
  ASSERT_TRUE(opener);
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  ASSERT_TRUE(app.waitIdle());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  AppDatabase& db = app.registry().get<AppDatabase>();
  const QString clinic = app.demoClinicId();
  const QString cloudUrl = runTask(
      app.registry().get<R2StorageDatasource>().uploadImageBytes(QByteArray("\xFF\xD8\xFF\xE0", 4) + "held", "jpg"));
  onStore(db, [clinic, cloudUrl](Connection& c) {
    const QString patient =
        c.scalar(QStringLiteral("SELECT id FROM patients WHERE deleted = 0 AND clinic_id = ? ORDER BY id"), {clinic})
            .toText();
    c.execute(QStringLiteral("INSERT INTO radiographs (id, patient_id, capture_date, clinic_id, updated_at, "
                             "remote_url) VALUES ('export-held', ?, 0, ?, 0, ?)"),
              {patient, clinic, cloudUrl});
  });
  // The film's download waits until the test lets it go.
  local_backend::StandInFault hold;
  hold.path = QStringLiteral("/storage/v1/object/");
  hold.method = "GET";
  hold.times = -1;
  hold.action = local_backend::StandInFault::Action::hold;
  app.backend().addFault(hold);

  ASSERT_TRUE(dataPage(app));
  ExportDataCard* card = exportCard(app);
  ASSERT_TRUE(card);
  card->everythingButton()->click();
  ClinicExportDialog* dialog = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    exportAnyway(app);
    dialog = app.appWindow()->findChild<ClinicExportDialog*>();
    return dialog && dialog->isVisible() && dialog->stageText().startsWith(u"Adding files: ");
  }));
  EXPECT_TRUE(card->busy());
  EXPECT_FALSE(card->everythingButton()->isEnabled());
  // Escape does not close it while the export runs.
  QTest::keyClick(dialog, Qt::Key_Escape);
  EXPECT_TRUE(dialog->isVisible());
  shootAndCheckEveryLook(
      QStringLiteral("clinic_export_app"), QStringLiteral("export_dialog"), dialog,
      [&](bool fa, bool dark) { app.setLook(fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("در حال گرفتن خروجی مطب"),
                                QStringLiteral("افزودن فایل‌ها: "), QStringLiteral("انصراف")}
                  : QStringList{QStringLiteral("Exporting the clinic"), QStringLiteral("Adding files: "),
                                QStringLiteral("Keep the app open until it's done.")};
      });
  app.setLook(false, false);

  // The page made its cards again in each look; the end is told over the window all the same.
  app.click(dialog->cancelButton());
  EXPECT_TRUE(AppHarness::sawNotice(app.appWindow(), QStringLiteral("Export cancelled. Nothing was kept.")));
  EXPECT_TRUE(opener->opened.isEmpty());
  const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  EXPECT_TRUE(QDir(downloads).entryList({QStringLiteral("clinic-export-*")}, QDir::Files).isEmpty());
  EXPECT_EQ(sharedLeft(), QStringList());
  app.backend().releaseHeld();
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
}

// Only the clinic's owner and managers export everything: a dentist holds the
// chart and film rights the export also needs, so only the role check keeps
// them out; a receptionist lacks those rights as well.
TEST(WholeAppClinicExport, OnlyAnOwnerOrAManagerIsOfferedTheExport) {
  struct Case {
    const char* role;
    bool offered;
  };
  for (const Case& c :
       {Case{"owner", true}, Case{"manager", true}, Case{"dentist", false}, Case{"receptionist", false}}) {
    SCOPED_TRACE(c.role);
    AppHarness app;
    const QString role = QString::fromLatin1(c.role);
    if (role == u"manager")
      app.backend().addMember(app.demoClinicId(), QStringLiteral("kian.manager") + QLatin1String(kSyntheticEmailDomain),
                              QStringLiteral("manager-pass-1"), role, QStringLiteral("Kian Moradi"),
                              QStringLiteral("kian.manager"));
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(role == u"manager" ? app.signInWith(QStringLiteral("kian.manager"), QStringLiteral("manager-pass-1"))
                                   : app.signIn(role));
    ASSERT_TRUE(app.waitIdle());
    EXPECT_EQ(app.registry().get<ClinicDataExport>().mayExport(), c.offered);
    SettingsPageView* page = dataPage(app);
    ASSERT_NE(page, nullptr) << app.location().toStdString();
    EXPECT_EQ(page->card(QStringLiteral("exportData")) != nullptr, c.offered);
    if (!c.offered) EXPECT_THROW(runTask(app.registry().get<ClinicDataExport>().present()), ClinicExportNeedsAdmin);
    ASSERT_TRUE(waitForAppWorkBack(app.registry()));
  }
}

}  // namespace
}  // namespace qiv::test
