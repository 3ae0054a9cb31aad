#include "presentation/features/schedule/week_agenda_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "data/appointments/appointment_repository.h"
#include "data/session/clinic_config.h"
#include "presentation/features/calendar/booking_check_dialogs.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/schedule/schedule_week.h"
#include "presentation/features/schedule/week_day_tiles.h"
#include "presentation/shared/visits/clinic_week_look.h"
#include "presentation/shared/visits/visit_status_visuals.h"
#include "uikit/components/divider_line.h"
#include "uikit/components/spinner.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/book_gate.h"
#include "uikit/icons/app_icon.h"
#include "uikit/layout/responsive_grid.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace qiv {

namespace {

const QString kWeekAgendaPageTag = QStringLiteral("WeekAgenda");

}  // namespace

WeekAgendaPage::WeekAgendaPage(WeekAgendaServices services, QDate initialDay, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), initialDay_(initialDay) {
  setObjectName(QStringLiteral("week-agenda-page"));
  if (!services_.clock) services_.clock = [] { return DateTime::now(); };
  if (services_.defaultProviderId) providerFilter_ = services_.defaultProviderId();
  previous_ = new QAction(this);
  previous_->setObjectName(QStringLiteral("week-previous"));
  connect(previous_, &QAction::triggered, this, [this] { shift(-1); });
  next_ = new QAction(this);
  next_->setObjectName(QStringLiteral("week-next"));
  connect(next_, &QAction::triggered, this, [this] { shift(1); });
  ShellFrame::addPageAction(this, previous_);
  ShellFrame::addPageAction(this, next_);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 8, 16, 8);
  // The week lies over the schedule: Back (and Esc, Alt+Left) returns to it.
  auto* header = new DetailHeader(QStringLiteral("/schedule"), this);
  header->layout()->setContentsMargins(0, 0, 0, 0);
  column->addWidget(header);
  range_ = new QLabel(this);
  range_->setObjectName(QStringLiteral("week-range"));
  range_->setFont(OrvaneThemeX::font(this, &OrvaneText::title));
  column->addWidget(range_);
  chipsBox_ = new QWidget(this);
  chips_ = new QHBoxLayout(chipsBox_);
  chips_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(chipsBox_);
  column->addWidget(dividerLine(Qt::Horizontal, this));
  stack_ = new QStackedWidget(this);
  auto* loading = new QWidget(stack_);
  auto* spin = new QVBoxLayout(loading);
  spin->addWidget(new Spinner(28, 3), 0, Qt::AlignCenter);
  stack_->addWidget(loading);
  empty_ = new EmptyState(stack_);
  empty_->setObjectName(QStringLiteral("week-empty"));
  empty_->setIllustration(AppIllustrationKind::schedule);
  empty_->setActionIcon(AppIconKind::add);
  empty_->setPageAction(true);
  empty_->setSyncTable(QStringLiteral("appointments"));
  connect(empty_, &EmptyState::actionTriggered, this, [this] { bookInWeek(); });
  stack_->addWidget(empty_);
  auto* scroll = new QScrollArea(stack_);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  week_ = new QWidget(scroll);
  week_->setMaximumWidth(1760);
  auto* grid = new ResponsiveGridLayout(440, 4, 14, 14, week_);
  for (int i = 0; i < 7; ++i) {
    // A day's section keeps its parts; a new list changes their texts and tiles.
    QWidget* s = new QWidget(week_);
    s->setObjectName(QStringLiteral("week-day-%1").arg(i));
    auto* column = new QVBoxLayout(s);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout();
    auto* date = new QLabel(s);
    date->setObjectName(QStringLiteral("day-date"));
    date->setFont(OrvaneThemeX::font(this, &OrvaneText::bodyStrong));
    auto* count = new QLabel(s);
    count->setObjectName(QStringLiteral("day-count"));
    header->addWidget(date, 1);
    header->addWidget(count);
    column->addLayout(header);
    auto* none = new QLabel(QStringLiteral("—"), s);
    none->setObjectName(QStringLiteral("day-none"));
    column->addWidget(none);
    auto* tiles = new WeekDayTiles(s);
    connect(tiles, &WeekDayTiles::opened, this, [this](const Appointment& a) {
      AppointmentFormInputs inputs;
      inputs.existing = a;
      startDetached(openForm(inputs, false), kWeekAgendaPageTag, QStringLiteral("open"));
    });
    column->addWidget(tiles);
    auto* rule = new QFrame(s);
    rule->setFrameShape(QFrame::HLine);
    column->addWidget(rule);
    column->addStretch(1);
    sections_ << s;
    grid->addWidget(s);
  }
  scroll->setWidget(week_);
  // The scroll area sets its widget to fill its background; the week is as
  // tall as its busiest day, and the page under it has the same colour, so
  // that fill only doubled the page's on every paint.
  week_->setAutoFillBackground(false);
  // Nor does the viewport fill (its colour is the page's too): a viewport that
  // fills is painted on its own besides the page, so a new week switching the
  // page back from its spinner drew every tile twice.
  scroll->viewport()->setAutoFillBackground(false);
  stack_->addWidget(scroll);
  column->addWidget(stack_, 1);

  relabel();
  startDetached(loadProviders(), kWeekAgendaPageTag, QStringLiteral("load providers"));
}

WeekAgendaPage::~WeekAgendaPage() { watch_.reset(); }

void WeekAgendaPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange) relabel();
  // The tiles take the new look's colours.
  if (event->type() == QEvent::PaletteChange) refreshBody();
}

void WeekAgendaPage::relabel() {
  const bool fa = AppDate::isFa(this);
  setWindowTitle(pick(fa, u"Week", u"هفته"));
  const QColor ink = OrvaneThemeX::of(this)->colors().ink;
  previous_->setText(pick(fa, u"Previous week", u"هفتهٔ قبل"));
  previous_->setToolTip(previous_->text());
  previous_->setIcon(appIcon(fa ? AppIconKind::chevronRight : AppIconKind::chevronLeft, ink));
  next_->setText(pick(fa, u"Next week", u"هفتهٔ بعد"));
  next_->setToolTip(next_->text());
  next_->setIcon(appIcon(fa ? AppIconKind::chevronLeft : AppIconKind::chevronRight, ink));
  empty_->setTitle(pick(fa, u"No visits this week", u"این هفته نوبتی ثبت نشده است"));
  empty_->setMessage(pick(
      fa, u"Visits you book show here day by day — the whole week at a glance.",
      u"نوبت‌هایی که ثبت می‌کنید روزبه‌روز اینجا نمایش داده می‌شوند؛ کل هفته در یک نگاه."));
  empty_->setActionLabel(BookGate::refusal() ? QString() : pick(fa, u"Book Appointment", u"ثبت نوبت"));
  // A new language keeps the week that holds the middle of the one shown.
  if (isFa_ != fa) {
    const QDate anchor = isFa_ ? weekStart_.addDays(3) : initialDay_;
    isFa_ = fa;
    weekStart_ = ScheduleWeek::startFrom(anchor, clinicFirstWeekday(fa));
    load();
  } else {
    refreshProviders();
    refreshBody();
  }
}

QString WeekAgendaPage::rangeText() const { return range_->text(); }

void WeekAgendaPage::load() {
  const QDate w = weekStart_;
  // The week shown (a busy one holds over a thousand visits, each with its
  // patient) is let go before the new week's read starts: its rows were made
  // on the store's thread, and freed while that thread read the next week,
  // each free waited on the allocator the read was using (the read took half
  // as long again). The tiles are out of sight until the new week is in.
  days_.reset();
  for (QWidget* s : sections_) s->findChild<WeekDayTiles*>()->setVisits({}, {});
  watch_.reset();
  watch_ =
      services_.appointments->watchAppointmentsBetween(ClinicClock::dayStart(ScheduleWeek::midnightOf(w)),
                                                       ClinicClock::dayStart(ScheduleWeek::midnightOf(w.addDays(7))));
  ValueWatch<QList<Appointment>>* watch = watch_.get();
  // Each visit goes under the clinic-calendar day of its start: the day whose
  // clinic midnight it follows, the eight midnights worked out once.
  std::array<DateTime, 8> midnights;
  for (int i = 0; i < 8; ++i) midnights[size_t(i)] = ClinicClock::dayStart(ScheduleWeek::midnightOf(w.addDays(i)));
  const auto take = [this, watch, w, midnights] {
    if (!watch->value() || weekStart_ != w) return;
    const QList<Appointment>& week = *watch->value();
    // Each day is sized before its visits go in, so a day of hundreds does not grow step by step.
    std::vector<int> dayOf(size_t(week.size()));
    std::array<qsizetype, 7> counts{};
    for (qsizetype at = 0; at < week.size(); ++at) {
      const auto next = std::upper_bound(midnights.begin(), midnights.end(), week[at].startTime);
      const int i = int(next - midnights.begin()) - 1;
      dayOf[size_t(at)] = i >= 0 && i < 7 ? i : -1;
      if (dayOf[size_t(at)] >= 0) ++counts[size_t(i)];
    }
    QList<QList<Appointment>> days(7);
    for (int i = 0; i < 7; ++i) days[i].reserve(counts[size_t(i)]);
    for (qsizetype at = 0; at < week.size(); ++at)
      if (dayOf[size_t(at)] >= 0) days[dayOf[size_t(at)]].append(week[at]);
    days_ = std::move(days);
    refreshBody();
  };
  connect(watch, &ValueWatchBase::updated, this, take);
  refreshBody();
  take();
}

void WeekAgendaPage::shift(int weeks) {
  weekStart_ = weekStart_.addDays(7 * weeks);
  load();
}

QList<Appointment> WeekAgendaPage::applyFilter(const QList<Appointment>& list) const {
  if (!providerFilter_) return list;
  QList<Appointment> out;
  for (const Appointment& a : list)
    if (a.providerId == providerFilter_) out.append(a);
  return out;
}

void WeekAgendaPage::setProviderFilter(std::optional<QString> providerId) {
  providerFilter_ = std::move(providerId);
  refreshProviders();
  refreshBody();
}

QString WeekAgendaPage::shown() const {
  switch (stack_->currentIndex()) {
    case 1: return QStringLiteral("empty");
    case 2: return QStringLiteral("week");
    default: return QStringLiteral("loading");
  }
}

QStringList WeekAgendaPage::sectionHeader(int index) const {
  const QWidget* s = sections_.value(index);
  if (!s) return {};
  const auto* date = s->findChild<QLabel*>(QStringLiteral("day-date"));
  const auto* count = s->findChild<QLabel*>(QStringLiteral("day-count"));
  if (!date || !count) return {};
  return {date->text(), count->text()};
}

void WeekAgendaPage::refreshBody() {
  const bool fa = AppDate::isFa(this);
  range_->setText(AppDate::format(this, ScheduleWeek::midnightOf(weekStart_)) + QStringLiteral(" – ") +
                  AppDate::format(this, ScheduleWeek::midnightOf(weekStart_.addDays(6))));
  if (!days_) {
    stack_->setCurrentIndex(0);
    return;
  }
  bool any = false;
  for (const auto& d : *days_) any = any || !d.isEmpty();
  if (!any) {
    empty_->setActionLabel(BookGate::refusal() ? QString() : pick(fa, u"Book Appointment", u"ثبت نوبت"));
    stack_->setCurrentIndex(1);
    return;
  }
  const auto theme = OrvaneThemeX::of(this);
  const MoneyContext money(fa);
  // Every chair starts visits at the same times and most share a few
  // statuses: each start, status and confirmation is worked out once, as the
  // tiles in sight are first drawn.
  struct Looks {
    QHash<qint64, QString> times;
    QHash<QString, std::pair<QString, QColor>> statuses;
    QHash<QString, QColor> confirmations;
  };
  auto looks = std::make_shared<Looks>();
  const QHash<QString, Provider> providers = providersById_;
  const WeekDayTiles::Describe describe = [looks, providers, theme, fa](const Appointment& a) {
    const MoneyContext money(fa);
    const std::optional<Provider> provider =
        a.providerId && providers.contains(*a.providerId) ? std::optional(providers[*a.providerId]) : std::nullopt;
    WeekDayTiles::Tile t;
    const qint64 at = a.startTime.secondsSinceEpoch();
    auto time = looks->times.find(at);
    if (time == looks->times.end()) time = looks->times.insert(at, bookingTimeText(a.startTime, fa));
    t.time = *time;
    t.name = a.patient ? (a.patient->firstName + u' ' + a.patient->lastName).trimmed() : a.patientId;
    // The chair in the screen's digits, as every screen writes it.
    t.subtitle = money.joinParts({ClinicConfig::instance().chairLabel(a.operatoryId, fa),
                                  provider ? std::optional(provider->name) : std::nullopt});
    auto status = looks->statuses.find(a.visitStatus);
    if (status == looks->statuses.end())
      status = looks->statuses.insert(a.visitStatus, {VisitStatusVisuals::label(fa, a.visitStatus),
                                                      VisitStatusVisuals::color(*theme, a.visitStatus)});
    t.status = status->first;
    t.statusColour = status->second;
    t.bar = provider && provider->colorValue ? QColor::fromRgba(*provider->colorValue) : t.statusColour;
    auto confirmation = looks->confirmations.find(a.confirmationStatus);
    if (confirmation == looks->confirmations.end())
      confirmation = looks->confirmations.insert(a.confirmationStatus,
                                                 VisitStatusVisuals::confirmationColor(*theme, a.confirmationStatus));
    t.confirmation = *confirmation;
    t.recurring = a.seriesId.has_value();
    return t;
  };
  for (int i = 0; i < 7; ++i) {
    QWidget* section = sections_[i];
    const QList<Appointment> list = applyFilter((*days_)[i]);
    section->findChild<QLabel*>(QStringLiteral("day-date"))
        ->setText(AppDate::format(this, ScheduleWeek::midnightOf(weekStart_.addDays(i)), true));
    section->findChild<QLabel*>(QStringLiteral("day-count"))->setText(money.localDigits(QString::number(list.size())));
    section->findChild<QLabel*>(QStringLiteral("day-none"))->setVisible(list.isEmpty());
    auto* tiles = section->findChild<WeekDayTiles*>();
    tiles->setVisible(!list.isEmpty());
    tiles->setVisits(list, describe);
  }
  stack_->setCurrentIndex(2);
  // Each widget shown asks for its paint through a deferred event. When the
  // days came before the loading page was drawn, the window's pending paint
  // ran first and those requests then painted the whole week again: they
  // are handed over now, so the week is drawn once.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}

void WeekAgendaPage::refreshProviders() {
  while (QLayoutItem* item = chips_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Gone from the bar at once; deleted later, as it may be the chip being tapped.
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
  chipsBox_->setVisible(!providers_.isEmpty());
  if (providers_.isEmpty()) return;
  const bool fa = AppDate::isFa(this);
  const auto chip = [this](const QString& name, const QString& label, bool selected, std::function<void()> tap) {
    auto* b = new QPushButton(label, chipsBox_);
    b->setObjectName(name);
    b->setCheckable(true);
    b->setChecked(selected);
    connect(b, &QPushButton::clicked, this, [b, tap = std::move(tap)] {
      b->setChecked(true);
      tap();
    });
    chips_->addWidget(b);
  };
  chip(QStringLiteral("week-provider-all"), pick(fa, u"All", u"همه"), !providerFilter_,
       [this] { setProviderFilter(std::nullopt); });
  for (const Provider& p : providers_)
    chip(QStringLiteral("week-provider-") + p.id, p.name, providerFilter_ == p.id,
         [this, id = p.id] { setProviderFilter(id); });
  chips_->addStretch(1);
}

QCoro::Task<> WeekAgendaPage::loadProviders() {
  if (!services_.providers) co_return;
  QPointer<WeekAgendaPage> self(this);
  QList<Provider> all;
  try {
    all = co_await services_.providers();
  } catch (const std::exception& e) {
    AppLogger::failure(kWeekAgendaPageTag, QStringLiteral("providers read failed"), e);
    co_return;
  }
  if (!self) co_return;
  providers_.clear();
  providersById_.clear();
  for (const Provider& p : all) {
    if (p.active) providers_.append(p);
    providersById_.insert(p.id, p);
  }
  bool active = false;
  for (const Provider& p : providers_) active = active || p.id == providerFilter_;
  if (!active) providerFilter_.reset();
  refreshProviders();
  refreshBody();
}

void WeekAgendaPage::bookInWeek() {
  BookGate::guard(this, [this] {
    const QDate today = ScheduleWeek::dateOf(ClinicClock::today(services_.clock()));
    const QDate day = today >= weekStart_ && today <= weekStart_.addDays(6) ? today : weekStart_;
    AppointmentFormInputs inputs;
    inputs.initialDate = ScheduleWeek::midnightOf(day);
    startDetached(openForm(inputs, true), kWeekAgendaPageTag, QStringLiteral("book"));
  });
}

QCoro::Task<> WeekAgendaPage::openForm(AppointmentFormInputs inputs, bool reloadOnSave) {
  Router* router = RouterView::of(this);
  if (!router || !services_.form) co_return;
  QPointer<WeekAgendaPage> self(this);
  const auto make = services_.form;
  const QVariant result = co_await router->pushPage([make, inputs] { return make(inputs); });
  if (!self) co_return;
  if (reloadOnSave && result.typeId() == QMetaType::Bool && result.toBool()) shift(0);
}

}  // namespace qiv
