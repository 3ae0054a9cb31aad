#pragma once

#include "presentation/features/settings/services_fees.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QCheckBox;
class QStackedWidget;

namespace qiv {

class AppTextField;
class ClinicSession;
struct ClinicSettings;
class OrvaneButton;
class ResponsiveGrid;
class SerialTasks;
class TextEditingController;
class ThemedLabel;
template <typename T>
class ValueWatch;

// One category of the price list: its label and a row per procedure with
// the name (in its own writing direction), the fee at the end and, for the
// clinic's own services, a menu. Drawn as one widget.
class ServiceFeeBlock : public QWidget {
  Q_OBJECT
 public:
  struct Row {
    DentalProcedure procedure;
    // The fee as money text, or none for "No fee set".
    std::optional<QString> fee;
  };
  explicit ServiceFeeBlock(QWidget* parent = nullptr);
  void set(const QString& label, const QList<Row>& rows, bool fa);
  const QString& label() const { return label_; }
  const QList<Row>& rows() const { return rows_; }
  // The row of the code, -1 when it is not shown here.
  int indexOf(const QString& code) const;
  QRect rowRect(int index) const;
  // The menu's button of a row of the clinic's own, empty for the others.
  QRect menuRect(int index) const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {200, sizeHint().height()}; }

 Q_SIGNALS:
  void rowTapped(const QString& code);
  void menuRequested(const QString& code, const QPoint& globalPos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  int rowAt(const QPoint& pos) const;
  QString label_;
  QList<Row> rows_;
  bool fa_ = false;
  int hovered_ = -1;
};

// The fee of one procedure: an amount in the clinic's currency, empty for no
// fee. Submitting a text that is no fee keeps the dialog open with an error.
class FeeDialog : public QDialog {
  Q_OBJECT
 public:
  FeeDialog(const QString& procedureName, const QString& feeText, const FeeFieldAffixes& affixes, bool fa,
            QWidget* parent = nullptr);
  AppTextField* field() const { return field_; }
  OrvaneButton* saveButton() const { return save_; }
  OrvaneButton* cancelButton() const { return cancel_; }
  bool invalid() const { return invalid_; }
  // The fee once saved (0: no fee).
  std::optional<Money> fee() const { return fee_; }
  void submit();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool fa_;
  TextEditingController* ctrl_;
  AppTextField* field_;
  OrvaneButton* save_;
  OrvaneButton* cancel_;
  bool invalid_ = false;
  std::optional<Money> fee_;
};

// A service of the clinic's own, new or edited: its name, its fee and
// whether it asks for a tooth number.
class CustomServiceDialog : public QDialog {
  Q_OBJECT
 public:
  struct Result {
    QString name;
    Money fee;
    bool toothSpecific = false;
  };
  CustomServiceDialog(bool isNew, const QString& name, const QString& feeText, bool toothSpecific,
                      const FeeFieldAffixes& affixes, bool fa, QWidget* parent = nullptr);
  AppTextField* nameField() const { return name_; }
  AppTextField* feeField() const { return feeField_; }
  QCheckBox* toothBox() const { return tooth_; }
  OrvaneButton* saveButton() const { return save_; }
  OrvaneButton* cancelButton() const { return cancel_; }
  bool nameMissing() const { return nameMissing_; }
  bool feeInvalid() const { return feeInvalid_; }
  const std::optional<Result>& result() const { return result_; }
  void submit();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool isNew_;
  bool fa_;
  TextEditingController* nameCtrl_;
  TextEditingController* feeCtrl_;
  AppTextField* name_;
  AppTextField* feeField_;
  QCheckBox* tooth_;
  OrvaneButton* save_;
  OrvaneButton* cancel_;
  bool nameMissing_ = false;
  bool feeInvalid_ = false;
  std::optional<Result> result_;
};

struct ServicesFeesPageServices {
  ClinicSettingsRepository* repository = nullptr;
  ClinicSession* session = nullptr;
  // The one the app prices with; the page starts from its catalog and hands
  // it every row it writes.
  ClinicConfig* config = nullptr;
};

// "Services & fees" ("/admin/services"): the procedure catalog by category
// with the clinic's fee of each; a tap sets or clears a fee, the clinic's own
// services are added, edited and deleted here. Every change is a write of
// the clinic's settings row, queued behind the page's earlier ones and
// applied to the row as stored; who may write is the store's to decide. The
// list shows the row as stored: another desk's change shows once pulled.
class ServicesFeesPage : public QWidget {
  Q_OBJECT
 public:
  explicit ServicesFeesPage(ServicesFeesPageServices services, QWidget* parent = nullptr);
  ~ServicesFeesPage() override;

  bool loading() const { return loading_; }
  const ProcedureCatalog& catalog() const { return catalog_; }
  AppTextField* searchField() const { return search_; }
  OrvaneButton* addButton() const { return add_; }
  // The shown block of the category, or null.
  ServiceFeeBlock* block(ProcedureCategory category) const;
  QList<ServiceFeeBlock*> shownBlocks() const;

  // What a tap on a row, the add button and the menu of a service start.
  QCoro::Task<> editFee(DentalProcedure procedure);
  QCoro::Task<> editCustom(std::optional<DentalProcedure> existing);
  QCoro::Task<> deleteCustom(DentalProcedure procedure);
  // Queues the edit behind every earlier one of this page; true once written
  // (or found to change nothing). A failure shows its notice while the page
  // is shown.
  QCoro::Task<bool> editCatalog(CatalogEdit edit);

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // What a write needs, held by the write itself.
  struct WriteContext {
    std::shared_ptr<SerialTasks> writes;
    ClinicSettingsRepository* repository = nullptr;
    ClinicConfig* config = nullptr;
    QString clinicId;
  };
  WriteContext writeContext() const;
  static QCoro::Task<bool> runEdit(WriteContext context, QPointer<ServicesFeesPage> page, CatalogEdit edit);
  QCoro::Task<> load();
  // Shows the catalog of the row as the watch last read it, once no write of
  // this page is under way (each write shows the row it stored).
  void followStored();
  void retext();
  void render();
  void openMenu(const QString& code, const QPoint& globalPos);
  bool fa() const;

  ServicesFeesPageServices services_;
  ProcedureCatalog catalog_;
  bool loading_ = true;
  // Shared with the writes under way, which run on when the page closes.
  std::shared_ptr<SerialTasks> writes_;
  std::unique_ptr<ValueWatch<std::optional<ClinicSettings>>> stored_;
  int writing_ = 0;
  bool storedChanged_ = false;
  QStackedWidget* stack_;
  ThemedLabel* intro_;
  TextEditingController* searchText_;
  AppTextField* search_;
  ResponsiveGrid* grid_;
  QHash<int, ServiceFeeBlock*> blocks_;
  OrvaneButton* back_;
  OrvaneButton* add_;
};

}  // namespace qiv
