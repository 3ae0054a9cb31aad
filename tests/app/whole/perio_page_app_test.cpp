// The perio page through the app's own wiring: reached from the patient's
// profile, a whole permanent mouth charted by keyboard alone (digits, B and
// S, 10+ and minus, Up, Enter, Down) into the real store, every site read
// back, the exam reopened, seen on a second device of the clinic, printed,
// deleted and brought back with Undo; the screens in both languages and looks.

#include "core/di/service_registry.h"
#include "data/perio/offline_perio_exam_repository.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "domain/patients/patient_repository.h"
#include "domain/perio/perio_probing_order.h"
#include "domain/team/clinic_member_repository.h"
#include "domain/team/provider_repository.h"
#include "presentation/features/patient_profile/patient_profile_page.h"
#include "presentation/features/perio/perio_chart_view.h"
#include "presentation/features/perio/perio_page.h"
#include "presentation/features/perio/perio_tooth_cells.h"
#include "presentation/features/perio/perio_tooth_editor.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/synced_device.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/components/segmented_choice.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/pdf/pdf_readback.h"
#include "uikit/theme/glass_sheet.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace qiv::test {
namespace {

// The values the test charts: every site its own, some past 10, some
// recessions negative, bleeding and pus scattered.
int depthOf(int tooth, int site) { return tooth == 16 && site == 0 ? 11 : (tooth + site) % 7 + 1; }
int recessionOf(int tooth, int site) { return (tooth * (site + 1)) % 4 - 1; }
bool bleedsAt(int tooth, int site) { return (tooth + site) % 5 == 0; }
bool pusAt(int tooth, int site) { return (tooth + site) % 11 == 0; }

// The keyboard the dentist types on: whatever has the focus.
void typeKey(QWidget* fallback, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* target = QApplication::focusWidget();
  if (!target) target = fallback->window()->focusWidget();
  if (!target) target = fallback;
  QTest::keyClick(target, key, modifiers);
}

void typeNumber(QWidget* editor, int value) {
  if (value < 0) typeKey(editor, Qt::Key_Minus);
  const int v = std::abs(value);
  if (v >= 10) typeKey(editor, Qt::Key_Plus, Qt::KeypadModifier);
  typeKey(editor, Qt::Key(Qt::Key_0 + v % 10));
}

// Esc, the platform's Back key, in the app's window.
void pressBack(AppHarness& app) {
  app.appWindow()->activateWindow();
  QApplication::setActiveWindow(app.appWindow());
  QTest::keyClick(app.appWindow(), Qt::Key_Escape);
}

// The other device: a dentist at another chair, on a store of its own.
class PerioSecondChair : public SyncedDevice {
 public:
  PerioSecondChair(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member)
      : SyncedDevice(storePath, standIn, member, UserRole::dentist) {
    session.isProvider = true;
    session.bumpRevision();
    perio = std::make_unique<OfflinePerioExamRepository>(*db, *engine, session, *permissions);
  }
  ~PerioSecondChair() override {
    stop();
    perio.reset();
  }
  std::unique_ptr<OfflinePerioExamRepository> perio;
};

void shootPerio(AppHarness& app, PerioPage* page, const QString& name,
                const std::function<QStringList(bool fa)>& keys) {
  shootAndCheckEveryLook(
      QStringLiteral("perio"), name, page, [&](bool fa, bool dark) { app.setLook(fa, dark); }, keys);
}

TEST(PerioPageApp, AWholeMouthChartedByKeyboardIsStoredReopenedSeenElsewherePrintedDeletedAndUndone) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ServiceRegistry& registry = app.registry();
  Patient patient;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active" && patient.id.isEmpty()) patient = p;
    return !patient.id.isEmpty();
  }));
  const QString patientName = (patient.firstName + u' ' + patient.lastName).trimmed();

  // "Periodontal Charting" on the profile opens the page.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id));
  auto* profile = app.pageAs<PatientProfilePage>();
  ASSERT_TRUE(profile);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !profile->actionTiles().isEmpty(); }));
  QWidget* tile = nullptr;
  for (QWidget* w : profile->actionTiles())
    if (w->property("profileTile").toString() == u"patients.perio") tile = w;
  ASSERT_TRUE(tile);
  QWidget* under = tile->childAt(tile->rect().center());
  if (!under) under = tile;
  QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier, under->mapFrom(tile, tile->rect().center()));
  const QString perioPath = QStringLiteral("/patients/") + patient.id + QStringLiteral("/perio");
  ASSERT_TRUE(app.waitForRoute(perioPath)) << app.location().toStdString();
  auto* page = app.pageAs<PerioPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->cubit().state().loading && page->patientName(); }));
  ASSERT_TRUE(page->emptyState()->isVisibleTo(page));
  ASSERT_TRUE(page->emptyState()->primaryButton());
  EXPECT_FALSE(page->newButton()->isVisible()) << "the empty state offers the one New exam";
  shootPerio(app, page, QStringLiteral("list_empty"), [&](bool fa) {
    return QStringList{patientName, fa ? QStringLiteral("چارت پریودنتال") : QStringLiteral("Periodontal Charting"),
                       fa ? QStringLiteral("معاینهٔ جدید") : QStringLiteral("New exam")};
  });

  // New exam by keyboard, then tooth 18's tile by keyboard.
  page->emptyState()->primaryButton()->setFocus();
  typeKey(page, Qt::Key_Space);
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return page->cubit().state().selectedExamId && !page->cubit().state().measurementsLoading; }));
  const QString examId = *page->cubit().state().selectedExamId;
  PerioToothTile* first = page->chartView()->tile(18);
  ASSERT_TRUE(first && first->isVisibleTo(page));
  first->setFocus();
  typeKey(page, Qt::Key_Return);
  PerioToothEditor* editor = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (editor = page->editor()) && editor->isVisible(); }));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return QApplication::focusWidget() == editor; }))
      << "the editor takes the keyboard when it opens";
  // The sheet is a window of its own: it takes the new language with the page.
  QWidget* sheet = editor->window();
  shootAndCheckEveryLook(
      QStringLiteral("perio"), QStringLiteral("editor"), sheet,
      [&](bool fa, bool dark) {
        app.setLook(fa, dark);
        followScreen(sheet, page);
      },
      [editor](bool fa) {
        // The row names stand at the reading start of each face, beside the
        // sites, which keep the mouth's order in both languages.
        const QList<QLabel*> rowNames = editor->findChildren<QLabel*>(QStringLiteral("perio-row-label"));
        EXPECT_EQ(rowNames.size(), 8);
        for (QLabel* name : rowNames) {
          const QWidget* face = name->parentWidget();
          const QRect at(name->mapTo(face, QPoint(0, 0)), name->size());
          if (fa) EXPECT_GT(at.left(), face->width() / 2) << name->text().toStdString();
          else EXPECT_LT(at.right(), face->width() / 2) << name->text().toStdString();
        }
        return QStringList{fa ? QStringLiteral("دندان ۱۸") : QStringLiteral("Tooth 18"),
                           fa ? QStringLiteral("عمق پاکت") : QStringLiteral("Depth"),
                           fa ? QStringLiteral("ذخیره و دندان بعدی") : QStringLiteral("Save & next tooth")};
      });
  // The value cells follow a change of look: made in the light one, the sites
  // not under the cursor kept its pale fill on the dark sheet, and their dash
  // in the dark theme's ink all but vanished on it.
  for (bool dark : {false, true}) {
    app.setLook(false, dark);
    followScreen(sheet, page);
    int idle = 0;
    for (PerioValueCell* cell : editor->findChildren<PerioValueCell*>()) {
      if (cell->selected() || !cell->isVisibleTo(sheet)) continue;
      ++idle;
      EXPECT_EQ(cell->grab().toImage().pixelColor(12, cell->height() / 2), OrvaneThemeX::mc(cell).surfaceSunken)
          << (dark ? "dark" : "light");
    }
    EXPECT_GT(idle, 0);
  }
  ASSERT_TRUE(AppHarness::waitUntil([&] { return QApplication::focusWidget() == editor; }));

  // The whole permanent mouth: per tooth six depths (B and S right after the
  // site), Up, six recessions, Enter; then Down on the next tooth. The
  // depths of the next tooth are typed at once while the save runs: the
  // editor holds them and types them once that tooth is loaded.
  const PerioProbingOrder order = PerioProbingOrder::fullMouth(false);
  for (qsizetype i = 0; i < order.teeth().size(); ++i) {
    const int tooth = order.teeth()[i];
    if (i > 0) typeKey(editor, Qt::Key_Down);
    for (int step = 0; step < 6; ++step) {
      const int site = PerioProbingOrder::siteAt(tooth, step);
      typeNumber(editor, depthOf(tooth, site));
      if (bleedsAt(tooth, site)) typeKey(editor, Qt::Key_B);
      if (pusAt(tooth, site)) typeKey(editor, Qt::Key_S);
    }
    ASSERT_TRUE(AppHarness::waitUntil([&] { return editor->model().tooth() == tooth && !editor->model().saving(); }))
        << tooth;
    ASSERT_EQ(editor->model().cursor().step, 6) << tooth;
    typeKey(editor, Qt::Key_Up);
    for (int step = 0; step < 6; ++step) typeNumber(editor, recessionOf(tooth, PerioProbingOrder::siteAt(tooth, step)));
    ASSERT_TRUE(editor->model().dirty()) << tooth;
    typeKey(editor, Qt::Key_Return);
  }
  // Enter on the last tooth saved it and closed the sheet.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->editor(); }));
  ASSERT_TRUE(app.waitIdle());

  // Every site of every tooth as typed, in the store.
  PerioExamRepository& store = registry.get<PerioExamRepository>();
  const QList<PerioMeasurement> stored = runTask(store.getMeasurementsForExam(examId));
  ASSERT_EQ(stored.size(), 32);
  for (const PerioMeasurement& m : stored) {
    for (int site = 0; site < 6; ++site) {
      ASSERT_EQ(m.probingDepths.value(site), depthOf(m.toothNumber, site)) << m.toothNumber << " site " << site;
      ASSERT_EQ(m.recession.value(site), recessionOf(m.toothNumber, site)) << m.toothNumber << " site " << site;
      ASSERT_EQ(m.bleeding.value(site), bleedsAt(m.toothNumber, site)) << m.toothNumber << " site " << site;
      ASSERT_EQ(m.suppuration.value(site), pusAt(m.toothNumber, site)) << m.toothNumber << " site " << site;
    }
  }
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->cubit().state().chartedTeethCount() == 32; }));
  EXPECT_EQ(page->chartView()->countText(), QStringLiteral("32 teeth charted"));
  EXPECT_EQ(page->chartView()->tile(16)->facts().boxText, QStringLiteral("11"));
  shootPerio(app, page, QStringLiteral("arches"), [&](bool fa) {
    return QStringList{fa ? QStringLiteral("۳۲ دندان ثبت شد") : QStringLiteral("32 teeth charted"),
                       fa ? QStringLiteral("چارت دندان") : QStringLiteral("Tooth chart")};
  });

  // The table, showing attachment levels; the choice of the table is kept.
  QTest::mouseClick(page->chartView()->viewSwitch()->segment(1), Qt::LeftButton);
  ASSERT_TRUE(page->chartView()->showsGrid());
  QTest::mouseClick(page->chartView()->measureSwitch()->segment(2), Qt::LeftButton);
  const PerioGridModel* upper = page->chartView()->grid()->model(true);
  ASSERT_EQ(upper->rowCount(), 16);
  EXPECT_EQ(upper->cell(0, 1).text, QString::number(std::max(0, depthOf(18, 0) + recessionOf(18, 0))));
  shootPerio(app, page, QStringLiteral("table_cal"), [&](bool fa) {
    return QStringList{fa ? QStringLiteral("فک بالا") : QStringLiteral("Upper"),
                       fa ? QStringLiteral("سطح چسبندگی") : QStringLiteral("CAL")};
  });

  // The PDF, read back.
  const QDir downloads(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
  const auto pdfs = [&] { return downloads.entryList({QStringLiteral("perio*.pdf")}, QDir::Files, QDir::Time); };
  const qsizetype before = pdfs().size();
  runTask(page->exportPdf());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return pdfs().size() == before + 1; }, 60000));
  QFile file(downloads.filePath(pdfs().first()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const PdfReadback pdf(file.readAll());
  const QString text = pdf.text();
  EXPECT_TRUE(text.contains(QStringLiteral("Periodontal Charting"))) << text.toStdString();
  EXPECT_TRUE(text.contains(patient.firstName)) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("11*")) || text.contains(QStringLiteral("11 "))) << text.toStdString();
  pdf.renderFirstPage(QStringLiteral("perio_app_en"));
  // And in Persian: the document right to left in Persian digits.
  app.setLook(true, false);
  runTask(page->exportPdf());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return pdfs().size() == before + 2; }, 60000));
  QFile faFile(downloads.filePath(pdfs().first()));
  ASSERT_TRUE(faFile.open(QIODevice::ReadOnly));
  const PdfReadback faPdf(faFile.readAll());
  const QString faText = readable(faPdf.text());
  // (The reader loses some Persian letters of the title; the headings and the Jalali year come back whole.)
  for (const QString& expected : {QStringLiteral("فک بالا"), QStringLiteral("دندان"), QStringLiteral("۱۴۰۵")})
    EXPECT_TRUE(faText.contains(readable(expected))) << expected.toStdString() << "\n" << faText.toStdString();
  faPdf.renderFirstPage(QStringLiteral("perio_app_fa"));
  app.setLook(false, false);

  // Back leaves the exam, not the page; the row says what was charted.
  pressBack(app);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->cubit().state().selectedExamId; }));
  EXPECT_EQ(app.location(), perioPath);
  PerioExamCard* row = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    row = page->row(examId);
    return row && row->subtitle().contains(QStringLiteral("32 teeth charted"));
  })) << (row ? row->subtitle().toStdString() : std::string());
  // Its author is named by the name of the member's linked provider, as
  // it stands (here renamed, so it differs from the member's own name).
  std::optional<Provider> linked;
  for (const ClinicMember& m : runTask(registry.get<ClinicMemberRepository>().getMembers()))
    if (m.userId == registry.get<ClinicSession>().userId && m.providerId)
      for (const Provider& p : runTask(registry.get<ProviderRepository>().getProviders(false)))
        if (p.id == *m.providerId) linked = p;
  ASSERT_TRUE(linked);
  std::optional<Json> served = app.backend().row(QStringLiteral("providers"), linked->id);
  ASSERT_TRUE(served);
  (*served)["name"] = "Dr. R. Moradi-Tehrani";
  (*served)["updated_at"] = DateTime::now().toUtc().truncatedToSeconds().toIso8601String();
  app.backend().putRow(QStringLiteral("providers"), *served);
  runTask(registry.get<SyncEngine>().syncNow());
  EXPECT_TRUE(AppHarness::waitUntil([&] {
    return row->subtitle().contains(QStringLiteral(u"Authored by · Dr. R. Moradi-Tehrani"));
  })) << row->subtitle().toStdString();
  shootPerio(app, page, QStringLiteral("list"), [&](bool fa) {
    return QStringList{fa ? QStringLiteral("۳۲ دندان ثبت شد") : QStringLiteral("32 teeth charted")};
  });

  // Leaving the page and coming back: the table is still chosen; the exam reopens by keyboard.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id));
  ASSERT_TRUE(app.go(perioPath));
  page = app.pageAs<PerioPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (row = page->row(examId)) && row->isVisible(); }));
  row->setFocus();
  typeKey(page, Qt::Key_Return);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->cubit().state().chartedTeethCount() == 32; }));
  EXPECT_TRUE(page->chartView()->showsGrid());
  EXPECT_EQ(page->chartView()->measureSwitch()->value().toInt(), int(PerioGridMeasure::depth))
      << "the measure is chosen per visit";

  // The other chair sees the whole exam.
  QTemporaryDir dir;
  const auto member = app.backend().addMember(app.demoClinicId(), QStringLiteral("chair@clinic.test"),
                                              QStringLiteral("chair-pass-1"), QStringLiteral("dentist"));
  auto chair = std::make_unique<PerioSecondChair>(dir.filePath(QStringLiteral("chair.db")), app.backend(), member);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(registry.get<SyncEngine>().syncNow());
    chair->sync();
    return runTask(chair->perio->getMeasurementsForExam(examId)).size() == 32;
  }));

  // Delete with its confirmation, then Undo.
  pressBack(app);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (row = page->row(examId)) && row->deleteButton()->isVisible(); }));
  QTest::mouseClick(row->deleteButton(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([] { return openQuestion() && openQuestion()->isVisible(); }));
  EXPECT_TRUE(shownTexts(openQuestion()).join(u'|').contains(QStringLiteral("and the 32 teeth charted in it")))
      << shownTexts(openQuestion()).join(u'|').toStdString();
  QTest::mouseClick(openQuestion()->findChild<OrvaneButton*>(QStringLiteral("perio-delete-confirm")), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->cubit().state().exams.isEmpty(); }));
  EXPECT_TRUE(runTask(store.getExamsForPatient(patient.id)).isEmpty());
  NoticeCard* undo = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    undo = AppHarness::currentNotice(page->window());
    return undo && undo->request().message.contains(QStringLiteral("deleted")) && undo->actionButton();
  }));
  QTest::mouseClick(undo->actionButton(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->row(examId) != nullptr; }));
  EXPECT_EQ(runTask(store.getMeasurementsForExam(examId)).size(), 32);
  ASSERT_TRUE(app.waitIdle());
  chair.reset();
}

}  // namespace
}  // namespace qiv::test
