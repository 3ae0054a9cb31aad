#pragma once

#include "domain/update/update_service.h"

#include <QUrl>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;

namespace qiv {

class OrvaneButton;
class ThemedLabel;
class UpdateProgressBar;

// What the update screens reach: the update service, the registered
// installer (none: installs fail), the browser and the maker's web site.
struct UpdateScreensDeps {
  UpdateService* service = nullptr;
  UpdateInstaller* installer = nullptr;
  UrlOpener* urlOpener = nullptr;
  QUrl makerSite = QUrl(QStringLiteral("https://qiv.app"));
};

// Installs one manifest's update: the button, the progress and "Cancel",
// the failure texts with "Try again" and "Download manually". Leaving the
// flow cancels a running install.
class UpdateFlow : public QWidget {
  Q_OBJECT
 public:
  enum class State { idle, busy, failed };

  UpdateFlow(UpdateManifest manifest, UpdateScreensDeps deps, QWidget* parent = nullptr);
  ~UpdateFlow() override;

  State state() const { return state_; }
  std::optional<UpdateInstallProblem> problem() const { return problem_; }
  const std::optional<UpdateInstallProgress>& progress() const { return progress_; }
  UpdateInstallMode mode() const;

  // Starts a run (from idle or failed).
  void start();
  void cancel();
  void openManualDownload();

  OrvaneButton* primaryButton() const { return primary_; }
  OrvaneButton* cancelButton() const { return cancel_; }
  OrvaneButton* manualButton() const { return manual_; }
  QString statusText() const;
  QString problemText() const;
  UpdateProgressBar* progressBar() const { return bar_; }

 Q_SIGNALS:
  void busyChanged(bool busy);
  // A run ended with the update installed and the app still running.
  void done();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> run();
  void enter(State state, std::optional<UpdateInstallProblem> problem = std::nullopt);
  void refresh();

  UpdateManifest manifest_;
  UpdateScreensDeps deps_;
  State state_ = State::idle;
  std::optional<UpdateInstallProblem> problem_;
  std::optional<UpdateInstallProgress> progress_;
  std::optional<CancelToken> token_;

  ThemedLabel* explain_;
  ThemedLabel* size_;
  ThemedLabel* status_;
  ThemedLabel* failure_;
  UpdateProgressBar* bar_;
  OrvaneButton* primary_;
  OrvaneButton* cancel_;
  OrvaneButton* manual_;
};

// A thin linear progress bar in the brand colour: determinate with a
// fraction, else a sliding indeterminate stripe.
class UpdateProgressBar : public QWidget {
  Q_OBJECT
 public:
  explicit UpdateProgressBar(QWidget* parent = nullptr);
  void setFraction(std::optional<double> fraction);
  std::optional<double> fraction() const { return fraction_; }
  QSize sizeHint() const override { return {240, 6}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  std::optional<double> fraction_;
  int timer_ = 0;
  double phase_ = 0;
};

}  // namespace qiv
