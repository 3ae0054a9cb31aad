#pragma once

#include "presentation/features/insurance/coverage_editor.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>
#include <functional>

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace qiv {

class PatientTitle;

class Database;
class EmptyState;
class ErrorView;
class FamilyRepository;
class LiveTables;
class OrvaneButton;
class PatientCoverageRepository;
class PatientRepository;
class PayerContractRepository;
class ReminderAutomation;
class ThemedLabel;

struct PatientInsuranceDeps {
  PatientCoverageRepository* coverages = nullptr;
  PayerContractRepository* contracts = nullptr;
  PatientRepository* patients = nullptr;
  FamilyRepository* families = nullptr;
  ReminderAutomation* reminders = nullptr;  // none: expiry reminders are not kept
  // A change of the coverages, contracts or household as stored (a pull,
  // another window) reads the page again; none: it is read on opening and
  // after this page's changes only.
  Database* db = nullptr;
  std::function<int()> dayStartHour;
  // Opens a location and completes when its page closes (the router's push by default).
  std::function<QCoro::Task<>(QWidget* context, QString location)> push;
  // Whether the member may open the family page for some patients.
  std::function<bool()> mayOpenFamily;
  // The editor (the coverage editor dialog by default); tests answer it.
  std::function<QCoro::Task<std::optional<PatientCoverage>>(QWidget*, CoverageEditorInput)> edit;
};

// What insurance the patient has ("/patients/:id/insurance"): current and
// past coverages, the household head's family cover, contracts, and the
// editor; each change keeps the coverage's expiry reminder. It shows the
// coverages as stored: another desk's change shows once pulled.
class PatientInsurancePage : public QWidget {
  Q_OBJECT
 public:
  PatientInsurancePage(QString patientId, PatientInsuranceDeps deps, QWidget* parent = nullptr);
  ~PatientInsurancePage() override;

  QCoro::Task<> reload();
  QCoro::Task<> addOrEdit(std::optional<PatientCoverage> existing);
  QCoro::Task<> setActive(PatientCoverage coverage, bool active);
  QCoro::Task<> remove(PatientCoverage coverage);
  QCoro::Task<HouseholdFacts> readFacts();

  bool loading() const { return loading_; }
  // The read failed: the error view with Retry is shown.
  ErrorView* errorView() const { return failed_ ? error_ : nullptr; }
  const QList<PatientCoverage>& coverages() const { return coverages_; }
  const HouseholdFacts& household() const { return facts_; }
  // Each card's lines (current ones, then past ones), chips included.
  QList<QStringList> cardTexts() const { return cardTexts_; }
  QString pastTitle() const;
  OrvaneButton* addButton() const { return add_; }

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();
  QWidget* card(const PatientCoverage& coverage);
  QCoro::Task<> syncReminder(PatientCoverage coverage, std::optional<PatientCoverage> previous);

  QString patientId_;
  PatientInsuranceDeps deps_;
  LiveTables* live_;
  int loads_ = 0;
  QList<PatientCoverage> coverages_;
  QList<PayerContract> contracts_;
  HouseholdFacts facts_;
  QHash<QString, QString> holderNames_;
  bool loading_ = true;
  bool failed_ = false;
  bool pastOpen_ = false;
  ThemedLabel* title_;
  PatientTitle* patientTitle_ = nullptr;
  QStackedLayout* stack_;
  QWidget* progress_;
  ErrorView* error_;
  QScrollArea* scroll_;
  QVBoxLayout* content_;
  EmptyState* empty_;
  OrvaneButton* add_;
  QList<QWidget*> shown_;
  QList<QStringList> cardTexts_;
  QString pastTitle_;
};

}  // namespace qiv
