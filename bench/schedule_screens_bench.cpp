// The schedule's day grid: twelve chairs of thirty visits each, laid out from
// the day's visits and painted at 1920x1080 (what a new day or a pulled
// change costs the open grid), against filling the same area with the
// background, interleaved in the same run.
#include "data/session/clinic_config.h"
#include "domain/entities/status_codes.h"
#include "presentation/features/schedule/operatory_day_grid.h"

#include "bench_goal.h"

#include <QImage>
#include <QPainter>

namespace qiv::bench {
namespace {

using namespace std::chrono_literals;

constexpr int kChairs = 12;
constexpr int kPerChair = 30;
const QSize kScreen(1920, 1080);

// Thirty visits a chair from 07:00 to 22:00, some overlapping, some cancelled or missed.
QList<Appointment> dayOfVisits(const QStringList& chairs) {
  QList<Appointment> out;
  int serial = 0;
  for (const QString& chair : chairs) {
    DateTime at = DateTime::local(2027, 3, 10, 7, 0);
    for (int v = 0; v < kPerChair; ++v, ++serial) {
      Appointment a;
      a.id = QStringLiteral("v%1").arg(serial);
      a.patientId = QStringLiteral("p%1").arg(serial);
      a.operatoryId = chair;
      a.startTime = at;
      a.endTime = at.add(std::chrono::minutes(30 + 15 * (serial % 3)));
      a.visitStatus = serial % 11 == 0   ? VisitStatus::cancelled
                      : serial % 13 == 0 ? VisitStatus::noShow
                      : serial % 3 == 0  ? VisitStatus::confirmed
                                         : VisitStatus::scheduled;
      a.status = VisitStatus::toLegacy(a.visitStatus);
      Patient p;
      p.id = a.patientId;
      p.firstName = QStringLiteral("Patient");
      p.lastName = QString::number(serial);
      a.patient = p;
      out.append(a);
      // Every fourth visit overlaps the next one.
      at = serial % 4 == 0 ? at.add(15min) : at.add(30min);
    }
  }
  return out;
}

void buildAndPaintDayGrid() {
  ClinicConfig config;
  config.operatories.clear();
  for (int i = 1; i <= kChairs; ++i) config.operatories << QStringLiteral("Op %1").arg(i);
  config.dayStartHour = 7;
  config.dayEndHour = 22;
  const QList<Appointment> visits = dayOfVisits(config.operatories);
  OperatoryDayGrid grid(config);
  grid.resize(kScreen);
  DayGridCallbacks cb;
  cb.onOpen = [](const Appointment&) {};
  cb.onMove = [](const Appointment&, const DateTime&, const DateTime&) {};
  grid.setCallbacks(cb);
  QImage target(kScreen, QImage::Format_ARGB32_Premultiplied);
  const QColor background(0xfa, 0xf8, 0xf5);
  QWidget* canvas = grid.canvas();
  const bench::Paired paired = bench::interleave(
      31,
      [&] {
        // The page hands a new day; the grid lays it out and paints the chairs.
        grid.setData({DateTime::local(2027, 3, 10), visits, {}, {}});
        target.fill(background);
        canvas->render(&target, QPoint(), QRegion(0, 0, kScreen.width(), kScreen.height()), QWidget::DrawChildren);
      },
      [&] {
        QPainter p(&target);
        p.fillRect(target.rect(), background);
      });
  bench::report({QStringLiteral("day grid, 12 chairs x 30 visits, built and painted at 1920x1080"),
                 bench::millis(paired.subject), bench::millis(paired.baseline) + QStringLiteral(" (fill)"),
                 bench::ratioText(paired.ratio), QStringLiteral("< 16 ms (one frame)"), paired.subject.median < 0.016});
}
QIV_BENCH_GOAL(buildAndPaintDayGrid);

}  // namespace
}  // namespace qiv::bench
