#include "presentation/features/team/team_confirm_dialog.h"

#include "core/utils/app_date.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qiv {

TeamDialogFrame makeTeamDialogFrame(QDialog* dialog, const QString& title, int minimumWidth) {
  dialog->setModal(true);
  dialog->setMinimumWidth(minimumWidth);
  applyDialogLook(dialog);
  dialog->setWindowTitle(title);
  auto* v = new QVBoxLayout(dialog);
  v->setContentsMargins(24, 20, 24, 20);
  v->setSpacing(12);
  TeamDialogFrame frame;
  frame.title = new ThemedLabel(title, &OrvaneText::title, &OrvaneColors::ink, dialog);
  frame.title->setWordWrap(true);
  v->addWidget(frame.title);
  frame.body = new QVBoxLayout;
  frame.body->setSpacing(10);
  v->addLayout(frame.body);
  v->addStretch(1);
  frame.actions = new QHBoxLayout;
  frame.actions->setSpacing(8);
  frame.actions->addStretch(1);
  v->addLayout(frame.actions);
  return frame;
}

ThemedLabel* teamParagraph(QWidget* parent, const QString& text, bool error) {
  auto* label =
      new ThemedLabel(text, &OrvaneText::body, error ? &OrvaneColors::danger : &OrvaneColors::inkSoft, parent);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QString teamCancelLabel(bool fa) { return fa ? QStringLiteral("انصراف") : QStringLiteral("Cancel"); }

TeamConfirmDialog::TeamConfirmDialog(const QString& title, const QList<Paragraph>& paragraphs,
                                     const QString& confirmLabel, bool destructive, QWidget* parent)
    : QDialog(parent) {
  const bool fa = AppDate::isFa(parent ? static_cast<QObject*>(parent) : this);
  TeamDialogFrame frame = makeTeamDialogFrame(this, title);
  for (const Paragraph& p : paragraphs) frame.body->addWidget(teamParagraph(this, p.text, p.error));
  cancel_ = new OrvaneButton(
      OrvaneButton::Variant::text, teamCancelLabel(fa), [this] { reject(); }, std::nullopt, this);
  cancel_->setObjectName(QStringLiteral("team:cancel"));
  confirm_ = new OrvaneButton(
      destructive ? OrvaneButton::Variant::outlined : OrvaneButton::Variant::filled, confirmLabel, [this] { accept(); },
      std::nullopt, this);
  confirm_->setObjectName(QStringLiteral("team:confirm"));
  if (destructive) confirm_->setLabelColor(OrvaneThemeX::mc(this).danger);
  frame.actions->addWidget(cancel_);
  frame.actions->addWidget(confirm_);
}

QCoro::Task<bool> askTeamConfirm(QWidget* parent, QString title, QList<TeamConfirmDialog::Paragraph> paragraphs,
                                 QString confirmLabel, bool destructive) {
  auto* dialog = new TeamConfirmDialog(title, paragraphs, confirmLabel, destructive, parent);
  co_return co_await runDialog(dialog) == QDialog::Accepted;
}

}  // namespace qiv
