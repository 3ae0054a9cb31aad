/*
 * Asks for one new ledger entry and hands it back without writing it anywhere. The inputs are kept
 * in members (choice, day, provider, errors); each edit changes a member and calls refresh, which
 * redraws the labels from them. save runs check, builds the entry and accepts the dialog, and ask
 * waits for that end and returns the result. Providers are read in the background after the dialog
 * is built, so it can be used before they arrive. Texts are set in retranslate and refresh, which
 * lets the language change while the dialog is open.
 */
#include "presentation/features/ledger/ledger_entry_dialog.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/new_uuid.h"
#include "core/utils/number_format.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "data/sync/sync_clock.h"
#include "domain/ledger/ledger_balance.h"
#include "presentation/features/calendar/booking_date_picker.h"
#include "presentation/features/lab_case/lab_date_field.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kLedgerEntryDialogTag = QStringLiteral("LedgerEntryDialog");

struct ChoiceText {
  const char16_t* en;
  const char16_t* fa;
  const char16_t* hintEn;
  const char16_t* hintFa;
};

// Rows are read by the numeric value of LedgerEntryChoice, and chip i takes its text from row i.
// The order here and in the enum must match, or a chip would store another kind than it names.
const ChoiceText kChoices[] = {
    {u"Charge", u"بدهکار", u"Adds to what the patient owes: treatment, a lab fee, a missed-visit fee.",
     u"به بدهی بیمار اضافه می‌کند: درمان، هزینهٔ لابراتوار، هزینهٔ نوبتِ ازدست‌رفته."},
    {u"Payment", u"پرداخت", u"Money the patient paid. Lowers the balance.",
     u"مبلغی که بیمار پرداخت کرده است. مانده را کم می‌کند."},
    {u"Refund", u"استرداد", u"Money given back to the patient. Raises the balance.",
     u"مبلغی که به بیمار برگردانده شده است. مانده را زیاد می‌کند."},
    {u"Discount / write-off", u"تخفیف / بخشودگی",
     u"Forgives part of the bill. Lowers the balance, but no money came in.",
     u"بخشی از صورت‌حساب را می‌بخشد. مانده را کم می‌کند، ولی پولی دریافت نشده است."},
};

// The stored type and signed amount of a choice.
std::pair<QString, Money> storedAs(LedgerEntryChoice choice, Money typed) {
  // A refund has no type of its own: 50 given back is stored as a Payment of -50. A discount is a
  // positive Adjustment, which lowers the balance as a payment does.
  switch (choice) {
    case LedgerEntryChoice::charge: return {QStringLiteral("Charge"), typed};
    case LedgerEntryChoice::payment: return {QStringLiteral("Payment"), typed};
    case LedgerEntryChoice::refund: return {QStringLiteral("Payment"), -typed};
    case LedgerEntryChoice::discount: return {QStringLiteral("Adjustment"), typed};
  }
  // Reached when the value is none of the four choices, which a cast from int could produce.
  return {QStringLiteral("Charge"), typed};
}

// No text hides the label as well as emptying it; the getters at the end of the dialog read that
// hidden state as "nothing said".
void showText(ThemedLabel* label, const std::optional<QString>& text) {
  label->setText(text.value_or(QString()));
  label->setVisible(text.has_value());
}

}  // namespace

DateTime clinicLedgerEntryDate(const DateTime& day, const DateTime& now) {
  // The ledger's rule reads `now` on the clinic's clock and answers an instant.
  return ledgerEntryDate(day, now);
}

// `now` is moved to the clinic's clock first because `day` is a calendar day there. Near midnight
// the day elsewhere can differ, and today could be taken for the future.
bool isFutureClinicLedgerDay(const DateTime& day, const DateTime& now) {
  return isFutureLedgerDay(day, ClinicClock::wall(now));
}

// Widgets are made with empty texts, and retranslate fills them near the end. It needs all of them
// to exist, so a new widget with a text belongs before that call.
LedgerEntryDialog::LedgerEntryDialog(QString patientId, Money balance, LedgerEntryDialogSources sources,
                                     QWidget* parent)
    : QDialog(parent), patientId_(std::move(patientId)), balance_(balance), sources_(std::move(sources)) {
  setObjectName(QStringLiteral("ledgerEntryDialog"));
  if (parent) {
    setLocale(parent->locale());
    setLayoutDirection(parent->layoutDirection());
  }
  applyDialogLook(this);
  // Today by the clinic's clock, not the computer's.
  day_ = ClinicClock::today(now());

  auto* outer = new QVBoxLayout(this);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setSpacing(8);
  heading_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  heading_->setObjectName(QStringLiteral("ledgerEntry:title"));
  column->addWidget(heading_);
  typeLabel_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  column->addWidget(typeLabel_);
  auto* chips = new QHBoxLayout;
  chips->setSpacing(6);
  // The index ties together the choice, the object name and the text row of each chip.
  for (int i = 0; i < 4; ++i) {
    const auto choice = LedgerEntryChoice(i);
    auto* chip = new OrvaneButton(OrvaneButton::Variant::outlined, QString(), [this, choice] { choose(choice); });
    // A press toggles a checkable button by itself; refresh then sets every chip from choice_, so
    // pressing the chosen one again leaves it on.
    chip->setCheckable(true);
    chip->setObjectName(QStringLiteral("ledgerEntry:choice%1").arg(i));
    chips_.append(chip);
    chips->addWidget(chip);
  }
  chips->addStretch(1);
  column->addLayout(chips);
  choiceErrorLabel_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::danger);
  hint_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft);
  hint_->setWordWrap(true);
  column->addWidget(choiceErrorLabel_);
  column->addWidget(hint_);

  amountLabel_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  column->addWidget(amountLabel_);
  auto* amountRow = new QHBoxLayout;
  amount_ = new QLineEdit;
  amount_->setObjectName(QStringLiteral("ledgerEntry:amount"));
  amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  currency_ = new QLabel;
  currency_->setObjectName(QStringLiteral("ledgerEntry:currency"));
  // The symbol stands before or after the field as the clinic writes its amounts. This is settled
  // once, when the dialog is built.
  if (ClinicConfig::instance().currencySymbolAfter()) {
    amountRow->addWidget(amount_, 1);
    amountRow->addWidget(currency_);
  } else {
    amountRow->addWidget(currency_);
    amountRow->addWidget(amount_, 1);
  }
  column->addLayout(amountRow);
  amountErrorLabel_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::danger);
  after_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft);
  after_->setObjectName(QStringLiteral("ledgerEntry:after"));
  warning_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::danger);
  warning_->setWordWrap(true);
  column->addWidget(amountErrorLabel_);
  column->addWidget(after_);
  column->addWidget(warning_);
  // textEdited fires for the user's typing and not for setText, so replacing the text inside the
  // handler does not call it again.
  connect(amount_, &QLineEdit::textEdited, this, [this](const QString& text) {
    // Digits of any script become Latin ones as they are typed.
    const QString latin = latinDigits(text);
    if (latin != text) {
      // setText moves the cursor to the end, so its place is kept and put back; otherwise typing
      // in the middle of a number would jump.
      const int cursor = amount_->cursorPosition();
      amount_->setText(latin);
      amount_->setCursorPosition(cursor);
    }
    // The message goes as soon as the amount is edited and comes back, if still due, at the next
    // check.
    amountError_.reset();
    refresh();
  });

  descriptionLabel_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  column->addWidget(descriptionLabel_);
  description_ = new QLineEdit;
  description_->setObjectName(QStringLiteral("ledgerEntry:description"));
  column->addWidget(description_);
  descriptionErrorLabel_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::danger);
  descriptionErrorLabel_->setWordWrap(true);
  column->addWidget(descriptionErrorLabel_);
  connect(description_, &QLineEdit::textEdited, this, [this] {
    descriptionError_.reset();
    refresh();
  });
  connect(description_, &QLineEdit::returnPressed, this, &LedgerEntryDialog::save);

  date_ = new LabDateField(AppIconKind::eventAvailable);
  date_->setObjectName(QStringLiteral("ledgerEntry:date"));
  // pickDate is a coroutine that waits for the picker, so the click starts it detached instead of
  // waiting for it.
  connect(date_, &QAbstractButton::clicked, this,
          [this] { startDetached(pickDate(), kLedgerEntryDialogTag, QStringLiteral("pick the entry's day")); });
  column->addWidget(date_);

  providerLabel_ = new QLabel;
  provider_ = new QComboBox;
  provider_->setObjectName(QStringLiteral("ledgerEntry:provider"));
  // Both stay hidden until loadProviders has found someone to offer.
  providerLabel_->hide();
  provider_->hide();
  // activated fires when the user picks a row, not on setCurrentIndex, so a proposal made by the
  // dialog never counts as a choice.
  connect(provider_, &QComboBox::activated, this, [this](int index) {
    const QVariant id = provider_->itemData(index);
    // The "No provider" row carries no id, so picking it clears the provider. It still counts as
    // chosen, and no later proposal overrides it.
    providerId_ = id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt;
    providerChosen_ = true;
  });
  column->addWidget(providerLabel_);
  column->addWidget(provider_);
  column->addStretch(1);
  scroll->setWidget(body);
  outer->addWidget(scroll, 1);

  // The buttons lie outside the scroll area and stay in view however long the form gets.
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancel_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] { reject(); });
  cancel_->setObjectName(QStringLiteral("ledgerEntry:cancel"));
  save_ = new OrvaneButton(OrvaneButton::Variant::filled, QString(), [this] { save(); });
  save_->setObjectName(QStringLiteral("ledgerEntry:save"));
  buttons->addWidget(cancel_);
  buttons->addWidget(save_);
  outer->addLayout(buttons);
  resize(520, 620);
  retranslate();
  startDetached(loadProviders(), kLedgerEntryDialogTag, QStringLiteral("read the providers"));
}

void LedgerEntryDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The dialog takes its parent's language before its parts are made.
  if (save_ && (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)) retranslate();
}

// Sets the fixed texts and then calls refresh for those that depend on the input, such as the
// hint, the day and the balance.
void LedgerEntryDialog::retranslate() {
  const bool isFa = fa();
  setWindowTitle(pick(isFa, u"Add entry", u"افزودن تراکنش"));
  heading_->setText(windowTitle());
  typeLabel_->setText(pick(isFa, u"Type", u"نوع"));
  for (int i = 0; i < chips_.size(); ++i) chips_[i]->setText(pick(isFa, kChoices[i].en, kChoices[i].fa));
  amountLabel_->setText(pick(isFa, u"Amount", u"مبلغ"));
  const AmountAffixes currency = ClinicConfig::instance().amountAffixes(isFa);
  // Prefix and suffix are joined because one label shows the symbol on either side; trimming drops
  // the space meant to part it from a number.
  currency_->setText((currency.prefix + currency.suffix).trimmed());
  descriptionLabel_->setText(pick(isFa, u"Description", u"شرح"));
  date_->setLabel(pick(isFa, u"Date", u"تاریخ"));
  providerLabel_->setText(pick(isFa, u"Provider", u"درمانگر"));
  // Row 0 is the only one with a translated text, the others being providers' names. The list is
  // empty until loadProviders has filled it.
  if (provider_->count() > 0) provider_->setItemText(0, pick(isFa, u"No provider", u"بدون درمانگر"));
  cancel_->setText(pick(isFa, u"Cancel", u"انصراف"));
  save_->setText(pick(isFa, u"Save", u"ذخیره"));
  // The checks already shown say it again in the new language.
  if (choiceError_ || amountError_ || descriptionError_ || dateError_) check();
  refresh();
}

bool LedgerEntryDialog::fa() const { return AppDate::isFa(this); }

// The records' clock, as every other entry of the ledger is dated.
DateTime LedgerEntryDialog::now() const { return sources_.now ? sources_.now() : SyncClock::now(); }

// Reads the providers, then the visits, then the provider of the charge being paid, each only if
// its source was given. The widgets are touched once, after the last read, so a half-filled list
// is never shown.
QCoro::Task<> LedgerEntryDialog::loadProviders() {
  QPointer<LedgerEntryDialog> self(this);
  // Copied into the coroutine, so the functions and the patient id outlast the dialog if it is
  // closed during a read.
  const auto readProviders = sources_.activeProviders;
  const auto readAppointments = sources_.appointments;
  const auto readPaid = sources_.paymentProvider;
  const QString patientId = patientId_;
  QList<Provider> providers;
  std::optional<QString> work;
  std::optional<QString> paid;
  QSet<QString> ids;
  try {
    if (readProviders) providers = co_await readProviders();
    // Checked after each wait, because the next steps use the dialog's own sources and clock.
    if (!self) co_return;
    for (const Provider& p : providers) ids.insert(p.id);
    QList<Appointment> visits;
    if (readAppointments) visits = co_await readAppointments(patientId);
    if (!self) co_return;
    work = deskChargeProvider(
        visits, [&ids](const QString& id) { return ids.contains(id); }, ClinicClock::wall(now()),
        sources_.ownProvider ? sources_.ownProvider() : std::nullopt);
    if (readPaid) paid = co_await readPaid(patientId);
    if (!self) co_return;
  } catch (const std::exception&) {
    // What was read stays; no default.
  }
  if (!self) co_return;
  // Only a provider the list offers is proposed.
  workProvider_ = work;
  // The provider of an earlier charge may be missing from the active list; then none is proposed.
  paidProvider_ = paid && ids.contains(*paid) ? paid : std::nullopt;
  providers_ = providers;
  const bool isFa = fa();
  provider_->clear();
  provider_->addItem(pick(isFa, u"No provider", u"بدون درمانگر"));
  // The id travels as the row's data, where proposeProvider finds it and the activated handler
  // reads it.
  for (const Provider& p : providers_) provider_->addItem(p.displayName(), p.id);
  proposeProvider();
  providerLabel_->setVisible(!providers_.isEmpty());
  provider_->setVisible(!providers_.isEmpty());
  // Set once the list is filled, since choose relies on it before looking up rows. The signal
  // comes last, so listeners see the finished state.
  providersLoaded_ = true;
  Q_EMIT providersRead();
}

// Follows the kind of entry until the user picks a provider; from then on a change of kind leaves
// that pick alone.
void LedgerEntryDialog::proposeProvider() {
  if (!providerChosen_) {
    // Money taken in or given back goes with the charge it settles; work with who did it.
    const bool money = choice_ == LedgerEntryChoice::payment || choice_ == LedgerEntryChoice::refund;
    providerId_ = money ? paidProvider_ : workProvider_;
  }
  // findData gives -1 for an id that is not in the list, and the max below turns that into row 0,
  // "No provider".
  const int shown = providerId_ ? provider_->findData(*providerId_) : 0;
  provider_->setCurrentIndex(std::max(0, shown));
}

// The proposed provider depends on the kind, so it is worked out again, but not before the list is
// there.
void LedgerEntryDialog::choose(LedgerEntryChoice choice) {
  choice_ = choice;
  if (providersLoaded_) proposeProvider();
  choiceError_.reset();
  // A reason is asked for refunds and discounts alone, so its message goes when another kind is
  // chosen.
  if (choice != LedgerEntryChoice::refund && choice != LedgerEntryChoice::discount) descriptionError_.reset();
  refresh();
}

void LedgerEntryDialog::setDay(const DateTime& day) {
  // The time of day is dropped, so that days compare as whole days.
  day_ = DateTime::local(day.year(), day.month(), day.day());
  dateError_.reset();
  refresh();
}

// The picker runs from 1 January ten years back to the clinic's today: in 2030 that is from the
// start of 2020. Closing it without a day leaves the old one.
QCoro::Task<> LedgerEntryDialog::pickDate() {
  QPointer<LedgerEntryDialog> self(this);
  const DateTime wall = ClinicClock::wall(now());
  const DateTime today = DateTime::local(wall.year(), wall.month(), wall.day());
  const DateTime first = DateTime::local(wall.year() - 10, 1, 1);
  // Held to today, so that the picker does not open on a day past its own last one.
  const DateTime initial = day_.isAfter(today) ? today : day_;
  const std::optional<DateTime> chosen = co_await pickDayWithin(this, initial, wall, first, today);
  if (!self || !chosen) co_return;
  setDay(*chosen);
}

// The amount is typed without a sign, since the choice decides it: nought, a negative number and
// unreadable text all count as no amount.
std::optional<Money> LedgerEntryDialog::typed() const {
  const std::optional<Money> value = parseMoney(amount_->text());
  if (!value || *value <= Money()) return std::nullopt;
  return value;
}

// Empty until both a kind and a valid amount are given, which also lets refresh read choice_
// freely once there is a result.
std::optional<Money> LedgerEntryDialog::balanceAfter() const {
  const auto amount = typed();
  if (!choice_ || !amount) return std::nullopt;
  const auto [type, stored] = storedAs(*choice_, *amount);
  // With a balance of 100 and 30 typed, a charge gives 130 and a payment or discount 70. A refund
  // is stored as -30, and taking that away gives 130.
  const Money delta = type == u"Charge" ? stored : -stored;
  // A sum that throws shows no preview instead of breaking off the edit.
  try {
    return roundMoney(balance_ + delta);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Shows what the members hold and judges nothing, so it can run on each keystroke without raising
// new errors.
void LedgerEntryDialog::refresh() {
  const bool isFa = fa();
  for (int i = 0; i < chips_.size(); ++i) {
    const bool on = choice_ && int(*choice_) == i;
    chips_[i]->setChecked(on);
    chips_[i]->setIconKind(on ? std::optional(AppIconKind::check) : std::nullopt);
  }
  showText(choiceErrorLabel_, choiceError_);
  showText(hint_, choice_ ? std::optional(pick(isFa, kChoices[int(*choice_)].hintEn, kChoices[int(*choice_)].hintFa))
                          : std::nullopt);
  showText(amountErrorLabel_, amountError_);
  showText(descriptionErrorLabel_, descriptionError_);
  date_->setDayText(AppDate::formatFor(day_, isFa));
  date_->setError(dateError_);
  const auto after = balanceAfter();
  std::optional<QString> afterText, warning;
  if (after) {
    const ClinicConfig& config = ClinicConfig::instance();
    // The sign is told in words, credit or balance, so the amount itself is shown without a minus.
    const Money magnitude = after->isNegative() ? -*after : *after;
    const QString money = config.isolatedMoney(isFa, magnitude.toReal());
    afterText = after->isNegative() ? pick(isFa, u"Credit after: ", u"بستانکاری پس از ثبت: ") + money
                                    : pick(isFa, u"Balance after: ", u"مانده پس از ثبت: ") + money;
    // A discount of 50 on a balance of 40 leaves -10, told as a credit of 10. A refund of 50
    // against a credit of 20 leaves 30 owed. These are warnings: check does not look at them, and
    // the entry can still be saved.
    if (*choice_ == LedgerEntryChoice::discount && after->isNegative())
      warning = isFa ? QStringLiteral("این بیش از بدهی بیمار است و ") + money +
                           QStringLiteral(" بستانکاری برای او می‌ماند.")
                     : QStringLiteral("This is more than the patient owes: it leaves them a credit of ") + money + u'.';
    else if (*choice_ == LedgerEntryChoice::refund && *after > Money())
      warning = isFa ? QStringLiteral("این بیش از بستانکاری بیمار است و ") + money +
                           QStringLiteral(" بدهی برای او می‌ماند.")
                     : QStringLiteral("This is more than the patient's credit: it leaves them owing ") + money + u'.';
  }
  showText(after_, afterText);
  showText(warning_, warning);
}

// Works out all four messages before answering, so the user sees everything that is missing at
// once and messages that no longer apply go away.
bool LedgerEntryDialog::check() {
  const bool isFa = fa();
  const auto amount = typed();
  // A reason made of spaces counts as none.
  const QString description = description_->text().trimmed();
  choiceError_ = choice_
                     ? std::nullopt
                     : std::optional(pick(isFa, u"Choose what kind of entry this is.", u"نوع تراکنش را انتخاب کنید."));
  amountError_ = amount ? std::nullopt : std::optional(pick(isFa, u"Enter a valid amount", u"یک مبلغ معتبر وارد کنید"));
  const bool needsReason =
      choice_ && (*choice_ == LedgerEntryChoice::refund || *choice_ == LedgerEntryChoice::discount);
  descriptionError_ =
      needsReason && description.isEmpty()
          ? std::optional(pick(isFa, u"Say why — it prints on the statement.",
                               u"دلیل را بنویسید؛ روی صورت‌حساب چاپ می‌شود."))
          : std::nullopt;
  dateError_ = isFutureClinicLedgerDay(day_, now())
                   ? std::optional(pick(isFa, u"An entry can't be dated in the future.",
                                        u"تاریخ تراکنش نمی‌تواند در آینده باشد."))
                   : std::nullopt;
  refresh();
  return !choiceError_ && !amountError_ && !descriptionError_ && !dateError_;
}

// Reached from the Save button and from Enter in the description. The flag lets one entry through,
// so a second press while the dialog closes does nothing.
void LedgerEntryDialog::save() {
  if (saved_) return;
  const DateTime at = now();
  if (!check()) return;
  const auto amount = typed();
  const QString description = description_->text().trimmed();
  // Set after the checks have passed, so a refused save can be tried again. From here on the
  // amount and the kind are known to be present.
  saved_ = true;
  const auto [type, stored] = storedAs(*choice_, *amount);
  LedgerEntry entry;
  entry.id = newUuid();
  entry.patientId = patientId_;
  entry.type = type;
  entry.amount = stored;
  entry.date = clinicLedgerEntryDate(day_, at);
  entry.description = description;
  entry.providerId = providerId_;
  // Stored before accept, because accept ends the dialog and whoever waits for that reads the
  // result.
  result_ = entry;
  accept();
}

// Asks isHidden and not isVisible: a label inside a dialog that is not on screen yet is not
// visible, though it already has something to say.
QString LedgerEntryDialog::choiceError() const {
  return choiceErrorLabel_->isHidden() ? QString() : choiceErrorLabel_->text();
}
QString LedgerEntryDialog::amountError() const {
  return amountErrorLabel_->isHidden() ? QString() : amountErrorLabel_->text();
}
QString LedgerEntryDialog::descriptionError() const {
  return descriptionErrorLabel_->isHidden() ? QString() : descriptionErrorLabel_->text();
}
// The date field keeps its own error, so it is asked directly.
QString LedgerEntryDialog::dateError() const { return date_->error().value_or(QString()); }
QString LedgerEntryDialog::hintText() const { return hint_->isHidden() ? QString() : hint_->text(); }
QString LedgerEntryDialog::balanceAfterText() const { return after_->isHidden() ? QString() : after_->text(); }
QString LedgerEntryDialog::warningText() const { return warning_->isHidden() ? QString() : warning_->text(); }

// open returns at once and the coroutine waits for the end, so the caller's event loop keeps
// running.
QCoro::Task<std::optional<LedgerEntry>> LedgerEntryDialog::ask(QWidget* context, QString patientId, Money balance,
                                                               LedgerEntryDialogSources sources) {
  QPointer<LedgerEntryDialog> dialog =
      new LedgerEntryDialog(std::move(patientId), balance, std::move(sources), context ? context->window() : nullptr);
  dialog->open();
  dialog->amountField()->setFocus();
  co_await dialogEnd(dialog);
  // The dialog is a child of the context's window and may be destroyed with it during the wait;
  // that counts as no entry.
  if (!dialog) co_return std::nullopt;
  const std::optional<LedgerEntry> result = dialog->entry();
  // Deleted later and not at once, since the coroutine may be resuming from within one of the
  // dialog's own signals.
  dialog->deleteLater();
  co_return result;
}

}  // namespace qiv
