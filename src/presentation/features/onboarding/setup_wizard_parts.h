#pragma once

#include "uikit/icons/app_icon.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace qiv {

class ThemedLabel;

// Asks over an onboarding page whether what was typed there may be lost
// (the page is closing: a sign-out, a move elsewhere); true to let it go.
// One question at a time: while one is open, another answers false.
QCoro::Task<bool> askToDropTyping(QWidget* page);

// "Step 1 of 2" centred above a thin bar filled to (step + 1) / count.
class SetupWizardProgress : public QWidget {
  Q_OBJECT
 public:
  SetupWizardProgress(int step, int count, QWidget* parent = nullptr);
  void setStep(int step);
  QString label() const;
  double fill() const { return count_ > 0 ? double(step_ + 1) / count_ : 0; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int step_;
  int count_;
  ThemedLabel* label_;
};

// One step of the wizard: its title, an optional muted subtitle, then the
// step's controls stretched to the width.
class SetupStepFrame : public QWidget {
  Q_OBJECT
 public:
  SetupStepFrame(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
  void addChild(QWidget* child);
  void setSubtitle(const QString& subtitle);

 private:
  ThemedLabel* subtitle_;
  QVBoxLayout* children_;
};

// An outlined card to tap: an icon in the brand colour, a title with a muted
// subtitle under it, and a chevron; a tap acts only while enabled.
class SetupOptionTile : public QWidget {
  Q_OBJECT
 public:
  SetupOptionTile(AppIconKind icon, const QString& title, const QString& subtitle, std::function<void()> onTap,
                  QWidget* parent = nullptr);
  void tap();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void()> onTap_;
};

}  // namespace qiv
