// The summary band's chips: a figure whose source is not on this device says
// so in words, set in the body face; figures keep the numeric face.
#include "presentation/features/patient_profile/profile_cards.h"

#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/metric_chip.h"
#include "uikit/theme/orvane_theme_x.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace qiv {
namespace {

// The patient every summary band test shows: active, with no figures of her own.
Patient summaryBandPatient() {
  Patient patient;
  patient.id = QStringLiteral("p1");
  patient.firstName = QStringLiteral("Sara");
  patient.status = QStringLiteral("active");
  return patient;
}

TEST(SummaryBandTest, NotAvailableIsWordsInTheBodyFaceAndFiguresKeepTheNumericFace) {
  for (const bool fa : {false, true}) {
    SCOPED_TRACE(fa);
    const QLocale locale = fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English);
    AppTheme::instance().setTheme(OrvaneTheme::light(locale));
    SummaryBand band(ProfileLinks{}, [] { return DateTime::local(2026, 6, 1); });
    band.setLocale(locale);
    band.setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
    band.resize(760, 260);
    band.show();

    Patient patient = summaryBandPatient();
    patient.lastName = QStringLiteral("Ahmadi");
    ProfileFiguresState figures;
    figures.balance.kind = FigureKind::unavailable;
    figures.lastVisit.kind = FigureKind::ready;  // none yet: a dash
    figures.openValue.kind = FigureKind::unavailable;
    figures.acceptedValue.kind = FigureKind::unavailable;
    figures.pendingClaims = {FigureKind::ready, 2};
    band.showPatient(patient, figures);  // the next visit stays pending
    test::settleEvents();                // laid out

    const QString words = fa ? QStringLiteral("در دسترس نیست") : QStringLiteral("Not available");
    const QStringList expected{
        words, QStringLiteral("—"), QStringLiteral("–"), words, words, fa ? QStringLiteral("۲") : QStringLiteral("2")};
    ASSERT_EQ(band.chips().size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
      const MetricChip* chip = band.chips()[i];
      SCOPED_TRACE(chip->shownValue().toStdString());
      EXPECT_EQ(chip->shownValue(), expected[i]);
      const bool isWords = expected[i] == words;
      EXPECT_EQ(chip->valueKind(), isWords ? MetricChip::ValueKind::text : MetricChip::ValueKind::figure);
      EXPECT_EQ(chip->valueFont(), OrvaneThemeX::font(chip, isWords ? &OrvaneText::bodyStrong : &OrvaneText::kpiValue));
      // The chips stand as tall whichever face their value takes.
      EXPECT_GT(chip->height(), 0);
      EXPECT_EQ(chip->height(), band.chips().first()->height());
    }
    const QString dir = qiv::test::testBuildDir() + QStringLiteral("/../shots");
    QDir().mkpath(dir);
    test::savePicture(band.grab(),
                      dir + (fa ? QStringLiteral("/summary_band_fa.png") : QStringLiteral("/summary_band_en.png")));
  }
  AppTheme::instance().setTheme(OrvaneTheme::light(QLocale(QLocale::English)));
}

TEST(SummaryBandTest, ARebuildInsideTheAppsStyleSheetWalkDeletesNoChipTheWalkHolds) {
  // The app-wide style sheet of a theme change widens the scroll bar, the
  // band is resized from inside the toolkit's walk over every widget, and
  // rebuilds: its old chips must outlive the walk.
  AppTheme::instance().setTheme(OrvaneTheme::light(QLocale(QLocale::English)));
  // Before the area, so they outlive the chips it deletes at the end.
  bool inWalk = false;
  int deletedInWalk = 0;
  QScrollArea area;
  area.setWidgetResizable(true);
  area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* band = new SummaryBand(ProfileLinks{}, [] { return DateTime::local(2026, 6, 1); });
  band->setLocale(QLocale(QLocale::English));
  area.setWidget(band);
  area.resize(760, 200);
  area.show();
  band->showPatient(summaryBandPatient(), ProfileFiguresState{});
  test::settleEvents();
  const QList<MetricChip*> before = band->chips();
  ASSERT_FALSE(before.isEmpty());
  const int widthBefore = before.first()->maximumWidth();
  for (MetricChip* chip : before) QObject::connect(chip, &QObject::destroyed, [&] { deletedInWalk += inWalk ? 1 : 0; });
  inWalk = true;
  qApp->setStyleSheet(QStringLiteral("QScrollBar:vertical{width:40px}"));
  inWalk = false;
  ASSERT_EQ(band->chips(), before);
  for (MetricChip* chip : before)
    EXPECT_LT(chip->maximumWidth(), widthBefore) << "the narrower band laid its chips out again inside the walk";
  EXPECT_EQ(deletedInWalk, 0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  qApp->setStyleSheet(QString());
}

TEST(SummaryBandTest, ABandTallerThanItsScrollAreaSettlesWithTheScrollBarShown) {
  // Too tall for the area in any face: the scroll bar is needed, and takes
  // its width from the band. The band must come to rest there, its chips made
  // once, not be made anew whenever the bar comes or goes.
  AppTheme::instance().setTheme(OrvaneTheme::light(QLocale(QLocale::English)));
  for (const bool fa : {false, true}) {
    SCOPED_TRACE(fa);
    int deleted = 0;  // before the area, so it outlives the chips the area deletes
    QScrollArea area;
    area.setWidgetResizable(true);
    auto* band = new SummaryBand(ProfileLinks{}, [] { return DateTime::local(2026, 6, 1); });
    band->setLocale(fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English));
    band->setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
    area.setWidget(band);
    area.resize(340, 120);
    area.show();
    band->showPatient(summaryBandPatient(), ProfileFiguresState{});
    test::settleEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<MetricChip*> shown = band->chips();
    ASSERT_FALSE(shown.isEmpty());
    for (MetricChip* chip : shown) QObject::connect(chip, &QObject::destroyed, [&] { ++deleted; });
    test::settleEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(band->chips(), shown);
    EXPECT_TRUE(area.verticalScrollBar()->isVisible());
    EXPECT_EQ(band->width(), area.viewport()->width());
  }
}

}  // namespace
}  // namespace qiv
