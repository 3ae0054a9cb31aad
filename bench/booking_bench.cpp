// What the booking form makes a user wait for, each against a plain pass over
// the same data interleaved in the same run:
// - the booking check of one visit when it is saved, in a store holding a
//   clinic year of 60,000 visits: its clinic day read through the appointment
//   repository, mapped and run through the clash rule, against a plain read
//   of that day's rows;
// - the booking checks of a 60-visit weekly series in a store holding a
//   clinic year of 60,000 visits: 60 clinic days read one after another
//   through the appointment repository, each mapped and run through the clash
//   rule, against a plain read of the rows of those 60 days;
// - a keystroke in the booking form's patient sheet over 100,000 patients,
//   to its first page of rows and to its list laid out and drawn, against a
//   plain pass over the folded names that stops at a page, and that page put
//   in a plain list;
// - the sheet opened again from the form's patient field, to its first page
//   drawn, against that page put in the plain list.
// Measured (release, cores 0-1, load about 23 on 15 cores): a keystroke to the
// drawn list 1.91 ms (1.54-4.73), the sheet opened 3.90 ms (3.59-5.03); their
// goals, < 5 ms and < 12 ms, are about 2.5 and 3 times that.
#include "core/utils/clinic_clock.h"
#include "core/utils/search_text.h"
#include "data/appointments/offline_appointment_repository.h"
#include "data/local/connection.h"
#include "data/local/tables/appointments_table.h"
#include "domain/appointments/booking_rules.h"
#include "domain/appointments/recurrence.h"
#include "domain/patients/bookable_patients.h"
#include "presentation/features/calendar/booking_patient_picker.h"

#include "bench_goal.h"
#include "bench_patients.h"

#include <benchmark/benchmark.h>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>

namespace qiv::bench {
namespace {

using namespace std::chrono_literals;

constexpr int kChairs = 10;
constexpr int kYearVisits = 60000;
constexpr int kSheetPatients = 100000;
const DateTime kYearStart = DateTime::local(2025, 1, 1);

struct VisitStore {
  BenchDevice device;
  AppointmentChangeListeners listeners;
  std::unique_ptr<OfflineAppointmentRepository> visits;
  VisitStore() {
    // 250 working days of 240 visits: each chair booked back to back from 08:00.
    device.fillVisitYear(kYearVisits, kChairs, kYearStart, QStringLiteral("p"));
    visits = std::make_unique<OfflineAppointmentRepository>(*device.db, *device.engine, device.session,
                                                            *device.permissions, listeners);
  }
};

// The checks of the visits starting at each of `starts`, as the booking form asks them: a chair and
// a provider the year keeps busy, a patient with no other visit.
BookingRules::IssueQuery checksOf(VisitStore& store, const QList<DateTime>& starts) {
  BookingRules::IssueQuery query;
  query.loadVisits = [&store](DateTime from, DateTime to) { return store.visits->getAppointmentsBetween(from, to); };
  query.lengthMinutes = 45;
  query.now = DateTime::local(2024, 12, 1, 9);
  query.operatoryId = QStringLiteral("Op 3");
  query.patientId = QStringLiteral("p-new");
  query.providerId = QStringLiteral("d9");
  query.starts = starts;
  query.status = QStringLiteral("scheduled");
  query.worksOn = [](int weekday) { return weekday != 5; };
  return query;
}

// The plain read of the visits that may overlap each of `starts` (the clinic
// day before it to its end, as the check reads them): their rows, counted.
int plainDayReads(VisitStore& store, const QList<DateTime>& starts) {
  const QString clinic = store.device.session.clinicId;
  int n = 0;
  for (const DateTime& start : starts) {
    const auto [day, next] = BookingRules::overlapWindow(start, start.add(45min));
    n += store.device.run([day, next, clinic](Connection& c) {
      return int(c.selectRows<AppointmentsTable>(
                      QStringLiteral("WHERE start_time >= ? AND start_time < ? AND deleted = 0 AND clinic_id = ?"),
                      {day.secondsSinceEpoch(), next.secondsSinceEpoch(), clinic})
                     .size());
    });
  }
  return n;
}

// Goal: saving one visit never hesitates: its check answers within 4 ms, about
// three times the 1.3 ms of the pinned release run it was set from.
void visitClashCheck() {
  VisitStore store;
  const QList<DateTime> starts{DateTime::local(2025, 6, 10, 16, 10)};
  const BookingRules::IssueQuery query = checksOf(store, starts);
  const Paired paired = interleave(
      41, [&] { benchmark::DoNotOptimize(runTask(BookingRules::findIssues(query), 1min)); },
      [&] { benchmark::DoNotOptimize(plainDayReads(store, starts)); });
  report({QStringLiteral("booking check of one visit, 60,000 visits a year"), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("< 4 ms"), paired.subject.median < 0.004});
}
QIV_BENCH_GOAL(visitClashCheck);

// Goal: the questions of a 60-visit series come within half a second, and
// the checks cost at most three times the plain read of the same days.
void seriesChecks() {
  VisitStore store;
  const DateTime first = DateTime::local(2025, 1, 6, 10, 10);
  const QList<DateTime> starts = seriesOccurrences(60, QStringLiteral("weekly"), 1, false, first);
  const BookingRules::IssueQuery query = checksOf(store, starts);
  const Paired paired = interleave(
      11, [&] { benchmark::DoNotOptimize(runTask(BookingRules::findIssues(query), 10min)); },
      [&] { benchmark::DoNotOptimize(plainDayReads(store, starts)); });
  report({QStringLiteral("booking checks of a 60-visit weekly series, 60,000 visits a year"), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("< 500 ms and < 3x the plain read"),
          paired.subject.median < 0.5 && paired.ratio.median < 3});
}
QIV_BENCH_GOAL(seriesChecks);

// The booking form's patient sheet over a clinic of 100,000 patients (every
// eleventh archived, so not offered), shown offscreen at its own size, and
// the same rows shown plainly: the same folded names tested in one pass that
// stops at a page, the page's texts put in a plain list of the same look.
struct SheetWorld {
  QList<Patient> roster;
  QStringList folded;  // first and last name of each bookable patient, folded
  QStringList shown;   // name and phone of each bookable patient
  std::unique_ptr<BookingPatientSheet> sheet;
  QStringListModel plainModel;
  QListView plainList;
  SheetWorld() {
    roster.reserve(kSheetPatients);
    for (int i = 0; i < kSheetPatients; ++i) roster.append(benchPatientAt(i, QStringLiteral("r-")));
    for (const Patient& p : roster) {
      if (!BookablePatients::isBookable(p)) continue;
      folded.append(normalizeSearchText(p.firstName) + u' ' + normalizeSearchText(p.lastName));
      shown.append(p.firstName + u' ' + p.lastName + u'\n' + *p.phoneNumber);
    }
    sheet = std::make_unique<BookingPatientSheet>(roster, std::nullopt, std::nullopt, std::nullopt);
    sheet->show();
    plainList.setWordWrap(true);
    plainList.setModel(&plainModel);
    plainList.resize(sheet->list()->size());
    plainList.show();
    QCoreApplication::processEvents();
  }
  // A keystroke in the sheet: its rows ready for the list.
  qsizetype type(const QString& query) {
    sheet->searchField()->setText(query);
    return sheet->rows().size();
  }
  // The same, with the visible rows laid out and drawn.
  qsizetype typeAndDraw(const QString& query) {
    const qsizetype rows = type(query);
    sheet->list()->doItemsLayout();
    benchmark::DoNotOptimize(sheet->list()->grab());
    return rows;
  }
  // The plain page: the first page of names holding the query, with their texts.
  QStringList plainPage(const QString& query) const {
    const QString q = normalizeSearchText(query.trimmed());
    QStringList page;
    for (qsizetype i = 0; i < folded.size() && page.size() < BookingPatientSheet::kPageRows; ++i)
      if (folded[i].contains(q)) page.append(shown[i]);
    return page;
  }
  qsizetype plainDraw(const QString& query) {
    plainModel.setStringList(plainPage(query));
    plainList.doItemsLayout();
    benchmark::DoNotOptimize(plainList.grab());
    return plainModel.rowCount();
  }
};

// What a user types into the sheet: opening it (blank), a name letter by
// letter in either script, a phone prefix, and a name no one has.
const QString kTyped[] = {QString(),
                          QStringLiteral("s"),
                          QStringLiteral("sa"),
                          QStringLiteral("sara"),
                          QStringLiteral("sara m"),
                          QStringLiteral("ع"),
                          QStringLiteral("علی"),
                          QStringLiteral("کریمی"),
                          QStringLiteral("0912"),
                          QStringLiteral("xyzq")};
constexpr int kTypedCount = int(std::size(kTyped));

// Goal: a keystroke in the sheet has its first page of rows ready within
// 2 ms on two cores, and the list drawn within 5 ms.
void patientSheetKeystroke() {
  SheetWorld w;
  int k = 0, j = 0;
  qsizetype rows = 0;
  // A full page for the blank sheet and each Persian name or phone prefix
  // the clinic holds; the roster's names are Persian, so the Latin ones and
  // "xyzq" offer no one.
  const auto rightRows = [](const MatchCounts& found) {
    const qsizetype page = BookingPatientSheet::kPageRows;
    QList<QPair<QString, qsizetype>> expected;
    for (const QString& typed : kTyped) {
      const bool latin = !typed.isEmpty() && typed.at(0).isLetter() && typed.at(0).unicode() < 0x80;
      expected.append({typed, latin ? 0 : page});
    }
    const bool right = found.are(expected);
    if (!right) qWarning("booking sheet: %s", qPrintable(found.text()));
    return right;
  };
  MatchCounts paged;
  const Paired page = interleave(
      61,
      [&] {
        const QString& typed = kTyped[k++ % kTypedCount];
        paged.add(typed, w.type(typed));
      },
      [&] { rows += w.plainPage(kTyped[j++ % kTypedCount]).size(); });
  report({QStringLiteral("booking patient sheet keystroke to its first page, 100,000 patients (%1)").arg(paged.text()),
          millis(page.subject), millis(page.baseline), ratioText(page.ratio),
          QStringLiteral("< 2 ms on two cores, the names' rows offered"),
          page.subject.median < 0.002 && rightRows(paged)});
  k = j = 0;
  MatchCounts drawnRows;
  const Paired drawn = interleave(
      41,
      [&] {
        const QString& typed = kTyped[k++ % kTypedCount];
        drawnRows.add(typed, w.typeAndDraw(typed));
      },
      [&] { rows += w.plainDraw(kTyped[j++ % kTypedCount]); });
  report({QStringLiteral("booking patient sheet keystroke to its drawn list, 100,000 patients"), millis(drawn.subject),
          millis(drawn.baseline), ratioText(drawn.ratio),
          QStringLiteral("< 5 ms on two cores, the names' rows offered"),
          drawn.subject.median < 0.005 && rightRows(drawnRows)});
  benchmark::DoNotOptimize(rows);
}
QIV_BENCH_GOAL(patientSheetKeystroke);

// Opening the booking form's patient sheet from its field over the same
// clinic, to its first page of rows drawn, as the form opens it again and
// again: the field keeps what the sheet offers (the search keys folded)
// until its patients change. Goal: under 12 ms, a whole first page offered
// each time. The baseline, interleaved: the plain page of the same first rows
// drawn.
void patientSheetOpening() {
  SheetWorld w;
  QWidget window;
  auto* field = new BookingPatientField(&window);
  field->setPatients(w.roster);
  window.show();
  qsizetype rows = 0;
  // What each opening offered: a whole first page of the clinic's patients.
  MatchCounts offered;
  const Paired opened = interleave(
      21,
      [&] {
        field->open();
        const auto sheets = window.findChildren<BookingPatientSheet*>();
        BookingPatientSheet* sheet = sheets.isEmpty() ? nullptr : sheets.back();
        if (!sheet) qFatal("the field opened no sheet");
        sheet->list()->doItemsLayout();
        benchmark::DoNotOptimize(sheet->list()->grab());
        offered.add(QString(), sheet->rows().size());
        sheet->reject();
      },
      [&] { rows += w.plainDraw(QString()); },
      [] {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      });
  report({QStringLiteral("booking patient sheet opened from its field to its drawn rows, 100,000 patients"),
          millis(opened.subject), millis(opened.baseline), ratioText(opened.ratio),
          QStringLiteral("< 12 ms, a page of %1 rows offered").arg(BookingPatientSheet::kPageRows),
          opened.subject.median < 0.012 && offered.are({{QString(), BookingPatientSheet::kPageRows}})});
  benchmark::DoNotOptimize(rows);
}
QIV_BENCH_GOAL(patientSheetOpening);

}  // namespace
}  // namespace qiv::bench
