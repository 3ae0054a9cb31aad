/*
 * Lists a clinic's devices as cards in three sections (waiting, with access, removed) and runs the
 * owner's decisions on them. The board supplies the state; apply() turns it into cards, asking
 * offerFor() what each one may do. Approve, remove and allow again go through confirmThenRun(),
 * rename through its own dialog, and all four end in runAction(), which lets the board run one
 * decision at a time and reports the result on the window. Since the page can go away while a
 * dialog or a call is pending, the coroutines hold it by QPointer and copy what they need before
 * they wait.
 */
#include "presentation/features/devices/devices_page.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/team/device_admin_datasource.h"
#include "domain/access/audit_wording.h"
#include "domain/team/member_admin_exception.h"
#include "presentation/features/help/help_guide_button.h"
#include "presentation/features/team/team_confirm_dialog.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qiv {
namespace {

const QString kDevicesPageTag = QStringLiteral("Devices");

// Plain text because these labels show names people typed: left to detect the format itself, Qt
// could render a name such as <b>PC</b> as markup instead of showing it as written.
ThemedLabel* wrappedLabel(QWidget* parent, OrvaneTextStyle OrvaneText::*role, QColor OrvaneColors::*color) {
  auto* label = new ThemedLabel(QString(), role, color, parent);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// Rethrows the stored exception to sort it by type, so the pointer must not be null. A missing
// connection is tested first, then the two codes that mean the member lacks the right; any other
// MemberAdminException leaves its handler and, like every other type, ends in the caller's
// fallback.
QString failureText(const std::exception_ptr& error, const QString& fallback, bool fa) {
  try {
    std::rethrow_exception(error);
  } catch (const MemberAdminException& e) {
    if (e.needsConnection())
      return pick(fa, "This needs an internet connection. Check your connection and try again.",
                  u"این کار به اینترنت نیاز دارد. اتصال را بررسی کنید و دوباره تلاش کنید.");
    if (e.code() == u"owner_only" || e.code() == u"not_admin")
      return pick(fa, "Only the clinic owner can do this.",
                  u"فقط مالک مطب می‌تواند این کار را انجام دهد.");
  } catch (...) {
  }
  return fallback;
}

QString ownNote(bool fa) {
  return pick(fa, "You can't remove the device you're using.",
              u"دستگاهی که با آن کار می‌کنید قابل حذف نیست.");
}

}  // namespace

// The platform stands in for a missing name; deviceDetailLine() and confirm() rely on this and add
// the platform only when there is a name, so it is not shown twice.
QString deviceTitle(const DeviceGroup& group, bool fa) {
  return group.displayName ? *group.displayName : devicePlatformLabel(fa, group.lead.platform);
}

// For a named Windows device that never checked in, is not blocked and has version 2.1, the parts
// are the platform label, "Active", the added date if known, and "v2.1". The same device without a
// name drops the platform, which is then its title.
QString deviceDetailLine(const DeviceGroup& group, bool fa) {
  QList<std::optional<QString>> parts;
  if (group.displayName) parts.append(devicePlatformLabel(fa, group.lead.platform));
  // A removed device gets neither a check-in time nor "Active". A blocked one that was never seen
  // gets neither as well, since "Active" would contradict its section.
  if (!group.lead.revoked) {
    if (group.lead.lastSeen)
      parts.append(pick(fa, "Last check-in ", u"آخرین اتصال ") + AppDate::formatAtFor(*group.lead.lastSeen, fa));
    else if (!group.lead.blocked) parts.append(pick(fa, "Active", u"فعال"));
  }
  if (const auto first = group.firstSeen())
    parts.append(pick(fa, "Added ", u"افزوده‌شده در ") + AppDate::formatAtFor(*first, fa));
  // A missing version and one of white space alone both come out empty after the trim and add no
  // part, so a bare "v" is never shown.
  if (const QString version = group.lead.appVersion.value_or(QString()).trimmed(); !version.isEmpty())
    parts.append(isolatedText(QStringLiteral("v") + version));
  return joinParts(parts, fa);
}

// Expects the lower-case platform ids exactly; any other value, the empty one included, gets the
// generic device icon.
AppIconKind devicePlatformIcon(const QString& platform) {
  if (platform == u"android" || platform == u"ios") return AppIconKind::smartphone;
  if (platform == u"windows") return AppIconKind::desktop;
  if (platform == u"macos") return AppIconKind::laptop;
  if (platform == u"linux") return AppIconKind::computer;
  return AppIconKind::devicesOther;
}

// Builds the widgets once, with empty texts and no callbacks. set() fills them and picks which are
// visible, so a card must go through set() before it is shown.
DeviceCard::DeviceCard(QWidget* parent) : QWidget(parent) {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(14, 12, 12, 12);
  v->setSpacing(6);
  auto* top = new QHBoxLayout;
  top->setSpacing(10);
  icon_ = new QLabel(this);
  top->addWidget(icon_, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* titleRow = new QHBoxLayout;
  title_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink, this);
  title_->setTextFormat(Qt::PlainText);
  thisChip_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::brand, this);
  titleRow->addWidget(title_);
  titleRow->addWidget(thisChip_);
  titleRow->addStretch(1);
  texts->addLayout(titleRow);
  people_ = wrappedLabel(this, &OrvaneText::small, &OrvaneColors::inkSoft);
  detail_ = wrappedLabel(this, &OrvaneText::small, &OrvaneColors::inkMuted);
  texts->addWidget(people_);
  texts->addWidget(detail_);
  top->addLayout(texts, 1);
  rename_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), {}, AppIconKind::edit, this);
  rename_->setObjectName(QStringLiteral("device:rename"));
  spinner_ = new Spinner(18, 2, std::nullopt, this);
  action_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), {}, std::nullopt, this);
  action_->setObjectName(QStringLiteral("device:action"));
  top->addWidget(rename_, 0, Qt::AlignTop);
  top->addWidget(spinner_, 0, Qt::AlignTop);
  top->addWidget(action_, 0, Qt::AlignTop);
  v->addLayout(top);
  // Approve and Remove sit in a widget of their own so that set() can show or hide the pair with
  // one call.
  decision_ = new QWidget(this);
  auto* d = new QHBoxLayout(decision_);
  d->setContentsMargins(0, 0, 0, 0);
  approve_ = new OrvaneButton(OrvaneButton::Variant::tonal, QString(), {}, AppIconKind::check, decision_);
  approve_->setObjectName(QStringLiteral("device:approve"));
  remove_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), {}, AppIconKind::logOut, decision_);
  remove_->setObjectName(QStringLiteral("device:remove"));
  d->addWidget(approve_);
  d->addWidget(remove_);
  d->addStretch(1);
  v->addWidget(decision_);
  note_ = wrappedLabel(this, &OrvaneText::small, &OrvaneColors::inkMuted);
  v->addWidget(note_);
}

// Rewrites every text, callback and visibility on each call, because the page keeps a card for as
// long as its device is listed and the same card can go from waiting to holder to removed.
// Anything left unset here would keep its value from the earlier state.
void DeviceCard::set(const DeviceGroup& group, const QStringList& people, bool thisDevice, bool busy,
                     const Offer& offer, bool fa) {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  const QColor iconColour = group.awaiting() ? c.warn : group.removed() ? c.inkMuted : c.brand;
  icon_->setPixmap(appIconPixmap(devicePlatformIcon(group.lead.platform), 22, iconColour, devicePixelRatioF()));
  const QString title = deviceTitle(group, fa);
  title_->setText(title);
  // The title follows the script of the name, not the interface language: a Persian name reads
  // right to left on an English page, and the other way round.
  title_->setLayoutDirection(title.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
  thisChip_->setText(pick(fa, "this device", u"همین دستگاه"));
  thisChip_->setVisible(thisDevice);
  people_->setText(people.join(fa ? QStringLiteral("، ") : QStringLiteral(", ")));
  people_->setVisible(!people.isEmpty());
  detail_->setText(deviceDetailLine(group, fa));
  rename_->setVisible(offer.showRename);
  rename_->setToolTip(pick(fa, "Rename", u"تغییر نام"));
  rename_->setAction(busy ? std::function<void()>() : offer.rename);
  spinner_->setVisible(busy);
  // Whether approve holds a callback is what marks a card as a decision card. offerFor() therefore
  // has to fill it even when pressing it should do nothing; an empty one would hide both decision
  // buttons.
  const bool decision = bool(offer.approve);
  // While busy the spinner takes the place of the action button and of the decision pair. The
  // single action button also yields to the decision pair, so a card shows one or the other.
  action_->setVisible(!busy && !offer.actionLabel.isEmpty() && !decision);
  action_->setText(offer.actionLabel);
  action_->setIconKind(offer.actionIcon);
  action_->setLabelColor(offer.destructive ? std::optional(c.danger) : std::nullopt);
  action_->setAction(offer.action);
  decision_->setVisible(decision && !busy);
  approve_->setText(pick(fa, "Approve", u"تأیید"));
  approve_->setAction(offer.approve);
  remove_->setText(pick(fa, "Remove", u"حذف"));
  remove_->setLabelColor(c.danger);
  remove_->setAction(offer.remove);
  // Names and dates in either script stay on the card's reading side.
  const Qt::Alignment side = Qt::AlignAbsolute | (fa ? Qt::AlignRight : Qt::AlignLeft);
  // AlignAbsolute keeps Qt from swapping left and right under a right-to-left layout, so the side
  // chosen from the language is the side on screen.
  for (ThemedLabel* label : {people_, detail_, note_}) label->setAlignment(side | Qt::AlignVCenter);
  note_->setText(offer.note);
  // The note explains why there is no button, so it appears only when the card offers neither an
  // action nor a decision and is not busy.
  note_->setVisible(!busy && offer.actionLabel.isEmpty() && !decision && !offer.note.isEmpty());
}

void DeviceCard::paintEvent(QPaintEvent*) {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(c.lineSoft, 1));
  p.setBrush(c.surface);
  // A pen of width 1 is centred on the outline, so the half-pixel inset puts it on whole pixels.
  // On a card 100 wide the outline runs from 0.5 to 99.5 and the stroke fills 0 to 1 and 99 to
  // 100; without the inset, half of it would fall outside the widget and be cut off.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

// The order matters: apply() touches the labels, lists and board, so the widgets are built first,
// then the board is made and connected, and only then started. makeBoard is called unchecked and
// must be set; help, thisDevice and mayManage may be left out.
DevicesPage::DevicesPage(DevicesPageServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
  setObjectName(QStringLiteral("DevicesPage"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  const DetailPageBar bar = addDetailPageBar(this, v, QStringLiteral("/admin/clinic"));
  back_ = bar.back;
  back_->setObjectName(QStringLiteral("devices:back"));
  if (services_.help) {
    bar.row->addWidget(new HelpGuideButton(HelpGuideId::deviceApproval, *services_.help, this));
  }
  stack_ = new QStackedWidget(this);
  v->addWidget(stack_, 1);
  // Page 0 of the stack is the spinner and page 1 the list added below; apply() switches between
  // them by these indexes.
  stack_->addWidget(spinnerPane());
  QScrollArea* scroller = nullptr;
  QWidget* content = centredScrollColumn(scroller, 720);
  auto* list = new QVBoxLayout(content);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(10);
  header_ = wrappedLabel(content, &OrvaneText::body, &OrvaneColors::inkSoft);
  list->addWidget(header_);
  lockRow_ = new QWidget(content);
  {
    auto* h = new QHBoxLayout(lockRow_);
    h->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(lockRow_);
    icon->setPixmap(appIconPixmap(AppIconKind::lockOutline, 16, OrvaneThemeX::mc(this).inkMuted));
    h->addWidget(icon, 0, Qt::AlignTop);
    lock_ = wrappedLabel(lockRow_, &OrvaneText::small, &OrvaneColors::inkMuted);
    lock_->setObjectName(QStringLiteral("devices:lock"));
    h->addWidget(lock_, 1);
  }
  list->addWidget(lockRow_);
  // Builds a section's heading, note and card list in that order and hands them back through the
  // reference parameters. Cards go into the inner layout, so place() can count positions from 0
  // without regard to the heading.
  const auto heading = [&](ThemedLabel*& label, ThemedLabel*& note, QVBoxLayout*& cards) {
    label = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, content);
    label->setWeightOverride(600);
    list->addWidget(label);
    note = wrappedLabel(content, &OrvaneText::small, &OrvaneColors::inkMuted);
    list->addWidget(note);
    cards = new QVBoxLayout;
    cards->setSpacing(8);
    list->addLayout(cards);
  };
  awaitingNote_ = nullptr;
  heading(awaitingHeading_, awaitingNote_, awaitingList_);
  // Devices with access get a list without a heading or note, between the waiting and the removed
  // ones.
  holderList_ = new QVBoxLayout;
  holderList_->setSpacing(8);
  list->addLayout(holderList_);
  removedNote_ = nullptr;
  heading(removedHeading_, removedNote_, removedList_);
  empty_ = new EmptyState(content);
  empty_->setIllustration(AppIllustrationKind::devices);
  list->addWidget(empty_);
  list->addStretch(1);
  stack_->addWidget(scroller);

  board_ = services_.makeBoard();
  // Connected before start(), so that a state the board emits while starting is not missed. The
  // signal's argument is ignored; apply() reads the board's current state instead.
  connect(board_.get(), &DeviceBoard::stateChanged, this, [this] { apply(); });
  board_->start();
  if (services_.thisDevice) {
    // Takes the page and the question as parameters, not captures: the lambda object is gone when
    // the constructor returns, while parameters stay in the coroutine's frame. Until the id
    // arrives no card counts as this device; the apply() here then marks it.
    auto learn = [](QPointer<DevicesPage> self, std::function<QCoro::Task<QString>()> ask) -> QCoro::Task<> {
      const QString id = co_await ask();
      if (!self) co_return;
      self->thisDevice_ = id;
      self->apply();
    };
    startDetached(learn(QPointer<DevicesPage>(this), services_.thisDevice), kDevicesPageTag,
                  QStringLiteral("this device"));
  }
  // Sets all fixed texts and ends in apply(), so the page is complete in its current language even
  // if the board has emitted nothing yet.
  retext();
}

// The destructor body runs before any member is destroyed, so the board is disposed while the
// page's members still exist.
DevicesPage::~DevicesPage() {
  if (board_) board_->dispose();
}

void DevicesPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) retext();
}

// Sets the texts that depend on the language alone, then calls apply(), because the card texts and
// the lock line depend on the board's state as well.
void DevicesPage::retext() {
  const bool fa = AppDate::isFa(this);
  setWindowTitle(pick(fa, "Devices", u"دستگاه‌ها"));
  back_->setText(pick(fa, "Back", u"بازگشت"));
  header_->setText(pick(
      fa,
      "Every device signed in to this clinic. A device removed here loses access at its next "
      "check-in; on the latest version of Qiv it is also signed out then and the clinic's data on "
      "it is deleted. It stays out until the owner allows it again.",
      u"همهٔ دستگاه‌هایی که به این مطب وارد شده‌اند. دستگاهی که اینجا حذف شود در اتصال بعدی‌اش "
      u"دسترسی‌اش را از دست می‌دهد؛ اگر آخرین نسخهٔ قیو روی آن نصب باشد، در همان اتصال از حساب "
      u"خارج می‌شود و داده‌های مطب روی آن پاک می‌شود. تا وقتی مالک دوباره اجازه ندهد، به مطب "
      u"دسترسی ندارد."));
  awaitingHeading_->setText(pick(fa, "WAITING FOR APPROVAL", u"در انتظار تأیید"));
  awaitingNote_->setText(
      pick(fa, "A new device can sign in only once you approve it.",
           u"دستگاه تازه فقط پس از تأیید شما می‌تواند وارد شود."));
  removedHeading_->setText(pick(fa, "REMOVED DEVICES", u"دستگاه‌های حذف‌شده"));
  removedNote_->setText(pick(
      fa, "Removed devices can't reach the clinic until they are allowed again.",
      u"دستگاه‌های حذف‌شده تا وقتی دوباره اجازه نگیرند به مطب دسترسی ندارند."));
  empty_->setTitle(pick(fa, "No devices yet.", u"هنوز دستگاهی ثبت نشده است."));
  apply();
}

// Turns the rule's answer into labels and callbacks. With idle false the labels stay but the
// callbacks are left out, so while device A is being removed, device B still shows "Remove" but
// its button has no action. The callbacks copy the group, because the board's lists can be
// replaced while a card is still on screen.
DeviceCard::Offer DevicesPage::offerFor(const DeviceGroup& group, bool manager, bool thisDevice, bool idle) {
  const bool fa = AppDate::isFa(this);
  const DeviceCardOffer kind = deviceCardOffer(group, manager, thisDevice, board_->state().approvesDevices);
  DeviceCard::Offer offer;
  offer.showRename = kind.rename;
  if (idle && kind.rename) offer.rename = [this, group] { rename(group); };
  if (kind.ownDeviceNote) offer.note = ownNote(fa);
  switch (kind.action) {
    case DeviceCardAction::none: break;
    case DeviceCardAction::allowAgain:
      offer.actionLabel = pick(fa, "Allow again", u"اجازهٔ دوباره");
      offer.actionIcon = AppIconKind::undo;
      if (idle) offer.action = [this, group] { allowAgain(group); };
      break;
    case DeviceCardAction::remove:
      offer.actionLabel = pick(fa, "Remove", u"حذف");
      offer.actionIcon = AppIconKind::logOut;
      offer.destructive = true;
      if (idle) offer.action = [this, group] { removeDevice(group); };
      break;
    // DeviceCard::set() recognises a decision by a non-empty approve, hence the callback that does
    // nothing while the page is not idle. remove can simply stay empty then, as its button is
    // shown by the same test on approve.
    case DeviceCardAction::decide:
      // Shown while another action runs, but answering nothing then.
      offer.approve = idle ? std::function<void()>([this, group] { approve(group); }) : [] {};
      if (idle) offer.remove = [this, group] { removeDevice(group); };
      break;
  }
  return offer;
}

// Brings the page in line with the board's current state and can be called at any time once the
// constructor has made the board: on a new state, when this device's id is learned and from
// retext(). Before the first load it shows the spinner and leaves the cards alone.
void DevicesPage::apply() {
  const DeviceBoardState& s = board_->state();
  if (!s.loaded) {
    stack_->setCurrentIndex(0);
    return;
  }
  stack_->setCurrentIndex(1);
  const bool fa = AppDate::isFa(this);
  // Asked again on each pass, so a change of rights shows at the next apply(). An unset mayManage
  // makes the page read-only and shows the lock line.
  const bool manager = services_.mayManage && services_.mayManage();
  lockRow_->setVisible(!manager);
  lock_->setText(
      s.approvesDevices
          ? pick(
                fa, "Only the clinic owner can approve, rename or remove a device, or allow one again.",
                u"فقط مالک مطب می‌تواند دستگاهی را تأیید، نام‌گذاری یا حذف کند یا دوباره به آن اجازه دهد.")
          : pick(
                fa, "Only the clinic owner can remove a device or allow one again.",
                u"فقط مالک مطب می‌تواند دستگاهی را حذف کند یا دوباره به آن اجازه دهد."));
  awaitingHeading_->setVisible(!s.awaiting.isEmpty());
  // Every member sees which devices wait, but the note speaks of "you approve it", so only a
  // manager gets it.
  awaitingNote_->setVisible(!s.awaiting.isEmpty() && manager);
  removedHeading_->setVisible(!s.removed.isEmpty());
  removedNote_->setVisible(!s.removed.isEmpty());
  empty_->setVisible(s.awaiting.isEmpty() && s.holders.isEmpty() && s.removed.isEmpty());
  // Any decision in flight takes the callbacks from all cards, not just from its own; only the
  // card whose lead row matches busyRowId shows the spinner.
  const bool idle = !s.busyRowId;
  QSet<QString> shown;
  // Reuses the card of a known device and moves it only when it is out of place. From A, B, C to
  // C, A: C is not at 0, so it is inserted there, giving C, A, B; A is then already at 1, and B,
  // no longer listed, is deleted by the loop below.
  const auto place = [&](QVBoxLayout* into, const QList<DeviceGroup>& groups) {
    int at = 0;
    for (const DeviceGroup& g : groups) {
      // Looking up an unknown id adds a null entry, and the reference lets the next line store the
      // new card straight into it.
      DeviceCard*& card = cards_[g.deviceId];
      if (!card) card = new DeviceCard;
      card->setObjectName(QStringLiteral("device:") + g.deviceId);
      // While the id is unknown it is empty; the first test keeps a group with an empty device id
      // from passing for this device.
      const bool own = !thisDevice_.isEmpty() && g.deviceId == thisDevice_;
      card->set(g, board_->peopleOf(g), own, s.busyRowId == g.lead.id, offerFor(g, manager, own, idle), fa);
      if (into->indexOf(card) != at) {
        if (QLayout* from = card->parentWidget() ? card->parentWidget()->layout() : nullptr) (void)from;
        // Inserting also gives a new card its parent. A card that changed section, say from
        // waiting to holder after an approval, is not found in the new list (index -1) and moves
        // there; Qt takes it out of the old layout.
        into->insertWidget(at, card);
      }
      card->show();
      ++at;
      shown.insert(g.deviceId);
    }
  };
  place(awaitingList_, s.awaiting);
  place(holderList_, s.holders);
  place(removedList_, s.removed);
  // Drops the cards of devices that are in none of the three lists. deleteLater() puts the
  // deletion off until control returns to the event loop, so a card is not destroyed beneath a
  // handler of its own, and erase() returns the next valid iterator.
  for (auto it = cards_.begin(); it != cards_.end();) {
    if (shown.contains(it.key())) {
      ++it;
      continue;
    }
    it.value()->deleteLater();
    it = cards_.erase(it);
  }
}

// Puts the device and its people above the given words, so the owner sees what the decision is
// about. The inner function works on copies and not on the page, and builds the texts for the
// language it is handed.
QCoro::Task<bool> DevicesPage::confirm(DeviceGroup group, TeamConfirmDialog::Words words) {
  const QStringList people = board_->peopleOf(group);
  co_return co_await askTeamConfirm(this, [group, people, words](bool fa) {
    TeamConfirmDialog::Texts texts = words(fa);
    QString head = deviceTitle(group, fa);
    // A named device reads as its name, the dot and its platform; an unnamed one has the platform
    // as its title already.
    if (group.displayName) head += QStringLiteral(" · ") + devicePlatformLabel(fa, group.lead.platform);
    QList<TeamConfirmDialog::Paragraph> above{{head}};
    if (!people.isEmpty()) above.append({people.join(fa ? QStringLiteral("، ") : QStringLiteral(", "))});
    texts.paragraphs = above + texts.paragraphs;
    return texts;
  });
}

// Runs one decision through the board and reports the end on the window, not the page, which may
// be closed by then. Window, colour and language are read before the first wait, and the code
// after it uses only these locals.
QCoro::Task<> DevicesPage::runAction(DeviceGroup group, std::function<QCoro::Task<QString>()> action, QString done,
                                     QString fallback) {
  QPointer<QWidget> window = this->window();
  const QColor danger = OrvaneThemeX::mc(this).danger;
  const bool fa = AppDate::isFa(this);
  // Shared because the decision may replace the success text while it runs, and the text is read
  // here after it ends.
  auto notice = std::make_shared<QString>(done);
  try {
    const bool ran = co_await board_->run(group.lead.id, [action, notice, fa]() -> QCoro::Task<> {
      const QString status = co_await action();
      // Approve hands on the status its call returned. If that says the device was removed, the
      // call itself did not fail, but "Device approved." would be untrue, so the notice explains
      // what happened instead.
      if (deviceApprovalOutcomeOf(status) == DeviceApprovalOutcome::removed)
        *notice = pick(
            fa,
            "This device was removed in the meantime, so it stays out. To let it in, allow it again "
            "under Removed devices.",
            u"این دستگاه در این فاصله حذف شده است و به مطب دسترسی ندارد. اگر می‌خواهید وارد شود، در "
            u"«دستگاه‌های حذف‌شده» دوباره به آن اجازه دهید.");
    });
    // False means another decision was in flight and this one never ran, so no success or failure
    // is announced.
    if (!ran) co_return;
  } catch (...) {
    // Catches whatever the decision threw, since the board passes it on. The window pointer is
    // null if the window closed during the call, and the message is then dropped.
    if (window) showAppNotice(window, failureText(std::current_exception(), fallback, fa), std::nullopt, danger);
    co_return;
  }
  if (window) showAppNotice(window, *notice);
}

// Asks first, then runs the call on the lead row. It takes the page as a QPointer because the page
// can be destroyed while the dialog is open; the first use needs no test, as a QCoro task starts
// at once, inside the button's handler.
QCoro::Task<> DevicesPage::confirmThenRun(QPointer<DevicesPage> self, DeviceGroup group, TeamConfirmDialog::Words words,
                                          DeviceCall call, QString done, QString fallback) {
  const bool ok = co_await self->confirm(group, std::move(words));
  // Even a confirmed decision is dropped if the page was destroyed or hidden while the dialog was
  // open.
  if (!ok || !self || !self->isVisible()) co_return;
  // Copied out of the page so that the action below captures the datasource and the row id and not
  // the page.
  DeviceAdminDatasource* admin = self->services_.admin;
  const QString row = group.lead.id;
  co_await self->runAction(
      group, [admin, row, call] { return call(*admin, row); }, std::move(done), std::move(fallback));
}

// Passes on the status from approveDevice(), which lets runAction() swap the success text if the
// device was removed meanwhile. The dialog's words get their own fa, which hides the outer one;
// the outer fa fixes the language of the two notices at the moment of the click.
void DevicesPage::approve(DeviceGroup group) {
  const bool fa = AppDate::isFa(this);
  startDetached(
      confirmThenRun(
          this, std::move(group),
          [](bool fa) {
            return TeamConfirmDialog::Texts{
                pick(fa, "Approve this device?", u"این دستگاه تأیید شود؟"),
                {{pick(
                    fa, "Once approved, anyone in the clinic can sign in on it. It gets access at its next check-in.",
                    u"پس از تأیید، هر عضو مطب می‌تواند با این دستگاه وارد شود. دسترسی آن از اتصال بعدی‌اش برقرار "
                    u"می‌شود.")}},
                pick(fa, "Approve", u"تأیید")};
          },
          [](DeviceAdminDatasource& admin, QString row) { return admin.approveDevice(std::move(row)); },
          pick(fa, "Device approved.", u"دستگاه تأیید شد."),
          pick(fa, "Couldn't approve the device. Try again.", u"دستگاه تأیید نشد؛ دوباره تلاش کنید.")),
      kDevicesPageTag, QStringLiteral("approve a device"));
}

// Serves both the Remove of a device with access and the one beside Approve on a waiting device.
void DevicesPage::removeDevice(DeviceGroup group) {
  const bool fa = AppDate::isFa(this);
  // Copies the flag now, because the group is moved into the coroutine below.
  const auto words = [blocked = group.lead.blocked](bool fa) {
    const QString rest = pick(
        fa,
        "On the latest version of Qiv it is also signed out then and the clinic's data on it is "
        "deleted; changes it hasn't sent yet are lost. It stays out until you allow it again.",
        u"اگر آخرین نسخهٔ قیو روی آن نصب باشد، در همان اتصال از حساب خارج می‌شود و داده‌های "
        u"مطب روی آن پاک می‌شود؛ تغییراتی که هنوز نفرستاده از بین می‌رود. تا وقتی دوباره اجازه "
        u"ندهید، به مطب دسترسی ندارد.");
    // A blocked device has no access to lose, so its text starts with the sign-out. For a device
    // with access the text first says that access ends at the next check-in, and the rest refers
    // back to that check-in with "then".
    const QString body =
        blocked
            ? pick(
                  fa,
                  "On the latest version of Qiv it is signed out at its next check-in and any clinic data on it "
                  "is deleted; changes it hasn't sent yet are lost. It stays out until you allow it again.",
                  u"اگر آخرین نسخهٔ قیو روی آن نصب باشد، در اتصال بعدی‌اش از حساب خارج می‌شود و هر دادهٔ مطب "
                  u"روی آن پاک می‌شود؛ تغییراتی که هنوز نفرستاده از بین می‌رود. تا وقتی دوباره اجازه ندهید، به "
                  u"مطب دسترسی ندارد.")
            : pick(fa, "This device loses access at its next check-in. ",
                   u"دسترسی این دستگاه در اتصال بعدی‌اش قطع می‌شود. ") +
                  rest;
    return TeamConfirmDialog::Texts{
        pick(fa, "Remove this device?", u"این دستگاه حذف شود؟"), {{body}}, pick(fa, "Remove device", u"حذف دستگاه")};
  };
  startDetached(confirmThenRun(
                    this, std::move(group), words,
                    [](DeviceAdminDatasource& admin, QString row) -> QCoro::Task<QString> {
                      // This call's result is not used; the empty string only gives the lambda the
                      // same return type as the approve call, so that both fit confirmThenRun().
                      co_await admin.revokeDevice(std::move(row));
                      co_return QString();
                    },
                    pick(fa, "Device removed.", u"دستگاه حذف شد."),
                    pick(fa, "Couldn't remove the device. Try again.", u"دستگاه حذف نشد؛ دوباره تلاش کنید.")),
                kDevicesPageTag, QStringLiteral("remove a device"));
}

void DevicesPage::allowAgain(DeviceGroup group) {
  const bool fa = AppDate::isFa(this);
  // Whether the clinic approves devices is read at the click. Without approvals the second
  // sentence is left out, as it would speak of a step the clinic does not have.
  const auto words = [approves = board_->state().approvesDevices](bool fa) {
    QString body = pick(fa, "It gets access again at its next check-in.",
                        u"از اتصال بعدی‌اش دوباره دسترسی دارد.");
    if (approves)
      body +=
          QLatin1Char(' ') + pick(fa, "It won't need your approval again.", u"دیگر به تأیید دوبارهٔ شما نیاز ندارد.");
    return TeamConfirmDialog::Texts{pick(fa, "Allow this device again?", u"به این دستگاه دوباره اجازه داده شود؟"),
                                    {{body}},
                                    pick(fa, "Allow again", u"اجازهٔ دوباره")};
  };
  startDetached(
      confirmThenRun(
          this, std::move(group), words,
          [](DeviceAdminDatasource& admin, QString row) -> QCoro::Task<QString> {
            co_await admin.allowDevice(std::move(row));
            co_return QString();
          },
          pick(fa, "Device allowed again.", u"به دستگاه دوباره اجازه داده شد."),
          pick(fa, "Couldn't allow the device again. Try again.", u"اجازه به دستگاه ثبت نشد؛ دوباره تلاش کنید.")),
      kDevicesPageTag, QStringLiteral("allow a device"));
}

// Asks for a name in its own dialog, then saves it through runAction(). The flow is a lambda
// without captures that takes page and group as parameters, so both stay in the coroutine's frame
// while the dialog is open.
void DevicesPage::rename(DeviceGroup group) {
  auto flow = [](QPointer<DevicesPage> self, DeviceGroup group) -> QCoro::Task<> {
    const bool fa = AppDate::isFa(self);
    // The dialog belongs to the window, not the page, so it can outlive the page; the check after
    // the wait covers that case.
    auto* dialog = new QDialog(self->window());
    TeamDialogFrame frame = makeTeamDialogFrame(dialog, pick(fa, "Name this device", u"نام این دستگاه"));
    auto* text = new TextEditingController(group.displayName.value_or(QString()), dialog);
    AppTextFieldOptions options;
    options.label = pick(fa, "Device name", u"نام دستگاه");
    options.helpText = pick(
        fa, "The name shows wherever this device is listed. Leave it empty to show the device type.",
        u"این نام هر جا دستگاه فهرست شود نمایش داده می‌شود. برای نمایش نوع دستگاه، خالی بگذارید.");
    options.hint = pick(fa, "For example, Reception PC", u"مثلاً رایانهٔ پذیرش");
    // Counted in code points by the formatter; the counter shows the same count.
    static const CodePointLimitFormatter limit(40);
    // The options keep a pointer to the formatter, so it is static: it has to last as long as the
    // field does.
    options.formatters = {&limit};
    // Ignores the length it is handed and counts code points itself, so an emoji that takes two
    // QChars counts as 1 of the 40, as in the formatter. It finds the field through its widget
    // argument and captures nothing.
    options.counterBuilder = [](const QWidget* widget, int, bool, std::optional<int>) -> std::optional<QString> {
      const auto* field = qobject_cast<const AppTextField*>(widget);
      const int points = field && field->controller() ? int(field->controller()->text().toUcs4().size()) : 0;
      return localCounter(widget, points, false, 40);
    };
    // Enter in the field does the same as Save.
    options.onSubmitted = [dialog](const QString&) { dialog->accept(); };
    auto* field = new AppTextField(text, options, dialog);
    field->setObjectName(QStringLiteral("device:name"));
    frame.body->addWidget(field);
    auto* cancel = new OrvaneButton(
        OrvaneButton::Variant::text, teamCancelLabel(fa), [dialog] { dialog->reject(); }, std::nullopt, dialog);
    auto* save = new OrvaneButton(
        OrvaneButton::Variant::filled, pick(fa, "Save", u"ذخیره"), [dialog] { dialog->accept(); }, std::nullopt,
        dialog);
    save->setObjectName(QStringLiteral("device:saveName"));
    frame.actions->addWidget(cancel);
    frame.actions->addWidget(save);
    // Both can be destroyed during the wait, for instance with the window that owns the dialog, so
    // they are read through guarded pointers afterwards.
    QPointer<TextEditingController> typed(text);
    QPointer<QDialog> guard(dialog);
    QString name;
    // open() returns at once; the coroutine then waits in dialogEnd() while the event loop keeps
    // running.
    dialog->open();
    field->lineEdit()->setFocus();
    const int result = co_await dialogEnd(dialog);
    // The text is read before the dialog is released, because the controller is the dialog's
    // child. The release comes before the early return, so Cancel frees the dialog as well.
    if (typed) name = typed->text();
    if (guard) guard->deleteLater();
    if (result != QDialog::Accepted || !self || !self->isVisible()) co_return;
    const QString cleaned = normalizeDeviceName(name);
    // Both sides are normalised, so an edit in spacing alone sends nothing: "Reception  PC "
    // becomes "Reception PC" and equals the old name. An empty field on an unnamed device also
    // stops here, while on a named one it goes on and sends an empty name.
    if (cleaned == normalizeDeviceName(group.displayName.value_or(QString()))) co_return;
    DeviceAdminDatasource* admin = self->services_.admin;
    const QString row = group.lead.id;
    // Goes straight to runAction(), as Save in the dialog already was the confirmation. The card's
    // spinner and the one-at-a-time rule apply as for the other decisions.
    co_await self->runAction(
        group,
        [admin, row, cleaned]() -> QCoro::Task<QString> {
          co_await admin->renameDevice(row, cleaned);
          co_return QString();
        },
        pick(fa, "Device renamed.", u"نام دستگاه تغییر کرد."),
        pick(fa, "Couldn't rename the device. Try again.", u"نام دستگاه تغییر نکرد؛ دوباره تلاش کنید."));
  };
  startDetached(flow(QPointer<DevicesPage>(this), std::move(group)), kDevicesPageTag,
                QStringLiteral("rename a device"));
}

}  // namespace qiv
