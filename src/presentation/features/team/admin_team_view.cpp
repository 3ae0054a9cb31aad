/*
 * Shows the team's state and runs the dialogs that change it. render() is the path from the
 * cubit's state to the widgets: it picks the pane, fills the two lists, and starts or stops the
 * spinners. The menu and revoke buttons are areas of the list rows, so eventFilter() finds clicks
 * on them by position. An action runs as a detached coroutine that asks in a dialog, calls the
 * cubit, often through runGuarded(), and ends in a notice; the rows change when a new state comes.
 * The page may close during any wait, so a flow checks its QPointer before it touches the view
 * again.
 */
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
#include "presentation/features/team/team_member_tile.h"
#include "presentation/features/team/team_pending_tile.h"
#include "presentation/features/team/temp_password_dialog.h"
#include "presentation/features/team/transfer_dialog.h"
#include "uikit/components/app_card.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/error_view.h"
#include "uikit/icons/app_icon.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace qiv {

namespace {

const QString kAdminTeamViewTag = QStringLiteral("AdminTeam");

QString doneText(bool fa) {
  return fa ? QStringLiteral("انجام شد. فهرست تیم تا چند لحظهٔ دیگر به\u200cروز می\u200cشود.")
            : QStringLiteral("Done. The team list updates in a moment.");
}

QString rosterFailedText(bool fa) {
  return fa ? QStringLiteral("فهرست تیم بارگیری نشد.") : QStringLiteral("Couldn't load the team list.");
}

QString retryText(bool fa) { return fa ? QStringLiteral("تلاش دوباره") : QStringLiteral("Retry"); }

// A list of cards inside the page's scroll: the rows take the page's keys.
RecordListView* cardList(const QString& name, QWidget* parent) {
  auto* list = new RecordListView(parent);
  list->setObjectName(name);
  list->setFitsContent(true);
  list->setSelectionMode(QAbstractItemView::NoSelection);
  // With this policy Qt reports a right click as a signal. The member list answers it with the
  // row's menu.
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  return list;
}

}  // namespace

// The widgets come first, then their words, and the cubit last, because render() touches nearly
// all of them and is called as soon as the cubit is there.
AdminTeamView::AdminTeamView(AdminTeamViewServices services, bool openInvite, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      openInvite_(openInvite),
      memberTiles_(std::make_unique<TeamMemberTiles>()),
      pendingTiles_(std::make_unique<TeamPendingTiles>()) {
  setObjectName(QStringLiteral("AdminTeamView"));
  const bool fa = AppDate::isFa(this);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(this);
  root->addWidget(stack_);
  // A stacked widget shows the first page added to it, so the spinner is what stands there until
  // the first render().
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
  auto* outer = new QWidget;
  auto* centre = new QHBoxLayout(outer);
  centre->setContentsMargins(16, 16, 16, 16);
  content_ = new QWidget(outer);
  // The stretches of 1, 100 and 1 give the content nearly all of a narrow window and centre it in
  // a wide one. At a width of 1000 the margins leave 968; the content stops at 680, and the other
  // 288 are split into about 144 on each side.
  content_->setMaximumWidth(680);
  centre->addStretch(1);
  centre->addWidget(content_, 100);
  centre->addStretch(1);
  auto* v = new QVBoxLayout(content_);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(10);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  // The buttons and headers are made without text; relabel() fills them in, here and after a
  // change of language.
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
  members_ = new RecordListModel<TeamMemberTile>([](const TeamMemberTile& t) { return t.member.id; },
                                                 [](const TeamMemberTile& t) {
                                                   return RecordRow{t.label, true, teamMemberTileDetails(t)};
                                                 },
                                                 this);
  memberList_ = cardList(QStringLiteral("team:members"), content_);
  memberList_->setModel(members_);
  memberDelegate_ = new TeamMemberDelegate(members_, memberList_);
  memberList_->setItemDelegate(memberDelegate_);
  // Mouse events go to the viewport and key presses to the list itself, so the filter must sit on
  // both.
  memberList_->viewport()->installEventFilter(this);
  memberList_->installEventFilter(this);
  connect(memberList_, &RecordListView::recordActivated, this, [this](const QString& id) { openMenu(id); });
  // The position is in the viewport's coordinates. On a row, the menu opens under the pointer;
  // anywhere else, the current member's menu opens at its own button.
  connect(memberList_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    const QModelIndex at = memberList_->indexAt(pos);
    if (at.isValid()) openMenu(members_->idAt(at.row()), memberList_->viewport()->mapToGlobal(pos));
    else openMenu(memberList_->currentId());
  });
  v->addWidget(memberList_);
  pendingHeader_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, content_);
  pendingHeader_->setWeightOverride(600);
  v->addWidget(pendingHeader_);
  pendingStale_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, content_);
  pendingStale_->setWordWrap(true);
  v->addWidget(pendingStale_);
  pending_ = new RecordListModel<TeamPendingTile>([](const TeamPendingTile& t) { return t.id; },
                                                  [](const TeamPendingTile& t) {
                                                    return RecordRow{t.title, true, t.subtitle};
                                                  },
                                                  this);
  pendingList_ = cardList(QStringLiteral("team:pending"), content_);
  pendingList_->setModel(pending_);
  pendingDelegate_ = new TeamPendingDelegate(pending_, pendingList_);
  pendingList_->setItemDelegate(pendingDelegate_);
  pendingList_->viewport()->installEventFilter(this);
  // Activating a row asks the same question as a click on its revoke button, and does nothing on a
  // row without that button. The filter sits on the viewport alone here, since eventFilter()
  // handles no keys for this list.
  connect(pendingList_, &RecordListView::recordActivated, this, [this](const QString& id) {
    if (const TeamPendingTile* tile = pending_->record(id); tile && tile->showsRevoke())
      startFlow(confirmRevoke(id), QStringLiteral("revoke"));
  });
  v->addWidget(pendingList_);
  v->addStretch(1);
  scroller_->setWidget(outer);
  makeSeeThrough(scroller_);
  stack_->addWidget(scroller_);
  relabel();

  // The busy rows' spinners turn while a call runs.
  spin_ = new QVariantAnimation(this);
  // One turn a second: a quarter of the way in, at 250 ms, the angle is 90. 0 and 360 look the
  // same, so the endless loop shows no jump. render() starts and stops it.
  spin_->setStartValue(0.0);
  spin_->setEndValue(360.0);
  spin_->setDuration(1000);
  spin_->setLoopCount(-1);
  connect(spin_, &QVariantAnimation::valueChanged, this, [this] { spinBusyRows(); });
  // Colours and fonts come from the theme when painted; fonts change the rows' heights.
  watchTheme(this, [this] {
    memberList_->doItemsLayout();
    pendingList_->doItemsLayout();
  });

  // Connected before start() runs, so no state is missed. The current state is drawn by hand, as
  // stateChanged comes just when something differs. Without a cubit the page stays on its spinner.
  if (services_.makeCubit) cubit_ = services_.makeCubit();
  if (cubit_) {
    connect(cubit_.get(), &AdminTeamCubit::stateChanged, this, [this](const AdminTeamState& s) { render(s); });
    render(cubit_->state());
    startDetached(cubit_->start(), kAdminTeamViewTag, QStringLiteral("start"));
  }
}

// A closed cubit emits nothing more, so no state reaches render() while the widgets are being
// destroyed.
AdminTeamView::~AdminTeamView() {
  if (cubit_) cubit_->close();
}

void AdminTeamView::startFlow(QCoro::Task<> flow, const QString& what) {
  startDetached(std::move(flow), kAdminTeamViewTag, what);
}

// A function from the services goes before the router, and with neither the call does nothing.
// push() follows the same order.
void AdminTeamView::go(const QString& location) {
  if (services_.go) services_.go(location);
  else if (Router* router = RouterView::of(this)) router->go(location);
}

void AdminTeamView::push(const QString& location) {
  // The router's push is a coroutine and nothing here needs its end, so it runs detached.
  if (services_.push) services_.push(location);
  else if (Router* router = RouterView::of(this))
    startDetached(router->push(location), kAdminTeamViewTag, QStringLiteral("push"));
}

void AdminTeamView::relabel() {
  const bool fa = AppDate::isFa(this);
  invite_->setText(fa ? QStringLiteral("دعوت همکار") : QStringLiteral("Invite a person"));
  roles_->setText(fa ? QStringLiteral("نقش\u200cها و دسترسی\u200cها") : QStringLiteral("Roles & permissions"));
  // Persian script has no letter case, so the capitals appear in English alone.
  membersHeader_->setText((fa ? QStringLiteral("اعضای تیم") : QStringLiteral("Team members")).toUpper());
  pendingHeader_->setText(
      (fa ? QStringLiteral("دعوت\u200cهای در انتظار") : QStringLiteral("Pending invitations")).toUpper());
  pendingStale_->setText(fa ? QStringLiteral("فهرست دعوت\u200cها به\u200cروز نشد و ممکن است قدیمی باشد.")
                            : QStringLiteral("Couldn't refresh the invitations — this list may be out of date."));
  rosterFailedText_->setText(rosterFailedText(fa));
  rosterRetry_->setText(retryText(fa));
  // The new words need another width, and this tells the layout to ask for it.
  invite_->updateGeometry();
  roles_->updateGeometry();
}

void AdminTeamView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // relabel() sets the fixed words. The rows' texts are built for one language in render(), so the
  // lists are drawn again too.
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange ||
      event->type() == QEvent::LayoutDirectionChange) {
    relabel();
    refresh();
  }
}

void AdminTeamView::refresh() {
  if (cubit_) render(cubit_->state());
}

// Draws the page from the state alone and may be called at any time; refresh() does so when
// something outside the state has changed, such as the language. While the loading or the error
// pane is shown it returns early, so the lists, the spinners and the opening of the wizard wait
// for the roster.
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
  // Without a canSee function the button stays hidden.
  roles_->setVisible(services_.canSee && services_.canSee(QStringLiteral("admin.roles")));
  rosterFailed_->setVisible(state.rosterFailed);

  // Rows keyed by member id and invitation id: a new state updates them in place.
  members_->setRecords(memberTiles_->tilesFor(state, viewer, fa));
  if (menu_) {
    // A menu whose member left, or whose actions changed, is no longer true.
    const TeamMemberTile* tile = members_->record(menuMember_);
    if (!tile || !tile->showsMenu() || tile->actions != menuActions_) menu_->close();
  }

  // A failed read shows the section even with no invitations, so that the note about it has its
  // header. With an empty list and no failure, header, note and list are all hidden.
  const bool pendingShown = !state.pending.isEmpty() || state.pendingFailed;
  pendingHeader_->setVisible(pendingShown);
  pendingStale_->setVisible(state.pendingFailed);
  pendingList_->setVisible(!state.pending.isEmpty());
  pending_->setRecords(pendingTiles_->tilesFor(state, viewer, fa, DateTime::now(), services_.phone));

  bool busy = !state.busyInvites.isEmpty();
  // Counts the members on the roster, not the busy set alone: an id whose member has left has no
  // row to turn a spinner in and must not keep the animation going.
  for (const ClinicMember& m : state.members) busy = busy || state.busyMembers.contains(m.id);
  if (busy && spin_->state() != QAbstractAnimation::Running) spin_->start();
  else if (!busy) spin_->stop();

  // Opened to invite: the wizard opens once, after the roster is first shown.
  if (openInvite_ && !inviteOpened_) {
    // Set before the call is queued, so another render() in between does not open a second wizard.
    // It is queued because the first render() can run inside the constructor, before the page is
    // on screen; by the time the queued call runs, the page may be visible or already gone, and
    // both are checked.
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
// isHidden() asks for the widget's own flag. isVisible() would also be false whenever the page or
// its window is not shown.
bool AdminTeamView::showsPendingSection() const { return !pendingHeader_->isHidden(); }
bool AdminTeamView::showsPendingStale() const { return !pendingStale_->isHidden(); }
bool AdminTeamView::showsRosterFailed() const { return !rosterFailed_->isHidden(); }

QStringList AdminTeamView::memberOrder() const { return members_->ids(); }

const TeamMemberTile* AdminTeamView::memberTile(const QString& memberId) const { return members_->record(memberId); }

const TeamPendingTile* AdminTeamView::pendingTile(const QString& invitationId) const {
  return pending_->record(invitationId);
}

// In the coordinates of the list's viewport, and empty for a member without a row. openMenu()
// places the menu by it.
QRect AdminTeamView::memberMenuRect(const QString& memberId) const {
  const QModelIndex index = members_->indexOf(memberId);
  if (!index.isValid()) return {};
  return TeamMemberDelegate::trailingRect(memberList_->visualRect(index), memberList_->layoutDirection());
}

// Needs the tile as well as the row, because the button's area is worked out from its text.
// eventFilter() tests clicks against this rectangle.
QRect AdminTeamView::revokeRect(const QString& invitationId) const {
  const QModelIndex index = pending_->indexOf(invitationId);
  const TeamPendingTile* tile = pending_->record(invitationId);
  if (!index.isValid() || !tile) return {};
  return TeamPendingDelegate::revokeRect(pendingList_->visualRect(index), pendingList_->layoutDirection(), pendingList_,
                                         tile->revokeText);
}

// Gives null for an unknown member and for a row without a menu, so callers may pass on whatever
// id they have. Without a point the menu opens at the row's button.
QMenu* AdminTeamView::openMenu(const QString& memberId, std::optional<QPoint> at) {
  const TeamMemberTile* tile = members_->record(memberId);
  if (!tile || !tile->showsMenu()) return nullptr;
  if (menu_) menu_->close();
  const bool fa = AppDate::isFa(this);
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("team:memberMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setAccessibleName(tile->menuTip);
  for (TeamAction a : tile->actions) {
    // Sets the two actions that turn a member's access on or off apart from those above them.
    if (a == TeamAction::activate || a == TeamAction::disable) menu->addSeparator();
    QAction* item = menu->addAction(teamActionLabel(a, tile->member, fa));
    item->setObjectName(QStringLiteral("action:%1").arg(int(a)));
    // Holds the id, not the tile, since a new state may replace the tile while the menu is open.
    // runAction() looks the member up again.
    connect(item, &QAction::triggered, this,
            [this, memberId, a] { startFlow(runAction(memberId, a), QStringLiteral("member action")); });
  }
  menu_ = menu;
  // Kept with the actions so that render() can tell when the open menu no longer matches its row.
  menuMember_ = memberId;
  menuActions_ = tile->actions;
  memberList_->setCurrentId(memberId);
  if (!at) {
    const QRect button = memberMenuRect(memberId);
    // The menu hangs from the button's lower left corner, or from the lower right one where the
    // layout runs from right to left.
    at = memberList_->viewport()->mapToGlobal(memberList_->layoutDirection() == Qt::RightToLeft ? button.bottomRight()
                                                                                                : button.bottomLeft());
  }
  // popup() returns at once, unlike exec(), so states are still drawn while the menu is open and
  // can close it.
  menu->popup(*at);
  return menu;
}

// Mouse releases are acted on but passed on, so the lists still do their own work with them. Just
// the keys that open a menu are kept from the list.
bool AdminTeamView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint pos = mouse->position().toPoint();
    if (mouse->button() != Qt::LeftButton) return false;
    if (watched == memberList_->viewport()) {
      const QModelIndex at = memberList_->indexAt(pos);
      // The row's rectangle comes from the list, and the delegate says which part of it is the
      // button. A click elsewhere on the row opens nothing here.
      if (at.isValid() &&
          TeamMemberDelegate::trailingRect(memberList_->visualRect(at), memberList_->layoutDirection()).contains(pos)) {
        const QString id = members_->idAt(at.row());
        // Queued, so the list finishes with this release before the menu opens.
        QMetaObject::invokeMethod(
            this, [this, id] { openMenu(id); }, Qt::QueuedConnection);
      }
    } else if (watched == pendingList_->viewport()) {
      const QModelIndex at = pendingList_->indexAt(pos);
      const QString id = at.isValid() ? pending_->idAt(at.row()) : QString();
      const TeamPendingTile* tile = pending_->record(id);
      if (tile && tile->showsRevoke() && revokeRect(id).contains(pos))
        startFlow(confirmRevoke(id), QStringLiteral("revoke"));
    }
  } else if (event->type() == QEvent::KeyPress && watched == memberList_) {
    // Space and the menu key open the current member's menu, as Enter does.
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((key == Qt::Key_Space || key == Qt::Key_Menu) && !memberList_->currentId().isEmpty()) {
      openMenu(memberList_->currentId());
      // The key has done its work here; returning true keeps the list from acting on it as well.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Runs at each step of the animation, so it repaints just the busy rows and not the whole lists.
// The angle is given to both delegates first, because the rows are painted with it.
void AdminTeamView::spinBusyRows() {
  const double angle = spin_->currentValue().toDouble();
  memberDelegate_->setSpinnerAngle(angle);
  pendingDelegate_->setSpinnerAngle(angle);
  for (int row = 0; row < members_->rowCount(); ++row)
    if (members_->recordAt(row)->busy) memberList_->viewport()->update(memberList_->visualRect(members_->index(row)));
  for (int row = 0; row < pending_->rowCount(); ++row)
    if (pending_->recordAt(row)->busy) pendingList_->viewport()->update(pendingList_->visualRect(pending_->index(row)));
}

// Runs one change and tells its end in a notice. A refusal with a code is worded by `refusal`, or
// by the team's own messages when none is given; other failures get the general sentence. No
// exception from the action leaves here, so callers need no handler. An empty `success` stands for
// the usual words that the list will follow in a moment.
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
  // With the page closed there is nowhere to show the notice, but the caller still learns how the
  // call ended.
  if (!self) co_return ok;
  if (ok) message = success.isEmpty() ? doneText(AppDate::isFa(this)) : success;
  showAppNotice(this, message);
  co_return ok;
}

QCoro::Task<> AdminTeamView::showInvite() {
  QPointer<AdminTeamView> self(this);
  AdminTeamCubit* cubit = cubit_.get();
  if (!cubit) co_return;
  // Waited for, so the wizard opens after the providers have been read again. A failed read does
  // not stop it: the cubit keeps the ones it had.
  co_await cubit->loadProviders();
  if (!self) co_return;
  auto* wizard = new InviteWizard(*cubit, services_.viewer, services_.sync, window());
  // It works on this page's state holder.
  closeWithPage(wizard, this);
  // The wizard belongs to the window and may be destroyed while its end is awaited. Its result is
  // read through this guard, and before deleteLater(), as nothing may be read from it afterwards.
  QPointer<InviteWizard> guard(wizard);
  wizard->open();
  co_await dialogEnd(wizard);
  std::optional<MintedInvitation> minted = guard ? guard->minted() : std::nullopt;
  if (guard) guard->deleteLater();
  // No invitation was made, or it came without a code to share, so there is nothing more to show.
  if (!self || !minted || minted->code.isEmpty()) co_return;
  // An invitation without an expiry lasts a week.
  const DateTime until = minted->expiresAt.value_or(DateTime::now().add(std::chrono::seconds(604800)));
  auto* share = new ShareCodeDialog(minted->code, until, services_.clinicName ? services_.clinicName() : QString(),
                                    services_.share, window());
  co_await runDialog(share);
}

// The member is looked up when the action runs, because the list may have changed while the menu
// was open; one who has left is passed over. The copy matters: the dialogs below wait, and a new
// state would replace the original.
QCoro::Task<> AdminTeamView::runAction(QString memberId, TeamAction action) {
  if (!cubit_) co_return;
  const std::optional<ClinicMember> found = cubit_->state().memberById(memberId);
  if (!found) co_return;
  const ClinicMember m = *found;
  switch (action) {
    case TeamAction::editRole: co_await showEditRole(m); break;
    case TeamAction::toggleProvider: {
      AdminTeamCubit* cubit = cubit_.get();
      // The opposite of what the state says now: a provider is sent false, anyone else true.
      const bool next = !m.isProvider;
      co_await runGuarded([cubit, memberId, next] { return cubit->setProvider(memberId, next); });
      break;
    }
    case TeamAction::treatPatients: {
      AdminTeamCubit* cubit = cubit_.get();
      const bool fa = AppDate::isFa(this);
      // Has its own words for success, since the usual notice speaks of the list and this change
      // is about what the owner may do.
      co_await runGuarded(
          [cubit, memberId] { return cubit->treatPatients(memberId); },
          fa ? QStringLiteral("شما اکنون درمانگر این مطب هستید و می\u200cتوانید چارت بزنید، طرح درمان بنویسید و "
                              "نسخه بدهید.")
             : QStringLiteral("You now treat patients here: you can chart, plan treatment and prescribe."));
      break;
    }
    case TeamAction::linkProvider: co_await showProviderLink(m); break;
    case TeamAction::freeProvider: co_await confirmFreeProvider(m); break;
    case TeamAction::linkDoctors: co_await showLinks(m); break;
    // Both lead to the same page, which gets the member from the path: the id m7 gives
    // /admin/team/m7/permissions.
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
  // A function of the language, so the question can be worded in either one. It holds copies of
  // the member and the state, and so does not depend on the cubit while the dialog is open.
  const auto words = [m, state = cubit_->state()](bool fa) {
    const QString name = isolatedText(state.labelFor(m, fa));
    TeamConfirmDialog::Texts texts{
        fa ? name + QStringLiteral(" غیرفعال شود؟") : QStringLiteral("Disable ") + name + QStringLiteral("?"),
        {{fa ? QStringLiteral("دیگر به این مطب دسترسی ندارد و داده\u200cهای مطب از دستگاه\u200cهایش پاک می\u200cشود. "
                              "هرچه ثبت کرده به نام خودش در مطب می\u200cماند و بعداً می\u200cتوانید دوباره فعالش کنید.")
             : QStringLiteral("They lose access to this clinic, and the clinic's data is removed from their devices. "
                              "Everything they recorded stays in the clinic under their name, and you can re-enable "
                              "them later."),
          false}},
        fa ? QStringLiteral("غیرفعال کردن") : QStringLiteral("Disable")};
    // Just these two roles get the second paragraph, on unsigned prescriptions and drafts; for the
    // others the first one stands alone.
    if (m.role == UserRole::assistant || m.role == UserRole::dentist)
      texts.paragraphs.append(
          {fa ? QStringLiteral("نسخه\u200cها و پیش\u200cنویس\u200cهای امضانشدهٔ او در پروندهٔ بیماران می\u200cماند "
                               "تا یک دندان\u200cپزشک بررسی و امضا کند.")
              : QStringLiteral("Their unsigned prescriptions and drafts stay in the patients' files for a dentist "
                               "to review and sign."),
           true});
    return texts;
  };
  const bool yes = co_await askTeamConfirm(window(), words, true);
  // The answer may come much later, so the page and the cubit are checked again before the call.
  if (!self || !yes || !cubit_) co_return;
  AdminTeamCubit* cubit = cubit_.get();
  const QString id = m.id;
  co_await runGuarded([cubit, id] { return cubit->disableMember(id); });
}

// The dialog makes the call itself, with the password it asked for, so runGuarded() is not used
// here. An accepted dialog is taken to mean that the ownership has passed on; any other end leaves
// everything as it was.
QCoro::Task<> AdminTeamView::showTransfer(ClinicMember m) {
  QPointer<AdminTeamView> self(this);
  const bool fa = AppDate::isFa(this);
  const QString label = cubit_->state().labelFor(m, fa);
  AdminTeamCubit* cubit = cubit_.get();
  const QString id = m.id;
  auto* dialog = new TransferDialog(
      label, [cubit, id](QString password) { return cubit->transferOwnership(id, password); }, window());
  // Its action calls this page's state holder.
  closeWithPage(dialog, this);
  const int result = co_await runDialog(dialog);
  if (!self || result != QDialog::Accepted) co_return;
  showAppNotice(this, fa ? isolatedText(label) + QStringLiteral(" اکنون مالک مطب است.")
                         : isolatedText(label) + QStringLiteral(" is now the owner."));
  // A copy of the reload runs: it reads what it captured after its wait, and
  // the view (with its services) may close meanwhile.
  if (const auto adopt = services_.adoptTransfer) co_await adopt();
  if (!self) co_return;
  // After the transfer the viewer may no longer be allowed on this page and is then sent home.
  // Otherwise the page is drawn again by hand, since what the viewer may do is not part of the
  // cubit's state and need not bring a new one.
  if (services_.canSee && !services_.canSee(QStringLiteral("admin.team"))) go(QStringLiteral("/home"));
  else refresh();
}

// Works in two dialogs. The first makes the call and holds the temporary password, which is taken
// from it before it is deleted; the second shows it.
QCoro::Task<> AdminTeamView::resetPassword(ClinicMember m) {
  QPointer<AdminTeamView> self(this);
  const bool fa = AppDate::isFa(this);
  const QString label = cubit_->state().labelFor(m, fa);
  AdminTeamCubit* cubit = cubit_.get();
  const QString id = m.id;
  auto* dialog = new ResetPasswordDialog(
      label, [cubit, id] { return cubit->resetMemberPassword(id); }, window());
  // Its action calls this page's state holder.
  closeWithPage(dialog, this);
  QPointer<ResetPasswordDialog> guard(dialog);
  dialog->open();
  co_await dialogEnd(dialog);
  QString password = guard ? guard->temporaryPassword() : QString();
  if (guard) guard->deleteLater();
  // An empty password means that there is nothing to show, for instance because the first dialog
  // is already gone.
  if (!self || password.isEmpty()) co_return;
  co_await runDialog(new TempPasswordDialog(label, password, window()));
}

QCoro::Task<> AdminTeamView::showLinks(ClinicMember m) {
  QPointer<AdminTeamView> self(this);
  auto* dialog = new LinksDialog(cubit_->state(), m, window());
  QPointer<LinksDialog> guard(dialog);
  dialog->open();
  co_await dialogEnd(dialog);
  // No value means that nothing was chosen and nothing is sent. An empty list is a choice of its
  // own and goes to the server as the new set of links.
  const std::optional<QStringList> links = guard ? guard->result() : std::nullopt;
  if (guard) guard->deleteLater();
  if (!self || !links || !cubit_) co_return;
  AdminTeamCubit* cubit = cubit_.get();
  const QString id = m.id;
  const QStringList list = *links;
  co_await runGuarded([cubit, id, list] { return cubit->setAssistantLinks(id, list); });
}

// Freeing a provider is linkProvider() with no provider id, the same call that showProviderLink()
// uses to set one.
QCoro::Task<> AdminTeamView::confirmFreeProvider(ClinicMember m) {
  QPointer<AdminTeamView> self(this);
  const bool yes = co_await askTeamConfirm(window(), [m, state = cubit_->state()](bool fa) {
    const QString name = isolatedText(state.labelFor(m, fa));
    return TeamConfirmDialog::Texts{
        fa ? QStringLiteral("درمانگرِ نوبت\u200cدهیِ ") + name + QStringLiteral(" آزاد شود؟")
           : QStringLiteral("Free ") + name + QStringLiteral("'s schedule provider?"),
        {{fa ? QStringLiteral("بعد می\u200cتوانید کس دیگری را به آن متصل کنید. اگر این کاربر برگشت، دوباره از همین "
                              "منو متصلش کنید.")
             : QStringLiteral("Someone else can then be linked to it. If this person comes back, link them again "
                              "from this menu."),
          false}},
        fa ? QStringLiteral("آزاد کردن") : QStringLiteral("Free it")};
  });
  if (!self || !yes || !cubit_) co_return;
  AdminTeamCubit* cubit = cubit_.get();
  const QString id = m.id;
  co_await runGuarded([cubit, id] { return cubit->linkProvider(id, std::nullopt); });
}

QCoro::Task<> AdminTeamView::showProviderLink(ClinicMember m) {
  QPointer<AdminTeamView> self(this);
  AdminTeamCubit* cubit = cubit_.get();
  // The dialog is built from the state, so the providers are read again first. That wait comes
  // before any dialog is open, and the page may already be closed when it ends.
  co_await cubit->loadProviders();
  if (!self || !cubit_) co_return;
  auto* dialog = new ProviderLinkDialog(m, cubit_->state(), window());
  QPointer<ProviderLinkDialog> guard(dialog);
  dialog->open();
  co_await dialogEnd(dialog);
  // Two levels of "none": no choice at all ends the flow, while a choice without a provider id is
  // sent on and takes the link away.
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
  // The roles on offer depend on who is looking, so the viewer is asked for each time the dialog
  // opens.
  auto* dialog = new RoleDialog(m, assignableRoles(viewer), window());
  QPointer<RoleDialog> guard(dialog);
  dialog->open();
  co_await dialogEnd(dialog);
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
  // Copied out of the state by id, because the invitation may leave the list while the question is
  // open. One that has left already ends the flow without a question.
  for (const PendingInvitation& i : cubit_->state().pending)
    if (i.id == invitationId) found = i;
  if (!found) co_return;
  const bool yes = co_await askTeamConfirm(
      window(),
      [invitation = *found](bool fa) {
        const QString name = isolatedText(inviteLabel(invitation, fa));
        // One person may hold invitations under two roles: the question says which goes.
        const QString role = userRoleLabel(invitation.role, fa);
        return TeamConfirmDialog::Texts{
            fa ? QStringLiteral("دعوت ") + name + QStringLiteral(" به نقش ") + role + QStringLiteral(" لغو شود؟")
               : QStringLiteral("Revoke ") + name + QStringLiteral("'s invitation as ") + role + u'?',
            {{fa ? QStringLiteral("کد او همین حالا از کار می\u200cافتد. بعداً می\u200cتوانید دوباره دعوتش کنید.")
                 : QStringLiteral("Their code stops working right away. You can invite them again later."),
              false}},
            fa ? QStringLiteral("لغو دعوت") : QStringLiteral("Revoke invitation")};
      },
      true);
  if (!self || !yes || !cubit_) co_return;
  const bool fa = AppDate::isFa(this);
  AdminTeamCubit* cubit = cubit_.get();
  // Refusals are worded for invitations, not for members. If the invitation was already gone, the
  // cubit takes the row away and still throws, so this notice tells of the refusal while the row
  // disappears.
  co_await runGuarded([cubit, invitationId] { return cubit->revokeInvitation(invitationId); },
                      fa ? QStringLiteral("دعوت لغو شد.") : QStringLiteral("Invitation revoked."),
                      [](const QString& code, bool persian) { return inviteErrorMessage(code, persian); });
}

}  // namespace qiv
