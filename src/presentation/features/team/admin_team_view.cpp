#include "presentation/features/team/admin_team_view.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "domain/team/member_admin_exception.h"
#include "presentation/features/team/invite_wizard.h"
#include "presentation/features/team/links_dialog.h"
#include "presentation/features/team/provider_link_dialog.h"
#include "presentation/features/team/reset_password_dialog.h"
#include "presentation/features/team/role_dialog.h"
#include "presentation/features/team/team_confirm_dialog.h"
#include "presentation/features/team/team_member_row.h"
#include "presentation/features/team/team_pending_row.h"
#include "presentation/features/team/temp_password_dialog.h"
#include "presentation/features/team/transfer_dialog.h"
#include "uikit/components/app_card.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/error_view.h"
#include "uikit/icons/app_icon.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kTag = QStringLiteral("AdminTeam");

QString doneText(bool fa) {
  return fa ? QStringLiteral("انجام شد. فهرست تیم تا چند لحظهٔ دیگر به\u200cروز می\u200cشود.")
            : QStringLiteral("Done. The team list updates in a moment.");
}

QString rosterFailedText(bool fa) {
  return fa ? QStringLiteral("فهرست تیم بارگیری نشد.") : QStringLiteral("Couldn't load the team list.");
}

QString retryText(bool fa) { return fa ? QStringLiteral("تلاش دوباره") : QStringLiteral("Retry"); }

// Reorders the layout's widgets to `order`, keeping the ones that stay.
void placeInOrder(QVBoxLayout* list, const QList<QWidget*>& order) {
  for (int i = 0; i < order.size(); ++i)
    if (list->indexOf(order[i]) != i) {
      list->removeWidget(order[i]);
      list->insertWidget(i, order[i]);
    }
}

}  // namespace

AdminTeamView::AdminTeamView(AdminTeamViewServices services, bool openInvite, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), openInvite_(openInvite) {
  setObjectName(QStringLiteral("AdminTeamView"));
  const bool fa = AppDate::isFa(this);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(this);
  root->addWidget(stack_);
  loading_ = spinnerPane();
  loading_->setObjectName(QStringLiteral("team:loading"));
  stack_->addWidget(loading_);
  error_ = new ErrorView(
      rosterFailedText(fa),
      [this] {
        if (cubit_) cubit_->retryRoster();
      },
      retryText(fa));
  error_->setObjectName(QStringLiteral("team:error"));
  stack_->addWidget(error_);

  scroller_ = new QScrollArea;
  scroller_->setWidgetResizable(true);
  scroller_->setFrameShape(QFrame::NoFrame);
  scroller_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* outer = new QWidget;
  auto* centre = new QHBoxLayout(outer);
  centre->setContentsMargins(16, 16, 16, 16);
  content_ = new QWidget(outer);
  content_->setMaximumWidth(680);
  centre->addStretch(1);
  centre->addWidget(content_, 100);
  centre->addStretch(1);
  auto* v = new QVBoxLayout(content_);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(10);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  invite_ = new PrimaryButton(
      QString(), [this] { startFlow(showInvite(), QStringLiteral("invite")); }, AppIconKind::add, false, content_);
  invite_->setObjectName(QStringLiteral("team:invite"));
  roles_ = new SecondaryButton(
      QString(), [this] { push(QStringLiteral("/admin/roles")); }, AppIconKind::lockOutline, content_);
  roles_->setObjectName(QStringLiteral("team:roles"));
  actions->addWidget(invite_);
  actions->addWidget(roles_);
  actions->addStretch(1);
  v->addLayout(actions);
  // The small role, not the spaced eyebrow: letter spacing breaks Persian joining.
  membersHeader_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, content_);
  membersHeader_->setWeightOverride(600);
  v->addWidget(membersHeader_);
  rosterFailed_ = new QWidget(content_);
  {
    auto* h = new QHBoxLayout(rosterFailed_);
    h->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(rosterFailed_);
    icon->setPixmap(appIconPixmap(AppIconKind::errorOutline, 18, QColor(200, 60, 60)));
    h->addWidget(icon);
    rosterFailedText_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::danger, rosterFailed_);
    h->addWidget(rosterFailedText_, 1);
    rosterRetry_ = new OrvaneButton(
        OrvaneButton::Variant::text, QString(),
        [this] {
          if (cubit_) cubit_->retryRoster();
        },
        std::nullopt, rosterFailed_);
    h->addWidget(rosterRetry_);
  }
  v->addWidget(rosterFailed_);
  memberList_ = new QVBoxLayout;
  memberList_->setSpacing(8);
  v->addLayout(memberList_);
  pendingHeader_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, content_);
  pendingHeader_->setWeightOverride(600);
  v->addWidget(pendingHeader_);
  pendingStale_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, content_);
  pendingStale_->setWordWrap(true);
  v->addWidget(pendingStale_);
  pendingList_ = new QVBoxLayout;
  pendingList_->setSpacing(8);
  v->addLayout(pendingList_);
  v->addStretch(1);
  scroller_->setWidget(outer);
  stack_->addWidget(scroller_);
  relabel();

  if (services_.makeCubit) cubit_ = services_.makeCubit();
  if (cubit_) {
    connect(cubit_.get(), &AdminTeamCubit::stateChanged, this, [this](const AdminTeamState& s) { render(s); });
    render(cubit_->state());
    startDetached(cubit_->start(), kTag, QStringLiteral("start"));
  }
}

AdminTeamView::~AdminTeamView() {
  if (cubit_) cubit_->close();
}

void AdminTeamView::startFlow(QCoro::Task<> flow, const QString& what) { startDetached(std::move(flow), kTag, what); }

void AdminTeamView::go(const QString& location) {
  if (services_.go) services_.go(location);
  else if (Router* router = RouterView::of(this)) router->go(location);
}

void AdminTeamView::push(const QString& location) {
  if (services_.push) services_.push(location);
  else if (Router* router = RouterView::of(this)) startDetached(router->push(location), kTag, QStringLiteral("push"));
}

void AdminTeamView::relabel() {
  const bool fa = AppDate::isFa(this);
  invite_->setText(fa ? QStringLiteral("دعوت همکار") : QStringLiteral("Invite a person"));
  roles_->setText(fa ? QStringLiteral("نقش\u200cها و دسترسی\u200cها") : QStringLiteral("Roles & permissions"));
  membersHeader_->setText((fa ? QStringLiteral("اعضای تیم") : QStringLiteral("Team members")).toUpper());
  pendingHeader_->setText(
      (fa ? QStringLiteral("دعوت\u200cهای در انتظار") : QStringLiteral("Pending invitations")).toUpper());
  pendingStale_->setText(fa ? QStringLiteral("فهرست دعوت\u200cها به\u200cروز نشد و ممکن است قدیمی باشد.")
                            : QStringLiteral("Couldn't refresh the invitations — this list may be out of date."));
  rosterFailedText_->setText(rosterFailedText(fa));
  rosterRetry_->setText(retryText(fa));
  invite_->updateGeometry();
  roles_->updateGeometry();
}

void AdminTeamView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange ||
      event->type() == QEvent::LayoutDirectionChange) {
    relabel();
    refresh();
  }
}

void AdminTeamView::refresh() {
  if (cubit_) render(cubit_->state());
}

void AdminTeamView::render(const AdminTeamState& state) {
  if (state.loading) {
    stack_->setCurrentWidget(loading_);
    return;
  }
  if (state.rosterFailed && state.members.isEmpty()) {
    stack_->setCurrentWidget(error_);
    return;
  }
  stack_->setCurrentWidget(scroller_);
  const bool fa = AppDate::isFa(this);
  const TeamViewer viewer = services_.viewer ? services_.viewer() : TeamViewer{};
  roles_->setVisible(services_.canSee && services_.canSee(QStringLiteral("admin.roles")));
  rosterFailed_->setVisible(state.rosterFailed);

  // Rows keyed by member id: a new state updates them in place.
  QSet<QString> present;
  QList<QWidget*> order;
  for (const ClinicMember& m : state.members) {
    present.insert(m.id);
    TeamMemberRow* row = memberRows_.value(m.id);
    if (!row) {
      row = new TeamMemberRow;
      connect(row, &TeamMemberRow::actionChosen, this, [this](const QString& id, TeamAction a) {
        startFlow(runAction(id, a), QStringLiteral("member action"));
      });
      auto* card = new AppCard(row, {14, 12, 14, 12});
      memberRows_.insert(m.id, row);
      memberCards_.insert(m.id, card);
      memberList_->addWidget(card);
    }
    row->setMember(m, state, viewer, fa);
    order.append(memberCards_.value(m.id));
  }
  for (const QString& id : memberRows_.keys())
    if (!present.contains(id)) {
      memberCards_.take(id)->deleteLater();
      memberRows_.remove(id);
    }
  placeInOrder(memberList_, order);

  const bool pendingShown = !state.pending.isEmpty() || state.pendingFailed;
  pendingHeader_->setVisible(pendingShown);
  pendingStale_->setVisible(state.pendingFailed);
  present.clear();
  order.clear();
  for (const PendingInvitation& i : state.pending) {
    present.insert(i.id);
    TeamPendingRow* row = pendingRows_.value(i.id);
    if (!row) {
      row = new TeamPendingRow;
      connect(row, &TeamPendingRow::revokeAsked, this,
              [this](const QString& id) { startFlow(confirmRevoke(id), QStringLiteral("revoke")); });
      auto* card = new AppCard(row, {14, 10, 14, 10});
      pendingRows_.insert(i.id, row);
      pendingCards_.insert(i.id, card);
      pendingList_->addWidget(card);
    }
    // Only the owner acts on an open manager invitation.
    row->setInvitation(i, state, i.role != UserRole::manager || viewer.isOwner, fa, services_.phone);
    order.append(pendingCards_.value(i.id));
  }
  for (const QString& id : pendingRows_.keys())
    if (!present.contains(id)) {
      pendingCards_.take(id)->deleteLater();
      pendingRows_.remove(id);
    }
  placeInOrder(pendingList_, order);

  // Opened to invite: the wizard opens once, after the roster is first shown.
  if (openInvite_ && !inviteOpened_) {
    inviteOpened_ = true;
    QPointer<AdminTeamView> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
          if (self && self->isVisible()) self->startFlow(self->showInvite(), QStringLiteral("invite"));
        },
        Qt::QueuedConnection);
  }
}

bool AdminTeamView::showsLoading() const { return stack_->currentWidget() == loading_; }
bool AdminTeamView::showsError() const { return stack_->currentWidget() == error_; }
bool AdminTeamView::showsPendingSection() const { return !pendingHeader_->isHidden(); }
bool AdminTeamView::showsPendingStale() const { return !pendingStale_->isHidden(); }
bool AdminTeamView::showsRosterFailed() const { return !rosterFailed_->isHidden(); }

QStringList AdminTeamView::memberOrder() const {
  QStringList out;
  for (int i = 0; i < memberList_->count(); ++i)
    for (auto it = memberCards_.constBegin(); it != memberCards_.constEnd(); ++it)
      if (it.value() == memberList_->itemAt(i)->widget()) out.append(it.key());
  return out;
}

QCoro::Task<bool> AdminTeamView::runGuarded(std::function<QCoro::Task<>()> action, QString success,
                                            std::function<QString(const QString& code, bool fa)> refusal) {
  QPointer<AdminTeamView> self(this);
  QString message;
  bool ok = false;
  try {
    co_await action();
    ok = true;
  } catch (const MemberAdminException& e) {
    message = refusal ? refusal(e.code(), self ? AppDate::isFa(self.data()) : false)
                      : teamErrorMessage(e.code(), self ? AppDate::isFa(self.data()) : false);
  } catch (...) {
    message = teamGenericFailure(self ? AppDate::isFa(self.data()) : false);
  }
  if (!self) co_return ok;
  if (ok) message = success.isEmpty() ? doneText(AppDate::isFa(this)) : success;
  showAppNotice(this, message);
  co_return ok;
}

QCoro::Task<> AdminTeamView::showInvite() {
  QPointer<AdminTeamView> self(this);
  AdminTeamCubit* cubit = cubit_.get();
  if (!cubit) co_return;
  co_await cubit->loadProviders();
  if (!self) co_return;
  auto* wizard = new InviteWizard(*cubit, services_.viewer, services_.sync, window());
  QPointer<InviteWizard> guard(wizard);
  wizard->open();
  co_await qCoro(wizard, &QDialog::finished);
  std::optional<MintedInvitation> minted = guard ? guard->minted() : std::nullopt;
  if (guard) guard->deleteLater();
  if (!self || !minted || minted->code.isEmpty()) co_return;
  // An invitation without an expiry lasts a week.
  const DateTime until = minted->expiresAt.value_or(DateTime::now().add(std::chrono::seconds(604800)));
  auto* share = new ShareCodeDialog(minted->code, until, services_.clinicName ? services_.clinicName() : QString(),
                                    services_.share, window());
  co_await runTeamDialog(share);
}

QCoro::Task<> AdminTeamView::runAction(QString memberId, TeamAction action) {
  if (!cubit_) co_return;
  const std::optional<ClinicMember> found = cubit_->state().memberById(memberId);
  if (!found) co_return;
  const ClinicMember m = *found;
  switch (action) {
    case TeamAction::editRole: co_await showEditRole(m); break;
    case TeamAction::toggleProvider: {
      AdminTeamCubit* cubit = cubit_.get();
      const bool next = !m.isProvider;
      co_await runGuarded([cubit, memberId, next] { return cubit->setProvider(memberId, next); });
      break;
    }
    case TeamAction::linkProvider: co_await showProviderLink(m); break;
    case TeamAction::freeProvider: co_await confirmFreeProvider(m); break;
    case TeamAction::linkDoctors: co_await showLinks(m); break;
    case TeamAction::permissions:
    case TeamAction::myPermissions:
      push(QStringLiteral("/admin/team/") + memberId + QStringLiteral("/permissions"));
      break;
    case TeamAction::resetPassword: co_await resetPassword(m); break;
    case TeamAction::transferOwnership: co_await showTransfer(m); break;
    case TeamAction::activate: {
      AdminTeamCubit* cubit = cubit_.get();
      co_await runGuarded([cubit, memberId] { return cubit->activateMember(memberId); });
      break;
    }
    case TeamAction::disable: co_await confirmDisable(m); break;
  }
}

QCoro::Task<> AdminTeamView::confirmDisable(ClinicMember m) {
  QPointer<AdminTeamView> self(this);
  const bool fa = AppDate::isFa(this);
  const QString name = isolatedText(cubit_->state().labelFor(m, fa));
  QList<TeamConfirmDialog::Paragraph> body{
      {fa ? QStringLiteral("دیگر به این مطب دسترسی ندارد و داده\u200cهای مطب از دستگاه\u200cهایش پاک می\u200cشود. هرچه "
                           "ثبت کرده به نام خودش در مطب می\u200cماند و بعداً می\u200cتوانید دوباره فعالش کنید.")
          : QStringLiteral("They lose access to this clinic, and the clinic's data is removed from their devices. "
                           "Everything they recorded stays in the clinic under their name, and you can re-enable "
                           "them later."),
       false}};
  if (m.role == UserRole::assistant || m.role == UserRole::dentist)
    body.append(
        {fa ? QStringLiteral("نسخه\u200cها و پیش\u200cنویس\u200cهای امضانشدهٔ او در پروندهٔ بیماران می\u200cماند "
                             "تا یک دندان\u200cپزشک بررسی و امضا کند.")
            : QStringLiteral("Their unsigned prescriptions and drafts stay in the patients' files for a dentist "
                             "to review and sign."),
         true});
  const bool yes = co_await askTeamConfirm(
      window(), fa ? name + QStringLiteral(" غیرفعال شود؟") : QStringLiteral("Disable ") + name + QStringLiteral("?"),
      body, fa ? QStringLiteral("غیرفعال کردن") : QStringLiteral("Disable"), true);
  if (!self || !yes || !cubit_) co_return;
  AdminTeamCubit* cubit = cubit_.get();
  const QString id = m.id;
  co_await runGuarded([cubit, id] { return cubit->disableMember(id); });
}

QCoro::Task<> AdminTeamView::showTransfer(ClinicMember m) {
  QPointer<AdminTeamView> self(this);
  const bool fa = AppDate::isFa(this);
  const QString label = cubit_->state().labelFor(m, fa);
  AdminTeamCubit* cubit = cubit_.get();
  const QString id = m.id;
  auto* dialog = new TransferDialog(
      label, [cubit, id](QString password) { return cubit->transferOwnership(id, password); }, window());
  const int result = co_await runTeamDialog(dialog);
  if (!self || result != QDialog::Accepted) co_return;
  showAppNotice(this, fa ? isolatedText(label) + QStringLiteral(" اکنون مالک مطب است.")
                         : isolatedText(label) + QStringLiteral(" is now the owner."));
  if (services_.adoptTransfer) co_await services_.adoptTransfer();
  if (!self) co_return;
  if (services_.canSee && !services_.canSee(QStringLiteral("admin.team"))) go(QStringLiteral("/home"));
  else refresh();
}

QCoro::Task<> AdminTeamView::resetPassword(ClinicMember m) {
  QPointer<AdminTeamView> self(this);
  const bool fa = AppDate::isFa(this);
  const QString label = cubit_->state().labelFor(m, fa);
  AdminTeamCubit* cubit = cubit_.get();
  const QString id = m.id;
  auto* dialog = new ResetPasswordDialog(
      label, [cubit, id] { return cubit->resetMemberPassword(id); }, window());
  QPointer<ResetPasswordDialog> guard(dialog);
  dialog->open();
  co_await qCoro(dialog, &QDialog::finished);
  QString password = guard ? guard->temporaryPassword() : QString();
  if (guard) guard->deleteLater();
  if (!self || password.isEmpty()) co_return;
  co_await runTeamDialog(new TempPasswordDialog(label, password, window()));
}

QCoro::Task<> AdminTeamView::showLinks(ClinicMember m) {
  QPointer<AdminTeamView> self(this);
  auto* dialog = new LinksDialog(cubit_->state(), m, window());
  QPointer<LinksDialog> guard(dialog);
  dialog->open();
  co_await qCoro(dialog, &QDialog::finished);
  const std::optional<QStringList> links = guard ? guard->result() : std::nullopt;
  if (guard) guard->deleteLater();
  if (!self || !links || !cubit_) co_return;
  AdminTeamCubit* cubit = cubit_.get();
  const QString id = m.id;
  const QStringList list = *links;
  co_await runGuarded([cubit, id, list] { return cubit->setAssistantLinks(id, list); });
}

QCoro::Task<> AdminTeamView::confirmFreeProvider(ClinicMember m) {
  QPointer<AdminTeamView> self(this);
  const bool fa = AppDate::isFa(this);
  const QString name = isolatedText(cubit_->state().labelFor(m, fa));
  const bool yes = co_await askTeamConfirm(
      window(),
      fa ? QStringLiteral("درمانگرِ نوبت\u200cدهیِ ") + name + QStringLiteral(" آزاد شود؟")
         : QStringLiteral("Free ") + name + QStringLiteral("'s schedule provider?"),
      {{fa ? QStringLiteral("بعد می\u200cتوانید کس دیگری را به آن متصل کنید. اگر این کاربر برگشت، دوباره از همین منو "
                            "متصلش کنید.")
           : QStringLiteral("Someone else can then be linked to it. If this person comes back, link them again from "
                            "this menu."),
        false}},
      fa ? QStringLiteral("آزاد کردن") : QStringLiteral("Free it"));
  if (!self || !yes || !cubit_) co_return;
  AdminTeamCubit* cubit = cubit_.get();
  const QString id = m.id;
  co_await runGuarded([cubit, id] { return cubit->linkProvider(id, std::nullopt); });
}

QCoro::Task<> AdminTeamView::showProviderLink(ClinicMember m) {
  QPointer<AdminTeamView> self(this);
  AdminTeamCubit* cubit = cubit_.get();
  co_await cubit->loadProviders();
  if (!self || !cubit_) co_return;
  auto* dialog = new ProviderLinkDialog(m, cubit_->state(), window());
  QPointer<ProviderLinkDialog> guard(dialog);
  dialog->open();
  co_await qCoro(dialog, &QDialog::finished);
  const std::optional<ProviderLinkChoice> choice = guard ? guard->choice() : std::nullopt;
  if (guard) guard->deleteLater();
  if (!self || !choice || !cubit_) co_return;
  const QString id = m.id;
  const std::optional<QString> provider = choice->providerId;
  co_await runGuarded([cubit, id, provider] { return cubit->linkProvider(id, provider); });
}

QCoro::Task<> AdminTeamView::showEditRole(ClinicMember m) {
  QPointer<AdminTeamView> self(this);
  const TeamViewer viewer = services_.viewer ? services_.viewer() : TeamViewer{};
  auto* dialog = new RoleDialog(m, assignableRoles(viewer), window());
  QPointer<RoleDialog> guard(dialog);
  dialog->open();
  co_await qCoro(dialog, &QDialog::finished);
  const std::optional<UserRole> role = guard ? guard->chosen() : std::nullopt;
  if (guard) guard->deleteLater();
  // The current role again changes nothing.
  if (!self || !role || *role == m.role || !cubit_) co_return;
  AdminTeamCubit* cubit = cubit_.get();
  const QString id = m.id;
  const UserRole next = *role;
  co_await runGuarded([cubit, id, next] { return cubit->setRole(id, next); });
}

QCoro::Task<> AdminTeamView::confirmRevoke(QString invitationId) {
  QPointer<AdminTeamView> self(this);
  if (!cubit_) co_return;
  std::optional<PendingInvitation> found;
  for (const PendingInvitation& i : cubit_->state().pending)
    if (i.id == invitationId) found = i;
  if (!found) co_return;
  const bool fa = AppDate::isFa(this);
  const QString name = isolatedText(inviteLabel(*found, fa));
  const bool yes = co_await askTeamConfirm(
      window(),
      fa ? QStringLiteral("دعوت ") + name + QStringLiteral(" لغو شود؟")
         : QStringLiteral("Revoke ") + name + QStringLiteral("'s invitation?"),
      {{fa ? QStringLiteral("کد او همین حالا از کار می\u200cافتد. بعداً می\u200cتوانید دوباره دعوتش کنید.")
           : QStringLiteral("Their code stops working right away. You can invite them again later."),
        false}},
      fa ? QStringLiteral("لغو دعوت") : QStringLiteral("Revoke invitation"), true);
  if (!self || !yes || !cubit_) co_return;
  AdminTeamCubit* cubit = cubit_.get();
  co_await runGuarded([cubit, invitationId] { return cubit->revokeInvitation(invitationId); },
                      fa ? QStringLiteral("دعوت لغو شد.") : QStringLiteral("Invitation revoked."),
                      [](const QString& code, bool persian) { return inviteErrorMessage(code, persian); });
}

}  // namespace qiv
