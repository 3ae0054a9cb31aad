// The front desk's day. The flow board of 150 visits in a clinic of 20,000
// patients with their tags, from a new list of the day to a drawn board,
// against the plain read of the same rows (visits with their patients, and
// those patients' tags); the day sheet of 300 visits against the same table
// written by the report PDF helper. Both interleaved in one run.
#include "core/utils/app_date.h"
#include "data/appointments/offline_appointment_repository.h"
#include "data/local/connection.h"
#include "data/local/tables/appointments_table.h"
#include "data/local/tables/patient_tags_table.h"
#include "data/patients/offline_patient_tag_repository.h"
#include "data/sync/sync_timers.h"
#include "domain/entities/status_codes.h"
#include "presentation/features/board/board_card.h"
#include "presentation/features/board/flow_board_page.h"
#include "presentation/features/today/day_sheet_pdf.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/report_pdf.h"
#include "uikit/theme/orvane_theme_x.h"

#include "bench_goal.h"
#include "bench_patients.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>

namespace qiv::bench {
namespace {

using namespace std::chrono_literals;

constexpr int kRoster = 20000;
constexpr int kBoardVisits = 150;
constexpr int kSheetVisits = 300;
const DateTime kDay = DateTime::local(2027, 3, 10);

// A clock that stands at ten on the benchmark's day; its timers are Qt's.
class StillMorning : public QtSyncTimers {
 public:
  DateTime now() const override { return kDay.add(10h); }
};

void boardDrawn() {
  BenchDevice device;
  device.fillRoster(kRoster);
  // Every third patient has one or two tags; the day's visits spread over eight chairs.
  const QString clinic = device.session.clinicId;
  device.run([clinic](Connection& c) {
    c.transaction([&](Connection& t) {
      for (int i = 0; i < kRoster; i += 3) {
        const QString patient = QStringLiteral("r-%1").arg(i);
        t.insert(PatientTagsCompanion::insert(QStringLiteral("t-%1").arg(i), patient, QStringLiteral("VIP"), kDay,
                                              clinic, kDay));
        if (i % 2 == 0)
          t.insert(PatientTagsCompanion::insert(QStringLiteral("t2-%1").arg(i), patient, QStringLiteral("Anxious"),
                                                kDay, clinic, kDay));
      }
      for (int v = 0; v < kBoardVisits; ++v) {
        const DateTime at = kDay.add(std::chrono::hours(8) + std::chrono::minutes(5 * (v / 8)));
        auto row = AppointmentsCompanion::insert(QStringLiteral("v%1").arg(v), QStringLiteral("r-%1").arg(v * 97), at,
                                                 at.add(30min), QStringLiteral("Op %1").arg(v % 8 + 1), clinic, at, at);
        row.visitStatus = v % 5 == 0   ? VisitStatus::arrived
                          : v % 7 == 0 ? VisitStatus::inChair
                                       : VisitStatus::scheduled;
        if (v % 5 == 0) row.arrivedAt = at;
        row.confirmationStatus = v % 9 == 0 ? QStringLiteral("declined") : QStringLiteral("sent");
        t.insert(row);
      }
    });
  });
  AppointmentChangeListeners listeners;
  OfflineAppointmentRepository visits(*device.db, *device.engine, device.session, *device.permissions, listeners);
  OfflinePatientTagRepository tags(*device.db, *device.engine, device.session, *device.permissions);

  FlowBoardDeps deps;
  deps.appointments = &visits;
  deps.tags = &tags;
  deps.chairs = [] {
    QStringList chairs;
    for (int i = 1; i <= 8; ++i) chairs << QStringLiteral("Op %1").arg(i);
    return chairs;
  };
  deps.canSchedule = [] { return true; };
  deps.allowsLocation = [](const QString&) { return true; };
  deps.timers = std::make_shared<StillMorning>();
  FlowBoardPage page(deps);
  page.resize(1920, 1080);
  page.show();
  // The waits sleep until something arrives, as the app's loop does: a loop
  // that polls takes a core from the store's thread whose work it waits for.
  const auto waitForBoard = [&] {
    const int before = page.listsShown();
    if (!spinUntil([&] {
          return page.listsShown() != before && page.bodyState() == u"board" &&
                 page.cardsOf(QStringLiteral("Op 1")).size() == kBoardVisits / 8 + 1;
        }))
      qFatal("the board never showed the day");
  };
  if (!spinUntil([&] { return page.bodyState() == u"board"; })) qFatal("the board never showed the day");
  // The board is drawn into one kept picture, as the window's backing store
  // keeps its own: a fresh 8 MB picture for every turn (what grab() makes)
  // timed its first fill and page faults, which no frame of the app pays.
  // The page paints its whole ground, so each turn paints over the last.
  QPixmap frame(page.size() * page.devicePixelRatio());
  if (frame.isNull()) qFatal("no picture to draw the board into");
  frame.setDevicePixelRatio(page.devicePixelRatio());
  frame.fill(Qt::transparent);
  // Through QWidget: the page's own render() lays out its cards again.
  const auto draw = [&] { static_cast<QWidget&>(page).render(&frame); };
  // QIV_BOARD_PARTS=1 prints the two halves of a turn: the list taken in, and the frame painted.
  if (qEnvironmentVariableIsSet("QIV_BOARD_PARTS")) {
    for (int i = 0; i < 3; ++i) {
      QElapsedTimer t;
      t.start();
      page.refresh();
      waitForBoard();
      const qint64 list = t.elapsed();
      t.restart();
      draw();
      const qint64 grab = t.elapsed();
      t.restart();
      page.tick();
      qInfo("list %lld ms, grab %lld ms, a redraw of the same list %lld ms", list, grab, t.elapsed());
    }
  }
  const Paired paired = interleave(
      21,
      [&] {
        // A new list of the day (as after a write) reaches the board, which
        // reads the tags again and draws every card in place.
        page.refresh();
        waitForBoard();
        draw();
      },
      [&] {
        const QList<Appointment> day = runTask(visits.getAppointmentsForDate(kDay), 10min);
        QStringList patients;
        for (const Appointment& a : day) patients.append(a.patientId);
        const QHash<QString, QList<PatientTag>> theirs = runTask(tags.getTagsForPatients(patients), 10min);
        if (day.size() != kBoardVisits || theirs.isEmpty()) qFatal("the plain read missed rows");
      },
      // What a turn leaves behind (the window's own repaint, deletions) is settled untimed.
      [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
      });
  const double extra = paired.subject.median - paired.baseline.median;
  report({QStringLiteral("flow board of 150 visits, 20,000 patients with tags: list to drawn board"),
          millis(paired.subject), millis(paired.baseline) + QStringLiteral(" (rows read)"),
          QStringLiteral("+%1 ms over the read").arg(extra * 1000, 0, 'f', 1),
          QStringLiteral("at most one frame (16.7 ms) over the read"), extra <= 1.0 / 60});
}
QIV_BENCH_GOAL(boardDrawn);

TodayBoard sheetBoard() {
  TodayBoard board;
  board.dayStart = kDay;
  const QStringList statuses = {"scheduled", "confirmed",   "arrived", "in_chair",
                                "completed", "checked_out", "no_show", "cancelled"};
  for (int v = 0; v < kSheetVisits; ++v) {
    TodayAppointment a;
    a.id = QStringLiteral("s%1").arg(v);
    a.patientName = v % 2 ? QStringLiteral("Patient %1").arg(v) : QStringLiteral("بیمار %1").arg(v);
    a.operatoryId = QStringLiteral("Op %1").arg(v % 6 + 1);
    a.providerName = v % 4 ? std::optional<QString>(QStringLiteral("Dr. Provider %1").arg(v % 5)) : std::nullopt;
    a.visitStatus = statuses[v % statuses.size()];
    a.startTime = kDay.add(std::chrono::hours(7) + std::chrono::minutes(3 * v));
    board.appointments.append(a);
  }
  return board;
}

void daySheet() {
  const TodayBoard board = sheetBoard();
  const PdfFontFace regular = PdfFonts::regular();
  const PdfFontFace bold = PdfFonts::bold();
  for (const bool fa : {false, true}) {
    const DaySheetTexts texts = DaySheetTexts::of(fa);
    ReportPdfTable table;
    table.headers = texts.columnHeaders;
    // The same cells, in reading order; the helper mirrors them itself.
    table.rows =
        DaySheetPdf::rows(board, false, [fa](const std::optional<QString>& s) { return VisitStatus::label(s, fa); });
    const Paired paired = interleave(
        9, [&] { benchmark::DoNotOptimize(DaySheetPdf::daySheetDocument(regular, board, bold, fa)->toBytes()); },
        [&] {
          benchmark::DoNotOptimize(ReportPdf::tableDocument(regular, bold, fa,
                                                            AppDate::formatAtFor(board.dayStart, fa, true), table,
                                                            texts.title, 9)
                                       ->toBytes());
        });
    report(
        {QStringLiteral("day sheet of 300 visits, %1").arg(fa ? QStringLiteral("Persian") : QStringLiteral("English")),
         millis(paired.subject), millis(paired.baseline) + QStringLiteral(" (report helper)"), ratioText(paired.ratio),
         QStringLiteral("< 1.5x the report helper's table"), paired.ratio.median < 1.5});
  }
}
QIV_BENCH_GOAL(daySheet);

}  // namespace
}  // namespace qiv::bench
