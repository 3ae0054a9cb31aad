// The viewer's pure edit rules: the three-way merge of measurements, and the
// capture dates a film may be given.

#include "domain/imaging/film_edits.h"

#include "core/utils/clinic_clock.h"
#include "core/utils/device_zone.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// A length whose far end sits at `x`: a new x is a changed annotation.
ImageAnnotation lengthLine(const char* id, double x = 0.5) {
  // The near end stays at (0.1, 0.1) and the far end's y at 0.4, so two lines with the same id
  // differ in x alone. lengthLine("A") against lengthLine("A", 0.7) is therefore one annotation,
  // moved.
  return ImageAnnotation::length(QString::fromLatin1(id), NPoint{0.1, 0.1}, NPoint{x, 0.4});
}

QString describe(const QList<ImageAnnotation>& list) {
  QStringList out;
  for (const ImageAnnotation& a : list) out << a.id + u'@' + QString::number(a.points.at(1).x);
  return out.join(u' ');
}

TEST(AnnotationMerge, ChangesOnEitherSideSurviveAndDeletionsOfUnchangedOnesStick) {
  // base is the list both sides started from. A side has changed or deleted an annotation only in
  // comparison with base, so the same local and remote lists can merge differently under another
  // base.
  struct Case {
    const char* name;
    QList<ImageAnnotation> base, local, remote;
    QString merged;
  };
  // In the first row A moved here to 0.7 and B moved there to 0.8, while C and D are each new on
  // one side, so all four survive. With an empty base, a line found on one side counts as new
  // rather than deleted on the other, which is why L and R are both kept.
  const Case cases[] = {
      {"both sides change and add",
       {lengthLine("A"), lengthLine("B")},
       {lengthLine("A", 0.7), lengthLine("B"), lengthLine("C")},
       {lengthLine("A"), lengthLine("B", 0.8), lengthLine("D")},
       QStringLiteral("A@0.7 B@0.8 C@0.5 D@0.5")},
      {"deleted here, unchanged there", {lengthLine("A")}, {}, {lengthLine("A")}, QString()},
      {"deleted here, changed there: back, changed",
       {lengthLine("A")},
       {},
       {lengthLine("A", 0.9)},
       QStringLiteral("A@0.9")},
      {"unchanged here, deleted there", {lengthLine("A")}, {lengthLine("A")}, {}, QString()},
      {"changed here, deleted there: kept", {lengthLine("A")}, {lengthLine("A", 0.6)}, {}, QStringLiteral("A@0.6")},
      {"changed on both sides: this device's",
       {lengthLine("A")},
       {lengthLine("A", 0.6)},
       {lengthLine("A", 0.9)},
       QStringLiteral("A@0.6")},
      {"new on both sides under one id: this device's",
       {},
       {lengthLine("N", 0.2)},
       {lengthLine("N", 0.3)},
       QStringLiteral("N@0.2")},
      {"nothing stored before", {}, {lengthLine("L")}, {lengthLine("R")}, QStringLiteral("L@0.5 R@0.5")},
      {"order: this device's first, then theirs in their order",
       {},
       {lengthLine("B"), lengthLine("A")},
       {lengthLine("Z"), lengthLine("A"), lengthLine("Y")},
       QStringLiteral("B@0.5 A@0.5 Z@0.5 Y@0.5")},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(mergeAnnotations(c.base, c.local, c.remote)), c.merged) << c.name;
}

TEST(CaptureDates, APlausibleDateIsAtMostFiveMinutesAheadAndNotBefore1900) {
  const DateTime now = DateTime::utc(2024, 6, 1, 10, 0);
  struct Case {
    DateTime date;
    bool plausible;
  };
  // Both limits are inclusive: 300 seconds ahead passes and 301 does not, and the first minute of
  // 1900 passes while the last minute of 1899 does not. now is passed in, so the rows do not
  // depend on the day the test runs.
  const Case cases[] = {
      {now.add(std::chrono::minutes(4)), true},    {now.add(std::chrono::seconds(300)), true},
      {now.add(std::chrono::seconds(301)), false}, {now.add(std::chrono::minutes(6)), false},
      {DateTime::local(1900, 1, 1), true},         {DateTime::local(1899, 12, 31, 23, 59), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isPlausibleCaptureDate(c.date, now), c.plausible) << c.date.toIso8601String().toStdString();
}

// Puts the device in Berlin for the length of each test while the test sets the clinic's zone
// itself. With the two zones apart, a day worked out in the device's zone can come out differently
// from the clinic's day.
class CaptureDayTest : public ::testing::Test {
 protected:
  // The zone provider is static state of ClinicClock, so one left in place would carry over into
  // later tests in the same process.
  void TearDown() override { ClinicClock::setZoneProvider(nullptr); }
  DeviceZone device_{"Europe/Berlin"};
};

TEST_F(CaptureDayTest, APickedDayKeepsTheCapturesClinicTimeButNeverGoesPastNow) {
  ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
  // 10:00 in Tehran; the film was taken at 23:00 Tehran time some day.
  const DateTime now = ClinicClock::instant(DateTime::local(2024, 6, 1, 10, 0));
  // 23:00 is later in the day than now's 10:00. Moved to today, the capture would lie 13 hours
  // ahead, so the result is now itself; moved to 31 May it is already past and keeps 23:00.
  const DateTime taken = ClinicClock::instant(DateTime::local(2024, 5, 20, 23, 0));
  const DateTime today = ClinicClock::today(now);
  EXPECT_EQ(today, DateTime::local(2024, 6, 1));
  EXPECT_EQ(captureDateOnDay(today, now, taken), now);
  const DateTime yesterday = DateTime::local(2024, 5, 31);
  EXPECT_EQ(ClinicClock::wall(captureDateOnDay(yesterday, now, taken)), DateTime::local(2024, 5, 31, 23, 0));

  // Just after midnight in Tehran, while Berlin still has the day before.
  const DateTime late = ClinicClock::instant(DateTime::local(2024, 6, 2, 0, 20));
  // 00:20 in Tehran on 2 June is 22:50 in Berlin on 1 June. The capture's 00:10 is ten minutes
  // before now, so it is kept as it is and not cut back.
  const DateTime takenEarly = ClinicClock::instant(DateTime::local(2024, 5, 1, 0, 10));
  EXPECT_EQ(ClinicClock::today(late), DateTime::local(2024, 6, 2));
  EXPECT_EQ(ClinicClock::wall(captureDateOnDay(DateTime::local(2024, 6, 2), late, takenEarly)),
            DateTime::local(2024, 6, 2, 0, 10));

  // Tehran moved its clocks at midnight until 2022: 00:30 on 22 March 2021
  // never was; the picked day still holds the capture.
  const DateTime takenAtHalfPast = ClinicClock::instant(DateTime::local(2021, 1, 5, 0, 30));
  const DateTime gapDay = captureDateOnDay(DateTime::local(2021, 3, 22), now, takenAtHalfPast);
  EXPECT_EQ(ClinicClock::dayOf(gapDay), DateTime::local(2021, 3, 22));
  // The hour may be 0 or 1, so the test does not fix to which side of the gap the missing 00:30 is
  // moved, as long as the day stays 22 March.
  EXPECT_LE(ClinicClock::wall(gapDay).hour(), 1);
}

}  // namespace
}  // namespace qiv::test
