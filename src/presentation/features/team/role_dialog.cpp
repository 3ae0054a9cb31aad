/*
 * Lists the offered roles as radio buttons and closes with the one clicked. The constructor builds
 * a row per role without texts, and retranslate fills them in, both at the end of construction and
 * on a language or locale change. roles_, rows_ and subtitles_ run in parallel: index i means the
 * same role in all three, so a change to one list must be made to the others.
 */
#include "presentation/features/team/role_dialog.h"

#include "core/utils/app_date.h"
#include "presentation/features/team/team_confirm_dialog.h"
#include "presentation/features/team/team_rules.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qiv {

RoleDialog::RoleDialog(ClinicMember member, QList<UserRole> roles, QWidget* parent)
    : QDialog(parent), member_(std::move(member)), roles_(std::move(roles)) {
  TeamDialogFrame frame = makeTeamDialogFrame(this, QString());
  title_ = frame.title;
  title_->setObjectName(QStringLiteral("role:title"));
  for (UserRole role : roles_) {
    // Whether the role is blocked does not hang on the language.
    const bool blocked = roleBlockedReason(role, member_, false).has_value();
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    // Each radio button has its own parent widget, so Qt's exclusion among siblings does not reach
    // across rows. A click closes the dialog instead of moving a mark from row to row.
    auto* mark = new QRadioButton(row);
    mark->setObjectName(QStringLiteral("role:") + code(role));
    mark->setChecked(role == member_.role);
    mark->setEnabled(!blocked);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(mark);
    auto* sub = teamParagraph(row, QString());
    sub->setEnabled(!blocked);
    column->addWidget(sub);
    subtitles_.append(sub);
    h->addLayout(column, 1);
    frame.body->addWidget(row);
    rows_.append(mark);
    // Tapping a row closes with its role; the current one closes with itself, which the caller ignores.
    connect(mark, &QAbstractButton::clicked, this, [this, role] {
      chosen_ = role;
      accept();
    });
  }
  note_ = teamParagraph(this, QString());
  frame.body->addWidget(note_);
  cancel_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(), [this] { reject(); }, std::nullopt, this);
  cancel_->setObjectName(QStringLiteral("team:cancel"));
  frame.actions->addWidget(cancel_);
  retranslate();
}

// cancel_ is made last, so once it is set, the labels and rows that retranslate writes to exist.
void RoleDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The dialog takes its parent's language before its parts are made.
  if (cancel_ && (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)) retranslate();
}

void RoleDialog::retranslate() {
  const bool fa = AppDate::isFa(this);
  setWindowTitle(fa ? QStringLiteral("تغییر نقش") : QStringLiteral("Change role"));
  title_->setText(windowTitle());
  for (qsizetype i = 0; i < roles_.size(); ++i) {
    const UserRole role = roles_[i];
    // A blocked role shows its reason in place of the hint.
    const QString subtitle = roleBlockedReason(role, member_, fa).value_or(roleHint(role, fa));
    rows_[i]->setText(userRoleLabel(role, fa));
    // subtitleOf reads this property, so it must be set together with the label's text.
    rows_[i]->setProperty("subtitle", subtitle);
    subtitles_[i]->setText(subtitle);
  }
  note_->setText(fa ? QStringLiteral("آنچه هر نقش مجاز است در «نقش\u200cها و دسترسی\u200cها» تعیین می\u200cشود.")
                    : QStringLiteral("What each role may do is set under Roles & permissions."));
  cancel_->setText(teamCancelLabel(fa));
  // Relabelled while open: the window grows to the wrapped lines of the new
  // language rather than squeezing them.
  if (isVisible()) adjustSize();
}

QAbstractButton* RoleDialog::rowFor(UserRole role) const {
  // indexOf gives -1 for a role that was not offered, and the caller then gets null; subtitleOf
  // turns that into an empty string.
  const int i = int(roles_.indexOf(role));
  return i < 0 ? nullptr : rows_[i];
}

QString RoleDialog::subtitleOf(UserRole role) const {
  QAbstractButton* row = rowFor(role);
  return row ? row->property("subtitle").toString() : QString();
}

}  // namespace qiv
