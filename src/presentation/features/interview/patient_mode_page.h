#pragma once

// The kiosk page on which a patient, or someone answering for them, fills in
// one pre-visit interview: the patient's language over the kiosk scope, a
// top bar with the progress chips and help, the band that says who answers,
// and one screen for the session's step. Staff leave only through the exit
// code and the staff menu; opened from self check-in, the page goes back
// there a minute after the interview ends.

#include "presentation/features/interview/patient_kiosk_scope.h"
#include "presentation/features/interview/patient_session_cubit.h"
#include "uikit/router/route.h"

#include <QWidget>
#include <chrono>
#include <memory>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace qiv {

class PatientLocaleScope;
struct DictationBarDeps;

struct PatientModePageServices {
  std::unique_ptr<PatientSessionCubit> session;
  KioskServices kiosk;
  // What the boxes that may be said are given; none: typed only.
  const DictationBarDeps* dictation = nullptr;
  // Staff leave patient mode (the page was let go first).
  std::function<void()> leave;
  // The device goes back to self check-in; false when it cannot (no
  // check-in page in this build), and patient mode then holds on.
  std::function<bool()> returnToCheckIn;
};

class PatientModePage : public QWidget, public LeaveGuardedPage {
  Q_OBJECT
 public:
  static constexpr std::chrono::seconds kReturnAfter{60};
  static constexpr int kTransitionMs = 280;

  PatientModePage(QString interviewId, bool fromCheckIn, PatientModePageServices services, QWidget* parent = nullptr);
  ~PatientModePage() override;

  // Only once staff let the kiosk go, or it returns to check-in.
  QCoro::Task<bool> confirmLeaving() override;

  PatientSessionCubit& session() const { return *session_; }
  PatientKioskScope* scope() const { return scope_; }
  PatientLocaleScope* localeScope() const { return locale_; }
  // The screen of the current step.
  QWidget* screen() const { return screen_; }
  QString screenKey() const { return key_; }
  QWidget* topBar() const { return top_; }
  QLabel* band() const { return band_; }
  bool returnArmed() const { return bool(returnTimer_); }

  void setLeave(std::function<void()> leave) { services_.leave = std::move(leave); }
  void setReturnToCheckIn(std::function<bool()> back) { services_.returnToCheckIn = std::move(back); }

  QCoro::Task<> openHelp();
  // What to do in an emergency, from the mark at the top bar's start.
  QCoro::Task<> openFirstAid();
  QCoro::Task<> openStaffMenu();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showState(const PatientSessionView& view);
  void rebuildScreen(const PatientSessionView& view);
  void refreshBars(const PatientSessionView& view);
  void refreshScope(const PatientSessionView& view);
  void armReturn(PatientStep step);
  void enter(QWidget* screen);
  void leaveNow();
  bool fa() const;

  QString id_;
  bool fromCheckIn_;
  std::unique_ptr<PatientSessionCubit> session_;
  PatientModePageServices services_;
  PatientLocaleScope* locale_ = nullptr;
  PatientKioskScope* scope_ = nullptr;
  QWidget* top_ = nullptr;
  QHBoxLayout* chips_ = nullptr;
  QLabel* band_ = nullptr;
  QVBoxLayout* body_ = nullptr;
  QWidget* stage_ = nullptr;
  QWidget* screen_ = nullptr;
  QString key_;
  std::optional<bool> asking_;
  std::optional<std::optional<bool>> shownFa_;
  QString askedName_;
  // The furthest of the three parts the pills have shown as current: the
  // assistant's pages start again at the visit's part, and the pills do not
  // step back with them.
  int furthestBlock_ = -1;
  std::optional<PatientStep> lastStep_;
  std::unique_ptr<SyncTimer> returnTimer_;
  bool leaving_ = false;
};

}  // namespace qiv
