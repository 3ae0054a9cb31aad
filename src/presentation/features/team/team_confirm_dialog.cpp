/*
 * Builds the common frame of the team dialogs and, on top of it, a yes-or-no question.
 * makeTeamDialogFrame lays out title, body and actions and hands back pointers for the caller to
 * fill. The confirm dialog fills its body from words_, called with the language flag at
 * construction and again on a language or locale change. askTeamConfirm creates that dialog and
 * awaits the answer.
 */
#include "presentation/features/team/team_confirm_dialog.h"

#include "core/utils/app_date.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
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
  // Spare height goes below the body, so the paragraphs stay together at the top.
  v->addStretch(1);
  frame.actions = new QHBoxLayout;
  frame.actions->setSpacing(8);
  // The stretch comes first, so buttons added later sit at the trailing end, in the order they are
  // added.
  frame.actions->addStretch(1);
  v->addLayout(frame.actions);
  return frame;
}

ThemedLabel* teamParagraph(QWidget* parent, const QString& text, bool error) {
  auto* label =
      new ThemedLabel(text, &OrvaneText::body, error ? &OrvaneColors::danger : &OrvaneColors::inkSoft, parent);
  label->setWordWrap(true);
  // Plain text keeps caller data such as a name from being read as rich text.
  label->setTextFormat(Qt::PlainText);
  return label;
}

QString teamCancelLabel(bool fa) { return fa ? QStringLiteral("انصراف") : QStringLiteral("Cancel"); }

TeamConfirmDialog::TeamConfirmDialog(Words words, bool destructive, QWidget* parent)
    : QDialog(parent), words_(std::move(words)) {
  TeamDialogFrame frame = makeTeamDialogFrame(this, QString());
  title_ = frame.title;
  title_->setObjectName(QStringLiteral("confirm:title"));
  body_ = frame.body;
  cancel_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(), [this] { reject(); }, std::nullopt, this);
  cancel_->setObjectName(QStringLiteral("team:cancel"));
  confirm_ = new OrvaneButton(
      destructive ? OrvaneButton::Variant::outlined : OrvaneButton::Variant::filled, QString(), [this] { accept(); },
      std::nullopt, this);
  confirm_->setObjectName(QStringLiteral("team:confirm"));
  if (destructive) confirm_->setLabelColor(OrvaneThemeX::mc(this).danger);
  frame.actions->addWidget(cancel_);
  frame.actions->addWidget(confirm_);
  retranslate();
}

// confirm_ is made last, so it stands for all the parts that retranslate needs.
void TeamConfirmDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The dialog takes its parent's language before its parts are made.
  if (confirm_ && (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)) retranslate();
}

void TeamConfirmDialog::retranslate() {
  const bool fa = AppDate::isFa(this);
  // Without a callable the title, the paragraphs and the confirm label are empty.
  const Texts texts = words_ ? words_(fa) : Texts{};
  setWindowTitle(texts.title);
  title_->setText(texts.title);
  // The paragraphs are made from the caller's data, which may give another count in another language.
  while (paragraphs_.size() < texts.paragraphs.size()) {
    paragraphs_.append(teamParagraph(this, QString()));
    body_->addWidget(paragraphs_.last());
  }
  while (paragraphs_.size() > texts.paragraphs.size()) delete paragraphs_.takeLast();
  // The label count now matches: going from three paragraphs to two deleted the last label, which
  // also took it out of body_. Labels are reused, so text and colour are both set again, as the
  // error flag at an index may differ between languages.
  for (qsizetype i = 0; i < texts.paragraphs.size(); ++i) {
    paragraphs_[i]->setText(texts.paragraphs[i].text);
    paragraphs_[i]->setColorRole(texts.paragraphs[i].error ? &OrvaneColors::danger : &OrvaneColors::inkSoft);
  }
  cancel_->setText(teamCancelLabel(fa));
  confirm_->setText(texts.confirm);
  if (isVisible()) adjustSize();
}

QCoro::Task<bool> askTeamConfirm(QWidget* parent, TeamConfirmDialog::Words words, bool destructive) {
  auto* dialog = new TeamConfirmDialog(std::move(words), destructive, parent);
  // Cancelling gives false, as does a result other than Accepted.
  co_return co_await runDialog(dialog) == QDialog::Accepted;
}

}  // namespace qiv
