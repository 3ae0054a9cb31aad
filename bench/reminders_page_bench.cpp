// The clinic's reminders page opened over 5,000 pending reminders (a month
// overdue to a month ahead, half of them for patients, whose names the page
// reads in one go): read through the reminders store, sorted into its
// sections, each section's tiles listed by its model and the page painted,
// against a plain read of the same rows. Goal: under 100 ms, every reminder
// listed, in English and in Persian (its texts right to left, in the Persian
// face, its dates Jalali). Before the page listed its tiles through item
// models it built a widget per reminder (about 130 ms per 1,000).
#include "bench_record_lists.h"

#include "core/utils/digits.h"
#include "data/local/tables/reminders_table.h"
#include "data/reminders/offline_reminder_repository.h"
#include "data/settings/alert_prefs.h"
#include "presentation/features/reminders/reminders_page.h"
#include "uikit/theme/orvane_theme.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QLocale>
#include <chrono>

namespace qiv::bench {
namespace {

constexpr int kReminders = 5000;

class GrantedAlerts : public NotificationPermissionSource {
 public:
  bool ready() const override { return true; }
  QCoro::Task<std::optional<bool>> requestPermission() override { co_return std::optional<bool>(true); }
  QCoro::Task<std::optional<bool>> permissionGranted() override { co_return std::optional<bool>(true); }
};

QString reminderIdAt(int i) { return QStringLiteral("rem-%1").arg(i, 5, 10, QLatin1Char('0')); }

void openingIn(bool fa) {
  RecordListBench bench;
  // The app's language switch: the process, its theme and the page.
  const QLocale locale =
      fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English, QLocale::UnitedStates);
  QLocale::setDefault(locale);
  AppTheme::instance().setTheme(OrvaneTheme::light(locale));
  BenchDevice& device = bench.device;
  const DateTime now = DateTime::now();
  const QString clinic = bench.clinic();
  bench.write([now, clinic, fa](Connection& t) {
    for (int i = 0; i < kReminders; ++i) {
      // Every 12 minutes from 30 days back: overdue, today's and upcoming.
      const DateTime due = now.add(std::chrono::minutes(12 * i - 30 * 24 * 60));
      const QString title =
          fa ? QStringLiteral("تماس درباره‌ی طرح درمان ") + faDigits(QString::number(i))
             : QStringLiteral("Call back about the plan %1").arg(i);
      RemindersCompanion row = RemindersCompanion::insert(reminderIdAt(i), title, due, clinic, now);
      if (i % 2 == 0) row.patientId = QStringLiteral("r-%1").arg(i % 1000);
      t.insert(row);
    }
  });
  OfflineReminderRepository reminders(*device.db, *device.engine, device.session, *device.permissions, nullptr);
  GrantedAlerts alerts;
  RemindersPageDeps deps;
  deps.cubit.reminders = &reminders;
  deps.cubit.permission = &alerts;
  deps.cubit.patients = device.patients.get();
  deps.cubit.namesOf = [&reminders](QStringList ids) { return reminders.patientNamesOf(std::move(ids)); };
  deps.cubit.visitStartsOf = [&reminders](QStringList ids) { return reminders.visitStartsOf(std::move(ids)); };
  deps.cubit.newId = [] { return QStringLiteral("new"); };
  deps.cubit.now = [] { return DateTime::now(); };
  deps.db = device.db.get();
  deps.canContact = [] { return true; };
  const QString last = reminderIdAt(kReminders - 1);

  const auto plainRead = [&] {
    const int n = device.run([](Connection& c) {
      int count = 0;
      c.query(QStringLiteral("SELECT id, patient_id, type, title, due_date, channel, status, note, related_id, "
                             "email_sent_at FROM reminders WHERE deleted = 0 AND status = 'pending' "
                             "ORDER BY due_date, id"),
              {}, [&count](const ResultRow& r) { count += r.text(0).isEmpty() ? 0 : 1; });
      return count;
    });
    if (n != kReminders) qFatal("the plain read found %d reminders", n);
  };
  // What each opening listed: a tile for every seventh reminder looked up, in
  // three sections (overdue, today, upcoming).
  MatchCounts listed;
  // The span from the page made to its painted lists; what the subject found
  // is counted after it.
  const Paired opening = interleaveSpans(
      9,
      [&] {
        return RecordListBench::secondsToPaintedPage<RemindersPage>(
            [&deps, &locale, fa] {
              auto page = std::make_unique<RemindersPage>(deps, std::nullopt);
              page->setLocale(locale);
              page->setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
              return page;
            },
            [&last](const RemindersPage& page) {
              return page.cubit().state().hasLoaded && page.tileOf(last).has_value();
            },
            [&listed](const RemindersPage& page) {
              qsizetype tiles = 0;
              for (int i = 0; i < kReminders; i += 7) tiles += page.tileOf(reminderIdAt(i)) ? 1 : 0;
              listed.add(QStringLiteral("tiles"), tiles);
              listed.add(QStringLiteral("sections"), page.sectionTitles().size());
            },
            {1280, 900});
      },
      plainRead,
      [] {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      });
  constexpr qsizetype kSampled = (kReminders + 6) / 7;
  const bool all =
      listed.steady() && listed.of(QStringLiteral("tiles")) == kSampled && listed.of(QStringLiteral("sections")) == 3;
  report({QStringLiteral("reminders page, 5,000 reminders, %1: opened to its painted lists (%2)")
              .arg(fa ? QStringLiteral("Persian") : QStringLiteral("English"), listed.text()),
          millis(opening.subject), millis(opening.baseline) + QStringLiteral(" (plain read)"), ratioText(opening.ratio),
          QStringLiteral("< 100 ms, every reminder listed"), opening.subject.median < 0.100 && all});
  bench.stop();
}

void remindersPageOpening() {
  for (const bool fa : {false, true}) openingIn(fa);
}
QIV_BENCH_GOAL(remindersPageOpening);

}  // namespace
}  // namespace qiv::bench
