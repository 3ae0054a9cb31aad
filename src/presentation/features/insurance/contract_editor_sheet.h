#pragma once

#include "domain/entities/ledger_entry.h"
#include "domain/insurance/coverage_rule.h"
#include "uikit/feedback/changed_elsewhere_note.h"
#include "uikit/feedback/fresh_values.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QRadioButton;

namespace qiv {

class AppTextField;
class ListRow;
class OrvaneButton;
class TextEditingController;
class ThemedLabel;

// The contract editor's name of a column, for a value refused as changed elsewhere.
ChangedElsewhereNote::FieldName contractFieldName();
// The title of an insurer the clinic names itself.
QString otherInsurerLabel(bool fa);

// The terms of one contract on a sheet: the name and kind of an insurer the
// clinic names itself, the patient share, default ceiling, referral, the
// coverage rules (their own sheet) and notes. Stores nothing.
class ContractEditorSheet : public QWidget {
  Q_OBJECT
 public:
  ContractEditorSheet(PayerContract contract, bool customName, QWidget* parent = nullptr);

  // The share field as a number in 0..100 (empty is 0), else none.
  std::optional<double> typedShare() const;
  const QList<CoverageRule>& rules() const { return rules_; }
  // Checks the fields and, when they pass, emits `saved` with the contract.
  void submit();
  // Shows a save refused because a value the member changed was also changed
  // on another device: the fresh value under its field, the typing kept.
  // False for another failure.
  bool showRefusal(const std::exception_ptr& error);
  QCoro::Task<> editRules();
  QString rulesSummary() const;

  AppTextField* nameField() const { return name_; }
  AppTextField* shareField() const { return share_; }
  AppTextField* ceilingField() const { return ceiling_; }
  AppTextField* notesField() const { return notes_; }
  QCheckBox* referralBox() const { return referral_; }
  QRadioButton* basicChoice() const { return basic_; }
  QRadioButton* supplementaryChoice() const { return supplementary_; }
  ListRow* rulesRow() const { return rulesRow_; }
  OrvaneButton* saveButton() const { return save_; }

  // Opens the rule list; the rules sheet by default.
  std::function<QCoro::Task<std::optional<QList<CoverageRule>>>(QWidget*, std::optional<double>, QList<CoverageRule>)>
      openRules;

 Q_SIGNALS:
  void saved(const PayerContract& contract);

 protected:
  // Its texts follow the language it is shown in, also while it is open.
  void changeEvent(QEvent* event) override;

 private:
  void retranslate();
  void showErrors();
  void refreshShareHint();
  void refreshRules();

  PayerContract contract_;
  bool customName_;
  QString kind_;
  QList<CoverageRule> rules_;
  TextEditingController* nameText_;
  TextEditingController* shareText_;
  TextEditingController* ceilingText_;
  TextEditingController* notesText_;
  ThemedLabel* title_;
  AppTextField* name_ = nullptr;
  QRadioButton* basic_ = nullptr;
  QRadioButton* supplementary_ = nullptr;
  AppTextField* share_;
  AppTextField* ceiling_;
  QCheckBox* referral_;
  ListRow* rulesRow_;
  QLabel* rulesChevron_;
  ThemedLabel* rulesCount_;
  AppTextField* notes_;
  // The problems Save found, kept to be said again in another language.
  bool nameMissing_ = false;
  bool shareInvalid_ = false;
  bool ceilingInvalid_ = false;
  OrvaneButton* save_ = nullptr;
  FreshValues* fresh_ = nullptr;
};

// Stores the contract the member saved over the one the editor opened (with
// the values a refused save showed since).
using ContractSave = std::function<QCoro::Task<SaveFailure>(PayerContract edited, PayerContract opened)>;

// Opens the editor as a sheet over the context's window; the edited contract
// on Save, nothing when dismissed. With `save`, the sheet stays open while it
// stores, and a refused save is shown on it, the member's typing kept.
QCoro::Task<std::optional<PayerContract>> showContractEditor(QWidget* context, PayerContract contract, bool customName,
                                                             ContractSave save = {});

}  // namespace qiv
