#pragma once

#include "domain/entities/clinic_settings.h"
#include "domain/entities/inventory_item.h"
#include "domain/plans/picked_procedure.h"
#include "domain/procedures/procedure_catalog.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QHash>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QVBoxLayout;
class QAbstractButton;

namespace qiv {

class ClinicSettingsRepository;
class WrapLayout;
class InventoryRepository;
class MaterialPickList;
class OrvaneButton;
class Preferences;
class TreatmentMaterialRepository;

inline const QString kProcedureUsagePreference = QStringLiteral("procedure_usage_counts_v1");

struct ProcedurePickerDeps {
  ProcedureCatalog catalog;  // the catalog in force when the sheet opens
  Preferences* preferences = nullptr;
  ClinicSettingsRepository* settings = nullptr;  // none: prices and own services are not stored
  QString clinicId;
  std::function<bool()> canSavePrices;  // the member may change the clinic settings
  std::function<void(const ClinicSettings&)> applySettings;
  TreatmentMaterialRepository* materials = nullptr;  // remembered materials
  InventoryRepository* inventory = nullptr;          // items for the materials list
  std::function<QStringList()> focusCategories;      // the clinic's preferred categories, by name
  std::function<QString(int fdi, bool fa)> toothLabel;
};

// What the detail dialog answers.
struct ProcedureDetailResult {
  Money fee;
  std::vector<int> teeth;       // FDI, upper permanent, upper primary, lower primary, lower permanent
  std::optional<QString> name;  // an own service's name
  std::vector<MaterialPick> materials;
  bool savePrice = false;
};

// The teeth, fee, save-price choice and materials of one procedure, or the
// name and teeth of a service of the user's own (no procedure).
class ProcedureDetailDialog : public QDialog {
  Q_OBJECT
 public:
  struct Inputs {
    std::optional<DentalProcedure> procedure;
    std::optional<Money> storedFee;
    bool fa = false;
    bool canSavePrices = false;
    QString initialName;
  };
  ProcedureDetailDialog(QWidget* parent, Inputs inputs, const ProcedurePickerDeps& deps);

  const std::optional<ProcedureDetailResult>& result() const { return result_; }
  QLineEdit* feeField() const { return fee_; }
  QLineEdit* nameField() const { return name_; }
  QCheckBox* toothSwitch() const { return toothSwitch_; }
  QCheckBox* savePriceBox() const { return savePrice_; }
  QAbstractButton* toothCell(int fdi) const;
  QAbstractButton* primaryToggle() const { return primaryToggle_; }
  OrvaneButton* addButton() const { return add_; }
  // The texts under the fee and at the end (for tests and screen readers).
  QString feeMessage() const;
  QString errorText() const;
  bool saveOffered() const;
  const std::vector<MaterialPick>& materials() const { return materials_; }
  void addMaterial(MaterialPick pick);
  bool prefilled() const { return prefilled_; }
  void submit();

  // The typed fee: empty reads 0; none when it is no amount of 0 or more.
  static std::optional<Money> typedFee(const QString& text);

 private:
  QCoro::Task<> prefillMaterials(QString code);
  void refresh();
  void rebuildMaterials();
  bool toothSpecific() const;
  int count() const;

  Inputs in_;
  const ProcedurePickerDeps& deps_;
  QLineEdit* name_ = nullptr;
  QCheckBox* toothSwitch_ = nullptr;
  QWidget* teethBox_ = nullptr;
  QWidget* primaryRows_ = nullptr;
  QAbstractButton* primaryToggle_ = nullptr;
  QHash<int, QAbstractButton*> cells_;
  QLabel* feeLabel_ = nullptr;
  QLineEdit* fee_ = nullptr;
  QLabel* feeNote_ = nullptr;
  QCheckBox* savePrice_ = nullptr;
  QLabel* fromLastTime_ = nullptr;
  QLabel* materialsNote_ = nullptr;
  MaterialPickList* materialList_ = nullptr;
  QLabel* error_ = nullptr;
  OrvaneButton* add_ = nullptr;
  QSet<int> teeth_;
  std::optional<bool> savePriceChoice_;
  std::vector<MaterialPick> materials_;
  bool prefilled_ = false;
  bool wide_ = false;  // room for one line per arch
  std::optional<ProcedureDetailResult> result_;
};

// The sheet in which procedures become plan lines: the catalog with the
// clinic's fees, search and category chips, the device's frequent ones on
// top, a basket of picks, and on adding it the usage counts, the chosen
// clinic prices and the new own services stored.
class ProcedurePickerSheet : public QWidget {
  Q_OBJECT
 public:
  // `finished` receives the picks when they are added, none when the sheet is closed otherwise.
  ProcedurePickerSheet(ProcedurePickerDeps deps,
                       std::function<void(std::optional<std::vector<PickedProcedure>>)> finished,
                       QWidget* parent = nullptr);

  // ---- for tests and screen readers
  QLineEdit* searchField() const { return search_; }
  QListWidget* list() const { return list_; }
  QAbstractButton* chip(std::optional<ProcedureCategory> category) const;
  OrvaneButton* addButton() const { return add_; }
  QAbstractButton* summaryButton() const { return summary_; }
  const std::vector<std::shared_ptr<PickedProcedure>>& picks() const { return picks_; }
  const QHash<QString, int>& usageCounts() const { return usage_; }
  const ProcedureCatalog& catalog() const { return catalog_; }
  // The procedure codes the list shows, in order (headers as "#" + text).
  QStringList shownRows() const;
  std::optional<Money> feeFor(const QString& code) const;
  // The dialog that a tap opens is shown through this hook (tests answer it).
  std::function<std::optional<ProcedureDetailResult>(ProcedureDetailDialog&)> runDetail;
  std::function<bool(int count)> confirmDiscard;

  QCoro::Task<> openDetail(DentalProcedure procedure);
  QCoro::Task<> openCustom();
  void applyDetail(const DentalProcedure& procedure, const ProcedureDetailResult& result);
  void removePick(const PickedProcedure* pick);
  void requestClose();
  QCoro::Task<> finish();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> loadFresh();
  QCoro::Task<> reviewPicks();
  QCoro::Task<std::optional<ProcedureDetailResult>> askDetail(ProcedureDetailDialog* dialog);
  QCoro::Task<> closeAsked();
  void rebuild();
  QHash<QString, Money> learnedFees() const;
  bool fa() const;

  ProcedurePickerDeps deps_;
  std::function<void(std::optional<std::vector<PickedProcedure>>)> finished_;
  ProcedureCatalog catalog_;
  QHash<QString, int> usage_;
  std::vector<std::shared_ptr<PickedProcedure>> picks_;
  QSet<const PickedProcedure*> priceToSave_;
  std::vector<DentalProcedure> newCustom_;
  std::optional<ProcedureCategory> category_;
  bool finishing_ = false;
  bool done_ = false;

  QLabel* title_ = nullptr;
  QLineEdit* search_ = nullptr;
  WrapLayout* chips_ = nullptr;
  QList<QAbstractButton*> chipButtons_;
  QListWidget* list_ = nullptr;
  QAbstractButton* summary_ = nullptr;
  OrvaneButton* add_ = nullptr;
};

// Opens the picker as a sheet over `parent`; the picks, never empty, or none.
QCoro::Task<std::optional<std::vector<PickedProcedure>>> showProcedurePicker(QWidget* parent, ProcedurePickerDeps deps);

// An amount of the clinic's currency kept left to right inside Persian text
// when its sign is not written in Arabic script.
QString inlineMoney(bool fa, Money amount);

}  // namespace qiv
