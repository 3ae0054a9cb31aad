#pragma once

#include "presentation/features/shell/update/update_flow.h"

#include <QWidget>

namespace qiv {

class LocaleCubit;
class OrvaneButton;
class ThemedLabel;

// The page of "/update-required": why the app must be updated, the versions,
// the release notes and the install flow, and "Check again". It offers no
// way back; the router keeps the user here while the update is required.
class ForceUpdatePage : public QWidget {
  Q_OBJECT
 public:
  // `locale`: the language holder for the corner switch (none: no switch).
  ForceUpdatePage(UpdateScreensDeps deps, LocaleCubit* locale, QWidget* parent = nullptr);

  bool checking() const { return checking_; }
  UpdateFlow* flow() const { return flow_; }
  OrvaneButton* checkAgainButton() const { return again_; }
  QString versionLine() const;
  void recheck();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void build();
  QCoro::Task<> runRecheck();
  UpdateScreensDeps deps_;
  LocaleCubit* locale_;
  bool checking_ = false;
  QWidget* body_ = nullptr;
  UpdateFlow* flow_ = nullptr;
  ThemedLabel* version_ = nullptr;
  OrvaneButton* again_ = nullptr;
};

}  // namespace qiv
