/*
 * Runs the settings card that turns public booking on or off and names the clinic's booking link.
 * Unsaved edits live beside the stored settings: enabled_ and slugEdited_ mark what the user
 * changed, and storedSlug_ and linkSync_ follow the editor and the repository. Each change of
 * these ends in refresh(), which derives the state of the widgets from them. save() checks the
 * name, asks the server about it where needed, and writes both settings in one step through the
 * editor. It suspends several times, so it looks whether the card still exists after each wait.
 */
#include "presentation/features/settings/booking_settings_card.h"

#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/access/permissions.h"
#include "domain/appointments/booking_link.h"
#include "l10n/app_localizations.h"
#include "presentation/features/settings/clinic_settings_editor.h"
#include "presentation/features/settings/settings_services.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kBookingSettingsCardTag = QStringLiteral("Settings");
// save() hands these two keys to the editor along with its change, so they have to name the same
// settings that the change sets.
const QString kEnabledKey = QStringLiteral("publicBookingEnabled");
const QString kSlugKey = QStringLiteral("publicBookingSlug");
// How long a save waits for the outbox's word on the stored name before it
// asks the server again.
constexpr std::chrono::seconds kSyncReadLimit{5};

QString takenText(bool fa) {
  return pick(
      fa, u"That booking link name is already taken — try another.",
      u"این نام برای لینک نوبت‌دهی قبلاً استفاده شده؛ نام دیگری انتخاب کنید.");
}

QString patternText(bool fa) {
  return pick(fa, u"Use 3–40 lowercase letters, numbers or hyphens.",
              u"از ۳ تا ۴۰ حرف کوچک انگلیسی، عدد یا خط تیره استفاده کنید.");
}

}  // namespace

// The selection offsets are taken over as they are, which relies on folding keeping characters in
// their places. An unchanged text returns the value untouched.
TextEditValue BookingSlugFormatter::formatEditUpdate(const TextEditValue&, const TextEditValue& newValue) const {
  const QString folded = BookingLink::foldTypedSlug(newValue.text);
  if (folded == newValue.text) return newValue;
  return {folded, newValue.selectionStart, newValue.selectionEnd};
}

// Text fields hold a plain pointer to the formatter, so it must outlive them; a function-local
// static lives until the program exits.
const BookingSlugFormatter& BookingSlugFormatter::shared() {
  static const BookingSlugFormatter formatter;
  return formatter;
}

// The label is the one place that holds the link. The copy button reads it at the moment of the
// click, so a later setLink() also changes what is copied.
BookingLinkRow::BookingLinkRow(const QString& link, bool fa, QWidget* parent) : QWidget(parent), fa_(fa) {
  setObjectName(QStringLiteral("settings:bookingLink"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 6, 6, 6);
  row->setSpacing(8);
  text_ = new ThemedLabel(link, &OrvaneText::mono, &OrvaneColors::ink, this);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // An address reads left to right in either language.
  text_->setLayoutDirection(Qt::LeftToRight);
  text_->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
  row->addWidget(text_, 1);
  copy_ = new IconButton(
      AppIconKind::copy,
      [this] {
        QApplication::clipboard()->setText(text_->text());
        showAppNotice(this, pick(fa_, u"Copied to clipboard", u"در کلیپ‌بورد کپی شد"));
      },
      pick(fa, u"Copy", u"کپی"), this);
  copy_->setObjectName(QStringLiteral("settings:bookingLinkCopy"));
  copy_->setIconPixelSize(18);
  row->addWidget(copy_);
  // The row paints its own background from theme colours, so a theme change has to trigger a
  // repaint.
  watchTheme(this, [this] { update(); });
}

void BookingLinkRow::setLink(const QString& link) { text_->setText(link); }

QString BookingLinkRow::link() const { return text_->text(); }

void BookingLinkRow::paintEvent(QPaintEvent*) {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(c.lineSoft, 1));
  p.setBrush(c.surfaceSunken);
  // Half a pixel inwards, the one pixel wide border falls on whole pixels and is not clipped at
  // the widget's edge.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// Builds the widgets first and subscribes afterwards, because the handlers end in refresh(), which
// touches nearly all of them. The closing dependenciesChanged() fills the card for the first time.
BookingSettingsCard::BookingSettingsCard(SettingsScope scope, QWidget* parent)
    : SettingsCard(AppIconKind::globe,
                   pick(scope.texts->isPersian(), u"Online booking", u"نوبت‌دهی آنلاین"), std::nullopt,
                   parent),
      scope_(scope),
      editor_(scope.editor),
      slug_(new TextEditingController(QString(), this)),
      guard_(scope.guard) {
  const bool fa = scope_.texts->isPersian();
  setObjectName(QStringLiteral("settings:card:booking"));
  auto* intro = new ThemedLabel(
      pick(
          fa,
          u"Let patients request appointments from a public web page. Requests land in your Waitlist, tagged "
          u"\"Online\".",
          u"بگذارید بیماران از یک صفحهٔ وب عمومی درخواست نوبت بدهند. درخواست‌ها با برچسب «آنلاین» در فهرست انتظار "
          u"شما می‌نشینند."),
      &OrvaneText::small, &OrvaneColors::inkMuted, this);
  intro->setWordWrap(true);
  body()->addWidget(intro);

  switch_ =
      new QCheckBox(pick(fa, u"Enable public booking", u"فعال‌سازی نوبت‌دهی آنلاین"), this);
  switch_->setObjectName(QStringLiteral("settings:bookingEnabled"));
  // clicked comes from the user only, whereas toggled would also fire on the setChecked() in
  // refresh() and record a stored value as an edit.
  connect(switch_, &QCheckBox::clicked, this, [this](bool on) {
    enabled_ = on;
    changed();
  });
  body()->addWidget(switch_);

  fieldBlock_ = new QWidget(this);
  auto* block = new QVBoxLayout(fieldBlock_);
  block->setContentsMargins(0, 0, 0, 0);
  block->setSpacing(8);
  AppTextFieldOptions o;
  o.label = pick(fa, u"Booking link name", u"نام لینک نوبت‌دهی");
  o.helpText = pick(
      fa, u"Lowercase letters, numbers and hyphens (e.g. smile-dental) — this appears in your public link.",
      u"حروف کوچک انگلیسی، عدد و خط تیره (مثل smile-dental)؛ در لینک عمومی شما نمایش داده می‌شود.");
  // A mid grey reads on the light and the dark field alike.
  o.prefixIcon = appIcon(AppIconKind::link, QColor(120, 120, 120));
  o.textDirection = Qt::LeftToRight;
  o.inputHints = Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText;
  o.formatters = {&BookingSlugFormatter::shared()};
  field_ = new AppTextField(slug_, o, fieldBlock_);
  field_->setObjectName(QStringLiteral("settings:bookingSlug"));
  block->addWidget(field_);
  // filling_ is set while the card itself writes the field, so only other changes, such as typing,
  // count as an edit.
  connect(slug_, &TextEditingController::changed, this, [this] {
    if (filling_) return;
    slugEdited_ = true;
    changed();
  });
  hint_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, fieldBlock_);
  hint_->setObjectName(QStringLiteral("settings:bookingHint"));
  hint_->setWordWrap(true);
  block->addWidget(hint_);
  linkRow_ = new BookingLinkRow(QString(), fa, fieldBlock_);
  block->addWidget(linkRow_);
  auto* shareRow = new QHBoxLayout;
  share_ = new OrvaneButton(
      OrvaneButton::Variant::outlined, pick(fa, u"Share & print QR", u"اشتراک‌گذاری و چاپ کد QR"),
      [this] {
        if (Router* router = RouterView::of(this))
          startDetached(router->push(QStringLiteral("/booking-link")), kBookingSettingsCardTag,
                        QStringLiteral("open the booking link page"));
      },
      AppIconKind::qrCode, fieldBlock_);
  share_->setObjectName(QStringLiteral("settings:bookingShare"));
  shareRow->addWidget(share_);
  shareRow->addStretch(1);
  block->addLayout(shareRow);
  body()->addWidget(fieldBlock_);

  actions_ = new QWidget(this);
  auto* row = new QHBoxLayout(actions_);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  cancel_ = new OrvaneButton(OrvaneButton::Variant::text, pick(fa, u"Cancel", u"انصراف"), [this] { cancel(); });
  cancel_->setObjectName(QStringLiteral("settings:cancel:booking"));
  save_ = new OrvaneButton(
      OrvaneButton::Variant::filled, pick(fa, u"Save", u"ذخیره"),
      [this] { startDetached(save(), kBookingSettingsCardTag, QStringLiteral("save the booking settings")); },
      AppIconKind::check);
  save_->setObjectName(QStringLiteral("settings:save:booking"));
  row->addWidget(cancel_);
  row->addWidget(save_);
  body()->addWidget(actions_);

  // Paired with the removal in the destructor; otherwise the guard would keep a pointer to a
  // destroyed card.
  if (guard_) guard_->add(this);
  // syncSub_ owns the watch, and the raw pointer in the handler stays valid because the handler
  // runs only on the watch's own signal. A value that is already there is read right after
  // connecting, as no signal announces it. An update without a value leaves the last known state
  // in place.
  if (scope_.services && scope_.services->repository && editor_) {
    syncSub_ = scope_.services->repository->watchBookingLinkSync(editor_->clinicId());
    ValueWatch<BookingLinkSync>* watch = syncSub_.get();
    connect(watch, &ValueWatchBase::updated, this, [this, watch] {
      if (!watch->value()) return;
      linkSync_ = *watch->value();
      refresh();
    });
    if (watch->value()) linkSync_ = *watch->value();
  }
  if (editor_) connect(editor_, &ClinicSettingsEditor::changed, this, &BookingSettingsCard::dependenciesChanged);
  if (scope_.services && scope_.services->permissions)
    connect(scope_.services->permissions, &Permissions::revisionChanged, this, &BookingSettingsCard::refresh);
  dependenciesChanged();
}

BookingSettingsCard::~BookingSettingsCard() {
  if (guard_) guard_->remove(this);
}

bool BookingSettingsCard::mayChange() const { return scope_.services && scope_.services->canChangeClinicSettings(); }

std::optional<ClinicSettings> BookingSettingsCard::storedRow() const {
  return editor_ ? editor_->settings() : std::nullopt;
}

bool BookingSettingsCard::storedEnabled() const { return editor_ && editor_->shown().publicBookingEnabled; }

// Takes over newly stored settings without overwriting what the user is typing. storedSlug_ is
// renewed even during an edit, so pending() and cancel() work against the latest stored name.
void BookingSettingsCard::dependenciesChanged() {
  storedSlug_ = editor_ ? editor_->shown().publicBookingSlug.value_or(QString()) : QString();
  if (!slugEdited_ && slug_->text() != storedSlug_) {
    filling_ = true;
    slug_->setText(storedSlug_);
    filling_ = false;
  }
  refresh();
}

void BookingSettingsCard::changed() {
  refresh();
  if (guard_) guard_->notify();
}

// An unset enabled_ means the user has not touched the switch, so the stored value shows through.
bool BookingSettingsCard::enabledShown() const { return enabled_.value_or(storedEnabled()); }

QString BookingSettingsCard::typedSlug() const { return BookingLink::slugFromInput(slug_->text()); }

// Compares values, not just the edit marks. With booking stored as off, switching it on makes the
// card pending, and switching it off again clears that although enabled_ is still set.
bool BookingSettingsCard::pending() const {
  if (enabled_ && *enabled_ != storedEnabled()) return true;
  return slugEdited_ && typedSlug() != storedSlug_;
}

// Saves nothing itself: the answer is true only when no edit is waiting.
QCoro::Task<bool> BookingSettingsCard::flush() { co_return !pending(); }

// Gives a link only while the form agrees with the stored row. With "smile-dental" stored, typing
// "smile" or switching booking off removes the link at once, before any save.
std::optional<QString> BookingSettingsCard::link() const {
  const std::optional<ClinicSettings> row = storedRow();
  if (!row || !row->publicBookingEnabled || !enabledShown() || typedSlug() != storedSlug_) return std::nullopt;
  return BookingLink::build(true, scope_.texts->isPersian() ? QStringLiteral("fa") : QStringLiteral("en"),
                            row->publicBookingSlug, BookingLink::kSiteBase);
}

bool BookingSettingsCard::hintIsRefusal() const { return link() && linkSync_.refused; }

// Without a link, the only hint is to save, and only when the typed name could become one. With a
// link, a refusal goes ahead of the waiting text, since the name has to change first. No hint at
// all is what lets refresh() show the link row.
std::optional<QString> BookingSettingsCard::hint() const {
  const bool fa = scope_.texts->isPersian();
  if (!link()) {
    if (enabledShown() && BookingLink::isValidSlug(typedSlug()))
      return pick(fa, u"Save to get your link.", u"برای دریافت لینک، تغییرات را ذخیره کنید.");
    return std::nullopt;
  }
  if (linkSync_.refused) return takenText(fa);
  if (linkSync_.enabled || linkSync_.slug)
    return pick(fa, u"Your link isn't confirmed yet", u"لینک شما هنوز تأیید نشده است");
  return std::nullopt;
}

// Can run at any time and any number of times, as it reads the state and changes none of it.
void BookingSettingsCard::refresh() {
  const bool may = mayChange();
  const bool on = enabledShown();
  switch_->setChecked(on);
  switch_->setEnabled(may && !saving_);
  // A stored name keeps the field visible while booking is off, so it can still be edited or
  // cleared.
  fieldBlock_->setVisible(on || !storedSlug_.isEmpty());
  field_->setEnabled(may && !saving_);
  const std::optional<QString> shownLink = link();
  const std::optional<QString> shownHint = hint();
  hint_->setVisible(shownHint.has_value());
  hint_->setText(shownHint.value_or(QString()));
  hint_->setColorRole(hintIsRefusal() ? &OrvaneColors::danger : &OrvaneColors::inkMuted);
  // The link can be copied from the card only when there is nothing left to say about it; a
  // refused or unconfirmed link gives way to the hint.
  linkRow_->setVisible(shownLink && !shownHint);
  if (shownLink) linkRow_->setLink(*shownLink);
  share_->setVisible(shownLink && scope_.services && scope_.services->canSee(QStringLiteral("bookingLink")));
  actions_->setVisible(may && pending());
  cancel_->setEnabled(!saving_);
  save_->setBusy(saving_);
  save_->setEnabled(!saving_);
}

// Both edit marks go before changed() runs, so that the guard is notified of a card with nothing
// pending.
void BookingSettingsCard::cancel() {
  if (saving_) return;
  enabled_.reset();
  slugEdited_ = false;
  filling_ = true;
  slug_->setText(storedSlug_);
  filling_ = false;
  changed();
}

// Returns the stored name when the sync state shows neither a name still waiting nor a refusal. An
// empty result means that this is not known, and save() then asks the server.
QCoro::Task<std::optional<QString>> BookingSettingsCard::confirmedSlug() {
  QPointer<BookingSettingsCard> self(this);
  const std::optional<QString> stored = editor_ ? editor_->shown().publicBookingSlug : std::nullopt;
  if (!stored || !scope_.services || !scope_.services->repository || !editor_) co_return std::nullopt;
  // A fresh look at the outbox: the card's own state may trail it.
  std::unique_ptr<ValueWatch<BookingLinkSync>> fresh =
      scope_.services->repository->watchBookingLinkSync(editor_->clinicId());
  // The wait ends with a value or at the time limit, so the value is tested again below. The watch
  // is owned by this coroutine and stays alive across the suspension.
  if (!fresh->value()) co_await qCoro(fresh.get(), &ValueWatchBase::updated, kSyncReadLimit);
  if (!self || !fresh->value()) co_return std::nullopt;
  if (fresh->value()->slug || fresh->value()->refused) co_return std::nullopt;
  co_return stored;
}

// Every check that needs no waiting comes before saving_ is set, so those early returns leave the
// card as it was.
QCoro::Task<> BookingSettingsCard::save() {
  QPointer<BookingSettingsCard> self(this);
  if (saving_ || !editor_) co_return;
  const bool fa = scope_.texts->isPersian();
  const bool enabled = enabledShown();
  const QString name = typedSlug();
  const QString stored = editor_->shown().publicBookingSlug.value_or(QString());
  if (enabled && name.isEmpty()) {
    showAppNotice(
        this,
        pick(
            fa, u"Enter a booking link name to enable public booking.",
            u"برای فعال‌کردن نوبت‌دهی آنلاین، یک نام برای لینک وارد کنید."));
    co_return;
  }
  // A stored name kept unchanged while booking is off is not tested again.
  if (!name.isEmpty() && (enabled || name != stored) && !BookingLink::matchesSlugPattern(name)) {
    showAppNotice(this, patternText(fa));
    co_return;
  }
  // Set before the first suspension: a second save() started meanwhile returns at once, and
  // refresh() locks the inputs so the form keeps matching the values read above.
  saving_ = true;
  refresh();
  // Unlocks the card on every way out from here, including the early returns. The guarded pointer
  // covers a card destroyed during a wait.
  struct Clear {
    QPointer<BookingSettingsCard> card;
    ~Clear() {
      if (card) {
        card->saving_ = false;
        card->refresh();
      }
    }
  } clear{self};
  bool unanswered = false;
  if (!name.isEmpty()) {
    const std::optional<QString> confirmed = co_await confirmedSlug();
    if (!self) co_return;
    // With "smile-dental" stored and confirmed, flipping only the switch skips the question to the
    // server. A new name differs from the confirmed one and is asked about, as is any name when
    // the result is empty.
    if (confirmed != name) {
      const std::optional<bool> free = co_await scope_.services->repository->bookingSlugAvailable(name);
      if (!self) co_return;
      // There are three answers: taken stops the save, free lets it go on, and no answer also lets
      // it go on but changes the closing notice.
      if (free == false) {
        showAppNotice(this, takenText(fa));
        co_return;
      }
      unanswered = !free.has_value();
    }
  }
  // An empty name gets here only with booking off and is stored as no name at all.
  const std::optional<QString> slug = name.isEmpty() ? std::nullopt : std::optional(name);
  const SettingsWrite outcome = co_await editor_->write(
      [enabled, slug](const ClinicSettings& s) {
        ClinicSettings next = s;
        next.publicBookingEnabled = enabled;
        next.publicBookingSlug = slug;
        return next;
      },
      {kEnabledKey, kSlugKey});
  if (!self) co_return;
  // Only a successful write drops the edits, after which the field is filled from the stored name
  // again. After a rejection or a refusal they stay, so the user can correct them and retry.
  if (std::holds_alternative<SettingsSaved>(outcome)) {
    enabled_.reset();
    slugEdited_ = false;
    dependenciesChanged();
    if (guard_) guard_->notify();
    showAppNotice(
        this,
        unanswered
            ? pick(
                  fa, u"Settings saved. The link name will be checked when this device is online.",
                  u"تنظیمات ذخیره شد. نام لینک وقتی این دستگاه آنلاین شود بررسی می‌شود.")
            : pick(fa, u"Settings saved.", u"تنظیمات ذخیره شد."));
  } else if (std::holds_alternative<SettingsRejected>(outcome)) {
    showAppNotice(this, patternText(fa));
  } else if (const auto* refused = std::get_if<SettingsRefused>(&outcome)) {
    showAppError(this, refused->error);
  }
}

}  // namespace qiv
