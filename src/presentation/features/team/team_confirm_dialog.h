#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>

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
  TeamConfirmDialog(const QString& title, const QList<Paragraph>& paragraphs, const QString& confirmLabel,
                    bool destructive, QWidget* parent = nullptr);
  OrvaneButton* confirmButton() const { return confirm_; }
  OrvaneButton* cancelButton() const { return cancel_; }

 private:
  OrvaneButton* confirm_;
  OrvaneButton* cancel_;
};

// True when the person confirmed.
QCoro::Task<bool> askTeamConfirm(QWidget* parent, QString title, QList<TeamConfirmDialog::Paragraph> paragraphs,
                                 QString confirmLabel, bool destructive = false);

}  // namespace qiv
