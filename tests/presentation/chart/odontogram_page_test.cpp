// The chart page as a dentist uses it, offscreen and driven by events: quick
// charting on the arches, a planned crown completed from the tooth editor, a
// finding edited in its sheet, last year's chart from the history menu,
// undo, the compact "More" menu and the PDF read back.
// The store's headers come first: their unqualified qHash calls must not meet
// the chart's own qHash overload.
#include "support/chart_store_fixture.h"
#include "support/sheet_pin_check.h"
#include "support/shown_notice.h"
#include "support/ui_test_helpers.h"

#include "chart_fakes.h"
#include "core/utils/signal_or_gone.h"
#include "core/utils/sync_date.h"
#include "domain/charting/chart_presentation.h"
#include "domain/charting/dental_constants.h"
#include "presentation/features/chart/odontogram_page.h"
#include "presentation/features/chart/tooth_editor.h"
#include "presentation/shared/records/record_delete.h"
#include "uikit/components/async_icon_button.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/feedback/error_view.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

namespace qiv::test {
namespace {

class NoOpener : public FileOpener {
 public:
  bool open(const QString&) override { return true; }
};

class OdontogramPageTest : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    setLanguage(false);
    exporter_ = std::make_shared<PdfExport>();
    exporter_->setFileOpener(std::make_shared<NoOpener>());
    exporter_->setFolders([this] { return out_.path(); }, [] { return QString(); });
  }
  void open(QSize size = {1280, 900}) {
    OdontogramPageOptions options;
    options.pdfExport = exporter_;
    options.loadPatient = [this]() -> QCoro::Task<std::optional<Patient>> {
      if (patientDelay_.count() > 0) {
        QTimer slow;
        slow.setSingleShot(true);
        slow.start(patientDelay_);
        co_await slow;
      }
      Patient p;
      p.id = QStringLiteral("patient-1");
      p.firstName = QStringLiteral("Sara");
      p.lastName = QStringLiteral("Karimi");
      p.fileNumber = QStringLiteral("1203");
      co_return p;
    };
    options.clinicNumbering = [this] { return clinicNumbering_; };
    options.mayChangeClinicSettings = [this] { return mayChangeSettings_; };
    options.saveClinicNumbering = [this](ToothNumberingSystem n) -> QCoro::Task<> {
      saved_.push_back(n);
      clinicNumbering_ = n;
      co_return;
    };
    if (withPlans_)
      options.generatePlan = [this](QString patientId,
                                    std::vector<ClinicalRecord> chosen) -> QCoro::Task<PlanGeneration> {
        planAsks_.push_back({patientId, chosen.size()});
        co_return PlanGeneration{static_cast<int>(chosen.size()), 0, 0, QStringLiteral("plan-1")};
      };
    page_ = std::make_unique<OdontogramPage>(
        QStringLiteral("patient-1"),
        OdontogramDeps{*repo_, rights_, nullptr, nullptr, &session_,
                       [this] { return QStringLiteral("row-%1").arg(++ids_, 3, 10, QChar(u'0')); },
                       [this] { return clock_ = clock_.add(std::chrono::seconds(1)); }},
        std::move(options));
    QObject::connect(page_.get(), &OdontogramPage::reported, [this](const QString& text, bool) { notices_ << text; });
    QObject::connect(page_.get(), &OdontogramPage::openRoute, [this](const QString& route) { routes_ << route; });
    page_->resize(size);
    page_->show();
    ASSERT_TRUE(waitUntil([&] {
      const auto& s = page_->cubit().state();
      return !s.loading && s.history && s.scopeKnown && page_->patient();
    }));
  }
  void TearDown() override {
    // Only an open sheet: popping a closed one would announce its end twice.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* sheet = qobject_cast<GlassSheet*>(w); sheet && sheet->isVisible()) sheet->pop();
    QApplication::processEvents();
    page_.reset();
    setLanguage(false);
    ChartStoreFixture::TearDown();
  }

  void setLanguage(bool fa, bool dark = false) { test::applyLook(page_.get(), fa, dark); }

  // The page (or the open sheet over it) in English and in Persian, light and dark.
  void shoot(const QString& name, QWidget* what = nullptr) {
    test::shootEveryLook(QStringLiteral("chart"), name, what ? what : page_.get(), [this, what](bool fa, bool dark) {
      setLanguage(fa, dark);
      if (what) {
        what->setLocale(page_->locale());
        what->setLayoutDirection(page_->layoutDirection());
      }
    });
  }

  QStringList live() const {
    QStringList out;
    for (const auto& r : page_->cubit().state().records)
      out << QString::number(r.toothNumber) + u'/' + r.conditionCode + u'/' + r.surfaceId + u'/' + r.status;
    out.sort();
    return out;
  }
  bool has(const char* finding) const { return live().contains(QString::fromLatin1(finding)); }
  bool waitFor(const QStringList& wanted) {
    return waitUntil([&] { return live() == wanted; }, std::chrono::seconds(5));
  }
  std::optional<ClinicalRecord> record(int tooth, const QString& condition) const {
    for (const auto& r : page_->cubit().state().records)
      if (r.toothNumber == tooth && r.conditionCode == condition) return r;
    return std::nullopt;
  }
  // Taps the surface where it is drawn once the page has laid out what the
  // last step changed (the pane beside the chart takes its new size first).
  void tap(int fdi, const QString& surface) {
    for (int pass = 0; pass < 3; ++pass) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      QApplication::processEvents();
    }
    QTest::mouseClick(page_->chart(), Qt::LeftButton, {}, page_->chart()->pointOf(fdi, surface).toPoint());
  }
  template <typename W = QAbstractButton>
  W* named(const QString& name) {
    // Rebuilt lists retire their old rows to the event loop; read what the
    // next turn of the loop shows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return page_->findChild<W*>(name);
  }
  void click(const QString& name) {
    auto* button = named(name);
    ASSERT_TRUE(button) << name.toStdString();
    button->click();
  }
  static QAction* actionOf(QMenu* menu, const QVariant& data) {
    for (QAction* a : menu->actions())
      if (a->data() == data) return a;
    return nullptr;
  }
  static GlassSheet* openSheet() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* sheet = qobject_cast<GlassSheet*>(w); sheet && sheet->isVisible()) return sheet;
    return nullptr;
  }
  // A caries charted on 16 under `id`, the chart opened in the language asked
  // and the finding's edit sheet opened from its row; none when it did not open.
  EditFindingSheet* editSheetOfNewFinding(const QString& id, bool fa) {
    runTask(
        repo_->saveRecord(finding(id, 16, QStringLiteral("O"), QStringLiteral("CARIES"), QStringLiteral("EXISTING"))));
    open();
    setLanguage(fa);
    page_->setQuickMode(false);
    tap(16, QStringLiteral("O"));
    ToothEditor* editor = nullptr;
    if (!waitUntil([&] { return (editor = page_->paneEditor()) && editor->actionsMenuOf(id); })) return nullptr;
    actionOf(editor->actionsMenuOf(id), QStringLiteral("edit"))->trigger();
    GlassSheet* sheet = nullptr;
    if (!waitUntil([&] { return (sheet = openSheet()) != nullptr; })) return nullptr;
    return sheet->findChild<EditFindingSheet*>();
  }

  FakeRights rights_;
  ToothNumberingSystem clinicNumbering_ = ToothNumberingSystem::fdi;
  bool mayChangeSettings_ = true;
  bool withPlans_ = false;
  // A slow patient read keeps an export running long enough to be seen.
  std::chrono::milliseconds patientDelay_{0};
  std::vector<std::pair<QString, size_t>> planAsks_;
  std::vector<ToothNumberingSystem> saved_;
  QStringList notices_, routes_;
  int ids_ = 0;
  DateTime clock_ = DateTime::local(2023, 4, 10, 10, 0);
  QTemporaryDir out_;
  std::shared_ptr<PdfExport> exporter_;
  std::unique_ptr<OdontogramPage> page_;
};

// The patient's line stands under the title at the interface's start and
// reads in its direction, even when the name is in the other script.
TEST_F(OdontogramPageTest, ThePatientLineStartsUnderTheTitleInEitherLanguage) {
  open();
  auto* line = named<QLabel>(QStringLiteral("chartPatient"));
  ASSERT_TRUE(line);
  for (const bool fa : {true, false}) {
    SCOPED_TRACE(fa ? "fa" : "en");
    setLanguage(fa);
    QApplication::processEvents();
    EXPECT_TRUE(line->alignment() & Qt::AlignAbsolute);
    EXPECT_EQ(line->alignment() & Qt::AlignHorizontal_Mask, (fa ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
    // The Latin name is set apart: the line's own direction is the interface's.
    EXPECT_EQ(line->text().isRightToLeft(), fa) << line->text().toStdString();
    EXPECT_TRUE(line->text().contains(QStringLiteral("Sara Karimi")));
  }
}

TEST_F(OdontogramPageTest, ADentistChartsCompletesEditsLooksBackUndoesAndExports) {
  open();
  EXPECT_EQ(named<QLabel>(QStringLiteral("chartPatient"))->text(),
            QChar(0x2068) + QStringLiteral("Sara Karimi") + QChar(0x2069) + QStringLiteral(" · File 1203"));
  EXPECT_TRUE(page_->paneShown());
  EXPECT_TRUE(named<QWidget>(QStringLiteral("paneEmpty"))->isVisible());

  // Last year: caries found on 16 O, by tapping the surface in quick charting.
  page_->setPalette(QStringLiteral("CARIES"), QStringLiteral("EXISTING"));
  tap(16, QStringLiteral("O"));
  ASSERT_TRUE(waitFor({"16/CARIES/O/EXISTING"}));

  // Today: a filling on 16 MO and a crown planned on 36, picked from the palette.
  clock_ = DateTime::local(2024, 5, 1, 9, 0);
  click(QStringLiteral("palette-COMPOSITE"));
  page_->setPalette(QStringLiteral("COMPOSITE"), QStringLiteral("COMPLETED"));
  tap(16, QStringLiteral("M"));
  ASSERT_TRUE(waitUntil([&] { return has("16/COMPOSITE/M/COMPLETED"); })) << live().join(u' ').toStdString();
  tap(16, QStringLiteral("O"));
  ASSERT_TRUE(waitUntil([&] { return has("16/COMPOSITE/O/COMPLETED"); }));
  click(QStringLiteral("palette-CROWN"));
  click(QStringLiteral("palette-PLANNED"));
  tap(36, QStringLiteral("B"));  // a whole-tooth condition from a surface tap is stored on WHOLE
  ASSERT_TRUE(waitUntil([&] { return has("36/CROWN/WHOLE/PLANNED"); }));
  EXPECT_EQ(page_->selectedTooth(), 36);  // the tooth just charted opens in the pane
  ASSERT_TRUE(page_->paneEditor());
  EXPECT_EQ(page_->paneEditor()->tooth(), 36);
  EXPECT_EQ(page_->paneEditor()->condition(), QStringLiteral("CROWN"));  // the palette's picks of that moment
  shoot(QStringLiteral("quick_charting"));

  // Browsing: a tap opens the tooth; the crown is completed from its status menu.
  click(QStringLiteral("chartBrowse"));
  EXPECT_FALSE(named<QWidget>(QStringLiteral("chartPalette"))->isVisible());
  EXPECT_TRUE(named<QWidget>(QStringLiteral("chartFilter"))->isVisible());
  tap(26, QStringLiteral("O"));
  EXPECT_EQ(page_->selectedTooth(), 26);
  tap(36, QStringLiteral("O"));
  ToothEditor* editor = page_->paneEditor();
  ASSERT_TRUE(editor && editor->tooth() == 36);
  const auto crown = record(36, QStringLiteral("CROWN"));
  ASSERT_TRUE(crown);
  QMenu* status = editor->statusMenuOf(crown->id);
  ASSERT_TRUE(status);
  EXPECT_TRUE(actionOf(status, QStringLiteral("PLANNED"))->isChecked());
  actionOf(status, QStringLiteral("COMPLETED"))->trigger();
  ASSERT_TRUE(waitUntil([&] { return has("36/CROWN/WHOLE/COMPLETED") && !has("36/CROWN/WHOLE/PLANNED"); }));
  shoot(QStringLiteral("tooth_editor"));

  // Editing a finding in its sheet: last year's caries on 16 is put under watch.
  tap(16, QStringLiteral("O"));
  editor = page_->paneEditor();
  ASSERT_TRUE(editor && editor->tooth() == 16);
  ASSERT_EQ(editor->rows().size(), 3u);
  const auto caries = record(16, QStringLiteral("CARIES"));
  ASSERT_TRUE(caries);
  // Each row's menus open from icon buttons named by their tooltips.
  auto* rowMore = qobject_cast<QToolButton*>(editor->actionsMenuOf(caries->id)->parentWidget());
  ASSERT_TRUE(rowMore);
  EXPECT_EQ(rowMore->accessibleName(), QStringLiteral("More"));
  EXPECT_TRUE(rowMore->text().isEmpty() && !rowMore->icon().isNull());
  actionOf(editor->actionsMenuOf(caries->id), QStringLiteral("edit"))->trigger();
  GlassSheet* sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (sheet = openSheet()) != nullptr; }));
  auto* edit = sheet->findChild<EditFindingSheet*>();
  ASSERT_TRUE(edit);
  EXPECT_TRUE(edit->pickers()->statusChip(QStringLiteral("EXISTING"))->isChecked());
  edit->pickers()->statusChip(QStringLiteral("WATCH"))->click();
  shoot(QStringLiteral("edit_finding"), sheet);
  edit->saveButton()->click();
  ASSERT_TRUE(waitUntil([&] { return has("16/CARIES/O/WATCH") && !has("16/CARIES/O/EXISTING"); }));
  EXPECT_TRUE(waitUntil([&] { return openSheet() == nullptr; }));  // a saved edit closes its sheet

  // Last year's chart: the history menu offers the day; the banner says so,
  // the chart shows only what stood then and the editor is read-only.
  QMenu* history = page_->historyMenu();
  ASSERT_TRUE(named<QToolButton>(QStringLiteral("chartHistory"))->isVisible());
  QList<QAction*> days;
  for (QAction* a : history->actions())
    if (!a->isSeparator() && a->data() != QStringLiteral("live")) days << a;
  ASSERT_EQ(days.size(), 2);  // two clinic days, newest first
  const QVariant lastYear = days.last()->data();
  days.last()->trigger();  // the menu is drawn anew with the chart
  QApplication::processEvents();
  EXPECT_TRUE(named<QWidget>(QStringLiteral("chartHistoryBanner"))->isVisible());
  ASSERT_EQ(page_->cubit().state().asOfRecords().size(), 1u);
  EXPECT_EQ(page_->cubit().state().asOfRecords()[0].conditionCode, QStringLiteral("CARIES"));
  EXPECT_TRUE(page_->paneEditor()->readOnly());
  EXPECT_FALSE(page_->paneEditor()->addButton()->isVisible());
  EXPECT_TRUE(page_->paneEditor()->findChild<QWidget*>(QStringLiteral("toothEditorPast"))->isVisible());
  EXPECT_FALSE(page_->paneEditor()->statusMenuOf(page_->cubit().state().asOfRecords()[0].id));
  EXPECT_FALSE(named<QWidget>(QStringLiteral("chartPlan"))->isVisible() &&
               named<QWidget>(QStringLiteral("chartPlan"))->isEnabled());
  EXPECT_TRUE(actionOf(history, lastYear)->isChecked());
  EXPECT_FALSE(actionOf(history, QStringLiteral("live"))->isChecked());
  shoot(QStringLiteral("history"));
  click(QStringLiteral("bannerToday"));
  EXPECT_FALSE(page_->cubit().state().asOf);

  // Undo: quick charting the same planned caries twice takes it off, and the
  // notice's undo puts it back.
  click(QStringLiteral("chartQuick"));
  page_->setPalette(QStringLiteral("CARIES"), QStringLiteral("PLANNED"));
  tap(15, QStringLiteral("D"));
  ASSERT_TRUE(waitUntil([&] { return has("15/CARIES/D/PLANNED"); }));
  tap(15, QStringLiteral("D"));
  ASSERT_TRUE(waitUntil([&] { return !has("15/CARIES/D/PLANNED"); }));
  EXPECT_TRUE(waitUntil([&] { return notices_.contains(QStringLiteral("Removed from tooth 15")); }))
      << notices_.join(u'|').toStdString();
  ASSERT_TRUE(page_->canUndo());
  runTask(page_->undo());
  ASSERT_TRUE(waitUntil([&] { return has("15/CARIES/D/PLANNED"); }));

  // The PDF, read back.
  click(QStringLiteral("chartExport"));
  ASSERT_TRUE(waitUntil([&] { return !page_->lastExport().isEmpty(); }, std::chrono::seconds(20)));
  EXPECT_TRUE(QFileInfo(page_->lastExport()).fileName().startsWith(QStringLiteral("odontogram-")));
  QProcess text;
  text.start(QStringLiteral("pdftotext"), {page_->lastExport(), QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(safetyNetMs(20000)));
  // The clinic's chart report: its title, the patient, one table row per
  // finding (tooth, condition, surface, status) in chart order, the closing
  // disclaimer. Spaces are left out: the text tool places them as it likes.
  QString body = QString::fromUtf8(text.readAllStandardOutput());
  body.remove(QRegularExpression(QStringLiteral("\\s")));
  for (const char* expected : {"ToothChartReport", "Patient:SaraKarimi", "Filenumber:1203", "ToothCondition",
                               "16CompositeMesialCompleted", "16CompositeOcclusalCompleted", "15CariesDistalPlanned",
                               "36Crown—Completed", "16CariesOcclusalWatch", "Generatedby"})
    EXPECT_TRUE(body.contains(QString::fromUtf8(expected))) << expected << "\n" << body.toStdString();
  // Teeth in the order of the numbering, FDI here.
  EXPECT_LT(body.indexOf(QStringLiteral("15Caries")), body.indexOf(QStringLiteral("16Composite")));
  EXPECT_LT(body.indexOf(QStringLiteral("16Caries")), body.indexOf(QStringLiteral("36Crown")));
}

TEST_F(OdontogramPageTest, AChartThatCannotBeChangedOffersNoQuickChartingAndNarrowWindowsOpenTheSheet) {
  open({1000, 900});
  page_->setPalette(QStringLiteral("CARIES"), QStringLiteral("PLANNED"));
  tap(46, QStringLiteral("O"));
  ASSERT_TRUE(waitFor({"46/CARIES/O/PLANNED"}));

  // Without the right to write, the palette gives way to the filter and the
  // notice says why; a tap opens the tooth instead of charting, and its
  // editor has no add section and no row menus.
  rights_.can = false;
  page_->setQuickMode(true);
  EXPECT_TRUE(named<QWidget>(QStringLiteral("chartReadOnly"))->isVisible());
  EXPECT_FALSE(named<QWidget>(QStringLiteral("chartMode"))->isVisible());
  EXPECT_FALSE(named<QWidget>(QStringLiteral("chartPalette"))->isVisible());
  EXPECT_FALSE(named<QWidget>(QStringLiteral("chartPlan"))->isVisible());
  EXPECT_TRUE(named<QWidget>(QStringLiteral("chartExport"))->isVisible());
  tap(46, QStringLiteral("M"));
  EXPECT_EQ(page_->selectedTooth(), 46);
  EXPECT_EQ(live(), QStringList{"46/CARIES/O/PLANNED"});
  ASSERT_TRUE(page_->paneEditor());
  EXPECT_TRUE(page_->paneEditor()->readOnly());
  EXPECT_TRUE(page_->paneEditor()->findChild<QWidget*>(QStringLiteral("toothEditorReadOnly")));
  EXPECT_FALSE(page_->paneEditor()->statusMenuOf(page_->cubit().state().records[0].id));
  shoot(QStringLiteral("read_only"));

  // A medium window: no pane; a tap opens the tooth in a sheet, and the
  // arches are drawn at the readable scale in a sideways scroll.
  rights_.can = true;
  page_->resize(700, 860);
  QApplication::processEvents();
  EXPECT_FALSE(page_->paneShown());
  EXPECT_DOUBLE_EQ(page_->chart()->scale(), 1.375);
  page_->setQuickMode(false);
  tap(46, QStringLiteral("O"));
  ASSERT_TRUE(waitUntil([&] { return page_->sheetEditor() != nullptr; }));
  ToothEditor* editor = page_->sheetEditor();
  EXPECT_EQ(editor->tooth(), 46);
  EXPECT_FALSE(editor->readOnly());
  shoot(QStringLiteral("medium_sheet"), openSheet());

  // A whole-tooth condition hides the surfaces; the add writes WHOLE and,
  // in a sheet, closes it once done.
  editor->pickers()->conditionChip(QStringLiteral("RCT"))->click();
  EXPECT_FALSE(editor->pickers()->showsSurfaces());
  EXPECT_EQ(editor->surface(), QStringLiteral("WHOLE"));
  editor->pickers()->conditionChip(QStringLiteral("AMALGAM"))->click();
  EXPECT_EQ(editor->surface(), QStringLiteral("O"));  // a surface condition never keeps WHOLE
  editor->pickers()->conditionChip(QStringLiteral("RCT"))->click();
  editor->pickers()->statusChip(QStringLiteral("PLANNED"))->click();
  editor->addButton()->click();
  ASSERT_TRUE(waitUntil([&] { return has("46/RCT/WHOLE/PLANNED"); }));
  EXPECT_TRUE(waitUntil([&] { return openSheet() == nullptr; }));

  // Deleting asks first: Cancel keeps the finding, Delete removes it.
  tap(46, QStringLiteral("O"));
  ASSERT_TRUE(waitUntil([&] { return page_->sheetEditor() != nullptr; }));
  editor = page_->sheetEditor();
  const auto rct = record(46, QStringLiteral("RCT"));
  ASSERT_TRUE(rct);
  const auto asking = [] { return RecordDelete::openConfirmation() && RecordDelete::openConfirmation()->isVisible(); };
  for (const char* answer : {"cancel", "delete"}) {
    actionOf(editor->actionsMenuOf(rct->id), QStringLiteral("delete"))->trigger();
    ASSERT_TRUE(waitUntil(asking));
    RecordDelete::openConfirmation()->findChild<QAbstractButton*>(QString::fromLatin1(answer))->click();
    ASSERT_TRUE(waitUntil([&] { return !asking(); }));
    if (QLatin1String(answer) == QLatin1String("cancel")) {
      QApplication::processEvents();
      EXPECT_TRUE(has("46/RCT/WHOLE/PLANNED"));
    }
  }
  ASSERT_TRUE(waitUntil([&] { return !has("46/RCT/WHOLE/PLANNED"); }));
  EXPECT_TRUE(openSheet() != nullptr) << notices_.join(u'|').toStdString();  // a delete never closes the sheet
}

// On a narrow window the tooth opens in a sheet: over a window too short for
// its findings the tooth stays named while they scroll, in either language.
TEST_F(OdontogramPageTest, TheToothSheetOfANarrowWindowKeepsItsTitleInView) {
  open({700, 320});
  for (const bool fa : {false, true}) {
    SCOPED_TRACE(fa ? "fa" : "en");
    expectSheetPartsStayInView(
        [this, fa](QWidget* host) -> QCoro::Task<> {
          // The page is laid in the host for the sheet's time, then handed back.
          page_->setParent(host);
          applyLook(page_.get(), fa, false);
          page_->setGeometry(host->rect());
          page_->show();
          page_->setQuickMode(false);
          tap(46, QStringLiteral("O"));
          GlassSheet* sheet = nullptr;
          if (waitUntil([&] { return page_->sheetEditor() && (sheet = openSheet()); }))
            co_await signalOrGone(static_cast<QDialog*>(sheet), &QDialog::finished);
          page_->hide();
          page_->setParent(nullptr);
        },
        "toothEditorTitle", nullptr, QSize(700, 320), fa, fa ? QStringLiteral("chart_tooth_sheet_fa") : QString());
  }
}

TEST_F(OdontogramPageTest, TheFilterNarrowsTheChartNotTheListAndQuickChartingClearsIt) {
  open();
  page_->setPalette(QStringLiteral("CARIES"), QStringLiteral("PLANNED"));
  tap(46, QStringLiteral("O"));
  page_->setPalette(QStringLiteral("AMALGAM"), QStringLiteral("EXISTING"));
  tap(47, QStringLiteral("O"));
  ASSERT_TRUE(waitFor({"46/CARIES/O/PLANNED", "47/AMALGAM/O/EXISTING"}));
  page_->setQuickMode(false);
  click(QStringLiteral("filter-PLANNED"));
  EXPECT_EQ(page_->cubit().state().filterStatus, QStringLiteral("PLANNED"));
  EXPECT_TRUE(named(QStringLiteral("filter-PLANNED"))->isChecked());
  click(QStringLiteral("filter-PLANNED"));  // tapping the chosen chip again keeps it
  EXPECT_EQ(page_->cubit().state().filterStatus, QStringLiteral("PLANNED"));
  // The arches draw the planned finding only; the list still groups both.
  EXPECT_TRUE(page_->chart()
                  ->describeAt(page_->chart()->pointOf(47, QStringLiteral("O")))
                  .endsWith(QStringLiteral("Lower right second molar")));
  EXPECT_EQ(named<QLabel>(QStringLiteral("findingsCount"))->text(), QStringLiteral("2 findings"));
  auto* toDo = named<QWidget>(QStringLiteral("findingsToDo"));
  auto* onChart = named<QWidget>(QStringLiteral("findingsOnChart"));
  ASSERT_TRUE(toDo && onChart);
  EXPECT_EQ(toDo->findChildren<ListRow*>().size(), 1);
  EXPECT_EQ(toDo->findChildren<ListRow*>()[0]->title(), QStringLiteral("Tooth 46 · Occlusal"));
  EXPECT_EQ(onChart->findChildren<ListRow*>().size(), 1);
  shoot(QStringLiteral("browse_filter"));
  click(QStringLiteral("chartQuick"));
  EXPECT_FALSE(page_->cubit().state().filterStatus);
}

TEST_F(OdontogramPageTest, SwitchingNumberingOffersTheClinicChangeOnceAndOnlyToThoseWhoMayMakeIt) {
  open();
  click(QStringLiteral("chartUniversal"));
  click(QStringLiteral("chartFdi"));  // back to the clinic's FDI: no offer
  EXPECT_EQ(notices_, QStringList{"Universal numbering on this chart only."});

  runTask(page_->saveClinicNumbering(ToothNumberingSystem::universal));
  EXPECT_EQ(saved_, std::vector{ToothNumberingSystem::universal});
  EXPECT_EQ(notices_.last(), QStringLiteral("Every chart now uses Universal numbering."));

  notices_.clear();
  mayChangeSettings_ = false;
  click(QStringLiteral("chartFdi"));  // FDI now differs from the clinic's, but the member may not change it
  EXPECT_TRUE(notices_.isEmpty());
}

TEST_F(OdontogramPageTest, CompactWindowsFoldExportAndPlanIntoMoreAndPlansSayWhenTheyAreNotHere) {
  patientDelay_ = std::chrono::milliseconds(150);
  open({420, 860});
  EXPECT_TRUE(named<QWidget>(QStringLiteral("chartMore"))->isVisible());
  EXPECT_FALSE(named<QWidget>(QStringLiteral("chartExport"))->isVisible());
  QMenu* more = page_->moreMenu();
  Q_EMIT more->aboutToShow();
  QAction* plan = actionOf(more, QStringLiteral("generatePlan"));
  ASSERT_TRUE(plan);
  // Plans are not on this device: the entry says so and can't be chosen, and
  // the findings area says why no plan lines or charges are shown.
  EXPECT_FALSE(plan->isEnabled());
  EXPECT_EQ(plan->text(), QStringLiteral("Treatment plans aren't available on this device yet."));
  EXPECT_TRUE(named<QWidget>(QStringLiteral("chartPlansUnavailable"))->isVisible());
  shoot(QStringLiteral("compact"));

  // The export entry writes the chart's document.
  QAction* exportPdf = actionOf(more, QStringLiteral("exportPdf"));
  ASSERT_TRUE(exportPdf && exportPdf->isEnabled());
  auto* moreButton = named<QToolButton>(QStringLiteral("chartMore"));
  EXPECT_EQ(moreButton->accessibleName(), QStringLiteral("More"));
  EXPECT_FALSE(moreButton->icon().isNull());
  exportPdf->trigger();
  // While it runs, the dots give way to a spinner and the entry says so.
  ASSERT_TRUE(waitUntil([&] { return page_->exporting(); }));
  EXPECT_TRUE(moreButton->findChild<Spinner*>()->isVisible());
  EXPECT_TRUE(moreButton->icon().isNull());
  EXPECT_EQ(moreButton->accessibleName(), QStringLiteral("Preparing the PDF…"));
  Q_EMIT more->aboutToShow();
  EXPECT_FALSE(actionOf(more, QStringLiteral("exportPdf"))->isEnabled());
  EXPECT_EQ(actionOf(more, QStringLiteral("exportPdf"))->text(), QStringLiteral("Preparing the PDF…"));
  ASSERT_TRUE(waitUntil([&] { return !page_->lastExport().isEmpty(); }, std::chrono::seconds(20)));
  EXPECT_FALSE(moreButton->findChild<Spinner*>()->isVisible());
  EXPECT_FALSE(page_->exporting());
}

TEST_F(OdontogramPageTest, WideWindowsOfferExportAndPlanAsIconButtonsThatSayWhyPlansAreClosed) {
  patientDelay_ = std::chrono::milliseconds(150);
  open();
  auto* exportButton = named<AsyncIconButton>(QStringLiteral("chartExport"));
  auto* plan = named<IconButton>(QStringLiteral("chartPlan"));
  ASSERT_TRUE(exportButton && plan);
  EXPECT_FALSE(named<QWidget>(QStringLiteral("chartMore"))->isVisible());
  struct Words {
    bool fa;
    QString exportPdf, plan, noPlans;
  };
  const Words table[] = {
      {false, QStringLiteral("Export PDF"), QStringLiteral("Generate treatment plan"),
       QStringLiteral("Treatment plans aren't available on this device yet.")},
      {true, QStringLiteral("خروجی PDF"), QStringLiteral("ساخت طرح درمان"),
       QStringLiteral("طرح درمان هنوز روی این دستگاه در دسترس نیست.")},
  };
  for (const Words& w : table) {
    setLanguage(w.fa);
    QApplication::processEvents();
    EXPECT_EQ(exportButton->accessibleName(), w.exportPdf);
    EXPECT_EQ(test::hoverTip(exportButton), w.exportPdf);
    // Plans are not on this device: the button is named for its action, is
    // closed, and its tooltip says why.
    EXPECT_TRUE(plan->isVisible());
    EXPECT_FALSE(plan->isEnabled());
    EXPECT_EQ(plan->accessibleName(), w.plan);
    EXPECT_EQ(test::hoverTip(plan), w.noPlans);
    QTest::mouseClick(plan, Qt::LeftButton);
    EXPECT_TRUE(routes_.isEmpty());
    // Export, then plan, at the end of the bar in reading order.
    const int exportX = exportButton->mapTo(page_.get(), QPoint()).x(), planX = plan->mapTo(page_.get(), QPoint()).x();
    EXPECT_EQ(exportX < planX, !w.fa);
  }
  setLanguage(false);

  // The export shows itself busy and ignores taps until its document is there.
  QTest::mouseClick(exportButton, Qt::LeftButton);
  EXPECT_TRUE(exportButton->busy());
  EXPECT_FALSE(exportButton->isEnabled());
  QTest::mouseClick(exportButton, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !page_->lastExport().isEmpty(); }, std::chrono::seconds(20)));
  EXPECT_TRUE(waitUntil([&] { return !exportButton->busy() && exportButton->isEnabled(); }));
  EXPECT_EQ(QDir(out_.path()).entryList({QStringLiteral("odontogram-*")}, QDir::Files).size(), 1);
}

TEST_F(OdontogramPageTest, GeneratingAPlanTakesThePlannedFindingsAndOpensThePlans) {
  withPlans_ = true;
  open();
  runTask(page_->generatePlan());
  EXPECT_EQ(notices_.last(), QStringLiteral("No planned findings to add."));
  EXPECT_TRUE(planAsks_.empty());
  page_->setPalette(QStringLiteral("CROWN"), QStringLiteral("PLANNED"));
  tap(36, QStringLiteral("O"));
  ASSERT_TRUE(waitFor({"36/CROWN/WHOLE/PLANNED"}));
  auto* plan = named<IconButton>(QStringLiteral("chartPlan"));
  EXPECT_TRUE(plan->isEnabled());
  EXPECT_EQ(test::hoverTip(plan), QStringLiteral("Generate treatment plan"));
  shoot(QStringLiteral("plans_ready"));
  QTest::mouseClick(plan, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !routes_.isEmpty(); }));
  EXPECT_EQ(routes_, QStringList{"/patients/patient-1/treatment-plans"});
  ASSERT_EQ(planAsks_.size(), 1u);
  EXPECT_EQ(planAsks_[0].second, 1u);
}

// The tooth's sheet scrolls as far as its findings and pickers reach, never
// into blank space below them: the pickers' chips count their rows at the
// width they are given, not at the narrowest box.
TEST_F(OdontogramPageTest, TheToothSheetScrollsNoFurtherThanItsContent) {
  struct Case {
    QSize window;
    bool fa;
  };
  for (const Case c :
       {Case{{700, 320}, false}, Case{{700, 320}, true}, Case{{600, 480}, false}, Case{{600, 480}, true}}) {
    SCOPED_TRACE(
        QStringLiteral("%1x%2 %3").arg(c.window.width()).arg(c.window.height()).arg(c.fa ? "fa" : "en").toStdString());
    open(c.window);
    setLanguage(c.fa);
    page_->setQuickMode(false);
    tap(46, QStringLiteral("O"));
    GlassSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return page_->sheetEditor() && (sheet = openSheet()); }));
    for (int pass = 0; pass < 3; ++pass) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      QApplication::processEvents();
    }
    ToothEditor* editor = page_->sheetEditor();
    QScrollArea* scroll = nullptr;
    for (QScrollArea* s : sheet->findChildren<QScrollArea*>())
      if (s->widget() && s->widget()->isAncestorOf(editor)) scroll = s;
    ASSERT_TRUE(scroll);
    QWidget* holder = scroll->widget();
    int contentBottom = 0;
    for (QWidget* part : editor->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (part->isVisible())
        contentBottom = std::max(contentBottom, part->mapTo(holder, QPoint(0, part->height())).y());
    ASSERT_GT(contentBottom, 100);
    const int reach = contentBottom + holder->layout()->contentsMargins().bottom();
    EXPECT_NEAR(scroll->verticalScrollBar()->maximum(), std::max(0, reach - scroll->viewport()->height()), 12);
    sheet->pop();
    ASSERT_TRUE(waitUntil([&] { return openSheet() == nullptr; }));
    page_.reset();
  }
}

// A finding another device removed while its edit sheet stood open: the
// save says so plainly, in the interface's language, instead of a failure to
// retry; the sheet closes, the chart shows the finding gone and nothing is
// queued that would bring it back.
TEST_F(OdontogramPageTest, EditingAFindingRemovedOnAnotherDeviceSaysSoAndClosesItsSheet) {
  struct Case {
    const char* name;
    bool fa;
    std::function<void(EditFindingSheet&)> change;
    QString notice;
  };
  const Case cases[] = {
      {"a new status, in English", false,
       [](EditFindingSheet& e) { e.pickers()->statusChip(QStringLiteral("WATCH"))->click(); },
       QStringLiteral("This finding was removed from the chart on another device; the chart now shows it as it "
                      "stands.")},
      {"another surface, in Persian", true,
       [](EditFindingSheet& e) { e.pickers()->surfaceChip(QStringLiteral("M"))->click(); },
       QStringLiteral(
           "این مورد در دستگاه دیگری از چارت حذف شده است؛ چارت همان‌طور که اکنون ثبت است نشان داده "
           "می‌شود.")},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString id = QStringLiteral("gone-%1").arg(++n);
    EditFindingSheet* edit = editSheetOfNewFinding(id, c.fa);
    ASSERT_TRUE(edit);

    // The other device's removal arrives with a pull while the sheet is open.
    Json removed = row(id)->toWire();
    removed["deleted"] = true;
    removed["removed_at"] = SyncDate::toIso(deviceNow_).toStdString();
    removed["updated_at"] = SyncDate::toIso(DateTime::now().add(std::chrono::seconds(5))).toStdString();
    pullRow(QStringLiteral("clinical_records"), removed);
    const int queuedBefore = outboxCount();
    c.change(*edit);
    notices_.clear();
    edit->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !notices_.isEmpty(); }));
    EXPECT_EQ(notices_, QStringList{c.notice});
    EXPECT_TRUE(waitUntil([&] { return openSheet() == nullptr; }));
    // The notice stands on the page, not on the sheet that closed.
    EXPECT_TRUE(waitUntil([&] { return noticeText(page_.get()) == c.notice; }));
    // Faded in, for the picture.
    waitUntil([&] {
      NoticeCard* card = SnackBarHost::of(page_->window())->current();
      auto* fade = card ? qobject_cast<QGraphicsOpacityEffect*>(card->graphicsEffect()) : nullptr;
      return fade && fade->opacity() >= 1.0;
    });
    const QString shots = testBuildDir() + QStringLiteral("/shots/chart");
    QDir().mkpath(shots);
    savePicture(page_->window()->grab(),
                shots + QStringLiteral("/finding_removed_elsewhere_%1.png").arg(c.fa ? u"fa" : u"en"));
    for (const ClinicalRecord& r : page_->cubit().state().records) EXPECT_NE(r.id, id);
    EXPECT_TRUE(row(id)->deleted);
    EXPECT_EQ(outboxCount(), queuedBefore);
    page_.reset();
  }
}

// A finding another device moved to another status while its edit sheet
// stood open (a status change makes the finding's next row): another value
// changed in the sheet lands on the finding as it stands, in that row; a
// status changed here too is refused, the page tells the status now beside
// the member's, the sheet closes and nothing is queued.
TEST_F(OdontogramPageTest, EditingAFindingWhoseStatusChangedOnAnotherDeviceEditsItAsItStands) {
  struct Case {
    const char* name;
    bool fa;
    std::function<void(EditFindingSheet&)> change;
    QString refusal;  // empty: the change lands
  };
  const Case cases[] = {
      {"another surface, in English", false,
       [](EditFindingSheet& e) { e.pickers()->surfaceChip(QStringLiteral("M"))->click(); }, QString()},
      {"another surface, in Persian", true,
       [](EditFindingSheet& e) { e.pickers()->surfaceChip(QStringLiteral("M"))->click(); }, QString()},
      {"a new status, in English", false,
       [](EditFindingSheet& e) { e.pickers()->statusChip(QStringLiteral("WATCH"))->click(); },
       QStringLiteral("This was changed on another device while you were editing it. Check it, then save again.\n"
                      "Status: now “\u2068Planned\u2069” — yours “\u2068Watch\u2069”")},
      {"a new status, in Persian", true,
       [](EditFindingSheet& e) { e.pickers()->statusChip(QStringLiteral("WATCH"))->click(); },
       QStringLiteral(
           "این مورد هنگام ویرایش شما روی دستگاه دیگری تغییر کرد. آن را بررسی کنید، سپس دوباره ذخیره "
           "کنید.\nوضعیت: اکنون «\u2068برنامه‌ریزی‌شده\u2069» — نوشتهٔ شما «\u2068تحت نظر\u2069»")},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString id = QStringLiteral("moved-%1").arg(++n);
    EditFindingSheet* edit = editSheetOfNewFinding(id, c.fa);
    ASSERT_TRUE(edit);

    // The other device's status change arrives with a pull while the sheet
    // is open: the finding's row removed at its moment, and the row after it.
    const DateTime at = DateTime::now().truncatedToSeconds();
    const QString next = ToothChartReconciler::findingIdAfter(id, at);
    Json moved = row(id)->toWire();
    moved["id"] = next.toStdString();
    moved["status"] = "PLANNED";
    moved["date_recorded"] = SyncDate::toIso(at).toStdString();
    moved["updated_at"] = SyncDate::toIso(at.add(std::chrono::seconds(5))).toStdString();
    pullRow(QStringLiteral("clinical_records"), moved);
    Json removed = row(id)->toWire();
    removed["deleted"] = true;
    removed["removed_at"] = SyncDate::toIso(at).toStdString();
    removed["updated_at"] = SyncDate::toIso(at.add(std::chrono::seconds(5))).toStdString();
    pullRow(QStringLiteral("clinical_records"), removed);
    const int queuedBefore = outboxCount();
    c.change(*edit);
    notices_.clear();
    edit->saveButton()->click();
    EXPECT_TRUE(waitUntil([&] { return openSheet() == nullptr; }));
    ASSERT_TRUE(row(next));
    if (c.refusal.isEmpty()) {
      EXPECT_TRUE(waitUntil([&] { return row(next)->surfaceId == u"M"; }));
      EXPECT_EQ(row(next)->status, "PLANNED");
      EXPECT_FALSE(row(next)->deleted);
      ASSERT_GT(outboxCount(), queuedBefore);
      EXPECT_EQ(jsonString(queued().back(), "id"), next);
      EXPECT_EQ(notices_.filter(QStringLiteral("error")), QStringList());
    } else {
      // The notice stands on the page, not on the sheet that closed.
      EXPECT_TRUE(waitUntil([&] { return !noticeText(page_.get()).isEmpty(); }));
      EXPECT_EQ(noticeText(page_.get()), c.refusal);
      waitUntil([&] {
        NoticeCard* card = SnackBarHost::of(page_->window())->current();
        auto* fade = card ? qobject_cast<QGraphicsOpacityEffect*>(card->graphicsEffect()) : nullptr;
        return fade && fade->opacity() >= 1.0;
      });
      const QString shots = testBuildDir() + QStringLiteral("/shots/chart");
      QDir().mkpath(shots);
      savePicture(page_->window()->grab(),
                  shots + QStringLiteral("/finding_status_changed_elsewhere_%1.png").arg(c.fa ? u"fa" : u"en"));
      EXPECT_EQ(row(next)->status, "PLANNED");
      EXPECT_EQ(row(next)->surfaceId, "O");
      EXPECT_EQ(outboxCount(), queuedBefore);
    }
    EXPECT_TRUE(row(id)->deleted);
    EXPECT_TRUE(waitUntil([&] {
      const auto& records = page_->cubit().state().records;
      return std::none_of(records.begin(), records.end(), [&](const ClinicalRecord& r) { return r.id == id; }) &&
             std::any_of(records.begin(), records.end(), [&](const ClinicalRecord& r) { return r.id == next; });
    }));
    page_.reset();
  }
}

}  // namespace
}  // namespace qiv::test
