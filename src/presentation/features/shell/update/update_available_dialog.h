#pragma once

#include "presentation/features/shell/update/update_flow.h"

#include <QDialog>
#include <QPointer>
#include <functional>

namespace qiv {

class OrvaneButton;
class ThemedLabel;

// Offers an available update: the versions, the release notes and the
// install flow, with "Later" while the flow is not busy. Neither a tap
// outside, Escape nor the flow's own buttons close it while it installs.
// Its words, and the notes given for the language, follow the language it is
// shown in, also while it is open. It is as tall as what it shows in the
// flow's current state; only the notes scroll, when the screen is short.
class UpdateAvailableDialog : public QDialog {
  Q_OBJECT
 public:
  UpdateAvailableDialog(UpdateManifest manifest, std::optional<QString> runningVersion, UpdateScreensDeps deps,
                        std::function<void()> later, QWidget* parent = nullptr);

  bool busy() const { return busy_; }
  UpdateFlow* flow() const { return flow_; }
  OrvaneButton* laterButton() const { return later_; }
  QString versionLine() const;
  // The release notes shown, empty when none are.
  QString notesText() const;

 public Q_SLOTS:
  // Escape and the window's close do nothing: the dialog closes through
  // "Later" or a finished install.
  void reject() override {}

 protected:
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void retranslate();
  // Takes the height its parts ask for now, within the screen.
  void fitHeight();

  UpdateManifest manifest_;
  std::optional<QString> running_;
  bool busy_ = false;
  UpdateFlow* flow_;
  ThemedLabel* title_;
  ThemedLabel* version_ = nullptr;
  ThemedLabel* notes_;
  QWidget* notesScroll_;
  OrvaneButton* later_ = nullptr;
};

// Opens the dialog for `manifest` over `context` with the running version the
// service knows and its snooze as "Later"; completes when it closes.
QCoro::Task<> showUpdateAvailableDialog(QWidget* context, UpdateManifest manifest, UpdateScreensDeps deps);

// Opens the dialog by itself when the update service offers its automatic
// prompt (at most once per run), evaluated at once and after every change of
// the service. The home page wraps its content in it, or holds one without a
// child (hidden) that offers over the page's window.
class UpdateAutoPrompt : public QWidget {
  Q_OBJECT
 public:
  UpdateAutoPrompt(QWidget* child, UpdateScreensDeps deps, QWidget* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void evaluate();
  UpdateScreensDeps deps_;
};

}  // namespace qiv
