#pragma once

#include "presentation/features/claim/claim_builder_form.h"
#include "uikit/feedback/fresh_values.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QListView>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace qiv {

class AppTextField;
class IconButton;
class InsuranceEstimateCard;
class OrvaneButton;
class TextEditingController;
class ThemedLabel;

// The charged work by day: a header row per day, then its charges.
class ClaimSourceModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { headerRole = Qt::UserRole + 1, detailsRole, amountRole, noteRole, onClaimRole, sourceIdRole };
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // Rows that keep their places are changed in place; otherwise the list is laid anew.
  void setRows(QList<ClaimSourceRow> rows);
  const QList<ClaimSourceRow>& rows() const { return rows_; }

 private:
  QList<ClaimSourceRow> rows_;
};

// The list of charged work: painted rows, and a tap on a row's add button asks for its charge.
class ClaimSourceList : public QListView {
  Q_OBJECT
 public:
  explicit ClaimSourceList(QWidget* parent = nullptr);
  // The add button of a row, in the view's coordinates.
  QRect buttonRect(const QModelIndex& index) const;
  // As tall as its rows, so the page scrolls it with everything else.
  void fitHeight();

 Q_SIGNALS:
  void addRequested(const QString& sourceId);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// A line typed by hand: code, description, fee and tooth.
class ClaimCustomLineDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ClaimCustomLineDialog(QWidget* parent = nullptr);
  const std::optional<ClaimProcedure>& answer() const { return answer_; }
  AppTextField* codeField() const { return code_; }
  AppTextField* descriptionField() const { return description_; }
  AppTextField* feeField() const { return fee_; }
  AppTextField* toothField() const { return tooth_; }
  void submit();

 private:
  bool fa_;
  TextEditingController* codeText_;
  TextEditingController* descriptionText_;
  TextEditingController* feeText_;
  TextEditingController* toothText_;
  AppTextField* code_;
  AppTextField* description_;
  AppTextField* fee_;
  AppTextField* tooth_;
  std::optional<ClaimProcedure> answer_;
};

// Stores a claim over the one its editor opened (with the values a refused
// save showed since; none for a new claim).
using ClaimSave = std::function<QCoro::Task<SaveFailure>(InsuranceClaim claim, std::optional<InsuranceClaim> opened)>;

struct ClaimBuilderDeps {
  // The reads of the page's one load.
  std::function<QCoro::Task<ClaimBuilderLoaded>(QString patientId, std::optional<InsuranceClaim> edited)> load;
  // Closes the page with its claim (none: left without saving); the router's pop by default.
  std::function<void(QWidget* page, std::optional<InsuranceClaim>)> finish;
  // Stores the claim while the page stays open; none: the page hands its
  // claim over unstored. A refusal of a value changed on another device is
  // shown on the page; after another failure it closes.
  ClaimSave save;
  // The date picker (the booking one by default).
  std::function<QCoro::Task<std::optional<DateTime>>(QWidget*, DateTime initial)> pickDate;
  // The custom line dialog (the page's own by default).
  std::function<QCoro::Task<std::optional<ClaimProcedure>>(QWidget*)> customLine;
  std::optional<ProcedureCatalog> catalog;
};

// Composes one claim of one patient from the patient's charged work or typed
// lines, with the insurer, member and referral, the two dates and the
// estimate of the selected coverage's contract; stores nothing and hands the
// claim to the page that opened it. Loads once; every edit recomputes in memory.
class ClaimBuilderPage : public QWidget {
  Q_OBJECT
 public:
  ClaimBuilderPage(QString patientId, std::optional<InsuranceClaim> edited, ClaimBuilderDeps deps,
                   QWidget* parent = nullptr);

  ClaimBuilderForm& form() { return form_; }
  const ClaimBuilderForm& form() const { return form_; }
  // Recomputes what the page shows from the form and updates it in place.
  void refresh();
  QCoro::Task<> load();
  void save();
  void choosePayer(const QString& key);
  void addSource(const QString& sourceId);
  void removeLine(int index);
  QCoro::Task<> addCustomLine();
  QCoro::Task<> pickClaimDate();
  QCoro::Task<> pickDateOfService();

  QString titleText() const;
  QComboBox* payerField() const { return payer_; }
  AppTextField* memberField() const { return member_; }
  AppTextField* insurerNameField() const { return insurerName_; }
  AppTextField* referralNumberField() const { return referralNumber_; }
  AppTextField* referralCapField() const { return referralCap_; }
  IconButton* saveButton() const { return save_; }
  OrvaneButton* customLineButton() const { return customLine_; }
  OrvaneButton* claimDateButton() const { return claimDate_; }
  OrvaneButton* serviceDateButton() const { return serviceDate_; }
  ClaimSourceList* sourceList() const { return sourceList_; }
  ClaimSourceModel* sourceModel() const { return sourceModel_; }
  InsuranceEstimateCard* estimateCard() const { return estimate_; }
  QString totalText() const;
  QString clearWarning() const;
  // Each line as shown: title, details, fee and its flags.
  QList<ClaimLineRow> shownLines() const { return shownLines_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void relabel();
  void refreshLines();
  void syncField(AppTextField* field, const QString& text);
  QCoro::Task<> store(InsuranceClaim claim);

  ClaimBuilderDeps deps_;
  ClaimBuilderForm form_;
  // The claim as the page opened it, with the values a refused save showed since.
  std::optional<InsuranceClaim> opened_;
  FreshValues* fresh_ = nullptr;
  bool fa_;
  TextEditingController* insurerNameText_;
  TextEditingController* memberText_;
  TextEditingController* referralNumberText_;
  TextEditingController* referralCapText_;
  ThemedLabel* title_;
  IconButton* save_;
  OrvaneButton* back_;
  ThemedLabel* note_;
  QLabel* payerLabel_;
  QComboBox* payer_;
  QList<ClaimPayerItem> payerItems_;
  AppTextField* member_;
  AppTextField* insurerName_;
  QWidget* referralRow_;
  AppTextField* referralNumber_;
  AppTextField* referralCap_;
  OrvaneButton* claimDate_;
  OrvaneButton* serviceDate_;
  ThemedLabel* linesTitle_;
  QVBoxLayout* lineBox_;
  QList<QWidget*> lineWidgets_;
  QList<ClaimLineRow> shownLines_;
  ThemedLabel* noLines_;
  OrvaneButton* customLine_;
  ThemedLabel* total_;
  InsuranceEstimateCard* estimate_;
  ThemedLabel* clear_;
  ThemedLabel* pickTitle_;
  ThemedLabel* pickHint_;
  QWidget* loadingSources_;
  ThemedLabel* noSources_;
  ClaimSourceModel* sourceModel_;
  ClaimSourceList* sourceList_;
};

// Pushes the builder over the context's page and completes with its claim
// (stored through `deps.save` when given), or none when the user left it.
QCoro::Task<std::optional<InsuranceClaim>> pushClaimBuilder(QWidget* context, QString patientId,
                                                            std::optional<InsuranceClaim> edited,
                                                            ClaimBuilderDeps deps);

}  // namespace qiv
