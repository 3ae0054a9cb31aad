#include "presentation/features/team/role_dialog.h"

#include "core/utils/app_date.h"
#include "presentation/features/team/team_confirm_dialog.h"
#include "presentation/features/team/team_rules.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"

#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qiv {

RoleDialog::RoleDialog(ClinicMember member, QList<UserRole> roles, QWidget* parent)
    : QDialog(parent), member_(std::move(member)), roles_(std::move(roles)) {
  const bool fa = AppDate::isFa(parent ? static_cast<QObject*>(parent) : this);
  TeamDialogFrame frame = makeTeamDialogFrame(this, fa ? QStringLiteral("تغییر نقش") : QStringLiteral("Change role"));
  for (UserRole role : roles_) {
    const std::optional<QString> blocked = roleBlockedReason(role, member_, fa);
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* mark = new QRadioButton(userRoleLabel(role, fa), row);
    mark->setObjectName(QStringLiteral("role:") + code(role));
    mark->setChecked(role == member_.role);
    mark->setEnabled(!blocked);
    mark->setProperty("subtitle", blocked.value_or(roleHint(role, fa)));
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(mark);
    auto* sub = teamParagraph(row, blocked.value_or(roleHint(role, fa)));
    sub->setEnabled(!blocked);
    column->addWidget(sub);
    h->addLayout(column, 1);
    frame.body->addWidget(row);
    rows_.append(mark);
    // Tapping a row closes with its role; the current one closes with itself, which the caller ignores.
    connect(mark, &QAbstractButton::clicked, this, [this, role] {
      chosen_ = role;
      accept();
    });
  }
  frame.body->addWidget(teamParagraph(
      this, fa ? QStringLiteral("آنچه هر نقش مجاز است در «نقش\u200cها و دسترسی\u200cها» تعیین می\u200cشود.")
               : QStringLiteral("What each role may do is set under Roles & permissions.")));
  auto* cancel = new OrvaneButton(
      OrvaneButton::Variant::text, teamCancelLabel(fa), [this] { reject(); }, std::nullopt, this);
  cancel->setObjectName(QStringLiteral("team:cancel"));
  frame.actions->addWidget(cancel);
}

QAbstractButton* RoleDialog::rowFor(UserRole role) const {
  const int i = int(roles_.indexOf(role));
  return i < 0 ? nullptr : rows_[i];
}

QString RoleDialog::subtitleOf(UserRole role) const {
  QAbstractButton* row = rowFor(role);
  return row ? row->property("subtitle").toString() : QString();
}

}  // namespace qiv
