#pragma once

#include "domain/entities/clinic_settings.h"
#include "presentation/features/onboarding/clinic_setup_services.h"
#include "presentation/features/onboarding/setup_wizard_answers.h"
#include "uikit/router/route.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QSet>
#include <QWidget>
#include <optional>

namespace qiv {

class AuthErrorRow;
class AuthFrame;
class ClinicDetailsFields;
class CurrencySymbolField;
class SettingField;
class OrvaneButton;
class SetupOptionTile;
class SegmentedChoice;
class SetupStepFrame;
class SetupWizardProgress;
class SignUpProgress;
class Spinner;
class TextEditingController;
class ThemedLabel;
struct ClinicDetails;

// The page "/onboarding/setup": the first run of a clinic asks who the
// clinic is and where the user wants to start, and starts everything else on
// defaults (chairs, days, hours, currency, tooth numbering) that the clinic
// settings change later. The form is seeded from the stored settings; what
// the user typed survives settings that arrive later by sync. Finishing
// writes every answer and marks the setup done; the guard then lets the
// member in. "fresh" marks a clinic founded on this device.
class SetupWizardPage : public QWidget, public LeaveGuardedPage {
  Q_OBJECT
 public:
  enum class FirstMove { patient, import, app };

  SetupWizardPage(ClinicSetupServices services, bool fresh, QWidget* parent = nullptr);

  int step() const { return step_; }
  bool saving() const { return saving_; }
  bool fresh() const { return fresh_; }
  std::optional<QString> errorText() const { return errorText_; }
  const QMap<QString, QString>& refusals() const { return refusals_; }
  qint64 chairCount() const { return chairCount_; }
  const QList<QString>& chairNames() const { return chairNames_; }
  const QString& country() const { return country_; }
  const QString& currencySymbol() const { return currencySymbol_; }
  const QString& timezone() const { return defaultTimezone_; }
  CurrencySymbolField* currencyField() const { return currencyField_; }
  SettingField* timezoneField() const { return zoneField_; }
  TextEditingController* controller(const QString& key) const;
  bool detailsComplete() const;
  // "To go on, fill in: …" under a closed Next; empty when nothing is missing.
  QString stillMissingText() const;
  OrvaneButton* nextButton() const { return next_; }
  SetupOptionTile* tile(FirstMove move) const;
  ClinicDetailsFields* fields() const { return fields_; }
  // The owner's answer whether she treats patients herself; null when the
  // wizard does not ask (not the owner, or no team service).
  SegmentedChoice* treatsChoice() const { return treats_; }
  bool ownerTreats() const { return ownerTreats_; }

  SetupWizardAnswers answers() const;
  QCoro::Task<> next();
  QCoro::Task<> finish(FirstMove move);
  void back();
  // What was typed and not saved yet asks before the page closes (a sign-out included).
  QCoro::Task<bool> confirmLeaving() override;
  bool holdsTyping() const { return !unsavedKeys_.isEmpty(); }

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  struct Refused : std::exception {
    QMap<QString, QString> problems;
    explicit Refused(QMap<QString, QString> p) : problems(std::move(p)) {}
  };

  void rebuild();
  void refresh();
  void seed(bool all);
  void resume();
  void onConfig();
  // Keeps the chair names the clinic's appointments use, once they are pulled.
  void resolveChairsInUse();
  QCoro::Task<> readChairsInUse();
  void edited(const QString& key);
  void pickCountry(const QString& code);
  void showCurrency(const QString& symbol);
  void showZone(const QString& zone);
  void showRefused(const QMap<QString, QString>& problems);
  void leaveFinished();
  bool setupFinished() const;
  QCoro::Task<> askToLeave();
  // A save that failed for another reason than a refusal: its sentence, and
  // whether the settings row was not here yet.
  struct SaveFailure {
    QString text;
    bool notReady = false;
  };
  // Saves the answers; a refusal is thrown, any other failure returned.
  QCoro::Task<std::optional<SaveFailure>> persist(SetupWizardAnswers answers, bool firstScreen);
  bool asksWhoTreats() const;
  // Sends the owner's answer; the refusal's sentence when it did not go through.
  QCoro::Task<std::optional<QString>> sendWhoTreats();

  ClinicSetupServices s_;
  bool fresh_;
  int step_ = 0;
  bool saving_ = false;
  std::optional<QString> errorText_;
  bool errorNotReady_ = false;
  QMap<QString, TextEditingController*> text_;
  QString country_;
  qint64 chairCount_ = 2;
  QString currencySymbol_;
  QString defaultTimezone_;
  QString deviceZone_;
  QString provenMobile_;
  TextEditingController* currency_ = nullptr;
  QList<int> workingDays_;
  bool hasBreak_ = false;
  qint64 breakStart_ = 13, breakEnd_ = 16;
  qint64 dayStart_ = 9, dayEnd_ = 18;
  QString toothNumbering_ = QStringLiteral("fdi");
  QString defaultLocale_ = QStringLiteral("en");
  QList<QString> focusCategories_;
  bool billsInsurance_ = false;
  QList<QString> chairNames_;
  std::optional<QSet<QString>> chairsInUse_;
  bool listeningToSync_ = false;
  QSet<QString> editedKeys_;
  QSet<QString> unsavedKeys_;
  std::optional<ClinicSettings> settingsSeen_;
  bool started_ = false;
  QString language_ = QStringLiteral("en");
  QString deviceCountry_;
  QString chairPrefix_;
  bool leaving_ = false;
  bool leaveDialogOpen_ = false;
  QMap<QString, QString> refusals_;
  bool resumed_ = false;
  // Most founders of a dental clinic treat its patients.
  bool ownerTreats_ = true;

  QWidget* ui_ = nullptr;
  AuthFrame* frame_ = nullptr;
  SetupWizardProgress* progress_ = nullptr;
  SignUpProgress* signUpProgress_ = nullptr;
  SetupStepFrame* clinicStep_ = nullptr;
  SetupStepFrame* moveStep_ = nullptr;
  ClinicDetailsFields* fields_ = nullptr;
  QMap<FirstMove, SetupOptionTile*> tiles_;
  Spinner* spinner_ = nullptr;
  AuthErrorRow* error_ = nullptr;
  OrvaneButton* next_ = nullptr;
  ThemedLabel* stillMissing_ = nullptr;
  SegmentedChoice* treats_ = nullptr;
  ClinicDetails details() const;
  OrvaneButton* signOut_ = nullptr;
  CurrencySymbolField* currencyField_ = nullptr;
  SettingField* zoneField_ = nullptr;
};

}  // namespace qiv
