#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

namespace qiv {

class AppLocalizations;

// The steps of the road to a working account, in order.
enum class SignUpStep { invite, account, verify, clinic, setup };

// The step indicator of sign-up and the first run: one bar per step of the
// person's sequence (an invitee: invite, account, verify; everybody else:
// account, verify, setup), the bars before the current step full, the
// current one filled to `fraction`, the later ones empty, each with its label
// under it, and an optional note under the row. It is read out as one line
// ("Step 2 of 3: Account"). A step that is not in the sequence shows nothing
// and takes no room.
class SignUpProgress : public QWidget {
  Q_OBJECT
 public:
  SignUpProgress(SignUpStep step, bool invited, std::optional<double> fraction = std::nullopt,
                 const QString& note = QString(), QWidget* parent = nullptr);

  static QString labelOf(const AppLocalizations& texts, SignUpStep step);
  static const QList<SignUpStep>& sequenceOf(bool invited);

  void setStep(SignUpStep step);
  void setInvited(bool invited);
  // From 0 to 1 (held there); none counts as the whole step.
  void setFraction(std::optional<double> fraction);
  void setNote(const QString& note);

  SignUpStep step() const { return step_; }
  bool invited() const { return invited_; }
  // The position of the step in the sequence, -1 when it is not in it.
  int position() const;
  // How full the bar of the step at `index` is drawn, from 0 to 1.
  double fillOf(int index) const;
  // The one line the indicator is read out as; empty when it shows nothing.
  QString spokenLabel() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refresh();

  SignUpStep step_;
  bool invited_;
  std::optional<double> fraction_;
  QString note_;
  bool hiddenForStep_ = false;
};

}  // namespace qiv
