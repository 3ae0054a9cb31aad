#pragma once

// The waiting room's check-in tablet: staff leave it open on a clinic
// device; an arriving patient types their file number and birth year, and
// the page finds their visit of today and opens its pre-visit interview in
// patient mode, or says to ask reception. It runs in the kiosk scope, in the
// patient's language; staff leave it with the exit code.

#include "domain/interview/exit_code.h"
#include "presentation/features/interview/patient_kiosk_scope.h"
#include "uikit/router/route.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;

namespace qiv {

class AppTextField;
class AppointmentRepository;
class InterviewStarter;
class LanguageToggle;
class PatientBigButton;
class PatientLocaleScope;
class PatientRepository;
class TextEditingController;
struct Appointment;

// Wrong look-ups at the check-in tablet: one count for the process, so a
// new page does not hand a guesser five fresh tries, and apart from the
// staff exit code's, so patients' misses never lock the staff out.
class CheckInLockout : public ExitCodeLockout {
 public:
  // A minute each time: a patient who mistypes is told to wait a minute.
  explicit CheckInLockout(Preferences& store)
      : ExitCodeLockout(store, QStringLiteral("checkIn"), ExitCodeLockout::kLockSeconds) {}
};

struct SelfCheckInServices {
  AppointmentRepository* appointments = nullptr;
  PatientRepository* patients = nullptr;
  InterviewStarter* starter = nullptr;
  KioskServices kiosk;
  // None: the page counts on its own.
  ExitCodeLockout* tries = nullptr;
  std::function<QString()> clinicLocale;
  std::function<DateTime()> now;
  // Opens the interview in patient mode over the tablet and returns once
  // that page closed.
  std::function<QCoro::Task<>(QWidget* from, QString interviewId)> openPatientMode;
  // Staff leave the tablet (after the exit code).
  std::function<void(QWidget* from)> leave;
};

class SelfCheckInPage : public QWidget, public LeaveGuardedPage {
  Q_OBJECT
 public:
  enum class Outcome { none, notFound, ambiguous, blocked, answered, answeredOnPhone };
  static constexpr int kMaxWidth = 520;

  explicit SelfCheckInPage(SelfCheckInServices services, QWidget* parent = nullptr);
  ~SelfCheckInPage() override;

  // Only once staff let the tablet go.
  QCoro::Task<bool> confirmLeaving() override;

  // One search with the typed values (Start, or the birth year's submit key).
  QCoro::Task<> find();

  Outcome outcome() const { return outcome_; }
  bool busy() const { return busy_; }
  std::optional<bool> chosenFa() const { return fa_; }
  bool persian() const;
  AppTextField* fileNumberField() const { return fileField_; }
  AppTextField* birthYearField() const { return yearField_; }
  PatientBigButton* startButton() const { return start_; }
  QLabel* message() const { return message_; }
  LanguageToggle* languageToggle() const { return language_; }
  PatientKioskScope* scope() const { return scope_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCoro::Task<> open(Appointment appointment);
  bool locked() const;
  void applyLanguage();
  void retranslate();
  void refresh();
  void clearFields();

  ExitCodeLockout& tries() const { return s_.tries ? *s_.tries : ownTries_; }
  LockoutTime lockoutNow() const;

  SelfCheckInServices s_;
  mutable ExitCodeLockout ownTries_;
  Outcome outcome_ = Outcome::none;
  bool busy_ = false;
  std::optional<bool> fa_;
  bool leaving_ = false;
  TextEditingController* fileNumber_;
  TextEditingController* birthYear_;
  PatientLocaleScope* locale_ = nullptr;
  PatientKioskScope* scope_ = nullptr;
  QWidget* column_ = nullptr;
  QWidget* staff_ = nullptr;
  LanguageToggle* language_ = nullptr;
  QLabel* wave_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* line_ = nullptr;
  AppTextField* fileField_ = nullptr;
  AppTextField* yearField_ = nullptr;
  QLabel* message_ = nullptr;
  PatientBigButton* start_ = nullptr;
};

}  // namespace qiv
