/*
 * Keeps the stored patients in memory and derives from them, at each render, the cards of those
 * with a birthday coming up. The refresh action, a change of the stored patients and the way back
 * from a patient all lead to load(), which reads the patients, sets either patients_ or error_,
 * and calls render(). Loads may overlap; loads_ numbers them and the newest one decides what is
 * shown. Language and theme changes call render() alone, with no new read.
 */
#include "presentation/features/birthdays/birthdays_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/local/database.h"
#include "data/sync/live_tables.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/recalls/outreach_list.h"
#include "presentation/features/triage/front_desk_parts.h"
#include "uikit/components/status_chip.h"
#include "uikit/empty/empty_state.h"
#include "uikit/icons/app_icon.h"
#include "uikit/illustrations/app_illustration.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAction>
#include <QEvent>
#include <QLocale>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kBirthdaysPageTag = QStringLiteral("Birthdays");

// Takes the digits from an explicit locale, not the application's default one: 12 gives "۱۲" in
// Persian and "12" in English.
QString count(int n, bool fa) {
  return (fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English)).toString(n);
}

// Trimming drops the joining space when one of the two names is missing; with both missing a dash
// keeps the title from being blank.
QString birthdayName(const Patient& p) {
  const QString name = (p.firstName + u' ' + p.lastName).trimmed();
  return name.isEmpty() ? QStringLiteral("—") : name;
}

}  // namespace

// On the day itself (daysAway 0) the middle part is left out, since the card then carries the
// Today chip. With daysAway 3 and turnsAge 41 the English parts are the date, "In 3 days" and
// "Turns 41".
QString birthdayCardSubtitle(const UpcomingBirthday& birthday, bool fa) {
  QList<std::optional<QString>> parts;
  parts.append(AppDate::formatFor(birthday.date, fa));
  if (birthday.daysAway > 0) {
    // Both languages use the one form for exactly one day.
    if (birthday.daysAway == 1) parts.append(pick(fa, u"Tomorrow", u"فردا"));
    else
      parts.append(fa ? count(birthday.daysAway, true) + QStringLiteral(" روز دیگر")
                      : QStringLiteral("In ") + count(birthday.daysAway, false) + QStringLiteral(" days"));
  }
  parts.append(fa ? count(birthday.turnsAge, true) + QStringLiteral(" ساله می‌شود")
                  : QStringLiteral("Turns ") + count(birthday.turnsAge, false));
  return joinParts(parts, fa);
}

BirthdaysPage::BirthdaysPage(BirthdaysPageDeps deps, QWidget* parent) : QWidget(parent), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("birthdaysPage"));
  refresh_ = ShellFrame::addRefreshAction(this, QStringLiteral("refresh"), [this] { reload(); });
  list_ = OutreachListView::fill(this, AppIllustrationKind::birthdays, [this] { reload(); });
  // Made even without a database, so that the destructor can dispose of it unchecked.
  live_ = new LiveTables(this);
  if (deps_.db)
    live_->watchTables(
        deps_.db, [](Database&) { return QStringList{QStringLiteral("patients")}; }, [this] { reload(); });
  // Needs refresh_ and list_ to be set already. It gives the page its texts and the loading state
  // before the first read begins.
  render();
  reload();
}

BirthdaysPage::~BirthdaysPage() { live_->dispose(); }

bool BirthdaysPage::fa() const { return AppDate::isFa(this); }

void BirthdaysPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange ||
      event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::PaletteChange)
    render();
}

void BirthdaysPage::reload() { startDetached(load(), kBirthdaysPageTag, QStringLiteral("load the birthdays")); }

QCoro::Task<> BirthdaysPage::refresh() {
  // A failure shows in the body; the refresh itself only waits.
  co_await load();
}

QCoro::Task<> BirthdaysPage::load() {
  // The page may be destroyed while the read is awaited, so self is tested before any member is
  // touched afterwards. The number tells overlapping loads apart: if load 2 starts while load 1
  // still waits, load 1 finds 1 != 2 and leaves without clearing loading_, which now belongs to
  // load 2.
  QPointer<BirthdaysPage> self(this);
  const int mine = ++loads_;
  loading_ = true;
  render();
  try {
    QList<Patient> all = co_await deps_.patients->getAllPatients();
    if (!self || mine != loads_) co_return;
    patients_ = std::move(all);
    // Cleared here and not at the start, so after a failure the error stays on screen during a
    // retry until a read succeeds.
    error_ = nullptr;
  } catch (...) {
    // Logged before the test below, so the failure of an overtaken load still reaches the log.
    AppLogger::failure(kBirthdaysPageTag, QStringLiteral("patients load failed"), std::current_exception());
    if (!self || mine != loads_) co_return;
    error_ = std::current_exception();
  }
  loading_ = false;
  render();
}

void BirthdaysPage::render() {
  const bool f = fa();
  setWindowTitle(pick(f, u"Birthdays", u"تولدها"));
  ShellFrame::labelRefreshAction(refresh_, this);
  EmptyState* empty = list_->empty();
  empty->setTitle(pick(f, u"No upcoming birthdays", u"تولدی در پیش نیست"));
  empty->setMessage(pick(f, u"Patients celebrating soon show up here.",
                         u"بیمارانی که به‌زودی تولد دارند اینجا می‌آیند."));
  if (error_) {
    list_->showError(pick(f, u"Couldn't load the worklist", u"فهرست کارها بارگیری نشد"),
                     pick(f, u"Retry", u"تلاش دوباره"));
  } else if (!patients_) {
    list_->showLoading();
  } else {
    // Computed again at each render with the current time, so a repaint after midnight also moves
    // the day counts. The calendar follows the clinic's locale, not the interface language.
    birthdays_ = upcomingBirthdays(*patients_, jalaliBirthdays(deps_.clinicLocale ? deps_.clinicLocale() : QString()),
                                   deps_.now());
    if (birthdays_.isEmpty()) {
      list_->showEmpty();
    } else {
      // Holds pointers into birthdays_, and the filling callback captures this map by reference;
      // neither may be used after this call or once birthdays_ changes.
      QHash<QString, const UpcomingBirthday*> byId;
      QStringList ids;
      for (const UpcomingBirthday& b : birthdays_) {
        // The id is the card's key, so a patient listed twice keeps the first entry.
        if (byId.contains(b.patient.id)) continue;
        byId.insert(b.patient.id, &b);
        ids.append(b.patient.id);
      }
      list_->showCards(
          ids, [this](const QString& id) { return makeCard(id); },
          [&](WorklistCard* card, const QString& id) {
            const UpcomingBirthday& b = *byId.value(id);
            card->setTitle(birthdayName(b.patient));
            card->setSubtitle(birthdayCardSubtitle(b, f));
            const bool today = b.daysAway == 0;
            const QString label = pick(f, u"Today", u"امروز");
            auto* chip = qobject_cast<StatusChip*>(card->trailing());
            // The chip takes its label when made: a new language makes it again.
            if (today && (!chip || chip->property("label").toString() != label)) {
              chip = new StatusChip(label, OrvaneThemeX::mc(this).brand);
              chip->setObjectName(QStringLiteral("todayChip"));
              chip->setProperty("label", label);
              card->setTrailing(chip);
            } else if (!today && chip) {
              // A card may be reused from a render on which it was the patient's birthday; its
              // chip has to go.
              card->setTrailing(nullptr);
            } else if (chip) {
              // Same label, so at most the theme has changed and a new colour is enough.
              chip->setColor(OrvaneThemeX::mc(this).brand);
            }
          });
    }
  }
  // The reloading mark is for contents that stay visible during a new read; the first load and the
  // error state have their own look.
  list_->setReloading(loading_ && patients_.has_value() && !error_);
}

// Builds just the icon and the tap; title, subtitle and chip are filled in by render(), so they
// can change on an existing card.
WorklistCard* BirthdaysPage::makeCard(const QString& patientId) {
  auto* avatar = new IconDisc(AppIconKind::cake, [](const OrvaneColors& c) { return std::pair{c.brandTint, c.brand}; });
  auto* card = new WorklistCard(avatar, [this, patientId] {
    startDetached(openPatient(patientId), kBirthdaysPageTag, QStringLiteral("open the patient"));
  });
  card->setObjectName(QStringLiteral("birthdayCard:") + patientId);
  return card;
}

// The id is taken by value because the coroutine outlives the caller's argument while the patient
// is open.
QCoro::Task<> BirthdaysPage::openPatient(QString patientId) {
  QPointer<BirthdaysPage> self(this);
  Router* router = RouterView::of(this);
  if (!router) co_return;
  co_await router->push(QStringLiteral("/patients/") + patientId);
  // A date of birth edited there shows at once.
  if (self) reload();
}

}  // namespace qiv
