/*
 * Shows what each role may do in the clinic and lets the owner change it, as a grid of all roles
 * on a wide page or one role at a time on a narrow one. The constructor builds both layouts once;
 * afterwards widgets are only refilled. Each cubit state passes through apply(), which picks the
 * loading, error or content pane and then fills the visible layout through applyGrid() or
 * applyColumn(). Clicks start changeCell() or confirmReset(), which ask where needed, write
 * through the cubit and report in a notice. retext() sets the fixed words and ends by applying the
 * state again.
 */
#include "presentation/features/permissions/admin_roles_page.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "presentation/features/permissions/permission_controls.h"
#include "presentation/features/permissions/permission_labels.h"
#include "presentation/features/team/team_confirm_dialog.h"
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
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace qiv {
namespace {

// Starting width in pixels of each role column and the floor below which fitRoleColumns() never
// goes.
constexpr int kRoleColumnMin = 56;

const QString kAdminRolesPageTag = QStringLiteral("Roles");

QString quoted(const QString& text, bool fa) {
  return fa ? QStringLiteral("«") + text + QStringLiteral("»")
            : QStringLiteral("\u201C") + text + QStringLiteral("\u201D");
}

QString changedFromDefaultText(bool fa) {
  return fa ? QStringLiteral("تغییریافته نسبت به پیش‌فرض")
            : QStringLiteral("Changed from the default");
}

QString youTagText(bool fa) { return fa ? QStringLiteral("شامل شما") : QStringLiteral("Includes you"); }

QString takeFromMeText(bool fa) {
  return fa ? QStringLiteral("از من هم گرفته شود") : QStringLiteral("Take it from me too");
}

QString resetThisRoleText(bool fa) {
  return fa ? QStringLiteral("بازگرداندن این نقش به پیش‌فرض‌ها")
            : QStringLiteral("Reset this role to the defaults");
}

}  // namespace

// Builds all widgets before the cubit exists, since its first signal already runs apply(), which
// touches nearly all of them. Labels are created empty and get their words from the closing
// retext().
AdminRolesPage::AdminRolesPage(AdminRolesPageServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
  setObjectName(QStringLiteral("AdminRolesPage"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  back_ = addDetailPageBar(this, v, QStringLiteral("/admin/team")).back;
  back_->setObjectName(QStringLiteral("roles:back"));

  stack_ = new QStackedWidget(this);
  v->addWidget(stack_, 1);
  QWidget* loading = spinnerPane();
  loading->setObjectName(QStringLiteral("roles:loading"));
  // The order of the addWidget() calls matters: apply() picks the spinner as index 0 and the
  // content as index 2, with the error view between them as index 1.
  stack_->addWidget(loading);
  error_ = new ErrorView(
      permissionsLoadFailedText(AppDate::isFa(this)),
      [this] {
        // The buttons are built before the cubit, hence the test here and in the other handlers.
        if (cubit_) cubit_->retry();
      },
      permissionsRetryText(AppDate::isFa(this)));
  stack_->addWidget(error_);

  QScrollArea* scroller = nullptr;
  content_ = centredScrollColumn(scroller, 0);
  auto* list = new QVBoxLayout(content_);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(12);
  intro_ = permissionText(content_, &OrvaneText::body, &OrvaneColors::inkSoft);
  list->addWidget(intro_);
  notePanel_ = new PermissionNotePanel(content_);
  noteText_ = notePanel_->text();
  noteText_->setObjectName(QStringLiteral("roles:note"));
  list->addWidget(notePanel_);
  auto* legend = new QHBoxLayout;
  legend->setSpacing(8);
  // Taken by reference, so each new chip is stored in legend_, where retext() finds it by index.
  for (auto*& chip : legend_) {
    chip = new PermissionStateChip(content_);
    legend->addWidget(chip);
  }
  legend->addStretch(1);
  list->addLayout(legend);
  buildGrid(list);
  buildColumn(list);
  list->addStretch(1);
  stack_->addWidget(scroller);

  cubit_ = services_.makeCubit();
  // Connected before start(), which may emit at once when the watch already has its value.
  connect(cubit_.get(), &AdminRolesCubit::stateChanged, this, [this](const AdminRolesState& s) { apply(s); });
  cubit_->start();
  // Set before retext(), whose refresh chooses between grid and column by it.
  wide_ = width() >= kGridFrom;
  retext();
}

// Closing first means no further state reaches the page while its members are torn down, and a
// reset still running stops before its next cell.
AdminRolesPage::~AdminRolesPage() {
  if (cubit_) cubit_->close();
}

bool AdminRolesPage::isOwner() const { return services_.caller().isOwner; }

// Lays out the wide form: column 0 holds the capability names and takes all spare width, and role
// i sits in column 1 + i, so the fourth role is in column 4. Row 0 is the header, row 1 the first
// group heading, row 2 that group's first capability.
void AdminRolesPage::buildGrid(QVBoxLayout* into) {
  auto* body = new QWidget;
  auto* grid = new QGridLayout(body);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(0);
  grid->setVerticalSpacing(6);
  grid->setColumnStretch(0, 1);
  int row = 0;
  const QList<UserRole> roles = AdminRolesState::roles();
  for (int i = 0; i < roles.size(); ++i) {
    const UserRole role = roles[i];
    // The header sits in a wrapper of fixed width. fitRoleColumns() reaches this wrapper as the
    // parent of header.label, so the label must stay its direct child.
    auto* place = new QWidget(body);
    place->setFixedWidth(kRoleColumnMin);
    auto* col = new QVBoxLayout(place);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    HeaderCell header;
    header.label = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::ink, place);
    header.label->setAlignment(Qt::AlignCenter);
    header.label->setWordWrap(true);
    header.you = new ThemedLabel(QString(), &OrvaneText::micro, &OrvaneColors::inkMuted, place);
    header.you->setAlignment(Qt::AlignCenter);
    // The role is captured by value, since the loop variable is gone by the time of a click.
    header.reset = new OrvaneButton(
        OrvaneButton::Variant::text, QString(), [this, role] { confirmReset(role); }, std::nullopt, place);
    header.reset->setObjectName(QStringLiteral("roles:reset:") + code(role));
    // Shares its place with the reset button: applyGrid() shows the button to the owner and this
    // plain label to others.
    header.changed = new ThemedLabel(QString(), &OrvaneText::micro, &OrvaneColors::brand, place);
    header.changed->setAlignment(Qt::AlignCenter);
    col->addWidget(header.label);
    col->addWidget(header.you);
    col->addWidget(header.reset, 0, Qt::AlignHCenter);
    col->addWidget(header.changed);
    headers_.insert(role, header);
    grid->addWidget(place, row, 1 + i, Qt::AlignTop);
  }
  ++row;
  for (const auto& [group, capabilities] : permissionGroupsInOrder()) {
    auto* heading = permissionGroupHeading(body);
    gridGroups_.append({group, heading});
    // The heading spans the name column and all role columns: 1 + 4 = 5 with four roles.
    grid->addWidget(heading, row++, 0, 1, 1 + int(roles.size()));
    for (Capability capability : capabilities) {
      auto* label = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::ink, body);
      label->setWordWrap(true);
      gridLabels_.insert(capability, label);
      grid->addWidget(label, row, 0);
      for (int i = 0; i < roles.size(); ++i) {
        // Each cell has its own fixed-width wrapper for the same reason as the header:
        // fitRoleColumns() resizes the cell's parent, while the cell keeps its size in the centre.
        auto* slot = new QWidget(body);
        slot->setFixedWidth(kRoleColumnMin);
        auto* h = new QHBoxLayout(slot);
        h->setContentsMargins(0, 0, 0, 0);
        auto* cell = new PermissionMatrixCell(slot);
        cell->setObjectName(QStringLiteral("cell:") + AdminRolesState::keyFor(roles[i], capability));
        h->addWidget(cell, 0, Qt::AlignCenter);
        // Keyed by the same text as the state's busyKey, so one string finds the widget and tells
        // whether its write is running.
        cells_.insert(AdminRolesState::keyFor(roles[i], capability), cell);
        grid->addWidget(slot, row, 1 + i);
      }
      ++row;
    }
  }
  grid_ = new AppCard(body);
  grid_->setObjectName(QStringLiteral("roles:grid"));
  into->addWidget(grid_);
}

// Builds the narrow form: role chips, a summary, one reset button and a tile per capability. The
// tiles belong to no role; applyColumn() refills them whenever another role is selected.
void AdminRolesPage::buildColumn(QVBoxLayout* into) {
  column_ = new QWidget;
  column_->setObjectName(QStringLiteral("roles:column"));
  auto* v = new QVBoxLayout(column_);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(8);
  roleHeading_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, column_);
  roleHeading_->setWeightOverride(600);
  v->addWidget(roleHeading_);
  auto* chips = new QHBoxLayout;
  chips->setSpacing(6);
  for (UserRole role : AdminRolesState::roles()) {
    auto* chip = new OrvaneButton(
        OrvaneButton::Variant::outlined, QString(),
        [this, role] {
          if (cubit_) cubit_->select(role);
        },
        std::nullopt, column_);
    chip->setObjectName(QStringLiteral("roles:chip:") + code(role));
    chips_.insert(role, chip);
    chips->addWidget(chip);
  }
  chips->addStretch(1);
  v->addLayout(chips);
  summary_ = permissionText(column_, &OrvaneText::body, &OrvaneColors::inkMuted);
  summary_->setObjectName(QStringLiteral("roles:summary"));
  v->addWidget(summary_);
  auto* resetRow = new QHBoxLayout;
  resetRow->addStretch(1);
  narrowReset_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(),
      [this] {
        // Reads the selected role at the time of the click, because this one button serves
        // whichever role is shown.
        if (cubit_) confirmReset(cubit_->state().selected);
      },
      std::nullopt, column_);
  narrowReset_->setObjectName(QStringLiteral("roles:resetSelected"));
  resetRow->addWidget(narrowReset_);
  v->addLayout(resetRow);
  for (const auto& [group, capabilities] : permissionGroupsInOrder()) {
    auto* heading = permissionGroupHeading(column_);
    columnGroups_.append({group, heading});
    v->addWidget(heading);
    for (Capability capability : capabilities) {
      // A tile carries both of its forms, the choice bar with the default note and the state chip
      // with the lock reason. applyColumn() shows one pair and hides the other.
      RowTile t;
      auto* inner = new QWidget;
      auto* tv = new QVBoxLayout(inner);
      tv->setContentsMargins(0, 0, 0, 0);
      tv->setSpacing(4);
      t.label = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink, inner);
      t.description = permissionText(inner, &OrvaneText::small, &OrvaneColors::inkMuted);
      t.bar = new PermissionChoiceBar(inner);
      t.bar->setObjectName(QStringLiteral("rolebar:") + code(capability));
      t.defaultNote = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, inner);
      auto* locked = new QHBoxLayout;
      t.chip = new PermissionStateChip(inner);
      t.reason = permissionText(inner, &OrvaneText::small, &OrvaneColors::inkMuted);
      locked->addWidget(t.chip, 0, Qt::AlignTop);
      locked->addWidget(t.reason, 1);
      tv->addWidget(t.label);
      tv->addWidget(t.description);
      tv->addWidget(t.bar);
      tv->addWidget(t.defaultNote);
      tv->addLayout(locked);
      t.tile = new AppCard(inner, {14, 12, 14, 12});
      v->addWidget(t.tile);
      // Stored after all its pointers are filled, as the map keeps a copy of the tile.
      tiles_.insert(capability, t);
    }
  }
  into->addWidget(column_);
}

// Null for a role without a column, such as none, because no cell was stored under that key.
PermissionMatrixCell* AdminRolesPage::cell(UserRole role, Capability capability) const {
  return cells_.value(AdminRolesState::keyFor(role, capability));
}

OrvaneButton* AdminRolesPage::resetButton(UserRole role) const { return headers_.value(role).reset; }

QLabel* AdminRolesPage::roleHeader(UserRole role) const { return headers_.value(role).label; }

PermissionChoiceBar* AdminRolesPage::roleBar(Capability capability) const { return tiles_.value(capability).bar; }

OrvaneButton* AdminRolesPage::roleChip(UserRole role) const { return chips_.value(role); }

// Asks whether the panel would show if content_ did, so the answer does not depend on the page
// itself being on screen or on the pane now in front.
QLabel* AdminRolesPage::note() const { return notePanel_->isVisibleTo(content_) ? noteText_ : nullptr; }

// Applies the present state again when something other than the state changed, such as the width
// or the language. Does nothing until the constructor has made the cubit.
void AdminRolesPage::refresh() {
  if (cubit_) apply(cubit_->state());
}

void AdminRolesPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool wide = width() >= kGridFrom;
  // Most resize events end here; the layouts are swapped and refilled only when the width crosses
  // kGridFrom. The hidden layout is not kept up to date, so it has to be filled when it comes into
  // view.
  if (wide == wide_) return;
  wide_ = wide;
  refresh();
}

void AdminRolesPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) retext();
}

// Sets the words that depend on the language alone. Those that also depend on the state, such as
// role names, the summary and the notes, follow through the refresh at the end.
void AdminRolesPage::retext() {
  const bool fa = AppDate::isFa(this);
  setWindowTitle(fa ? QStringLiteral("نقش‌ها و دسترسی‌ها") : QStringLiteral("Roles & permissions"));
  back_->setText(fa ? QStringLiteral("بازگشت") : QStringLiteral("Back"));
  roleHeading_->setText(fa ? QStringLiteral("نقش") : QStringLiteral("ROLE"));
  // Upper case changes the English headings; Persian letters have no case and stay as they are.
  for (const auto& [group, label] : gridGroups_) label->setText(permissionGroupLabel(group, fa).toUpper());
  for (const auto& [group, label] : columnGroups_) label->setText(permissionGroupLabel(group, fa).toUpper());
  for (auto it = gridLabels_.begin(); it != gridLabels_.end(); ++it) {
    it.value()->setText(capabilityLabel(it.key(), fa));
    it.value()->setToolTip(capabilityDescription(it.key(), fa));
  }
  for (auto it = tiles_.begin(); it != tiles_.end(); ++it) {
    it->label->setText(capabilityLabel(it.key(), fa));
    it->description->setText(capabilityDescription(it.key(), fa));
  }
  // The legend shows an allowed cell, a blocked one and an allowed one with the changed mark.
  legend_[0]->set(true, permissionAllowedLabel(true, fa), false);
  legend_[1]->set(false, permissionAllowedLabel(false, fa), false);
  legend_[2]->set(true, changedFromDefaultText(fa), true);
  refresh();
}

void AdminRolesPage::apply(const AdminRolesState& state) {
  // Tested before loading, so a state with both flags set shows the error. retry() clears this
  // flag and sets loading, which brings the spinner back.
  if (state.loadFailed) {
    stack_->setCurrentWidget(error_);
    return;
  }
  if (state.loading) {
    stack_->setCurrentIndex(0);
    return;
  }
  stack_->setCurrentIndex(2);
  const bool fa = AppDate::isFa(this);
  // Asked again on each pass instead of being kept, so a caller whose role or ownership changed is
  // picked up by the next refresh.
  const PermissionHolder caller = services_.caller();
  const bool owner = caller.isOwner;
  intro_->setText(
      owner
          ? (fa ? QStringLiteral("کارهایی که هر نقش در این مطب اجازه دارد. هر تغییری برای همهٔ اعضای آن "
                                 "نقش و روی همهٔ دستگاه‌ها اعمال می‌شود.")
                : QStringLiteral("What each role may do in this clinic. A change applies to everyone "
                                 "with that role, on every device."))
          : (fa ? QStringLiteral(
                      "کارهایی که هر نقش در این مطب اجازه دارد. هر کس، روی همهٔ دستگاه‌ها، از "
                      "ستون نقش خودش پیروی می‌کند.")
                : QStringLiteral("What each role may do in this clinic. Everyone with a role follows "
                                 "its column, on every device.")));
  // Three cases: someone who is not the owner reads that only the owner changes permissions; an
  // owner who also has a role with a column, say dentist, is told that changes there reach them
  // too; any other owner gets no note.
  if (!owner) {
    noteText_->setText(ownerOnlyPermissionsText(fa));
    notePanel_->show();
  } else if (AdminRolesState::roles().contains(caller.role)) {
    const QString role = roleLabel(caller.role, fa);
    noteText_->setText(
        fa ? QStringLiteral(
                 "نقش خود شما «%1» است، پس هر تغییری در ستون آن برای شما هم اعمال می‌شود؛ جز "
                 "دسترسی‌هایی که به‌عنوان مالک دارید و هیچ ستونی آن‌ها را از شما نمی‌گیرد.")
                 .arg(role)
           : QStringLiteral("Your own role is %1, so a change to its column applies to you too, except "
                            "for what you hold as the owner: no column can take that away.")
                 .arg(role));
    notePanel_->show();
  } else {
    notePanel_->hide();
  }
  // With four roles the grid's limit is 56 * 4 + 380 + 24 = 628 pixels, against 680 for the single
  // column. It is reckoned from the minimum column width, so when fitRoleColumns() widens the
  // columns, the capability names get less room and wrap.
  content_->setMaximumWidth(wide_ ? 56 * int(AdminRolesState::roles().size()) + 380 + 24 : 680);
  grid_->setVisible(wide_);
  column_->setVisible(!wide_);
  if (wide_) applyGrid(state, owner, fa);
  else applyColumn(state, owner, fa);
}

// Gives all role columns one common width. Role names may wrap between words but not inside one,
// so the longest single word decides, plus 12 pixels. A longest word of 70 pixels makes every
// column 82 wide; one of 30 gives 42 and the minimum of 56 stands.
void AdminRolesPage::fitRoleColumns(bool fa) {
  // A column is as wide as its role's longest word: "Receptionist" in 56 px read "eceptionis".
  int widest = kRoleColumnMin;
  for (UserRole role : AdminRolesState::roles()) {
    const HeaderCell& h = headers_[role];
    const QFontMetrics metrics(h.label->font());
    for (const QString& word : roleLabel(role, fa).split(u' ', Qt::SkipEmptyParts))
      widest = std::max(widest, metrics.horizontalAdvance(word) + 12);
    // Measured even while the label is hidden, which is why applyGrid() sets its text before
    // calling here.
    widest = std::max(widest, QFontMetrics(h.changed->font()).horizontalAdvance(h.changed->text()) + 12);
  }
  // Spares a new layout on each state change when the width is the same as before.
  if (widest == roleColumnWidth_) return;
  roleColumnWidth_ = widest;
  // The wrappers are resized, not the labels and cells in them; header and cell wrappers must get
  // the same width to stay aligned.
  for (const HeaderCell& h : std::as_const(headers_)) h.label->parentWidget()->setFixedWidth(widest);
  for (PermissionMatrixCell* cell : std::as_const(cells_)) cell->parentWidget()->setFixedWidth(widest);
}

// Fills the header and cells of each role from the state. It ends with fitRoleColumns(), which
// needs the texts set here.
void AdminRolesPage::applyGrid(const AdminRolesState& state, bool owner, bool fa) {
  const UserRole own = services_.caller().role;
  // One running write freezes the whole grid, not just its own cell, because the cubit would
  // refuse a second one.
  const bool idle = !state.busyKey;
  for (UserRole role : AdminRolesState::roles()) {
    const HeaderCell& h = headers_[role];
    h.label->setText(roleLabel(role, fa));
    h.you->setText(youTagText(fa));
    h.you->setVisible(role == own);
    const bool changed = state.changedCount(role) > 0;
    const QString changedWord = fa ? QStringLiteral("تغییریافته") : QStringLiteral("Changed");
    h.reset->setText(changedWord);
    const QString resetTip =
        fa ? QStringLiteral("بازگرداندن نقش «%1» به پیش‌فرض‌ها").arg(roleLabel(role, fa))
           : QStringLiteral("Reset %1 to the defaults").arg(roleLabel(role, fa));
    h.reset->setToolTip(resetTip);
    h.reset->setAccessibleName(resetTip);
    // A changed role shows the word once: as a reset button to the owner, as a plain label to
    // others. A role without changes shows neither.
    h.reset->setVisible(changed && owner);
    h.reset->setEnabled(idle);
    h.changed->setText(changedWord);
    h.changed->setVisible(changed && !owner);
    for (const auto& [group, capabilities] : permissionGroupsInOrder())
      for (Capability capability : capabilities) {
        const RolePermissionCell cell = state.cellFor(role, capability);
        // The clinic's setting wins over the default: false over a default of true is blocked, and
        // no setting leaves it allowed.
        const bool effective = cell.clinicSetting.value_or(cell.builtInDefault);
        const QString spoken =
            joinParts({roleLabel(role, fa), capabilityLabel(capability, fa), permissionAllowedLabel(effective, fa),
                       cell.clinicSetting ? std::optional(changedFromDefaultText(fa)) : std::nullopt},
                      fa);
        // Stays empty for a locked cell, for a caller who is not the owner and while a write runs;
        // the cell is then set without a way to change it.
        PermissionMatrixCell::Handler handler;
        if (!cell.lock && owner && idle)
          handler = [this, role, capability](std::optional<bool> value) { changeCell(role, capability, value); };
        // With no write running busyKey is empty and equals no key, so no cell is marked busy.
        cells_[AdminRolesState::keyFor(role, capability)]->set(
            cell, std::move(handler), state.busyKey == AdminRolesState::keyFor(role, capability), spoken, fa);
      }
  }
  fitRoleColumns(fa);
}

// Fills the narrow form for state.selected. The chips stay usable during a write, as selecting a
// role writes nothing; the reset button and the choice bars do not.
void AdminRolesPage::applyColumn(const AdminRolesState& state, bool owner, bool fa) {
  const UserRole own = services_.caller().role;
  const bool idle = !state.busyKey;
  for (UserRole role : AdminRolesState::roles()) {
    OrvaneButton* chip = chips_[role];
    chip->setText(role == own ? roleLabel(role, fa) + QStringLiteral(" · ") + youTagText(fa) : roleLabel(role, fa));
    chip->setVariant(role == state.selected ? OrvaneButton::Variant::tonal : OrvaneButton::Variant::outlined);
  }
  // Counts 0, 1 and more have sentences of their own. Only the last inserts the number, and the
  // Persian one turns its digits into Persian digits first.
  const int changed = state.changedCount(state.selected);
  if (changed == 0)
    summary_->setText(
        fa ? QStringLiteral("این نقش تغییری نکرده و همان پیش‌فرض برنامه است.")
           : QStringLiteral("This role has no changes \u2014 it is on the app's defaults."));
  else if (changed == 1)
    summary_->setText(fa ? QStringLiteral("۱ دسترسی نسبت به پیش‌فرض تغییر کرده است")
                         : QStringLiteral("1 permission changed from the default"));
  else
    summary_->setText(fa ? QStringLiteral("%1 دسترسی نسبت به پیش‌فرض تغییر کرده است")
                               .arg(faDigits(QString::number(changed)))
                         : QStringLiteral("%1 permissions changed from the default").arg(changed));
  summary_->setColorRole(changed > 0 ? &OrvaneColors::brand : &OrvaneColors::inkMuted);
  narrowReset_->setText(resetThisRoleText(fa));
  narrowReset_->setVisible(owner && changed > 0);
  narrowReset_->setEnabled(idle);
  const UserRole role = state.selected;
  for (auto it = tiles_.begin(); it != tiles_.end(); ++it) {
    const Capability capability = it.key();
    const RowTile& t = it.value();
    const RolePermissionCell cell = state.cellFor(role, capability);
    // Decides which pair of widgets the tile shows. All four are set on each pass, since the same
    // tile may have been unlocked for the role shown before.
    const bool locked = cell.lock.has_value();
    t.bar->setVisible(!locked);
    t.defaultNote->setVisible(!locked);
    t.chip->setVisible(locked);
    t.reason->setVisible(locked);
    if (locked) {
      const bool effective = cell.clinicSetting.value_or(cell.builtInDefault);
      // The last argument leaves out the changed mark, in line with changedCount(), which skips
      // locked cells too.
      t.chip->set(effective, permissionAllowedLabel(effective, fa), false);
      t.reason->setText(permissionLockReason(cell.lock, fa).value_or(QString()));
      continue;
    }
    // Left empty unless the owner looks on and no write runs. The bar speaks in choices, so
    // permissionChoiceOf() turns the stored setting into one and permissionValueOf() turns the
    // picked one back, with an empty value for following the default.
    PermissionChoiceBar::Handler handler;
    if (owner && idle)
      handler = [this, role, capability](PermissionChoice choice) {
        changeCell(role, capability, permissionValueOf(choice));
      };
    t.bar->set(permissionChoiceOf(cell.clinicSetting), std::move(handler),
               state.busyKey == AdminRolesState::keyFor(role, capability), fa);
    t.defaultNote->setText(
        cell.builtInDefault
            ? (fa ? QStringLiteral("پیش‌فرض: مجاز") : QStringLiteral("Default: allowed"))
            : (fa ? QStringLiteral("پیش‌فرض: ممنوع") : QStringLiteral("Default: not allowed")));
    // The note stands out in the brand colour when the clinic has a setting of its own, even one
    // that equals the default.
    t.defaultNote->setColorRole(cell.clinicSetting ? &OrvaneColors::brand : &OrvaneColors::inkMuted);
  }
}

// Asks up to two questions, writes the cell and reports the outcome. An empty value removes the
// clinic's setting, so the role follows the default again.
void AdminRolesPage::changeCell(UserRole role, Capability capability, std::optional<bool> value) {
  // The flow captures nothing and takes what it needs as parameters. Parameters are copied into
  // the coroutine, whereas captures would live in this local lambda, which is gone once
  // changeCell() returns while the flow still waits for an answer.
  auto flow = [](QPointer<AdminRolesPage> self, UserRole role, Capability capability,
                 std::optional<bool> value) -> QCoro::Task<> {
    // No null test is needed yet: the task runs at once up to its first wait, while the page is
    // still calling it.
    const AdminRolesState state = self->cubit_->state();
    const RolePermissionCell cell = state.cellFor(role, capability);
    // Compares the settings, not their effect. Choosing allowed where the default already allows
    // it is still a change, from no setting to true, and is written.
    if (value == cell.clinicSetting) co_return;
    const bool fa = AppDate::isFa(self);
    const QString roleName = roleLabel(role, fa);
    const QString capabilityName = capabilityLabel(capability, fa);
    const bool effectiveNow = cell.clinicSetting.value_or(cell.builtInDefault);
    // Asks only when the role would really lose access. With a default of allowed, going from no
    // setting to false asks, while going from false back to the default does not. Where the
    // default is blocked, going from true back to the default asks as well.
    if (capability == Capability::clinicAccess && effectiveNow && !value.value_or(cell.builtInDefault)) {
      // The dialog gets a function of the language instead of finished texts, so the names are
      // looked up again inside it for the language it is called with.
      const auto words = [role, capability](bool fa) {
        const QString roleName = roleLabel(role, fa);
        const QString capabilityName = capabilityLabel(capability, fa);
        return TeamConfirmDialog::Texts{
            fa ? QStringLiteral("«%1» برای نقش «%2» ممنوع شود؟").arg(capabilityName, roleName)
               : QStringLiteral("Block \u201C%1\u201D for %2?").arg(capabilityName, roleName),
            {{fa ? QStringLiteral(
                       "همهٔ کسانی که نقش «%1» دارند، روی همهٔ دستگاه‌ها بیماران، نوبت‌ها، تصویربرداری و "
                       "دیگر صفحه‌های روزمره را از دست می‌دهند تا وقتی دوباره مجاز کنید.")
                       .arg(roleName)
                 : QStringLiteral("Everyone with the %1 role loses patients, the schedule, imaging and the other "
                                  "day-to-day screens on every device, until you allow them again.")
                       .arg(roleName)}},
            fa ? QStringLiteral("ممنوع شود") : QStringLiteral("Block")};
      };
      const bool confirmed = co_await askTeamConfirm(self, words, true);
      // Much can happen while the dialog is open. self is tested before it is used, and a page
      // that was left or hidden meanwhile writes nothing, even on a yes.
      if (!confirmed || !self || !self->isVisible()) co_return;
    }
    // A separate question for a change that takes something from the person making it. Blocking
    // clinicAccess can therefore bring up both dialogs, one after the other, and a no to either
    // ends the flow.
    if (roleCellTakesFrom(self->services_.caller(), capability, state.matrixFor(role), role, value)) {
      const auto words = [role, capability](bool fa) {
        const QString roleName = roleLabel(role, fa);
        const QString capabilityName = capabilityLabel(capability, fa);
        return TeamConfirmDialog::Texts{
            fa ? QStringLiteral("این تغییر شامل خود شما هم می‌شود")
               : QStringLiteral("This includes you"),
            {{fa ? QStringLiteral(
                       "نقش خود شما «%1» است، پس «%2» از خود شما هم گرفته می‌شود، روی همهٔ دستگاه‌ها، تا "
                       "وقتی دوباره مجاز شود.")
                       .arg(roleName, capabilityName)
                 : QStringLiteral("Your own role is %1, so this also takes \u201C%2\u201D from you, on every "
                                  "device, until it is allowed again.")
                       .arg(roleName, capabilityName)}},
            takeFromMeText(fa)};
      };
      const bool confirmed = co_await askTeamConfirm(self, words, true);
      if (!confirmed || !self || !self->isVisible()) co_return;
    }
    // The outcome is told in this window even when the page was left meanwhile.
    QPointer<QWidget> window = self->window();
    // The colour is read before the write because the page may be gone after it. From here on the
    // flow uses only the window and values it already holds.
    const QColor danger = OrvaneThemeX::mc(self).danger;
    const std::exception_ptr failure = (co_await self->cubit_->setCell(role, capability, value)).error;
    // The window can close during the write as well; the change may have been made, but there is
    // nowhere left to show it.
    if (!window) co_return;
    if (failure) {
      showAppNotice(window, permissionWriteErrorText(failure, fa), std::nullopt, danger);
      co_return;
    }
    const QString quotedCapability = quoted(capabilityName, fa);
    QString done;
    // The empty value must be told apart first, as the next test reads the bool inside.
    if (!value)
      done =
          fa ? QStringLiteral(
                   "ذخیره شد: %1 برای نقش «%2» دوباره از پیش‌فرض برنامه پیروی می‌کند.")
                   .arg(quotedCapability, roleName)
             : QStringLiteral("Saved: %1 for %2 follows the app's default again.").arg(quotedCapability, roleName);
    else if (*value)
      done = fa ? QStringLiteral("ذخیره شد: %1 برای نقش «%2» مجاز شد.").arg(quotedCapability, roleName)
                : QStringLiteral("Saved: %1 is now allowed for %2.").arg(quotedCapability, roleName);
    else
      done = fa ? QStringLiteral("ذخیره شد: %1 برای نقش «%2» ممنوع شد.").arg(quotedCapability, roleName)
                : QStringLiteral("Saved: %1 is now blocked for %2.").arg(quotedCapability, roleName);
    showAppNotice(window, done);
  };
  // Nothing waits for the flow, so changeCell() returns while a dialog or write is still open. The
  // flow gets a QPointer, which turns null if the page is destroyed meanwhile.
  startDetached(flow(QPointer<AdminRolesPage>(this), role, capability, value), kAdminRolesPageTag,
                QStringLiteral("change a cell"));
}

// Puts a role back on the defaults after one question, which also names what the caller would
// lose. The grid's header buttons and the narrow form's button both end up here.
void AdminRolesPage::confirmReset(UserRole role) {
  auto flow = [](QPointer<AdminRolesPage> self, UserRole role) -> QCoro::Task<> {
    // Worked out before the dialog opens, as both its text and its button depend on it. An empty
    // list means the reset takes nothing from the caller.
    const QList<Capability> lost =
        roleResetTakesFrom(self->services_.caller(), self->cubit_->state().matrixFor(role), role);
    const auto words = [role, lost](bool fa) {
      const QString roleName = roleLabel(role, fa);
      TeamConfirmDialog::Texts texts{
          resetThisRoleText(fa),
          {{fa ? QStringLiteral(
                     "همهٔ دسترسی‌های «%1» به پیش‌فرضِ برنامه بازگردد؟")
                     .arg(roleName)
               : QStringLiteral("Put every permission for %1 back to the app's default?").arg(roleName)}},
          lost.isEmpty() ? resetThisRoleText(fa) : takeFromMeText(fa)};
      // A second paragraph lists the lost permissions by name, joined with the Persian or the
      // Latin comma. The confirm button then reads as taking them from oneself instead of as a
      // plain reset.
      if (!lost.isEmpty()) {
        QStringList names;
        for (Capability c : lost) names.append(capabilityLabel(c, fa));
        const QString list = names.join(fa ? QStringLiteral("، ") : QStringLiteral(", "));
        texts.paragraphs.append(
            {fa ? QStringLiteral(
                      "این شامل خود شما هم می‌شود. این دسترسی‌ها از شما گرفته می‌شود: %1.")
                      .arg(list)
                : QStringLiteral("This includes you. You would lose: %1.").arg(list)});
      }
      return texts;
    };
    const bool confirmed = co_await askTeamConfirm(self, words, true);
    if (!confirmed || !self || !self->isVisible()) co_return;
    // Read after the dialog, so the notice follows a language switched while it was open.
    const bool fa = AppDate::isFa(self);
    const QString roleName = roleLabel(role, fa);
    QPointer<QWidget> window = self->window();
    const QColor danger = OrvaneThemeX::mc(self).danger;
    const std::exception_ptr failure = (co_await self->cubit_->resetRole(role)).error;
    // A reset cut short by closing the page is not reported as an error. It is recognised by
    // identity, since stopped() returns the same exception object each time; a null failure,
    // meaning success, never equals it.
    if (failure == AdminRolesCubit::stopped() || !window) co_return;
    // The reset runs cell by cell and ends at the first failure, so some permissions may already
    // be back on their defaults when this notice appears. The page shows them as they now stand.
    if (failure) showAppNotice(window, permissionWriteErrorText(failure, fa), std::nullopt, danger);
    else
      showAppNotice(window, fa ? QStringLiteral("«%1» به پیش‌فرض‌ها بازگشت.").arg(roleName)
                               : QStringLiteral("%1 is back on the defaults.").arg(roleName));
  };
  startDetached(flow(QPointer<AdminRolesPage>(this), role), kAdminRolesPageTag, QStringLiteral("reset a role"));
}

}  // namespace qiv
