// The chart page as a dentist uses it, offscreen and driven by events: quick
// charting on the arches, a planned crown completed in the tooth editor, last
// year's chart from the history menu, undo, and the PDF read back.
// The store's headers come first: their unqualified qHash calls must not meet
// the chart's own qHash overload.
#include "support/chart_store_fixture.h"

#include "chart_fakes.h"
#include "domain/charting/dental_constants.h"
#include "presentation/features/chart/odontogram_page.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTest>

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
    OdontogramPageOptions options;
    options.patientName = QStringLiteral("Sara Karimi");
    options.pdfExport = exporter_;
    options.clinicNumbering = [this] { return clinicNumbering_; };
    options.mayChangeClinicSettings = [this] { return mayChangeSettings_; };
    options.saveClinicNumbering = [this](ToothNumberingSystem n) -> QCoro::Task<> {
      saved_.push_back(n);
      clinicNumbering_ = n;
      co_return;
    };
    page_ = std::make_unique<OdontogramPage>(
        QStringLiteral("patient-1"),
        OdontogramDeps{*repo_, rights_, nullptr, nullptr, &session_,
                       [this] { return QStringLiteral("row-%1").arg(++ids_, 3, 10, QChar(u'0')); },
                       [this] { return clock_ = clock_.add(std::chrono::seconds(1)); }},
        std::move(options));
    page_->resize(1280, 860);
    page_->show();
    ASSERT_TRUE(waitUntil([&] {
      const auto& s = page_->cubit().state();
      return !s.loading && s.history && s.scopeKnown;
    }));
  }
  void TearDown() override {
    page_.reset();
    setLanguage(false);
    ChartStoreFixture::TearDown();
  }

  void setLanguage(bool fa) {
    const QLocale locale =
        fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English, QLocale::UnitedStates);
    QLocale::setDefault(locale);
    AppTheme::instance().setTheme(OrvaneTheme::light(locale));
    if (page_) {
      page_->setLocale(locale);
      page_->setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
    }
  }

  void shoot(const QString& name) {
    const QString dir = QStringLiteral(QIV_TEST_BUILD_DIR "/shots/chart");
    QDir().mkpath(dir);
    for (bool fa : {false, true}) {
      setLanguage(fa);
      QApplication::processEvents();
      page_->grab().save(dir +
                         QStringLiteral("/%1_%2.png").arg(name, fa ? QStringLiteral("fa") : QStringLiteral("en")));
    }
    setLanguage(false);
    QApplication::processEvents();
  }

  QStringList live() const {
    QStringList out;
    for (const auto& r : page_->cubit().state().records)
      out << QString::number(r.toothNumber) + u'/' + r.conditionCode + u'/' + r.surfaceId + u'/' + r.status;
    out.sort();
    return out;
  }
  bool waitFor(const QStringList& wanted) {
    return waitUntil([&] { return live() == wanted; }, std::chrono::seconds(5));
  }
  void tap(int fdi, const QString& surface) {
    QTest::mouseClick(page_->chart(), Qt::LeftButton, {}, page_->chart()->pointOf(fdi, surface).toPoint());
  }
  void pick(const char* comboName, const QVariant& data) {
    auto* box = page_->findChild<QComboBox*>(QString::fromLatin1(comboName));
    ASSERT_TRUE(box);
    const int at = box->findData(data);
    ASSERT_GE(at, 0) << data.toString().toStdString();
    box->setCurrentIndex(at);
    Q_EMIT box->activated(at);
  }
  template <typename W>
  W* named(const char* name) {
    return page_->findChild<W*>(QString::fromLatin1(name));
  }

  FakeRights rights_;
  ToothNumberingSystem clinicNumbering_ = ToothNumberingSystem::fdi;
  bool mayChangeSettings_ = true;
  std::vector<ToothNumberingSystem> saved_;
  int ids_ = 0;
  DateTime clock_ = DateTime::local(2023, 4, 10, 10, 0);
  QTemporaryDir out_;
  std::shared_ptr<PdfExport> exporter_;
  std::unique_ptr<OdontogramPage> page_;
};

TEST_F(OdontogramPageTest, ADentistChartsCompletesLooksBackUndoesAndExports) {
  // Last year: caries found on 16 O.
  page_->setPalette(QStringLiteral("CARIES"), QStringLiteral("EXISTING"));
  tap(16, QStringLiteral("O"));
  ASSERT_TRUE(waitFor({"16/CARIES/O/EXISTING"}));

  // Today: a filling on 16 MO and a crown planned on 36, by tapping surfaces.
  clock_ = DateTime::local(2024, 5, 1, 9, 0);
  page_->setPalette(QStringLiteral("COMPOSITE"), QStringLiteral("COMPLETED"));
  tap(16, QStringLiteral("M"));
  ASSERT_TRUE(waitFor({"16/CARIES/O/EXISTING", "16/COMPOSITE/M/COMPLETED"})) << live().join(u' ').toStdString();
  tap(16, QStringLiteral("O"));
  ASSERT_TRUE(waitUntil([&] { return live().contains(QStringLiteral("16/COMPOSITE/O/COMPLETED")); }));
  page_->setPalette(QStringLiteral("CROWN"), QStringLiteral("PLANNED"));
  tap(36, QStringLiteral("B"));
  ASSERT_TRUE(waitUntil([&] { return live().contains(QStringLiteral("36/CROWN/WHOLE/PLANNED")); }));
  EXPECT_EQ(page_->selectedTooth(), 36);  // the tooth just charted opens beside the chart
  shoot(QStringLiteral("quick_charting"));

  // Browsing: a tap opens the tooth; the crown is completed in the editor.
  page_->findChild<QCheckBox*>()->click();
  EXPECT_FALSE(page_->findChild<QCheckBox*>()->isChecked());
  tap(36, QStringLiteral("O"));
  auto* list = named<QListWidget>("toothFindings");
  ASSERT_TRUE(waitUntil([&] { return list->count() == 1; }));
  list->setCurrentRow(0);
  ASSERT_TRUE(named<QPushButton>("toothComplete")->isEnabled());
  named<QPushButton>("toothComplete")->click();
  ASSERT_TRUE(waitUntil([&] { return live().contains(QStringLiteral("36/CROWN/WHOLE/COMPLETED")); }));
  EXPECT_FALSE(live().contains(QStringLiteral("36/CROWN/WHOLE/PLANNED")));
  shoot(QStringLiteral("tooth_editor"));

  // Editing a finding: last year's caries on 16 is put under watch.
  tap(16, QStringLiteral("O"));
  ASSERT_TRUE(waitUntil([&] { return list->count() == 3; }));
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text().startsWith(QStringLiteral("Caries"))) list->setCurrentRow(i);
  ASSERT_TRUE(list->currentItem());
  pick("toothStatus", QStringLiteral("WATCH"));
  named<QPushButton>("toothSave")->click();
  ASSERT_TRUE(waitUntil([&] { return live().contains(QStringLiteral("16/CARIES/O/WATCH")); }));
  EXPECT_FALSE(live().contains(QStringLiteral("16/CARIES/O/EXISTING")));

  // Last year's chart: the history menu offers the day; the banner says so and
  // the chart shows only what stood then.
  auto* history = named<QComboBox>("chartHistory");
  ASSERT_GE(history->count(), 3);  // today and two clinic days
  const int lastYear = history->count() - 1;
  history->setCurrentIndex(lastYear);
  Q_EMIT history->activated(lastYear);
  EXPECT_TRUE(named<QWidget>("chartHistoryBanner")->isVisible());
  ASSERT_EQ(page_->cubit().state().asOfRecords().size(), 1u);
  EXPECT_EQ(page_->cubit().state().asOfRecords()[0].conditionCode, QStringLiteral("CARIES"));
  EXPECT_FALSE(named<QPushButton>("toothAdd")->isVisible());  // the past is read only
  shoot(QStringLiteral("history"));
  page_->findChild<QWidget*>(QStringLiteral("chartHistoryBanner"))->findChild<QPushButton*>()->click();
  EXPECT_FALSE(page_->cubit().state().asOf);

  // Undo: the filling on M is removed in the editor, then put back.
  tap(16, QStringLiteral("O"));
  ASSERT_TRUE(waitUntil([&] { return list->count() == 3; }));
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text().startsWith(QStringLiteral("Composite, Mesial"))) list->setCurrentRow(i);
  ASSERT_TRUE(list->currentItem());
  named<QPushButton>("toothRemove")->click();
  ASSERT_TRUE(waitUntil([&] { return !live().contains(QStringLiteral("16/COMPOSITE/M/COMPLETED")); }));
  auto* undo = named<QPushButton>("chartUndo");
  ASSERT_TRUE(waitUntil([&] { return undo->isVisible(); }));
  undo->click();
  ASSERT_TRUE(waitUntil([&] { return live().contains(QStringLiteral("16/COMPOSITE/M/COMPLETED")); }));
  EXPECT_TRUE(waitUntil([&] { return !undo->isVisible(); }));

  // The PDF, read back.
  named<QPushButton>("chartExport")->click();
  ASSERT_TRUE(waitUntil([&] { return !page_->lastExport().isEmpty(); }, std::chrono::seconds(20)));
  QProcess text;
  text.start(QStringLiteral("pdftotext"), {page_->lastExport(), QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(20000));
  const QString body = QString::fromUtf8(text.readAllStandardOutput());
  for (const char* expected :
       {"Tooth chart", "Sara Karimi", "Tooth 16, Composite, Mesial, Completed",
        "Tooth 16, Composite, Occlusal, Completed", "Tooth 36, Crown, Completed", "Tooth 16, Caries, Occlusal, Watch"})
    EXPECT_TRUE(body.contains(QString::fromLatin1(expected))) << expected << "\n" << body.toStdString();
  QProcess info;
  info.start(QStringLiteral("pdfinfo"), {page_->lastExport()});
  ASSERT_TRUE(info.waitForFinished(20000));
  EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QStringLiteral("Pages:")));
}

TEST_F(OdontogramPageTest, AChartThatCannotBeChangedOffersNoQuickChartingAndTwiceTappedSurfaceOffersUndo) {
  page_->setPalette(QStringLiteral("CARIES"), QStringLiteral("PLANNED"));
  tap(46, QStringLiteral("O"));
  ASSERT_TRUE(waitFor({"46/CARIES/O/PLANNED"}));
  QStringList notices;
  QObject::connect(page_.get(), &OdontogramPage::reported, [&](const QString& text, bool) { notices << text; });
  tap(46, QStringLiteral("O"));  // the same condition again takes it off
  ASSERT_TRUE(waitFor({}));
  EXPECT_TRUE(notices.contains(QStringLiteral("Removed from tooth 46"))) << notices.join(u'|').toStdString();
  EXPECT_TRUE(page_->canUndo());
  runTask(page_->undo());
  ASSERT_TRUE(waitFor({"46/CARIES/O/PLANNED"}));

  // Without the right to write, the palette gives way to the filter and the
  // notice says why; a tap opens the tooth instead of charting.
  rights_.can = false;
  page_->setQuickMode(true);
  EXPECT_TRUE(named<QLabel>("chartReadOnly")->isVisible());
  EXPECT_FALSE(page_->findChild<QCheckBox*>()->isVisible());
  tap(46, QStringLiteral("M"));
  EXPECT_EQ(page_->selectedTooth(), 46);
  EXPECT_EQ(live(), QStringList{"46/CARIES/O/PLANNED"});
  shoot(QStringLiteral("read_only"));

  // A medium window: the selected tooth's editor moves under the chart, and
  // the arches are drawn at the readable scale in a sideways scroll.
  page_->resize(700, 860);
  QApplication::processEvents();
  auto* editor = named<QWidget>("toothEditor");
  ASSERT_TRUE(editor->isVisible());
  EXPECT_GT(editor->mapTo(page_.get(), QPoint(0, 0)).y(),
            page_->chart()->mapTo(page_.get(), QPoint(0, page_->chart()->height())).y());
  EXPECT_TRUE(named<QWidget>("chartZoomIn")->isVisible());
  EXPECT_DOUBLE_EQ(page_->chart()->scale(), 1.375);
  shoot(QStringLiteral("medium"));
}

TEST_F(OdontogramPageTest, TheFilterNarrowsTheChartWhileBrowsingAndQuickChartingClearsIt) {
  page_->setPalette(QStringLiteral("CARIES"), QStringLiteral("PLANNED"));
  tap(46, QStringLiteral("O"));
  page_->setPalette(QStringLiteral("AMALGAM"), QStringLiteral("EXISTING"));
  tap(47, QStringLiteral("O"));
  ASSERT_TRUE(waitFor({"46/CARIES/O/PLANNED", "47/AMALGAM/O/EXISTING"}));
  page_->setQuickMode(false);
  pick("chartFilter", QStringLiteral("PLANNED"));
  auto* list = named<QListWidget>("chartFindings");
  ASSERT_EQ(list->count(), 1);
  EXPECT_TRUE(list->item(0)->text().startsWith(QStringLiteral("Tooth 46, Caries")));
  page_->setQuickMode(true);
  EXPECT_FALSE(page_->cubit().state().filterStatus);
  EXPECT_EQ(list->count(), 2);
}

TEST_F(OdontogramPageTest, SwitchingNumberingOffersTheClinicChangeOnceAndOnlyToThoseWhoMayMakeIt) {
  QStringList notices;
  QObject::connect(page_.get(), &OdontogramPage::reported, [&](const QString& text, bool) { notices << text; });
  pick("chartNumbering", 1);  // Universal
  pick("chartNumbering", 0);  // back to the clinic's FDI: no offer
  EXPECT_EQ(notices, QStringList{"Universal numbering on this chart only."});
  EXPECT_EQ(DentalConstants::toothLabel(16, ToothNumberingSystem::universal), QStringLiteral("3"));

  runTask(page_->saveClinicNumbering(ToothNumberingSystem::universal));
  EXPECT_EQ(saved_, std::vector{ToothNumberingSystem::universal});
  EXPECT_EQ(notices.last(), QStringLiteral("Every chart now uses Universal numbering."));

  notices.clear();
  mayChangeSettings_ = false;
  pick("chartNumbering", 0);  // FDI now differs from the clinic's, but the member may not change it
  EXPECT_TRUE(notices.isEmpty());
}

}  // namespace
}  // namespace qiv::test
