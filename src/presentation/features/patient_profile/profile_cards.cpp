/*
 * Draws the cards of a patient's profile: who the patient is and in what state, a grid of key
 * figures, and the visit to come with its procedures and fees. The header and the summary band are
 * pushed their data through showPatient and keep a copy, so a click always acts on the patient
 * last shown. The visit card instead listens to its bloc and redraws itself on each state. Figures
 * arrive as pending, unavailable or ready, and a value is read only when it is ready. Navigation
 * goes through ProfileLinks, whose handlers may be empty, so each is tested before it is called or
 * offered.
 */
#include "presentation/features/patient_profile/profile_cards.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/patients/file_numbers.h"
#include "domain/patients/patient_identity.h"
#include "domain/patients/patient_records.h"
#include "presentation/features/navigation/shell_navigation.h"
#include "presentation/features/patients/patient_avatar.h"
#include "presentation/features/visit_wrapup/elements/carry_over_card.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/components/app_card.h"
#include "uikit/components/divider_line.h"
#include "uikit/components/metric_chip.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/layout/widget_retire.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <tuple>

namespace qiv {
namespace {

// Wraps by default; callers that need a single line turn wrapping off themselves. The colour is
// named as a member of OrvaneColors rather than given as a value, so no palette is fixed here. The
// label has no parent until a layout takes it in.
QLabel* textLabel(OrvaneTextStyle OrvaneText::*role, QColor OrvaneColors::*color) {
  auto* l = new ThemedLabel(QString(), role, color);
  l->setWordWrap(true);
  return l;
}

// Shared by the summary band and the visit card, so an absent source reads the same in both.
QString notAvailable(bool fa) { return pick(fa, "Not available", u"در دسترس نیست"); }

// The patient's own language for messages, as the header's facts name it.
QString messageLanguageFact(const QString& code, bool fa) {
  // Only "en" is told apart: any other code, an empty one included, reads as Persian.
  return code == u"en" ? pick(fa, "Messages in English", u"پیام‌ها به انگلیسی")
                       : pick(fa, "Messages in Persian", u"پیام‌ها به فارسی");
}

}  // namespace

// ------------------------------------------------------------------ chips

namespace {

// Only the colour depends on the palette passed in; the icon is the same for every palette. That
// is why the chip's constructor can ask with the light palette and use the icon alone.
std::pair<QColor, AppIconKind> statusLook(PatientDisplayStatus status, const OrvaneColors& c) {
  switch (status) {
    case PatientDisplayStatus::active: return {c.upInk, AppIconKind::check};
    case PatientDisplayStatus::newPatient: return {c.brand, AppIconKind::add};
    case PatientDisplayStatus::recallDue: return {c.warnDeep, AppIconKind::repeat};
    case PatientDisplayStatus::inTreatment: return {c.ink, AppIconKind::flag};
    case PatientDisplayStatus::inactive: return {c.inkSoft, AppIconKind::info};
    case PatientDisplayStatus::archived: return {c.inkMuted, AppIconKind::download};
    case PatientDisplayStatus::nonPatient: return {c.outlinedInk, AppIconKind::currency};
  }
  // Reached only by a value outside the named ones. The switch has no default, so a compiler that
  // checks enum switches can point out a status added later and not handled here.
  return {c.ink, AppIconKind::info};
}

}  // namespace

// The colours are roles of the theme in use, so the chips read in dark as in light.
PatientStatusChip::PatientStatusChip(PatientDisplayStatus status, bool fa, QWidget* parent)
    : StatusChip(labelFor(status, fa), std::nullopt, statusLook(status, OrvaneColors::light()).second, parent) {
  // The base was given no colour, so this callback is where the chip gets one, looked up again
  // from the theme in use each time it runs.
  watchTheme(this, [this, status] { setColor(statusLook(status, OrvaneThemeX::mc(this)).first); });
}

// The words for a status without making a chip. A value outside the enum gives an empty string.
QString PatientStatusChip::labelFor(PatientDisplayStatus status, bool fa) {
  switch (status) {
    case PatientDisplayStatus::active: return pick(fa, "Active", u"فعال");
    case PatientDisplayStatus::newPatient: return pick(fa, "New", u"جدید");
    case PatientDisplayStatus::recallDue: return pick(fa, "Recall due", u"موعد مراجعه");
    case PatientDisplayStatus::inTreatment: return pick(fa, "In treatment", u"در حال درمان");
    case PatientDisplayStatus::inactive: return pick(fa, "Inactive", u"غیرفعال");
    case PatientDisplayStatus::archived: return pick(fa, "Archived", u"بایگانی‌شده");
    case PatientDisplayStatus::nonPatient: return pick(fa, "Non-patient", u"غیربیمار");
  }
  return {};
}

DemoPatientChip::DemoPatientChip(bool fa, QWidget* parent)
    : StatusChip(pick(fa, "Demo", u"نمونه"), std::nullopt, AppIconKind::info, parent) {
  watchTheme(this, [this] { setColor(OrvaneThemeX::mc(this).warnDeep); });
  const QString tip = pick(
      fa, "Demo patient: never sent a message, and left out of the clinic's numbers.",
      u"بیمار نمونه: هیچ پیامی برایش فرستاده نمی‌شود و در آمار مطب شمرده نمی‌شود.");
  // The chip itself shows one short word, so the full meaning goes both to the tooltip and to
  // screen readers.
  setToolTip(tip);
  setAccessibleName(tip);
}

// ------------------------------------------------------------------ header

ProfileHeader::ProfileHeader(ProfileLinks links, QWidget* parent) : QWidget(parent), links_(std::move(links)) {
  // Fixed vertically: the header keeps the height its content asks for and takes no spare height
  // from the pane.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* inner = new QWidget;
  auto* row = new QHBoxLayout(inner);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);
  // Blank until showPatient fills it in; the constructor knows no patient.
  avatar_ = new PatientAvatar(QString(), QString(), std::nullopt, std::nullopt, 32);
  row->addWidget(avatar_, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  name_ = textLabel(&OrvaneText::title, &OrvaneColors::ink);
  facts_ = textLabel(&OrvaneText::small, &OrvaneColors::inkSoft);
  messages_ = textLabel(&OrvaneText::small, &OrvaneColors::inkSoft);
  messages_->setObjectName(QStringLiteral("profile:messageLanguage"));
  openedBy_ = textLabel(&OrvaneText::small, &OrvaneColors::inkMuted);
  // One line each, cut at the card's edge (the whole text in the tooltip): a
  // scrolling pane sizes its content by its preferred height, which a
  // wrapping line would understate.
  for (QLabel* l : {name_, facts_, messages_, openedBy_}) {
    l->setWordWrap(false);
    // Ignored lets the labels shrink below their text width, so a long name cannot force the whole
    // header wider.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }
  column->addWidget(name_);
  column->addWidget(facts_);
  column->addWidget(messages_);
  column->addWidget(openedBy_);
  chips_ = new QWidget;
  auto* chipRow = new QHBoxLayout(chips_);
  chipRow->setContentsMargins(0, 4, 0, 0);
  chipRow->setSpacing(8);
  column->addWidget(chips_);
  row->addLayout(column, 1);
  // Worded by showPatient, in the language the header stands in then.
  statusButton_ = new OrvaneButton(OrvaneButton::Variant::text, QString());
  statusButton_->setObjectName(QStringLiteral("changeStatus"));
  // patient_ is read at the click, not when the button is made, so the menu opens for the patient
  // shown at that moment. Before the first showPatient a click does nothing.
  statusButton_->setAction([this] {
    if (patient_ && links_.openStatusMenu) links_.openStatusMenu(statusButton_, *patient_);
  });
  statusButton_->setVisible(bool(links_.openStatusMenu));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new AppCard(inner));
}

QString ProfileHeader::nameText() const { return name_->text(); }
// isVisible is also false while the header or any parent is hidden, so this is empty then even if
// the facts have been set.
QString ProfileHeader::factsText() const { return facts_->isVisible() ? facts_->text() : QString(); }
QString ProfileHeader::messagesText() const { return messages_->isVisible() ? messages_->text() : QString(); }

// Refills the header in place and may be called any number of times. The labels and the status
// button are reused; only the chips are made anew, as their wording and look are fixed when they
// are built.
void ProfileHeader::showPatient(const Patient& patient, const ProfileFiguresState& figures,
                                std::optional<QString> openedBy) {
  const bool fa = AppDate::isFa(this);
  const MoneyContext money(fa);
  patient_ = patient;
  const QString full = patient.fullName();
  avatar_->setPatient(patient.id, ShellNavigation::avatarInitials(full), patient.photoKey, patient.photoUrl);
  // A preferred name of spaces alone counts as none, so no empty pair of quotes is shown.
  const QString preferred = patient.preferredName.value_or(QString()).trimmed();
  // At the interface's start whatever the letters of the name.
  name_->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (fa ? Qt::AlignRight : Qt::AlignLeft));
  // With a preferred name both are shown, the full name first and the preferred one in the quotes
  // of the interface language. It is isolated inside them so that letters of the other writing
  // direction do not move the quotes.
  name_->setText(preferred.isEmpty() ? full
                                     : money.joinParts({full, (fa ? QStringLiteral("«") : QStringLiteral("“")) +
                                                                  isolatedText(preferred) +
                                                                  (fa ? QStringLiteral("»") : QStringLiteral("”"))}));
  // The order here is the order on screen: file number, age, sex, phone. The number, age and phone
  // are added only when the patient has them.
  QList<std::optional<QString>> facts;
  if (const auto number = normalizeFileNumber(patient.fileNumber))
    facts << pick(fa, "File ", u"پرونده ") + fileNumberForDisplay(*number, fa);
  if (patient.dateOfBirth) {
    // In English an age of 1 gives "1 yr" and 34 gives "34 yrs", while 0 also takes the plural, "0
    // yrs". Persian uses one form for every count.
    const int n = ageInYears(*patient.dateOfBirth);
    const QString count = QLocale(fa ? QLocale::Persian : QLocale::English).toString(n);
    facts << money.localDigits(fa ? count + QStringLiteral(" سال")
                                  : (n == 1 ? QStringLiteral("1 yr") : count + " yrs"));
  }
  facts << patientSexLabel(fa, patient.sex);
  if (patient.phoneNumber && !patient.phoneNumber->isEmpty())
    facts << ClinicConfig::instance().isolatedPhone(*patient.phoneNumber, fa);
  const QString factsText = money.joinParts(facts);
  facts_->setText(factsText);
  // The label cuts what does not fit, so the tooltip carries the same text in full.
  facts_->setToolTip(factsText);
  name_->setToolTip(name_->text());
  facts_->setVisible(!factsText.isEmpty());
  // Under the contact the desk reads: the language the patient's messages go
  // in, when it is their own rather than the clinic's.
  const bool ownLanguage = figures.messageLanguage.ready() && figures.messageLanguage.value;
  // ownLanguage has already checked both that the figure is ready and that it holds a language,
  // which makes this dereference valid.
  messages_->setText(ownLanguage ? messageLanguageFact(*figures.messageLanguage.value, fa) : QString());
  messages_->setVisible(ownLanguage);
  // Without a value the line is hidden, not left as an empty row in the column.
  openedBy_->setText(openedBy ? pick(fa, "File opened ", u"تشکیل پرونده ") + *openedBy : QString());
  openedBy_->setVisible(bool(openedBy));

  // Each flag counts as false until the derived state has been read.
  const PatientDerivedFlags flags = figures.flags.ready() ? figures.flags.value : PatientDerivedFlags{};
  PatientDerivedStates derived;
  if (flags.isNew) derived.newIds.insert(patient.id);
  if (flags.inTreatment) derived.inTreatmentIds.insert(patient.id);
  if (flags.recallDue) derived.recallDueIds.insert(patient.id);
  // displayStatus takes sets of ids, so the flags of this one patient are turned into sets holding
  // at most this id. With recallDue alone set, recallDueIds holds the id and the other two sets
  // stay empty.
  status_ = PatientListSegments::displayStatus(patient, derived);
  auto* chipRow = chips_->layout();
  // The button must leave the row before clearLayout empties it. It is created once, in the
  // constructor, and statusButton_ is used again just below and on every later call.
  chipRow->removeWidget(statusButton_);
  clearLayout(chipRow);
  chipRow->addWidget(new PatientStatusChip(status_, fa));
  if (isDemoId(patient.id)) chipRow->addWidget(new DemoPatientChip(fa));
  chipRow->addWidget(statusButton_);
  // Text first, then the accessible name, because the name is taken from the label the button
  // shows.
  statusButton_->setText(pick(fa, "Change status", u"تغییر وضعیت"));
  statusButton_->setAccessibleName(statusButton_->shownLabel());
  statusButton_->setVisible(bool(links_.openStatusMenu));
  // The stretch went with the cleared row, so it is added again, last, to keep the chips at the
  // start. The cast holds because the constructor gave chips_ a QHBoxLayout, and QLayout itself
  // has no addStretch.
  static_cast<QHBoxLayout*>(chipRow)->addStretch();
}

// ------------------------------------------------------------------ summary band

SummaryBand::SummaryBand(ProfileLinks links, std::function<DateTime()> now, QWidget* parent)
    : QWidget(parent),
      links_(std::move(links)),
      now_(now ? std::move(now) : std::function<DateTime()>(&DateTime::now)) {
  // An empty clock was replaced by DateTime::now in the initialisers, so rebuild can call now_
  // without testing it.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  grid_ = new QWidget;
  gridLayout_ = new QGridLayout(grid_);
  gridLayout_->setContentsMargins(0, 0, 0, 0);
  // This spacing of 8 is also written into the width sums of layOutChips and rebuild; the three
  // must change together.
  gridLayout_->setSpacing(8);
  column->addWidget(grid_);
  auto* hintBody = new QWidget;
  auto* hintRow = new QHBoxLayout(hintBody);
  hintRow->setContentsMargins(0, 0, 0, 0);
  hintLabel_ = textLabel(&OrvaneText::small, &OrvaneColors::warnOnTint);
  hintRow->addWidget(hintLabel_, 1);
  // Worded by rebuild, in the language the band stands in then.
  hintButton_ = new OrvaneButton(OrvaneButton::Variant::text, QString());
  hintButton_->setAction([this] {
    if (patient_ && links_.openStatusMenu) links_.openStatusMenu(hintButton_, *patient_);
  });
  hintButton_->setVisible(bool(links_.openStatusMenu));
  hintRow->addWidget(hintButton_);
  auto* hintCard = new AppCard(hintBody, {12, 8, 12, 8}, {}, OrvaneThemeX::mc(this).warnTint);
  hint_ = hintCard;
  // Stays hidden until rebuild has a number of months to show.
  hint_->hide();
  column->addWidget(hint_);
}

// Keeps copies of both, as the rebuild and later clicks on the hint's button read the members
// rather than these arguments.
void SummaryBand::showPatient(const Patient& patient, const ProfileFiguresState& figures) {
  patient_ = patient;
  figures_ = figures;
  rebuild();
}

// Label and value of each chip in grid order; a figure still pending has an empty value.
QList<std::pair<QString, QString>> SummaryBand::shownFigures() const { return shown_; }
QString SummaryBand::hintText() const { return hint_->isVisible() ? hintLabel_->text() : QString(); }

void SummaryBand::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Each chip is as wide as its column, so the chips follow every width. They
  // are laid out again, not made anew: new chips stand at no height until laid
  // out, and a band that shrank for that moment let its scroll area drop the
  // scroll bar, widen it, and start over, for ever.
  if (event->size().width() != event->oldSize().width()) layOutChips();
}

// Fits the existing chips to the band's width, between 2 and 6 columns. A width of 640 gives 640 /
// 150 = 4 columns of (640 - 3 * 8) / 4 = 154 each. A width of 200 would give 1, is raised to 2,
// and each chip gets (200 - 8) / 2 = 96. No chip is held below 60.
void SummaryBand::layOutChips() {
  const int columns = std::clamp(width() / 150, 2, 6);
  const int chipWidth = std::max(60, (width() - (columns - 1) * 8) / columns);
  for (int i = 0; i < chips_.size(); ++i) {
    MetricChip* chip = chips_[i];
    chip->setMaximumWidth(chipWidth);
    // With the same number of columns every chip is already in its cell, so only its width
    // changes.
    if (columns == columns_) continue;
    gridLayout_->removeWidget(chip);
    // Filled row by row: with 4 columns the chip at index 5 goes to row 1, column 1.
    gridLayout_->addWidget(chip, i / columns, i % columns);
  }
  // Set after the loop, because the loop compares against the former count to decide whether chips
  // must move.
  columns_ = columns;
}

// Makes all chips anew from the stored patient and figures, then decides on the hint. Does nothing
// until showPatient has given a patient.
void SummaryBand::rebuild() {
  if (!patient_) return;
  const bool fa = AppDate::isFa(this);
  const MoneyContext money(fa);
  const QString id = patient_->id;
  const ProfileFiguresState& f = figures_;
  // The same sums as in layOutChips, and they must stay the same: the chips are placed by this
  // count, and a later resize that finds it unchanged leaves them in their cells.
  columns_ = std::clamp(width() / 150, 2, 6);
  const int chipWidth = std::max(60, (width() - (columns_ - 1) * 8) / columns_);

  // Gives an empty function when there is no way to open pages or the surface is not allowed, so
  // the chip then gets no tap action. The path is captured by value, since the tap comes long
  // after this method has returned.
  const auto link = [this](const char* surface, const QString& path) -> std::function<void()> {
    if (!links_.open || !links_.allows(QString::fromLatin1(surface))) return {};
    return [this, path] { links_.open(path); };
  };
  // Takes its own copy of the appointment, because figures_ may have been replaced by the time of
  // the tap. No visit means no action.
  const auto visitLink = [this](const std::optional<Appointment>& a) -> std::function<void()> {
    if (!a || !links_.openAppointment || !links_.allows(QStringLiteral("schedule"))) return {};
    return [this, a = *a] { links_.openAppointment(a); };
  };
  // A pending figure shows the chip's placeholder; an absent source says so.
  const auto value = [fa](const auto& figure, auto text) -> std::optional<QString> {
    using K = typename std::decay_t<decltype(figure)>::Kind;
    if (figure.kind == K::unavailable) return notAvailable(fa);
    if (figure.kind == K::pending) return std::nullopt;
    return text(figure.value);
  };
  // A dash says the visits were read and there is none, which differs from a pending figure.
  const auto visitText = [this](const std::optional<Appointment>& a) {
    return a ? AppDate::formatAt(this, a->startTime) : QStringLiteral("—");
  };

  struct Chip {
    AppIconKind icon;
    QString label;
    std::optional<QString> value;
    std::function<void()> tap;
    bool highlighted;
    bool absent;  // the figure's source is not on this device
  };
  const auto absent = [](const auto& figure) {
    return figure.kind == std::decay_t<decltype(figure)>::Kind::unavailable;
  };
  // Amounts within 0.005 of zero count as settled, so a tiny remainder is neither a credit nor a
  // debt. A balance of -25 is labelled as credit and shown as 25, without the minus; 0.004 is a
  // plain total without highlight; 12.5 is a highlighted total.
  const bool credit = f.balance.ready() && f.balance.value < -0.005;
  const QString plans = QStringLiteral("/patients/") + id + QStringLiteral("/treatment-plans");
  // List order is grid order. The two visit chips get a tap action only once their figure is
  // ready, as the value means nothing before that. Only a balance owed and claims still pending
  // are highlighted.
  const QList<Chip> chips{
      {AppIconKind::currency,
       credit ? pick(fa, "Credit balance", u"مانده بستانکار") : pick(fa, "Total balance", u"مانده کل"),
       value(f.balance, [&](double b) { return money.money(credit ? -b : b); }),
       link("patients.ledger", QStringLiteral("/patients/") + id + QStringLiteral("/ledger")),
       f.balance.ready() && f.balance.value > 0.005, absent(f.balance)},
      {AppIconKind::refresh, pick(fa, "Last visit", u"آخرین مراجعه"), value(f.lastVisit, visitText),
       f.lastVisit.ready() ? visitLink(f.lastVisit.value) : std::function<void()>(), false, absent(f.lastVisit)},
      {AppIconKind::eventAvailable, pick(fa, "Next", u"بعدی"), value(f.nextVisit, visitText),
       f.nextVisit.ready() ? visitLink(f.nextVisit.value) : std::function<void()>(), false, absent(f.nextVisit)},
      {AppIconKind::flag, pick(fa, "Open treatment", u"درمان باز"),
       value(f.openValue, [&](double v) { return money.money(v); }), link("patients.treatmentPlans", plans), false,
       absent(f.openValue)},
      {AppIconKind::check, pick(fa, "Accepted treatment", u"درمان پذیرفته‌شده"),
       value(f.acceptedValue, [&](double v) { return money.money(v); }), link("patients.treatmentPlans", plans), false,
       absent(f.acceptedValue)},
      {AppIconKind::lockOutline, pick(fa, "Pending claims", u"مطالبات بیمهٔ در انتظار"),
       value(f.pendingClaims, [&](int n) { return money.localDigits(QString::number(n)); }),
       link("patients.claims", QStringLiteral("/patients/") + id + QStringLiteral("/claims")),
       f.pendingClaims.ready() && f.pendingClaims.value > 0, absent(f.pendingClaims)},
  };
  clearLayout(gridLayout_);
  // chips_ points at the widgets just cleared from the grid, so it must be emptied with it;
  // otherwise the next resize would work on chips no longer in use.
  chips_.clear();
  shown_.clear();
  for (int i = 0; i < chips.size(); ++i) {
    const Chip& c = chips[i];
    auto* chip = new MetricChip(c.icon, c.label, c.value, chipWidth, c.tap, c.highlighted);
    // "Not available" is words, not a figure.
    if (c.absent) chip->setValueKind(MetricChip::ValueKind::text);
    // Laid out for the band's width now, but never holding the band wider:
    // a narrower pane must be able to shrink it, and the resize lays it out again.
    chip->setMinimumWidth(0);
    gridLayout_->addWidget(chip, i / columns_, i % columns_);
    chips_ << chip;
    shown_.append({c.label, c.value.value_or(QString())});
  }

  // The hint: an active patient long without a visit, once the visits are read.
  std::optional<int> months;
  // Both visits must have been read: a pending next visit could still turn out to be booked, and
  // the hint would then be shown too early. A last visit that was read but does not exist is
  // passed on as none.
  if (patient_->status == PatientStatus::active && f.lastVisit.ready() && f.nextVisit.ready())
    months = inactiveSuggestMonths(f.lastVisit.value ? std::optional(f.lastVisit.value->startTime) : std::nullopt,
                                   f.nextVisit.value ? std::optional(f.nextVisit.value->startTime) : std::nullopt,
                                   now_(), ClinicConfig::instance().inactiveAfterMonths);
  if (months) {
    const QString n = QLocale(fa ? QLocale::Persian : QLocale::English).toString(*months);
    hintLabel_->setText(money.localDigits(
        fa ? n + QStringLiteral(
                     " ماه است که مراجعه‌ای نداشته؛ غیرفعال‌کردن او را در نظر بگیرید.")
           : QStringLiteral("No visit in ") + n + QStringLiteral(" months — consider marking inactive.")));
    hintButton_->setText(pick(fa, "Change status", u"تغییر وضعیت"));
  }
  // Decided afresh on every rebuild, so the hint goes away as soon as the new figures give no
  // months.
  hint_->setVisible(bool(months));
}

// ------------------------------------------------------------------ today's visit

TodaysVisitCard::TodaysVisitCard(TodaysVisitBloc* bloc, ProfileLinks links, QString patientId, QWidget* parent)
    : QWidget(parent), bloc_(bloc), links_(std::move(links)), patientId_(std::move(patientId)) {
  // The card takes ownership: the bloc is deleted with it. It must not be null, as it is used at
  // once.
  bloc_->setParent(this);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  connect(bloc_, &TodaysVisitBloc::stateChanged, this, &TodaysVisitCard::render);
  // Draws the state the bloc already has, since stateChanged tells only of later ones.
  render(bloc_->state());
}

void TodaysVisitCard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The app changes its language in place.
  if (event->type() == QEvent::LocaleChange) render(bloc_->state());
}

// Covers the body alone: the carry-over link under the card is not included. The button's label is
// added at the end.
QStringList TodaysVisitCard::shownTexts() const {
  QStringList out;
  if (!body_) return out;
  for (const QLabel* l : body_->findChildren<QLabel*>())
    if (!l->text().isEmpty()) out << l->text();
  if (button_) out << button_->shownLabel();
  return out;
}

// Replaces the whole body on every state. The first case that fits wins: unavailable, error, a
// visit to show, all work done, plans with nothing left, no plan. Only the carry-over link may
// outlive a redraw.
void TodaysVisitCard::render(const TodaysVisitState& state) {
  if (body_) {
    // Deleted later, not at once, because a redraw can start from a click on the old body's own
    // Retry button, which must live until its handler returns. Hiding it keeps the old body from
    // standing beside the new one meanwhile. button_ belongs to the body, so it is reset too.
    body_->deleteLater();
    body_->hide();
    body_ = nullptr;
    button_ = nullptr;
  }
  // Nothing at all before the first load, so the card never flashes a state.
  if (!state.loaded) return;
  const bool fa = AppDate::isFa(this);
  const MoneyContext money(fa);
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  auto* inner = new QWidget;
  auto* col = new QVBoxLayout(inner);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  // Captures the card and not the local variables, since it runs at a click, after render has
  // returned. The helpers below capture by reference and are called only within render.
  const auto openPlan = [this] {
    if (links_.open) links_.open(QStringLiteral("/patients/") + patientId_ + QStringLiteral("/treatment-plans"));
  };
  // Remembers the button for shownTexts. Each case calls this at most once, so button_ is the only
  // button of the body's action row.
  const auto addButton = [&](const QString& label, std::function<void()> action) {
    button_ = new OrvaneButton(OrvaneButton::Variant::text, label, std::move(action), AppIconKind::chevronRight);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(button_);
    col->addLayout(row);
  };
  const auto addTitled = [&](const QString& title, const QString& message, QColor OrvaneColors::*titleColor) {
    auto* t = textLabel(&OrvaneText::bodyStrong, titleColor);
    t->setText(title);
    col->addWidget(t);
    auto* m = textLabel(&OrvaneText::small, &OrvaneColors::inkSoft);
    m->setText(message);
    col->addWidget(m);
  };
  // Adds a row for each chip that is ready and has something to show. One that is not ready gives
  // only its name to the closing line, so two such chips share a single "Not available". One that
  // is ready but empty leaves no trace.
  const auto addChips = [&] {
    if (!state.chipVisit) return;
    QStringList missing;
    for (const auto& [figure, name, key] :
         {std::tuple{state.interviewChip, pick(fa, "Interview", u"مصاحبه"), QStringLiteral("interview")},
          std::tuple{state.wrapupChip, pick(fa, "Wrap-up", u"جمع‌بندی ویزیت"),
                     QStringLiteral("wrapup")}}) {
      if (figure.kind != Figure<std::optional<VisitChip>>::Kind::ready) {
        missing << name;
        continue;
      }
      if (!figure.value) continue;
      // The chip's own colour comes first; without one, a chip asking for attention is warnDeep
      // and the others brand.
      auto* chip = new StatusChip(
          figure.value->text(fa),
          figure.value->colour.value_or(figure.value->attention ? colors.warnDeep : colors.brand), figure.value->icon);
      chip->setObjectName(QStringLiteral("todaysVisit:chip:") + key);
      // The action is copied, as the state it comes from may have changed by the time of the tap.
      // It is handed the card as its widget.
      if (figure.value->onTap) chip->setTapAction([this, tap = figure.value->onTap] { tap(this); });
      auto* row = new QHBoxLayout;
      row->addWidget(chip);
      row->addStretch();
      col->addLayout(row);
    }
    if (!missing.isEmpty()) {
      auto* l = textLabel(&OrvaneText::small, &OrvaneColors::inkMuted);
      l->setText(missing.join(money.sep()) + QStringLiteral(": ") + notAvailable(fa));
      col->addWidget(l);
    }
  };

  // Tested before the error and the plans, and the one case without a button.
  if (state.unavailable) {
    addTitled(pick(fa, "Treatment plans", u"طرح‌های درمان"),
              pick(fa, "Treatment plans are not available on this device yet.",
                   u"طرح‌های درمان هنوز روی این دستگاه در دسترس نیستند."),
              &OrvaneColors::inkSoft);
  } else if (!state.error.isEmpty()) {
    addTitled(pick(fa, "Today's visit could not be loaded", u"جلسهٔ امروز بارگذاری نشد"), state.error,
              &OrvaneColors::dangerDeep);
    // The bloc answers a retry through stateChanged, which brings the card back to render.
    addButton(pick(fa, "Retry", u"تلاش دوباره"), [this] { bloc_->retry(); });
  } else if (state.visit) {
    const TodaysVisit& v = *state.visit;
    const QLocale locale(fa ? QLocale::Persian : QLocale::English);
    auto* head = new QHBoxLayout;
    auto* when = textLabel(&OrvaneText::bodyStrong, &OrvaneColors::brand);
    when->setWordWrap(false);
    // An appointment time makes this today's visit, with the time beside it. Without one it is the
    // next visit of the plan and no time is shown.
    when->setText(v.appointmentAt ? pick(fa, "Today", u"امروز") : pick(fa, "Next visit", u"جلسهٔ بعدی"));
    head->addWidget(when);
    auto* of = textLabel(&OrvaneText::small, &OrvaneColors::inkSoft);
    of->setWordWrap(false);
    // The second of five visits reads "Visit 2 of 5".
    of->setText(money.localDigits(fa ? QStringLiteral("جلسهٔ ") + locale.toString(v.visitNumber) +
                                           QStringLiteral(" از ") + locale.toString(v.visitCount)
                                     : QStringLiteral("Visit ") + locale.toString(v.visitNumber) +
                                           QStringLiteral(" of ") + locale.toString(v.visitCount)));
    head->addWidget(of);
    if (v.appointmentAt) {
      auto* time = textLabel(&OrvaneText::small, &OrvaneColors::inkSoft);
      time->setWordWrap(false);
      time->setText(money.localDigits(ClinicClock::timeOf(*v.appointmentAt).toString(QStringLiteral("HH:mm"))));
      head->addWidget(time);
    }
    head->addStretch();
    col->addLayout(head);
    addChips();
    for (const TreatmentPlanItem& line : v.lines) {
      auto* row = new QHBoxLayout;
      auto* text = textLabel(&OrvaneText::body, &OrvaneColors::ink);
      QString t;
      // A line with no tooth number starts straight with the procedure's name.
      if (line.toothNumber)
        t = pick(fa, "Tooth", u"دندان") + u' ' + ClinicConfig::instance().tooth(line.toothNumber, fa) + money.sep();
      // The procedure's name in the screen's language, as the plan writes it.
      text->setText(t + isolatedText(ClinicConfig::instance().procedureCatalog.displayName(line.procedureCode, fa,
                                                                                           line.description)));
      // The name takes all the spare width and wraps, while the fee keeps its single line at the
      // row's end.
      row->addWidget(text, 1);
      // A fee of zero counts as no price: the row then says so in small muted text instead of
      // showing an amount of zero.
      auto* fee = textLabel(line.fee > Money() ? &OrvaneText::body : &OrvaneText::small,
                            line.fee > Money() ? &OrvaneColors::ink : &OrvaneColors::inkMuted);
      fee->setWordWrap(false);
      fee->setText(line.fee > Money() ? money.money(line.fee)
                                      : pick(fa, "Not priced", u"قیمت‌گذاری نشده"));
      row->addWidget(fee);
      col->addLayout(row);
    }
    QWidget* rule = dividerLine(Qt::Horizontal);
    col->addWidget(rule);
    auto* total = new QHBoxLayout;
    auto* totalLabel = textLabel(&OrvaneText::bodyStrong, &OrvaneColors::ink);
    totalLabel->setText(pick(fa, "Total", u"جمع"));
    total->addWidget(totalLabel, 1);
    auto* sum = textLabel(&OrvaneText::bodyStrong, &OrvaneColors::ink);
    sum->setWordWrap(false);
    sum->setText(money.money(v.subtotal()));
    total->addWidget(sum);
    col->addLayout(total);
    // Tells the reader that the total above leaves lines without a price; with none, there is no
    // note.
    if (const int n = v.unpricedCount(); n > 0) {
      auto* note = textLabel(&OrvaneText::small, &OrvaneColors::inkMuted);
      const QString count = locale.toString(n);
      note->setText(money.localDigits(
          fa ? (n == 1 ? QStringLiteral("۱ ردیف هنوز قیمت ندارد") : count + QStringLiteral(" ردیف هنوز قیمت ندارند"))
             : (n == 1 ? QStringLiteral("1 line has no price yet")
                       : count + QStringLiteral(" lines have no price yet"))));
      col->addWidget(note);
    }
    addButton(pick(fa, "Open plan", u"باز کردن طرح"), openPlan);
  } else if (state.progress == PlanProgress::allDone) {
    addTitled(pick(fa, "All planned treatment is done",
                   u"همهٔ درمان‌های برنامه‌ریزی‌شده انجام شده است"),
              pick(fa, "Open the plan to add more work.", u"برای افزودن کار تازه، طرح درمان را باز کنید."),
              &OrvaneColors::ink);
    addChips();
    addButton(pick(fa, "Open plan", u"باز کردن طرح"), openPlan);
  } else if (state.hasPlans) {
    // Plans exist, yet there is neither a visit to show nor the state of all work done.
    addTitled(
        pick(fa, "Nothing left to do on the plan", u"کاری در طرح درمان باقی نمانده است"),
        pick(
            fa, "Every line was declined or removed — open the plan to add work.",
            u"همهٔ موارد رد یا حذف شده‌اند؛ برای افزودن کار، طرح درمان را باز کنید."),
        &OrvaneColors::ink);
    addChips();
    addButton(pick(fa, "Open plan", u"باز کردن طرح"), openPlan);
  } else {
    addTitled(
        pick(fa, "No treatment plan yet", u"هنوز طرح درمانی ندارد"),
        pick(
            fa, "Plan the work once and every visit knows what comes next.",
            u"یک بار کارها را طرح‌ریزی کنید تا هر جلسه بداند نوبت چیست."),
        &OrvaneColors::ink);
    addChips();
    // Worded for a first plan, but it opens the same treatment plans page as "Open plan".
    addButton(pick(fa, "New plan", u"طرح جدید"), openPlan);
  }
  body_ = new AppCard(inner);
  column_->addWidget(body_);
  // What the last visits left for today's, under the card.
  const std::optional<QString> visit = state.chipVisit ? std::optional<QString>(state.chipVisit->id) : std::nullopt;
  // The link is kept as long as it belongs to the same appointment, so a redraw of the card does
  // not start it over. A different visit, or none at all, removes it.
  if (carry_ && carry_->appointmentId() != visit) {
    delete carry_;
    carry_ = nullptr;
  }
  // Made only when there is a visit to carry over to and the links it needs were supplied.
  if (!carry_ && visit && links_.wrapupLinks)
    carry_ = new CarryOverLink(*links_.wrapupLinks, patientId_, visit, std::nullopt, false, this);
  if (carry_) {
    // The new body was just added at the end of the column, below a link kept from before. Taking
    // the link out and adding it again puts it back under the card; for a link made just now the
    // removal does nothing.
    column_->removeWidget(carry_);
    column_->addWidget(carry_);
  }
}

}  // namespace qiv
