#pragma once

#include "presentation/features/shell/update/update_flow.h"

#include <QWidget>

namespace qiv {

class OrvaneButton;
class ThemedLabel;

// The About card's version line and "Check for updates": a failed check and
// an up-to-date one say so in a snack bar, an available update opens the
// update dialog; a required one shows nothing here (the router holds the user
// on the update page).
class AppUpdateTile : public QWidget {
  Q_OBJECT
 public:
  explicit AppUpdateTile(UpdateScreensDeps deps, QWidget* parent = nullptr);

  bool checking() const { return checking_; }
  QString versionLine() const;
  OrvaneButton* checkButton() const { return check_; }
  void check();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> loadVersion();
  QCoro::Task<> runCheck();
  void relabel();
  UpdateScreensDeps deps_;
  std::optional<QString> version_;
  bool versionKnown_ = false;
  bool checking_ = false;
  ThemedLabel* line_;
  OrvaneButton* check_;
};

}  // namespace qiv
