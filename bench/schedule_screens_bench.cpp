// What the schedule's screens make a user wait for, each against a baseline
// doing the same work without them, interleaved in the same run:
// - the day grid: twelve chairs of thirty visits each, laid out from the
//   day's visits and painted at 1920x1080 (what a new day or a pulled change
//   costs the open grid), against filling the same area with the background;
// - the week agenda paged to a week of a clinic year of 60,000 visits in the
//   real store, its seven days laid out and painted, against a plain read of
//   that week's rows;
// - the free-slot sheet over a clinic of 20,000 patients, a clinic year of
//   visits, a booked ten-chair week and 2,000 waiting requests, from opening
//   to its ranked list painted, against a plain read of the rows it ranks.
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "data/analytics/local_operations_service.h"
#include "data/appointments/offline_appointment_repository.h"
#include "data/local/connection.h"
#include "data/local/tables/appointments_table.h"
#include "data/session/clinic_config.h"
#include "domain/entities/status_codes.h"
#include "presentation/features/schedule/gap_fill_sheet.h"
#include "presentation/features/schedule/operatory_day_grid.h"
#include "presentation/features/schedule/schedule_week.h"
#include "presentation/features/schedule/week_agenda_page.h"
#include "presentation/features/schedule/week_day_tiles.h"
#include "support/operations_seed.h"

#include "bench_goal.h"
#include "bench_patients.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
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
  cb.onMove = [](const Appointment&, const DateTime&, const DateTime&, const QString&) {};
  grid.setCallbacks(cb);
  QImage target(kScreen, QImage::Format_ARGB32_Premultiplied);
  const QColor background(0xfa, 0xf8, 0xf5);
  QWidget* canvas = grid.canvas();
  const bench::Paired paired = bench::interleave(
      31,
      [&] {
        // The page hands a new day; the grid lays it out and paints the chairs.
        grid.setData({DateTime::local(2027, 3, 10), visits, {}, {}, {}, {}});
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

// A plain read of a query's rows, each value taken out.
int plainRows(BenchDevice& device, const QString& sql, const SqlParams& args = {}) {
  return device.run([sql, args](Connection& c) {
    int n = 0;
    c.query(sql, args, [&n](const ResultRow& r) {
      for (int i = 0; i < r.columnCount(); ++i) benchmark::DoNotOptimize(r.value(i));
      ++n;
    });
    return n;
  });
}

// Goal: paging to a week shows its seven days within one frame (16 ms) of
// reading the week's rows.
void weekAgendaOfAClinicYear() {
  BenchDevice device;
  device.fillRoster(4000);
  const DateTime yearStart = DateTime::local(2025, 1, 1);
  device.fillVisitYear(60000, 10, yearStart, QStringLiteral("r-"));
  AppointmentChangeListeners listeners;
  OfflineAppointmentRepository visits(*device.db, *device.engine, device.session, *device.permissions, listeners);
  WeekAgendaServices services;
  services.appointments = &visits;
  WeekAgendaPage page(services, QDate(2025, 6, 11));
  page.resize(1920, 1080);
  page.show();
  if (!spinUntil([&] { return page.shown() == u"week"; }))
    return report({QStringLiteral("week agenda"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                   QStringLiteral("the first week never showed"), false});
  // Paints of the days' tiles: a week is timed to the frame the page draws
  // once it is in, not to a repaint forced on top of that frame.
  struct TilePaints : QObject {
    int count = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint && qobject_cast<WeekDayTiles*>(watched)) ++count;
      return false;
    }
  } paints;
  qApp->installEventFilter(&paints);
  int step = 1;
  int listed = 0;
  const Paired paired = interleave(
      21,
      [&] {
        // Forth and back between two weeks of the same busy month.
        page.shift(step);
        step = -step;
        const int before = paints.count;
        spinUntil([&] { return page.days().has_value(); });
        spinUntil([&] { return paints.count > before; });
        listed = 0;
        for (const QList<Appointment>& day : *page.days()) listed += int(day.size());
      },
      [&] {
        // The week's rows and their patients' rows, as the repository reads them, each value taken out.
        const QDate first = page.weekStart();
        const qint64 from = ClinicClock::dayStart(ScheduleWeek::midnightOf(first)).secondsSinceEpoch();
        const qint64 to = ClinicClock::dayStart(ScheduleWeek::midnightOf(first.addDays(7))).secondsSinceEpoch();
        benchmark::DoNotOptimize(device.run([from, to](Connection& c) {
          QStringList ids;
          QSet<QString> seen;
          int n = 0;
          c.query(QStringLiteral("SELECT * FROM appointments WHERE deleted = 0 AND start_time >= ? AND start_time < ? "
                                 "ORDER BY start_time"),
                  {from, to}, [&](const ResultRow& r) {
                    for (int i = 0; i < r.columnCount(); ++i) benchmark::DoNotOptimize(r.value(i));
                    const QString patient = r.text(1);
                    if (!seen.contains(patient)) {
                      seen.insert(patient);
                      ids.append(patient);
                    }
                    ++n;
                  });
          for (qsizetype at = 0; at < ids.size(); at += 500) {
            const QStringList slice = ids.mid(at, 500);
            SqlParams values(slice.cbegin(), slice.cend());
            c.query(QStringLiteral("SELECT * FROM patients WHERE id IN (") +
                        QStringList(slice.size(), QStringLiteral("?")).join(u',') + u')',
                    values, [&](const ResultRow& r) {
                      for (int i = 0; i < r.columnCount(); ++i) benchmark::DoNotOptimize(r.value(i));
                    });
          }
          return n;
        }));
      });
  qApp->removeEventFilter(&paints);
  // The page's own work: the medians' difference.
  const double over = paired.subject.median - paired.baseline.median;
  report({QStringLiteral("week agenda of a 60,000-visit year, one week (%1 visits) laid out and painted").arg(listed),
          millis(paired.subject), millis(paired.baseline) + QStringLiteral(" (read)"), ratioText(paired.ratio),
          QStringLiteral("< 16 ms over the read (one frame): %1 ms").arg(over * 1000, 0, 'f', 1),
          listed > 1000 && over < 0.016});
}
QIV_BENCH_GOAL(weekAgendaOfAClinicYear);

// Goal: the ranked list of a freed slot within a quarter of a second of
// opening the sheet, and within 6x a plain read of the rows it ranks.
void freeSlotSheetOfABusyClinic() {
  BenchDevice device;
  const DateTime now = DateTime::now();
  device.run([now](Connection& c) {
    test::seedClinic(c, {20'000, 60'000, 2'000}, now);
    // The seed waits for 200; the rest of the 2,000 waiting requests.
    test::OperationsSeed seed(c);
    for (int i = 200; i < 2000; ++i)
      seed.request(QStringLiteral("wait-%1").arg(i), QStringLiteral("p%1").arg((i * 13) % 20'000),
                   i % 10 ? QStringLiteral("normal") : QStringLiteral("urgent"), QStringLiteral("staff"), {},
                   QStringLiteral("Cleaning"));
    return 0;
  });
  // Next week, its ten chairs booked back to back.
  const DateTime tomorrow = ClinicClock::today(now.add(std::chrono::hours(24)));
  device.fillVisitYear(10 * 24 * 6, 10, tomorrow, QStringLiteral("p"));
  OperationsDeps deps;
  deps.settings = [] { return OperationsSettings{}; };
  deps.viewer = [] { return OperationsViewer{}; };
  LocalOperationsService operations(*device.db, std::move(deps));
  GapFillServices services;
  services.operations = &operations;
  services.clock = [now] { return now; };
  const DateTime slot = ClinicClock::instant(DateTime::local(tomorrow.year(), tomorrow.month(), tomorrow.day(), 10));
  int ranked = 0;
  QString shown;
  // The sheet is timed to the frame that first shows its top row: the frame
  // it draws on its own once the list is in, not a repaint forced on top.
  struct TopRowPaints : QObject {
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint && watched->objectName() == u"gap-fill-row-0") painted = true;
      return false;
    }
  } paints;
  qApp->installEventFilter(&paints);
  const Paired paired = interleave(
      11,
      [&] {
        GapFillPanel panel(services, 45, QStringLiteral("Op 2"), slot, nullptr);
        panel.resize(680, 900);
        panel.show();
        bool done = false;
        paints.painted = false;
        QObject::connect(&panel, &GapFillPanel::loaded, [&done] { done = true; });
        startDetached(panel.reload(), QStringLiteral("Bench"), QStringLiteral("free slot"));
        if (!spinUntil([&] { return done && (panel.shown() != u"list" || paints.painted); }))
          qFatal("the free-slot sheet never drew its list");
        ranked = int(panel.candidates().size());
        shown = panel.shown();
      },
      [&] {
        benchmark::DoNotOptimize(
            plainRows(device, QStringLiteral("SELECT * FROM appointment_requests WHERE deleted = 0 AND "
                                             "status = 'waiting'")));
        benchmark::DoNotOptimize(plainRows(
            device, QStringLiteral("SELECT id, first_name, last_name, status FROM patients WHERE deleted = 0")));
        benchmark::DoNotOptimize(plainRows(
            device, QStringLiteral("SELECT patient_id, start_time, status, visit_status, confirmation_status FROM "
                                   "appointments WHERE deleted = 0")));
      });
  qApp->removeEventFilter(&paints);
  report({QStringLiteral("free-slot sheet, 20,000 patients, 2,000 waiting, opened to its ranked list (%1)").arg(ranked),
          millis(paired.subject), millis(paired.baseline) + QStringLiteral(" (read)"), ratioText(paired.ratio),
          QStringLiteral("< 250 ms and < 6x the plain read"),
          shown == u"list" && ranked > 1000 && paired.subject.median < 0.250 && paired.ratio.median < 6});
}
QIV_BENCH_GOAL(freeSlotSheetOfABusyClinic);

}  // namespace
}  // namespace qiv::bench
