/*
 * Shows the clinic's providers as a grid of cards and runs adding, editing and deleting them.
 * Repository watches feed applyProviders(), which chooses between spinner, empty state and grid
 * and brings the cards in line with the list. A delete first goes through blockersFor(); what it
 * finds leads either to a confirmation with a later Undo, or to explainBlocked(), which can offer
 * to mark the provider inactive instead. checking_ holds the id under check, which puts a spinner
 * on that card and holds back further deletes. Work that waits runs in detached coroutines that
 * test whether the page still exists.
 */
#include "presentation/features/providers/providers_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "core/utils/value_watch.h"
#include "data/appointments/appointment_repository.h"
#include "data/team/team_call.h"
#include "domain/team/clinic_member_repository.h"
#include "domain/team/provider_repository.h"
#include "presentation/features/providers/provider_editor.h"
#include "presentation/features/team/team_confirm_dialog.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/initials_avatar.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/layout/responsive_grid.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace qiv {
namespace {

const QString kProvidersPageTag = QStringLiteral("Providers");

// The provider's avatar: their colour with their initials in the ink that
// stands out on it, or the sunken surface without a colour.
class ProviderAvatar : public QWidget {
 public:
  explicit ProviderAvatar(QWidget* parent) : QWidget(parent) { setFixedSize(40, 40); }
  // Keeps only the colour and initials, so it must be called again whenever the provider changes.
  void set(const Provider& provider) {
    colour_ = provider.colorValue;
    initials_ = providerInitials(provider.name);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const OrvaneColors c = OrvaneThemeX::mc(this);
    QPainter p(this);
    p.setLayoutDirection(layoutDirection());
    // Without a stored colour the contrast choice is skipped as well, and the soft ink goes on the
    // sunken surface.
    const QColor fill = colour_ ? QColor::fromRgba(*colour_) : c.surfaceSunken;
    InitialsAvatar::paint(p, rect(), initials_, OrvaneThemeX::font(this, &OrvaneText::bodyStrong), fill,
                          colour_ ? inkOnProviderColor(fill, c.onBrand) : c.inkSoft);
  }

 private:
  std::optional<quint32> colour_;
  QString initials_;
};

QString deleteLabel(bool fa) { return fa ? QStringLiteral("حذف") : QStringLiteral("Delete"); }

}  // namespace

// Builds the card with all three trailing parts; set() decides which one is seen. onEdit and
// onDelete are assigned after construction, so each handler tests its callback when it is clicked.
ProviderCard::ProviderCard(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::PointingHandCursor);
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(14, 12, 10, 12);
  h->setSpacing(12);
  avatar_ = new ProviderAvatar(this);
  h->addWidget(avatar_, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  title_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink, this);
  // Names are typed by people, and a QLabel left to guess could take one with tags in it for rich
  // text.
  title_->setTextFormat(Qt::PlainText);
  subtitle_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, this);
  subtitle_->setTextFormat(Qt::PlainText);
  subtitle_->setWordWrap(true);
  texts->addWidget(title_);
  texts->addWidget(subtitle_);
  h->addLayout(texts, 1);
  delete_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(),
      [this] {
        if (onDelete) onDelete();
      },
      AppIconKind::deleteOutline, this);
  delete_->setObjectName(QStringLiteral("provider:delete"));
  lock_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(),
      [this] {
        // The lock runs the same path as Delete: the check finds the linked login, and the user is
        // told why the provider stays.
        if (onDelete) onDelete();
      },
      AppIconKind::lockOutline, this);
  lock_->setObjectName(QStringLiteral("provider:lock"));
  spinner_ = new Spinner(18, 2, std::nullopt, this);
  h->addWidget(delete_, 0, Qt::AlignTop);
  h->addWidget(lock_, 0, Qt::AlignTop);
  h->addWidget(spinner_, 0, Qt::AlignTop);
}

QAbstractButton* ProviderCard::trailing() const { return locked_ ? lock_ : delete_; }

// Can be called again for the same card with new data, another language or a started check. The
// title's alignment is absolute because Qt would otherwise mirror left and right in a
// right-to-left label, and the title's direction follows the name, not the interface.
void ProviderCard::set(const Provider& provider, const std::optional<ClinicMember>& linked, bool checking, bool fa) {
  provider_ = provider;
  locked_ = linked.has_value();
  static_cast<ProviderAvatar*>(avatar_)->set(provider);
  title_->setText(provider.displayName());
  // A name is laid out in its own direction whatever the interface's.
  title_->setLayoutDirection(provider.displayName().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
  // ...and kept to the card's reading side.
  title_->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (fa ? Qt::AlignRight : Qt::AlignLeft));
  // Stays empty for an active provider without a login; the subtitle is then hidden and takes no
  // room.
  QList<std::optional<QString>> parts;
  if (linked)
    parts.append(fa ? QStringLiteral("متصل به حساب کاربری ") + isolatedText(linkedMemberLabel(*linked, provider))
                    : QStringLiteral("Linked to ") + isolatedText(linkedMemberLabel(*linked, provider)) +
                          QStringLiteral("'s login"));
  if (!provider.active) parts.append(fa ? QStringLiteral("غیرفعال") : QStringLiteral("Inactive"));
  subtitle_->setText(joinParts(parts, fa));
  subtitle_->setVisible(!subtitle_->text().isEmpty());
  // Spinner, delete and lock exclude one another: the spinner shows during a check, otherwise
  // linked decides between the other two.
  spinner_->setVisible(checking);
  delete_->setVisible(!checking && !locked_);
  lock_->setVisible(!checking && locked_);
  delete_->setToolTip(deleteLabel(fa));
  lock_->setToolTip(
      fa ? QStringLiteral(
               "به حساب کاربری یکی از اعضای تیم متصل است و حذف نمی‌شود")
         : QStringLiteral("Linked to a team login, so it can't be deleted"));
}

void ProviderCard::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  // The release must still be over the card, so dragging off it before letting go cancels the
  // click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onEdit) onEdit();
}

void ProviderCard::paintEvent(QPaintEvent*) {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(c.lineSoft, 1));
  p.setBrush(c.surface);
  // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside the
  // widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

ProvidersPage::ProvidersPage(ProvidersPageServices services, bool openNew, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), openNew_(openNew) {
  setObjectName(QStringLiteral("ProvidersPage"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  const DetailPageBar bar = addDetailPageBar(this, v, QStringLiteral("/admin/team"));
  back_ = bar.back;
  back_->setObjectName(QStringLiteral("providers:back"));
  add_ = new OrvaneButton(
      OrvaneButton::Variant::filled, QString(),
      [this] { startDetached(edit(std::nullopt), kProvidersPageTag, QStringLiteral("add a provider")); },
      AppIconKind::add, this);
  add_->setObjectName(QStringLiteral("providers:add"));
  bar.row->addWidget(add_);

  // The order of the panes matters: applyProviders() selects the spinner by index 0 and the
  // scrolled grid by index 2.
  stack_ = new QStackedWidget(this);
  v->addWidget(stack_, 1);
  stack_->addWidget(spinnerPane());
  empty_ = new EmptyState(this);
  empty_->setIllustration(AppIllustrationKind::team);
  connect(empty_, &EmptyState::actionTriggered, this,
          [this] { startDetached(edit(std::nullopt), kProvidersPageTag, QStringLiteral("add a provider")); });
  stack_->addWidget(empty_);
  auto* scroller = new QScrollArea;
  scroller->setWidgetResizable(true);
  scroller->setFrameShape(QFrame::NoFrame);
  gridHost_ = new QWidget;
  auto* hostLayout = new QVBoxLayout(gridHost_);
  hostLayout->setContentsMargins(16, 16, 16, 16);
  grid_ = new ResponsiveGrid({}, 340, 4, 12, 12, gridHost_);
  hostLayout->addWidget(grid_);
  hostLayout->addStretch(1);
  scroller->setWidget(gridHost_);
  makeSeeThrough(scroller);
  stack_->addWidget(scroller);

  providerWatch_ = services_.providers->watchProviders();
  // The watches are kept as members, because their signals drive the page for as long as it lives.
  connect(providerWatch_.get(), &ValueWatchBase::updated, this, [this] { applyProviders(); });
  // Without a member repository there is no second watch, and the cards show no linked login.
  if (services_.members) {
    memberWatch_ = services_.members->watchMembers();
    connect(memberWatch_.get(), &ValueWatchBase::updated, this, [this] { applyProviders(); });
  }
  // Comes last because it also calls applyProviders(), which needs the panes, the grid and the
  // watches.
  retext();
}

ProvidersPage::~ProvidersPage() = default;

void ProvidersPage::retext() {
  const bool fa = AppDate::isFa(this);
  setWindowTitle(fa ? QStringLiteral("درمانگران") : QStringLiteral("Providers"));
  back_->setText(fa ? QStringLiteral("بازگشت") : QStringLiteral("Back"));
  add_->setText(fa ? QStringLiteral("افزودن درمانگر") : QStringLiteral("Add provider"));
  empty_->setTitle(fa ? QStringLiteral("هنوز درمانگری ثبت نشده است.") : QStringLiteral("No providers yet."));
  empty_->setMessage(
      fa ? QStringLiteral(
               "درمانگرها را اضافه کنید تا برنامه و کارکرد به آن‌ها اختصاص یابد.")
         : QStringLiteral("Add clinicians to assign schedules and track production."));
  empty_->setActionLabel(add_->text());
  // The cards get their language through set(), so they are filled again too.
  applyProviders();
}

void ProvidersPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) retext();
}

void ProvidersPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A page can be shown many times; openedNew_ makes the editor open by itself on the first
  // showing only.
  if (!openNew_ || openedNew_) return;
  openedNew_ = true;
  // After the first frame, so the editor opens over the drawn page.
  QTimer::singleShot(
      0, this, [this] { startDetached(openNewOnArrival(), kProvidersPageTag, QStringLiteral("add a provider")); });
}

QCoro::Task<> ProvidersPage::openNewOnArrival() {
  QPointer<ProvidersPage> self(this);
  // The page may have been hidden between the timer being set and its firing.
  if (!isVisible()) co_return;
  const bool saved = co_await edit(std::nullopt);
  // After a cancelled editor the user stays on this page; only a stored provider leads back.
  if (!self || !saved || !isVisible()) co_return;
  // Back to the screen that asked for a new provider.
  if (Router* router = RouterView::of(this); router && router->canPop()) router->pop();
}

// Safe to call at any time after the panes are built: it reads the current watch values and keeps
// existing cards, changing only what differs in the list, the links, the check or the language.
void ProvidersPage::applyProviders() {
  // No value yet means still loading, which is not the same as an empty list.
  if (!providerWatch_ || !providerWatch_->value()) {
    stack_->setCurrentIndex(0);
    return;
  }
  const QList<Provider>& providers = *providerWatch_->value();
  if (providers.isEmpty()) {
    stack_->setCurrentWidget(empty_);
    return;
  }
  stack_->setCurrentIndex(2);
  const bool fa = AppDate::isFa(this);
  const QHash<QString, ClinicMember> linked =
      membersByProvider(memberWatch_ && memberWatch_->value() ? *memberWatch_->value() : QList<ClinicMember>{});
  // Taking an item out and deleting it frees the layout entry only. The card widgets live on in
  // cards_ and are added back in the order of the list.
  ResponsiveGridLayout* layout = grid_->grid();
  while (QLayoutItem* item = layout->takeAt(0)) delete item;
  QSet<QString> shown;
  for (const Provider& provider : providers) {
    // The reference points into the map, so a card made below is stored through it. A null entry
    // means this id had no card yet.
    ProviderCard*& card = cards_[provider.id];
    if (!card) {
      card = new ProviderCard(grid_);
      card->setObjectName(QStringLiteral("provider:") + provider.id);
      // The handlers capture the id and not the provider, since the card outlives many versions of
      // its data.
      const QString id = provider.id;
      card->onEdit = [this, id] {
        // Looked up on the click, so the editor opens with the values now on the card, and a card
        // already dropped does nothing.
        if (ProviderCard* c = cards_.value(id))
          startDetached(edit(c->provider()), kProvidersPageTag, QStringLiteral("edit a provider"));
      };
      card->onDelete = [this, id] { remove(id); };
    }
    const auto member = linked.find(provider.id);
    card->set(provider, member == linked.end() ? std::nullopt : std::optional(*member), checking_ == provider.id, fa);
    layout->addWidget(card);
    // A child created under a parent that is already visible stays hidden until it is shown.
    card->show();
    shown.insert(provider.id);
  }
  // Drops the cards of providers no longer in the list. erase() returns the next position, so the
  // iterator is advanced only for cards that stay.
  for (auto it = cards_.begin(); it != cards_.end();) {
    if (shown.contains(it.key())) {
      ++it;
      continue;
    }
    // Deleted later rather than at once, as an update can arrive while one of the card's own
    // handlers is still running.
    it.value()->deleteLater();
    it = cards_.erase(it);
  }
}

// Gives true only for an accepted editor, which means the provider was stored; closing or
// cancelling gives false.
QCoro::Task<bool> ProvidersPage::edit(std::optional<Provider> provider) {
  auto* editor = new ProviderEditor(*services_.providers, std::move(provider), window());
  co_return co_await runDialog(editor) == QDialog::Accepted;
}

void ProvidersPage::remove(const QString& providerId) {
  // One check runs at a time. checking_ is cleared before the dialogs open, so it covers the
  // lookup and not the question that follows.
  if (checking_) return;
  ProviderCard* card = cards_.value(providerId);
  if (!card) return;
  startDetached(runDelete(card->provider()), kProvidersPageTag, QStringLiteral("delete a provider"));
}

// Gathers what stands in the way of a delete, the team's own data first. When the page is
// destroyed during a wait the result is empty, which reads as free, so the caller has to test its
// own pointer before acting on it.
QCoro::Task<ProviderDeleteBlockers> ProvidersPage::blockersFor(Provider provider) {
  QPointer<ProvidersPage> self(this);
  // Taken once, so both passes below judge visits and invitations against the same moment.
  const DateTime now = services_.now();
  const QList<ClinicMember> members = co_await services_.members->getMembers();
  if (!self) co_return ProviderDeleteBlockers{};
  QList<Appointment> appointments;
  if (services_.appointments) {
    // The watch needs an end, so it gets one far ahead: a check made in 2030 looks up to 1 January
    // 2130.
    const DateTime until = DateTime::local(now.fields().year + 100, 1, 1);
    std::unique_ptr<ValueWatch<QList<Appointment>>> watch =
        services_.appointments->watchAppointmentsBetween(now, until);
    // Waits only when the watch holds nothing yet, as a value already there need not be followed
    // by a signal. The wait ends after ten seconds at the latest.
    if (!watch->value()) co_await qCoro(watch.get(), &ValueWatchBase::updated, std::chrono::seconds(10));
    if (!self) co_return ProviderDeleteBlockers{};
    appointments = watch->value().value_or(QList<Appointment>{});
  }
  ProviderDeleteBlockers blockers = providerDeleteBlockers(appointments, members, now, provider.id);
  // A blocker found here already settles the answer, so the server is not asked.
  if (!blockers.isFree()) co_return blockers;
  // The invitations are the only call to the server: a failure or a late
  // answer leaves them out of the check, never the delete blocked.
  auto invites = std::make_shared<QList<PendingInvitation>>();
  // The repository is copied out of services_ so that the call below captures no page, which could
  // be gone before the answer comes.
  ClinicMemberRepository* repo = services_.members;
  try {
    co_await runTeamCall(
        [repo, invites](QPointer<AbortSignal>) -> QCoro::Task<Json> {
          *invites = co_await repo->listPendingInvitations();
          co_return Json();
        },
        TeamCallLimits{services_.invitationsLimit, services_.invitationsLimit, services_.timers});
  } catch (const std::exception& e) {
    AppLogger::warning(kProvidersPageTag,
                       QStringLiteral("pending invitations unavailable: ") + QString::fromUtf8(e.what()));
    invites->clear();
  }
  if (!self) co_return ProviderDeleteBlockers{};
  // The same rules run again with the invitations added; members and visits are passed unchanged.
  co_return providerDeleteBlockers(appointments, members, now, provider.id, *invites);
}

// Takes the provider by value, because its card may be refilled or removed while this waits.
QCoro::Task<> ProvidersPage::runDelete(Provider provider) {
  QPointer<ProvidersPage> self(this);
  checking_ = provider.id;
  // Redraws so that the card under check swaps its button for the spinner.
  applyProviders();
  ProviderDeleteBlockers blockers;
  try {
    blockers = co_await blockersFor(provider);
  } catch (...) {
    if (!self) co_return;
    // Cleared on failure as well, or remove() would refuse every later delete on this page.
    checking_.reset();
    applyProviders();
    showAppError(this, std::current_exception());
    co_return;
  }
  if (!self) co_return;
  checking_.reset();
  // Brings the button back before a dialog opens.
  applyProviders();
  const QString name = isolatedText(provider.displayName());
  if (!blockers.isFree()) {
    co_await explainBlocked(provider, blockers);
    co_return;
  }
  const bool confirmed = co_await askTeamConfirm(
      this,
      [name](bool fa) {
        return TeamConfirmDialog::Texts{deleteLabel(fa),
                                        {{fa ? QStringLiteral("درمانگر %1 حذف شود؟").arg(name)
                                             : QStringLiteral("Delete the provider %1?").arg(name)}},
                                        deleteLabel(fa)};
      },
      true);
  // The page may have been closed or left while the question was open; then nothing is deleted.
  if (!confirmed || !self || !isVisible()) co_return;
  const bool fa = AppDate::isFa(this);
  // The page can be gone once the delete returns. Window, repository and language are therefore
  // read now, and neither the error nor the notice below uses the page.
  QPointer<QWidget> window = this->window();
  ProviderRepository* providers = services_.providers;
  try {
    co_await providers->deleteProvider(provider.id);
  } catch (...) {
    if (window) showAppError(window, std::current_exception());
    co_return;
  }
  if (!window) co_return;
  NoticeRequest notice;
  notice.message = fa ? QStringLiteral("%1 حذف شد.").arg(name) : QStringLiteral("%1 was deleted.").arg(name);
  // The notice can outlast the page, so Undo holds the repository, the provider and a guarded
  // window pointer instead.
  notice.action = NoticeAction{fa ? QStringLiteral("واگرد") : QStringLiteral("Undo"), [providers, provider, window] {
                                 // The coroutine takes its values as parameters, which are copied
                                 // into its frame. Captures would live in the lambda object, which
                                 // is gone before the restore has finished.
                                 auto undo = [](ProviderRepository* providers, Provider provider,
                                                QPointer<QWidget> window) -> QCoro::Task<> {
                                   try {
                                     // The provider as it stands now comes back, with what another desk changed of it.
                                     co_await providers->restoreProvider(provider.id);
                                   } catch (...) {
                                     if (window) showAppError(window, std::current_exception());
                                   }
                                 };
                                 startDetached(undo(providers, provider, window), kProvidersPageTag,
                                               QStringLiteral("undo a provider's deletion"));
                               }};
  showAppNotice(window, notice);
}

// Tells why the provider stays and, while it is active, offers to mark it inactive.
QCoro::Task<> ProvidersPage::explainBlocked(Provider provider, ProviderDeleteBlockers blockers) {
  QPointer<ProvidersPage> self(this);
  const QString name = isolatedText(provider.displayName());
  // A function of the language rather than finished text, and it owns copies of all it needs, so
  // it can be called for either language.
  const auto words = [name, provider, blockers](bool fa) {
    // Puts the name between a first-strong isolate and its closing mark, so a name of the other
    // direction does not reorder the sentence around it. An empty name stays empty instead of
    // becoming two invisible characters.
    const auto wrap = [](const QString& text) {
      const QString bare = withoutBidiControls(text);
      return bare.isEmpty() ? QString() : QChar(0x2068) + bare + QChar(0x2069);
    };
    TeamConfirmDialog::Texts texts;
    texts.title =
        fa ? QStringLiteral("%1 حذف نمی‌شود").arg(name) : QStringLiteral("%1 can't be deleted").arg(name);
    for (const ClinicMember& m : blockers.linkedMembers) {
      const QString label = wrap(linkedMemberLabel(m, provider));
      texts.paragraphs.append({fa ? QStringLiteral("حساب کاربری %1 در صفحهٔ تیم به آن متصل است.").arg(label)
                                  : QStringLiteral("It is %1's login on the Team page.").arg(label)});
    }
    for (const PendingInvitation& i : blockers.pendingInvites) {
      const QString own = i.displayName.value_or(QString()).trimmed();
      // An invitation with a blank name is described by its role.
      const QString label = wrap(own.isEmpty() ? userRoleLabel(i.role, fa) : own);
      texts.paragraphs.append(
          {fa ? QStringLiteral("دعوت‌نامهٔ در انتظارِ %1 به آن متصل است.").arg(label)
              : QStringLiteral("A pending invitation for %1 is waiting to use it.").arg(label)});
    }
    if (blockers.upcomingVisits > 0) {
      // English needs its own sentence for one visit; the Persian sentence serves every count and
      // takes Persian digits.
      const int n = blockers.upcomingVisits;
      texts.paragraphs.append(
          {fa ? QStringLiteral("%1 نوبت آینده با این درمانگر ثبت شده است.").arg(faDigits(QString::number(n)))
              : (n == 1 ? QStringLiteral("1 upcoming visit is booked with this provider.")
                        : QStringLiteral("%1 upcoming visits are booked with this provider.").arg(n))});
    }
    // Marking inactive is offered only where it would change something, so the confirm button acts
    // for an active provider and merely closes for an inactive one.
    if (provider.active) {
      texts.paragraphs.append(
          {fa ? QStringLiteral(
                    "به‌جای حذف، غیرفعالش کنید: از فهرست‌های نوبت‌دهی بیرون می‌رود و "
                    "هرچه ثبت شده می‌ماند.")
              : QStringLiteral("Mark them inactive instead: they leave the booking lists, and "
                               "everything already recorded stays.")});
      texts.confirm = fa ? QStringLiteral("غیرفعال کردن") : QStringLiteral("Mark inactive");
    } else {
      texts.confirm = fa ? QStringLiteral("بستن") : QStringLiteral("Close");
    }
    return texts;
  };
  if (!provider.active) {
    auto* dialog = new TeamConfirmDialog(words, false, this);
    // With nothing to decide, one button is enough, and the dialog's result is not read.
    dialog->cancelButton()->hide();
    co_await runDialog(dialog);
    co_return;
  }
  const bool inactive = co_await askTeamConfirm(this, words);
  // Declining leaves the provider as it was, and so does a page closed or hidden in the meantime.
  if (!inactive || !self || !isVisible()) co_return;
  const bool fa = AppDate::isFa(this);
  QPointer<QWidget> window = this->window();
  try {
    // Passing the provider as it was shown lets the save write only the change to inactive,
    // leaving other fields to whoever edited them meanwhile.
    co_await services_.providers->saveProviderEdit(provider.deactivated(), provider);
  } catch (...) {
    if (window) showAppError(window, std::current_exception());
    co_return;
  }
  if (window)
    showAppNotice(window,
                  fa ? QStringLiteral("%1 غیرفعال شد.").arg(name) : QStringLiteral("%1 is now inactive.").arg(name));
}

}  // namespace qiv
