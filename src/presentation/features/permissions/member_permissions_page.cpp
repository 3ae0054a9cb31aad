/*
 * Shows one member's permissions and lets the clinic owner change them. The constructor builds the
 * panes and one tile per capability, then starts the cubit; from there each state goes through
 * apply(), which picks a pane and refills the same widgets. retext() sets the words that depend on
 * the language alone and ends in refresh(), which applies the held state again. changeOverride()
 * and confirmClearAll() run as detached coroutines that call the cubit and report in a notice,
 * while the changed rows arrive through stateChanged. As the page may be destroyed during an
 * await, they hold it by QPointer.
 */
#include "presentation/features/permissions/member_permissions_page.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "presentation/features/permissions/admin_roles_cubit.h"
#include "presentation/features/permissions/permission_controls.h"
#include "presentation/features/permissions/permission_labels.h"
#include "presentation/features/team/team_confirm_dialog.h"
#include "presentation/features/team/team_rules.h"
#include "uikit/components/app_card.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/error_view.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qiv {
namespace {

const QString kMemberPermissionsPageTag = QStringLiteral("MemberPermissions");

// The lock every row shares but the owner-only ones; none when any other
// row is free or locked otherwise.
std::optional<PermissionLock> sharedLock(const QList<MemberPermissionRow>& rows) {
  // Stays empty for no rows, or for owner-only rows alone. Locks A, A give A; locks A, B give
  // none, and so does a single free row.
  std::optional<PermissionLock> candidate;
  bool first = true;
  for (const MemberPermissionRow& row : rows) {
    // Left out so that an owner-only row, locked for a reason of its own, does not hide the lock
    // the others share.
    if (PermissionCatalog::of(row.capability).ownerOnly) continue;
    if (!row.lock) return std::nullopt;
    if (first) {
      candidate = row.lock;
      first = false;
    } else if (row.lock != candidate) {
      return std::nullopt;
    }
  }
  return candidate;
}

// roleAllows picks the sentence; a value the clinic set for the role itself adds the words in
// brackets.
QString roleNote(const MemberPermissionRow& row, bool fa) {
  if (row.roleIsClinicSetting)
    return row.roleAllows ? (fa ? QStringLiteral("این نقش اجازه دارد (تنظیم خود مطب)")
                                : QStringLiteral("This role allows it (the clinic's own setting)"))
                          : (fa ? QStringLiteral("این نقش اجازه ندارد (تنظیم خود مطب)")
                                : QStringLiteral("This role does not allow it (the clinic's own setting)"));
  return row.roleAllows ? (fa ? QStringLiteral("این نقش اجازه دارد") : QStringLiteral("This role allows it"))
                        : (fa ? QStringLiteral("این نقش اجازه ندارد") : QStringLiteral("This role does not allow it"));
}

QString quotedLabel(const QString& text, bool fa) {
  return fa ? QStringLiteral("«") + text + QStringLiteral("»")
            : QStringLiteral("\u201C") + text + QStringLiteral("\u201D");
}

}  // namespace

MemberPermissionsPage::MemberPermissionsPage(MemberPermissionsPageServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
  setObjectName(QStringLiteral("MemberPermissionsPage"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  back_ = addDetailPageBar(this, v, QStringLiteral("/admin/team")).back;
  back_->setObjectName(QStringLiteral("memberPermissions:back"));

  stack_ = new QStackedWidget(this);
  v->addWidget(stack_, 1);
  // The order of adding matters: apply() picks the spinner as index 0 and the content as index 3,
  // after the error and gone panes.
  stack_->addWidget(spinnerPane());
  const bool fa = AppDate::isFa(this);
  error_ = new ErrorView(
      permissionsLoadFailedText(fa),
      [this] {
        if (cubit_) cubit_->retry();
      },
      permissionsRetryText(fa));
  stack_->addWidget(error_);
  gone_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkMuted);
  gone_->setAlignment(Qt::AlignCenter);
  gone_->setObjectName(QStringLiteral("memberPermissions:gone"));
  stack_->addWidget(gone_);

  QScrollArea* scroller = nullptr;
  // scroller is filled in by this call: it becomes the stack's page, while content_ is the column
  // inside it that takes the widgets.
  content_ = centredScrollColumn(scroller, 680);
  auto* list = new QVBoxLayout(content_);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(10);
  name_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink, content_);
  // The label is built from stored names, so markup in one is shown as typed and not rendered.
  name_->setTextFormat(Qt::PlainText);
  list->addWidget(name_);
  follows_ = permissionText(content_, &OrvaneText::body, &OrvaneColors::inkSoft);
  list->addWidget(follows_);
  auto* items = new QHBoxLayout;
  items->setSpacing(8);
  pill_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::ink, content_);
  pill_->setObjectName(QStringLiteral("memberPermissions:pill"));
  items->addWidget(pill_);
  clearAll_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(), [this] { confirmClearAll(); }, std::nullopt, content_);
  clearAll_->setObjectName(QStringLiteral("memberPermissions:clearAll"));
  items->addWidget(clearAll_);
  roles_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(),
      [this] {
        // Looked up on click; without a router the button does nothing.
        if (Router* router = RouterView::of(this))
          startDetached(router->push(QStringLiteral("/admin/roles")), kMemberPermissionsPageTag,
                        QStringLiteral("open the roles page"));
      },
      std::nullopt, content_);
  roles_->setObjectName(QStringLiteral("memberPermissions:roles"));
  items->addWidget(roles_);
  items->addStretch(1);
  list->addLayout(items);
  bannerPanel_ = new PermissionNotePanel(content_);
  bannerText_ = bannerPanel_->text();
  bannerText_->setObjectName(QStringLiteral("memberPermissions:banner"));
  list->addWidget(bannerPanel_);
  for (const auto& [group, capabilities] : permissionGroupsInOrder()) {
    auto* heading = permissionGroupHeading(content_);
    groups_.append({group, heading});
    list->addWidget(heading);
    for (Capability capability : capabilities) {
      RowTile t;
      auto* inner = new QWidget;
      auto* tv = new QVBoxLayout(inner);
      tv->setContentsMargins(0, 0, 0, 0);
      tv->setSpacing(4);
      auto* top = new QHBoxLayout;
      auto* texts = new QVBoxLayout;
      t.label = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink, inner);
      t.description = permissionText(inner, &OrvaneText::small, &OrvaneColors::inkMuted);
      texts->addWidget(t.label);
      texts->addWidget(t.description);
      top->addLayout(texts, 1);
      t.chip = new PermissionStateChip(inner);
      t.chip->setObjectName(QStringLiteral("memberchip:") + code(capability));
      top->addWidget(t.chip, 0, Qt::AlignTop);
      tv->addLayout(top);
      t.bar = new PermissionChoiceBar(inner);
      t.bar->setObjectName(QStringLiteral("memberbar:") + code(capability));
      tv->addWidget(t.bar);
      t.note = permissionText(inner, &OrvaneText::small, &OrvaneColors::inkMuted);
      t.note->setObjectName(QStringLiteral("membernote:") + code(capability));
      tv->addWidget(t.note);
      t.hint = permissionText(inner, &OrvaneText::small, &OrvaneColors::warn);
      tv->addWidget(t.hint);
      t.reason = permissionText(inner, &OrvaneText::small, &OrvaneColors::inkMuted);
      tv->addWidget(t.reason);
      list->addWidget(new AppCard(inner, {14, 12, 14, 12}));
      // The hash keeps a copy of t, so its pointers must all be set by now.
      tiles_.insert(capability, t);
    }
  }
  list->addStretch(1);
  stack_->addWidget(scroller);

  // Made after the widgets, because start() can emit at once and apply() then touches the stack
  // and the tiles.
  cubit_ = services_.makeCubit();
  // Connected before start(), so a state emitted inside it is not missed.
  connect(cubit_.get(), &MemberPermissionsCubit::stateChanged, this,
          [this](const MemberPermissionsState& s) { apply(s); });
  cubit_->start();
  // Fills in the words, and also draws the first state when start() changed nothing and so emitted
  // nothing.
  retext();
}

MemberPermissionsPage::~MemberPermissionsPage() {
  // Drops the watches and keeps a write still under way from changing or emitting state while the
  // page goes down.
  if (cubit_) cubit_->close();
}

PermissionChoiceBar* MemberPermissionsPage::bar(Capability capability) const { return tiles_.value(capability).bar; }

PermissionStateChip* MemberPermissionsPage::stateChip(Capability capability) const {
  return tiles_.value(capability).chip;
}

QLabel* MemberPermissionsPage::rowNote(Capability capability) const { return tiles_.value(capability).note; }

// Asks whether the panel is hidden within content_, so the answer holds even while the page itself
// is off screen. Null means no banner is up.
QLabel* MemberPermissionsPage::banner() const { return bannerPanel_->isVisibleTo(content_) ? bannerText_ : nullptr; }

// Needed when viewerIsOwner() changes its answer, since the cubit emits nothing for that.
void MemberPermissionsPage::refresh() {
  if (cubit_) apply(cubit_->state());
}

void MemberPermissionsPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) retext();
}

void MemberPermissionsPage::retext() {
  const bool fa = AppDate::isFa(this);
  setWindowTitle(fa ? QStringLiteral("دسترسی‌ها") : QStringLiteral("Permissions"));
  back_->setText(fa ? QStringLiteral("بازگشت") : QStringLiteral("Back"));
  gone_->setText(memberGoneText(fa));
  // toUpper() matters for the English headings; Persian letters have no case.
  for (const auto& [group, label] : groups_) label->setText(permissionGroupLabel(group, fa).toUpper());
  for (auto it = tiles_.begin(); it != tiles_.end(); ++it) {
    it->label->setText(capabilityLabel(it.key(), fa));
    it->description->setText(capabilityDescription(it.key(), fa));
  }
  clearAll_->setText(fa ? QStringLiteral("برداشتن همهٔ استثناهای شخصی")
                        : QStringLiteral("Clear every personal exception"));
  refresh();
}

void MemberPermissionsPage::apply(const MemberPermissionsState& state) {
  // The order of these tests counts: a failure wins over loading, and a missing member means gone
  // only once loading is over.
  if (state.loadFailed) {
    stack_->setCurrentWidget(error_);
    return;
  }
  if (state.loading) {
    stack_->setCurrentIndex(0);
    return;
  }
  if (!state.member) {
    stack_->setCurrentWidget(gone_);
    return;
  }
  stack_->setCurrentIndex(3);
  const bool fa = AppDate::isFa(this);
  const ClinicMember& member = *state.member;
  const QList<MemberPermissionRow> rows = state.rows();
  const std::optional<PermissionLock> shared = sharedLock(rows);
  // Asked anew on each call, so a change in the viewer's rights shows at the next apply().
  const bool owner = services_.viewerIsOwner();
  const bool editable = owner && !shared;
  const bool idle = !state.busyKey;
  const QString label = memberLabel(member, state.providerNames, fa);
  const QString name = isolatedText(label);
  const QString role = roleLabel(member.role, fa);
  name_->setText(label);
  // The two-argument arg() fills both places in one pass, so a "%2" inside a member's label is not
  // taken for the role's place.
  if (editable)
    follows_->setText(
        fa ? QStringLiteral(
                 "%1 از نقش «%2» پیروی می‌کند. هر مورد را می‌توانید فقط برای همین فرد مجاز یا "
                 "ممنوع کنید.")
                 .arg(name, role)
           : QStringLiteral("%1 follows the %2 role. Allow or block anything here just for them.").arg(name, role));
  else
    follows_->setText(fa ? QStringLiteral("%1 از نقش «%2» پیروی می‌کند.").arg(name, role)
                         : QStringLiteral("%1 follows the %2 role.").arg(name, role));
  const int count = state.overrideCount();
  // Zero and one have wordings of their own; a count of 3 gives "3 personal exceptions", with
  // faDigits() turning the number for Persian.
  if (count == 0) pill_->setText(fa ? QStringLiteral("بدون استثنای شخصی") : QStringLiteral("No personal exceptions"));
  else if (count == 1) pill_->setText(fa ? QStringLiteral("۱ استثنای شخصی") : QStringLiteral("1 personal exception"));
  else
    pill_->setText(fa ? QStringLiteral("%1 استثنای شخصی").arg(faDigits(QString::number(count)))
                      : QStringLiteral("%1 personal exceptions").arg(count));
  pill_->setColorRole(count > 0 ? &OrvaneColors::brand : &OrvaneColors::inkMuted);
  // overrideCount() skips locked rows, as clearAll() does, so a member whose exceptions are all
  // locked gets no button that would clear nothing.
  clearAll_->setVisible(owner && count > 0);
  clearAll_->setEnabled(idle);
  // The button is hidden for a role that AdminRolesState::roles() does not list.
  const bool rolePage = AdminRolesState::roles().contains(member.role);
  roles_->setVisible(rolePage);
  roles_->setText(owner ? (fa ? QStringLiteral("تغییر دسترسی‌های نقش «%1»").arg(role)
                              : QStringLiteral("Change what the %1 role may do").arg(role))
                        : (fa ? QStringLiteral("دیدن دسترسی‌های نقش «%1»").arg(role)
                              : QStringLiteral("See what the %1 role may do").arg(role)));
  // The shared lock goes first because it stops the owner as well; the owner-only text is for a
  // page that is closed just to this viewer.
  if (shared) {
    bannerText_->setText(permissionLockReason(shared, fa).value_or(QString()));
    bannerPanel_->show();
  } else if (!owner) {
    bannerText_->setText(ownerOnlyPermissionsText(fa));
    bannerPanel_->show();
  } else {
    bannerPanel_->hide();
  }
  for (const MemberPermissionRow& row : rows) {
    // A row's capability must have a tile from permissionGroupsInOrder(): operator[] would add an
    // empty one for an unknown key, and its chip would not exist.
    const RowTile& t = tiles_[row.capability];
    t.chip->set(
        row.effective,
        row.effective
            ? (fa ? QStringLiteral("هم‌اکنون می‌تواند") : QStringLiteral("Can do this now"))
            : (fa ? QStringLiteral("هم‌اکنون نمی‌تواند") : QStringLiteral("Cannot do this now")),
        row.personal.has_value());
    const bool locked = row.lock.has_value();
    t.bar->setVisible(!locked);
    // The banner already gives the shared reason. If the rows share lock A and an owner-only row
    // has lock B, that row alone shows a reason; with no shared lock, each locked row shows its
    // own.
    t.reason->setVisible(locked && row.lock != shared);
    t.reason->setText(permissionLockReason(row.lock, fa).value_or(QString()));
    // Tiles are reused, so a hint from an earlier state is taken down before the tests below may
    // put one up. Locked rows leave the loop with it hidden.
    t.hint->setVisible(false);
    if (locked) {
      // Among locked rows, just those under ownerFlag keep a note: it names ownership as the
      // source when the right comes with it, and otherwise tells what the role says.
      const bool ownership = row.lock == PermissionLock::ownerFlag && row.comesWithOwnership;
      t.note->setVisible(row.lock == PermissionLock::ownerFlag);
      t.note->setText(ownership ? (fa ? QStringLiteral("همراهِ مالکیت") : QStringLiteral("Comes with ownership"))
                                : roleNote(row, fa));
      t.note->setColorRole(!ownership && row.roleIsClinicSetting ? &OrvaneColors::brand : &OrvaneColors::inkMuted);
      continue;
    }
    PermissionChoiceBar::Handler handler;
    // No handler is made for a viewer who is not the owner, during a write, or under a shared
    // lock. shared can be set even for a free row here, because sharedLock() skips owner-only
    // rows. The capability is captured by value, as row ends with the loop.
    if (owner && idle && !shared)
      handler = [this, capability = row.capability](PermissionChoice choice) {
        changeOverride(capability, permissionValueOf(choice));
      };
    // During a write all bars lose their handler, but just the row whose code equals busyKey is
    // marked busy; an empty busyKey equals no code.
    t.bar->set(permissionChoiceOf(row.personal), std::move(handler), state.busyKey == code(row.capability), fa);
    t.note->setVisible(true);
    t.note->setText(roleNote(row, fa));
    t.note->setColorRole(row.roleIsClinicSetting ? &OrvaneColors::brand : &OrvaneColors::inkMuted);
    // The provider hint wins when both would apply. Each branch sets the colour again, since the
    // same label serves both and would keep the last one.
    if (row.needsProvider) {
      t.hint->setText(fa ? QStringLiteral("فقط برای درمانگر؛ از منوی او در صفحهٔ تیم «تبدیل به درمانگر» را بزنید، یا "
                                          "همین‌جا «مجاز» را انتخاب کنید.")
                         : QStringLiteral("Only for providers: choose \u201CMake a provider\u201D in their menu on the "
                                          "Team page, or \u201CAllow\u201D here."));
      t.hint->setColorRole(&OrvaneColors::warn);
      t.hint->setVisible(true);
    } else if (row.onlyAssistedPatients && row.effective) {
      t.hint->setText(fa ? QStringLiteral("فقط برای بیمارانِ درمانگرانی که دستیارشان است.")
                         : QStringLiteral("Only for the patients of the providers they assist."));
      t.hint->setColorRole(&OrvaneColors::inkMuted);
      t.hint->setVisible(true);
    }
  }
}

void MemberPermissionsPage::changeOverride(Capability capability, std::optional<bool> value) {
  // The lambda captures nothing and takes its values as parameters: a coroutine keeps its
  // parameters in its frame, but not the lambda object, which is gone when this method returns.
  auto flow = [](QPointer<MemberPermissionsPage> self, Capability capability,
                 std::optional<bool> value) -> QCoro::Task<> {
    // This reference into the cubit is used before the await and not after it; name and label are
    // kept as strings. self needs no test yet, since a QCoro task runs at once up to its first
    // suspension.
    const MemberPermissionsState& state = self->cubit_->state();
    if (!state.member) co_return;
    // Picking the choice already in force writes nothing: with no personal value, "follow the
    // role" compares none with none and ends here.
    for (const MemberPermissionRow& row : state.rows())
      if (row.capability == capability && permissionValueOf(permissionChoiceOf(row.personal)) == value) co_return;
    const bool fa = AppDate::isFa(self);
    const QString name = isolatedText(memberLabel(*state.member, state.providerNames, fa));
    const QString label = quotedLabel(capabilityLabel(capability, fa), fa);
    // The outcome is told in this window even when the page was left meanwhile.
    QPointer<QWidget> window = self->window();
    // Read now, because it needs the page's theme and self may be null once the write returns.
    const QColor danger = OrvaneThemeX::mc(self).danger;
    const std::exception_ptr failure = (co_await self->cubit_->setOverride(capability, value)).error;
    if (!window) co_return;
    // A change refused because another write is running comes back as inFlight() and is told here
    // like other failures.
    if (failure) {
      showAppNotice(window, permissionWriteErrorText(failure, fa), std::nullopt, danger);
      co_return;
    }
    QString done;
    // None, true and false give three messages. The first names the member before the capability
    // and the others after it, so the arg() order differs.
    if (!value)
      done =
          fa ? QStringLiteral("ذخیره شد: %1 در %2 دوباره از نقش خود پیروی می‌کند.")
                   .arg(name, label)
             : QStringLiteral("Saved: %1 follows their role for %2 again.").arg(name, label);
    else if (*value)
      done = fa ? QStringLiteral("ذخیره شد: %1 برای %2 مجاز شد.").arg(label, name)
                : QStringLiteral("Saved: %1 is now allowed for %2.").arg(label, name);
    else
      done = fa ? QStringLiteral("ذخیره شد: %1 برای %2 ممنوع شد.").arg(label, name)
                : QStringLiteral("Saved: %1 is now blocked for %2.").arg(label, name);
    showAppNotice(window, done);
  };
  startDetached(flow(QPointer<MemberPermissionsPage>(this), capability, value), kMemberPermissionsPageTag,
                QStringLiteral("change an exception"));
}

void MemberPermissionsPage::confirmClearAll() {
  auto flow = [](QPointer<MemberPermissionsPage> self) -> QCoro::Task<> {
    // A copy, not a reference, because it is used after the dialog, when the roster may have
    // changed the cubit's state.
    const MemberPermissionsState state = self->cubit_->state();
    if (!state.member) co_return;
    // Holds its own copies of the member and the names and takes the language as an argument, so
    // its texts depend on neither the page nor the cubit.
    const auto words = [member = *state.member, names = state.providerNames](bool fa) {
      const QString name = isolatedText(memberLabel(member, names, fa));
      const QString role = roleLabel(member.role, fa);
      const QString title =
          fa ? QStringLiteral("برداشتن همهٔ استثناهای شخصی") : QStringLiteral("Clear every personal exception");
      return TeamConfirmDialog::Texts{
          title,
          {{fa ? QStringLiteral("همهٔ استثناهای شخصی «%1» برداشته شود و دوباره از نقش «%2» پیروی کند؟").arg(name, role)
               : QStringLiteral("Remove every personal exception for %1 and follow the %2 role again?")
                     .arg(name, role)}},
          title};
    };
    const bool confirmed = co_await askTeamConfirm(self, words, true);
    // The page may have been closed or left while the dialog was open; then nothing is cleared,
    // even after a yes.
    if (!confirmed || !self || !self->isVisible()) co_return;
    // Read again, as the language may have changed during the dialog.
    const bool fa = AppDate::isFa(self);
    const QString name = isolatedText(memberLabel(*state.member, state.providerNames, fa));
    const QString role = roleLabel(state.member->role, fa);
    QPointer<QWidget> window = self->window();
    const QColor danger = OrvaneThemeX::mc(self).danger;
    // clearAll() lists the exceptions itself at this point, so one added or removed during the
    // dialog counts as it now stands; the copied state serves the wording alone.
    const std::exception_ptr failure = (co_await self->cubit_->clearAll()).error;
    // stopped() returns one shared exception_ptr, so == recognises it. A clear cut short by
    // leaving the page stays silent, while other failures get a notice.
    if (failure == MemberPermissionsCubit::stopped() || !window) co_return;
    if (failure) showAppNotice(window, permissionWriteErrorText(failure, fa), std::nullopt, danger);
    else
      showAppNotice(
          window,
          fa ? QStringLiteral(
                   "%1 دوباره بدون استثنای شخصی از نقش «%2» پیروی می‌کند.")
                   .arg(name, role)
             : QStringLiteral("%1 follows the %2 role again, with no personal exceptions.").arg(name, role));
  };
  startDetached(flow(QPointer<MemberPermissionsPage>(this)), kMemberPermissionsPageTag,
                QStringLiteral("clear every exception"));
}

}  // namespace qiv
