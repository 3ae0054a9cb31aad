#pragma once

#include "domain/insurance/coverage_rule.h"
#include "domain/procedures/procedure_catalog.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <optional>

class QCheckBox;
class QPushButton;
class QVBoxLayout;

namespace qiv {

class AppTextField;
class IconButton;
class OrvaneButton;
class TextEditingController;
class ThemedLabel;

// A sheet's content in a scrolling column at most 680 wide, centred.
QWidget* centredSheetColumn(QWidget* sheet, QWidget* content, int windowWidth);

// 100 − value, clamped to 0..100, to four decimals (half away from zero): a
// patient share becomes the insurer's and back.
double otherSharePercent(double value);
// "30%" or "۳۰٪", grouped, at most two decimals.
QString contractSharePercent(bool fa, double value);
// "Insurer 70%, patient 30%" for a patient share of 30.
QString insuranceSplitText(bool fa, double patientShare);
// "Default split", with its split when the contract's share is known.
QString defaultSplitText(bool fa, std::optional<double> defaultShare);
// The one line a rule list shows under a rule's procedure.
QString coverageRuleSummary(const CoverageRule& rule, std::optional<double> defaultShare, bool fa);

// What the rule dialog was given and what was typed into it.
struct CoverageRuleDraft {
  std::optional<CoverageRule> edited;
  QString code;
  bool covered = true;
  QString shareText;
  QString shareOpenedWith;
  QString capText;
};
// The rule a Save makes of the draft, or the two field errors when it makes none.
struct CoverageRuleCheck {
  std::optional<CoverageRule> rule;
  bool shareInvalid = false;
  bool capInvalid = false;
};
CoverageRuleCheck checkCoverageRule(const CoverageRuleDraft& draft);

// One rule: the procedure searched in the catalog (a new rule only), whether
// it is covered, the patient share and the tariff cap. Answers the rule on
// Save, nothing on Cancel.
class CoverageRuleDialog : public QDialog {
  Q_OBJECT
 public:
  CoverageRuleDialog(ProcedureCatalog catalog, std::optional<CoverageRule> edited, std::optional<double> defaultShare,
                     QSet<QString> takenCodes, QWidget* parent = nullptr);

  const std::optional<CoverageRule>& answer() const { return answer_; }
  const std::optional<QString>& chosenCode() const { return code_; }
  // The codes the search offers now, in order.
  QStringList offeredCodes() const;
  void choose(const QString& code);
  AppTextField* searchField() const { return search_; }
  AppTextField* shareField() const { return share_; }
  AppTextField* capField() const { return cap_; }
  QCheckBox* notCoveredBox() const { return notCovered_; }
  QPushButton* saveButton() const { return save_; }
  QString shareHint() const;
  void submit();

 protected:
  // Its texts follow the language it is shown in, also while it is open.
  void changeEvent(QEvent* event) override;

 private:
  void retranslate();
  void showErrors();
  void refresh();
  void refreshResults();
  void refreshHint();

  ProcedureCatalog catalog_;
  std::optional<CoverageRule> edited_;
  std::optional<double> defaultShare_;
  QSet<QString> taken_;
  std::optional<QString> code_;
  QString shareOpenedWith_;
  std::optional<CoverageRule> answer_;
  TextEditingController* searchText_;
  TextEditingController* shareText_;
  TextEditingController* capText_;
  ThemedLabel* title_;
  QWidget* searching_;
  AppTextField* search_;
  QVBoxLayout* results_;
  QList<QWidget*> resultRows_;
  QStringList offered_;
  QWidget* chosen_;
  ThemedLabel* chosenName_;
  IconButton* clearCode_;
  QCheckBox* notCovered_;
  AppTextField* share_;
  AppTextField* cap_;
  bool shareInvalid_ = false;
  bool capInvalid_ = false;
  QPushButton* cancel_;
  QPushButton* save_ = nullptr;
};

// A contract's rule list on a sheet: a working copy of the rules the caller
// gave, a row per rule (its procedure, summary and delete), Add rule and Save.
class CoverageRulesSheet : public QWidget {
  Q_OBJECT
 public:
  CoverageRulesSheet(QList<CoverageRule> rules, ProcedureCatalog catalog, std::optional<double> defaultShare,
                     QWidget* parent = nullptr);

  const QList<CoverageRule>& rules() const { return rules_; }
  // (title, summary) of each row.
  QList<std::pair<QString, QString>> rowTexts() const;
  // Opens the rule dialog for the rule at `index`, or for a new rule.
  QCoro::Task<> addOrEdit(std::optional<int> index);
  void removeAt(int index);
  OrvaneButton* addButton() const { return add_; }
  OrvaneButton* saveButton() const { return save_; }

 Q_SIGNALS:
  // Save: the working list is the answer.
  void saved();

 protected:
  // Its texts follow the language it is shown in, also while it is open.
  void changeEvent(QEvent* event) override;

 private:
  void retranslate();
  void render();

  QList<CoverageRule> rules_;
  ProcedureCatalog catalog_;
  std::optional<double> defaultShare_;
  ThemedLabel* title_;
  ThemedLabel* intro_;
  QVBoxLayout* list_;
  ThemedLabel* none_;
  QList<QWidget*> rows_;
  QList<std::pair<QString, QString>> rowTexts_;
  OrvaneButton* add_;
  OrvaneButton* save_ = nullptr;
};

// Opens the rule list as a sheet over the context's window with the
// contract's default patient share (none when not known); the edited list on
// Save, nothing when dismissed. The clinic's catalog unless one is given.
QCoro::Task<std::optional<QList<CoverageRule>>> showCoverageRulesSheet(
    QWidget* context, std::optional<double> defaultShare, QList<CoverageRule> rules,
    std::optional<ProcedureCatalog> catalog = std::nullopt);

}  // namespace qiv
