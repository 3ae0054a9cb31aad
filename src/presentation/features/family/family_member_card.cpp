/*
 * Shows one household member as a card that opens the patient on a click and offers actions in a
 * menu. The constructor builds the widgets empty; setView then fills them from a View and keeps it
 * in view_, which the click handler, actions and trigger read later. What is shown and what can be
 * done therefore both follow the last setView, which has to run before the card has anything to
 * show. The language is read during that call.
 */
#include "presentation/features/family/family_member_card.h"

#include "core/utils/app_date.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "domain/patients/patient_identity.h"
#include "presentation/features/family/family_dialogs.h"
#include "presentation/features/navigation/shell_navigation.h"
#include "presentation/features/patients/patient_avatar.h"
#include "uikit/components/app_card.h"
#include "uikit/components/status_chip.h"
#include "uikit/components/themed_label.h"
#include "uikit/layout/widget_retire.h"
#include "uikit/theme/orvane_theme.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace qiv {

namespace {}  // namespace

// Either callback may be empty; both are checked before use.
FamilyMemberCard::FamilyMemberCard(std::function<void(Action, const QString&)> onAction,
                                   std::function<void(const QString&)> onOpen, QWidget* parent)
    : QWidget(parent), onAction_(std::move(onAction)), onOpen_(std::move(onOpen)) {
  auto* body = new QWidget;
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  avatar_ = new PatientAvatar(QString(), QString(), std::nullopt, std::nullopt, 20);
  row->addWidget(avatar_, 0, Qt::AlignTop);
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  name_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink);
  headLabel_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::brand);
  figures_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft);
  figures_->setWordWrap(true);
  chips_ = new QWidget;
  chipRow_ = new QHBoxLayout(chips_);
  chipRow_->setContentsMargins(0, 2, 0, 0);
  chipRow_->setSpacing(6);
  text->addWidget(name_);
  text->addWidget(headLabel_);
  text->addWidget(figures_);
  text->addWidget(chips_);
  row->addLayout(text, 1);
  star_ = new QLabel(QStringLiteral("★"));
  star_->setAccessibleName(QStringLiteral("head"));
  row->addWidget(star_, 0, Qt::AlignTop);
  menu_ = new QToolButton;
  menu_->setIconSize(QSize(20, 20));
  watchTheme(menu_, [menu = menu_] { menu->setIcon(appIcon(AppIconKind::moreVert, OrvaneThemeX::mc(menu).inkSoft)); });
  menu_->setAutoRaise(true);
  menu_->setPopupMode(QToolButton::InstantPopup);
  // Hides the small arrow that styles draw on a button with a menu, as the icon already says it.
  menu_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
  // The button owns this one menu for good; setView only empties and refills it.
  menu_->setMenu(new QMenu(menu_));
  row->addWidget(menu_, 0, Qt::AlignTop);
  // view_ is read at the time of the click, so the card opens the member set last, not the one it
  // was built with.
  card_ = new AppCard(body, {16, 14, 12, 14}, [this] {
    if (onOpen_) onOpen_(view_.member.id);
  });
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(card_);
}

bool FamilyMemberCard::fa() const { return AppDate::isFa(this); }

QString FamilyMemberCard::nameText() const { return name_->text(); }

// Uses isHidden, which tells whether a label itself was hidden, so the text is right even before
// the card is on screen. Chips come last, by their accessible names.
QString FamilyMemberCard::subtitleText() const {
  QStringList parts;
  for (QLabel* l : {static_cast<QLabel*>(headLabel_), static_cast<QLabel*>(figures_)})
    if (!l->isHidden() && !l->text().isEmpty()) parts.append(l->text());
  for (auto* chip : chips_->findChildren<StatusChip*>()) parts.append(chip->accessibleName());
  return parts.join(u'\n');
}

// The one place that decides what is allowed: setView builds the menu from it and trigger checks
// against it. A member who is already head is not offered the role again, even with canMakeHead
// set.
QList<FamilyMemberCard::Action> FamilyMemberCard::actions() const {
  QList<Action> out;
  if (view_.canMakeHead && !view_.isHead) out.append(Action::makeHead);
  if (view_.canRemove) out.append(Action::remove);
  return out;
}

// Checks once more, so an action that the current view does not allow does nothing, whoever calls.
void FamilyMemberCard::trigger(Action action) {
  if (actions().contains(action) && onAction_) onAction_(action, view_.member.id);
}

// Can be called again at any time: each part is overwritten, hidden or rebuilt, so nothing of the
// previous member stays.
void FamilyMemberCard::setView(const View& view) {
  view_ = view;
  const bool isFa = fa();
  const Patient& m = view.member;
  const QString full = m.fullName().trimmed();
  avatar_->setPatient(m.id, ShellNavigation::avatarInitials(full), m.photoKey, m.photoUrl);
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  avatar_->setColors(colors.brandTint, colors.brandDeep);
  name_->setText(full);
  // At the interface's start whatever the letters of the name.
  name_->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (isFa ? Qt::AlignRight : Qt::AlignLeft));
  headLabel_->setText(pick(isFa, "Head of household", u"سرپرست خانواده"));
  headLabel_->setVisible(view.isHead);

  const MoneyContext money(isFa);
  QList<std::optional<QString>> parts;
  if (m.dateOfBirth) {
    const int age = ageInYears(*m.dateOfBirth);
    const QString n = QLocale(isFa ? QLocale::Persian : QLocale::English).toString(age);
    parts.append(money.localDigits(isFa ? n + QStringLiteral(" سال")
                                        : n + (age == 1 ? QStringLiteral(" yr") : QStringLiteral(" yrs"))));
  }
  // No totals means no figures, and zero amounts are left out. With 50 due, no credit and 20
  // awaited, the line has "Owes" and "Awaiting insurance" parts after the age.
  if (view.totals) {
    const StatementTotals& t = *view.totals;
    if (!t.due().isZero()) parts.append(pick(isFa, "Owes ", u"بدهی ") + money.money(t.due().toReal()));
    if (!t.credit().isZero()) parts.append(pick(isFa, "Credit ", u"بستانکار ") + money.money(t.credit().toReal()));
    if (t.awaitingInsurance > Money())
      parts.append(pick(isFa, "Awaiting insurance ", u"در انتظار بیمه ") + money.money(t.awaitingInsurance.toReal()));
  }
  const QString figures = money.joinParts(parts);
  figures_->setText(figures);
  // An empty label would still take up a line in the column.
  figures_->setVisible(!figures.isEmpty());

  clearLayout(chipRow_);
  const QString status = PatientStatus::normalize(m.status);
  std::optional<QString> label;
  if (status == PatientStatus::archived) label = pick(isFa, "Archived", u"بایگانی‌شده");
  else if (status == PatientStatus::nonPatient) label = pick(isFa, "Non-patient", u"غیربیمار");
  else if (status == PatientStatus::inactive) label = pick(isFa, "Inactive", u"غیرفعال");
  if (label) {
    auto* chip = new StatusChip(*label, colors.inkMuted);
    chip->setAccessibleName(*label);
    chipRow_->addWidget(chip, 0, Qt::AlignLeading);
    chip->show();
  }
  // Independent of the status, so an archived demo patient has both chips.
  if (isDemoId(m.id)) {
    const QString demo = pick(isFa, "Demo", u"نمونه");
    auto* chip = new StatusChip(demo, colors.warn);
    chip->setAccessibleName(demo);
    chip->setToolTip(pick(
        isFa, "Demo patient: never sent a message, and left out of the clinic's numbers.",
        u"بیمار نمونه: هیچ پیامی برایش فرستاده نمی‌شود و در آمار مطب شمرده نمی‌شود."));
    chipRow_->addWidget(chip, 0, Qt::AlignLeading);
    chip->show();
  }
  chipRow_->addStretch(1);
  // The stretch counts as one item: 1 means no chips and hides the row, 2 means one chip. This
  // needs the row emptied above and the stretch already added.
  chips_->setVisible(chipRow_->count() > 1);

  star_->setVisible(view.isHead);
  QMenu* menu = menu_->menu();
  // Deletes the old entries together with their connections, as they belong to the menu.
  menu->clear();
  for (const Action a : actions()) {
    QAction* entry =
        menu->addAction(a == Action::makeHead ? pick(isFa, "Set as head", u"تعیین به‌عنوان سرپرست")
                                              : pick(isFa, "Remove from family", u"حذف از خانواده"));
    // Goes through trigger rather than straight to onAction_, so the check and the member's id
    // come from the view current at that moment.
    connect(entry, &QAction::triggered, this, [this, a] { trigger(a); });
  }
  menu_->setVisible(!actions().isEmpty());
  // The name is isolated so that its letters can't reorder the words before it. The button has no
  // text of its own, so the same words serve as its accessible name.
  menu_->setToolTip(pick(isFa, "Actions for ", u"کارهای مربوط به ") + familyIso(full));
  menu_->setAccessibleName(menu_->toolTip());
}

}  // namespace qiv
