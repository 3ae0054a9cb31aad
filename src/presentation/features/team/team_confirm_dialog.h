#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <functional>

class QHBoxLayout;
class QVBoxLayout;

namespace qiv {

class OrvaneButton;
class ThemedLabel;

// The frame every dialog of the team page shares: the dialog look, the
// title, a body column and a row of actions at the end.
struct TeamDialogFrame {
  QVBoxLayout* body = nullptr;
  QHBoxLayout* actions = nullptr;
  ThemedLabel* title = nullptr;
};
TeamDialogFrame makeTeamDialogFrame(QDialog* dialog, const QString& title, int minimumWidth = 440);
// A wrapped paragraph: muted, or in the error colour.
ThemedLabel* teamParagraph(QWidget* parent, const QString& text, bool error = false);
// "Cancel" in the dialog's language.
QString teamCancelLabel(bool fa);

// A question before a member action: the title, its paragraphs (the
// second of the disable question in the error colour), "Cancel" and the
// action's own button.
class TeamConfirmDialog : public QDialog {
  Q_OBJECT
 public:
  struct Paragraph {
    QString text;
    bool error = false;
  };
  // What the question says in one language.
  struct Texts {
    QString title;
    QList<Paragraph> paragraphs;
    QString confirm;
  };
  // The question in the language asked for: asked again when the language
  // changes while the dialog is open.
  using Words = std::function<Texts(bool fa)>;
  TeamConfirmDialog(Words words, bool destructive, QWidget* parent = nullptr);
  OrvaneButton* confirmButton() const { return confirm_; }
  OrvaneButton* cancelButton() const { return cancel_; }

 protected:
  // Its texts follow the language it is shown in, also while it is open.
  void changeEvent(QEvent* event) override;

 private:
  void retranslate();

  Words words_;
  ThemedLabel* title_ = nullptr;
  QVBoxLayout* body_ = nullptr;
  QList<ThemedLabel*> paragraphs_;
  OrvaneButton* confirm_ = nullptr;
  OrvaneButton* cancel_ = nullptr;
};

// True when the person confirmed.
QCoro::Task<bool> askTeamConfirm(QWidget* parent, TeamConfirmDialog::Words words, bool destructive = false);

}  // namespace qiv
