#pragma once

// The review's rows as an item model: the rows of the plan shown under the
// current filter, one item each, laid out by the review's delegate as they
// come into view. While a new plan is computed the last one stays shown
// (busy); a filter the user picked stays across re-plans, and until then the
// plan's default filter applies.

#include "domain/patients/import/patient_import_types.h"
#include "presentation/features/patients/import/import_row_views.h"

#include <QAbstractListModel>
#include <optional>

namespace qiv {

class AppLocalizations;

class ImportReviewModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role {
    RowRole = Qt::UserRole + 1,  // the file row number
    TitleRole,
    TrailingRole,  // "Row 12" after a name, or empty
    StatusRole,    // ImportRowStatus as int
    StatusTextRole,
    LinesRole,          // QStringList of the lines under the title
    LineTonesRole,      // QList<int> of ImportRowLine::Tone, in step with the lines
    LineCountRole,      // int: how many lines, without their texts (for the row's height)
    AnywayOfferedRole,  // bool
    AnywayOnRole,       // bool
    AnywayKeyRole,      // "import-anyway-<row>"
  };

  explicit ImportReviewModel(QObject* parent = nullptr);
  ~ImportReviewModel() override;

  // The state's plan (none while one is computed), and the review's flags.
  void setPlan(const std::optional<PatientImportPlan>& plan, bool planning, bool showSkipped, bool fullNameMapped);
  // The user's pick; it stays until the review closes.
  void chooseFilter(ImportRowFilter filter);
  void setLocalizations(const AppLocalizations* l10n);

  // The plan on screen: the latest one seen.
  const std::optional<PatientImportPlan>& shownPlan() const { return shown_; }
  bool busy() const { return busy_; }
  // The chosen filter, else the shown plan's default; none without a plan.
  std::optional<ImportRowFilter> filter() const;
  const PatientImportDraft& rowAt(int index) const {
    return std::as_const(shown_)->rows[listsAll_ ? index : listed_[index]];
  }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 Q_SIGNALS:
  void busyChanged(bool busy);

 private:
  void refilter();

  const AppLocalizations* l10n_ = nullptr;
  std::optional<PatientImportPlan> shown_;
  bool busy_ = true;
  bool showSkipped_ = false;
  bool fullNameMapped_ = false;
  std::optional<ImportRowFilter> chosen_;
  // What the listed rows were filtered from, so the same plan and filter are not filtered again.
  std::optional<ImportRowFilter> listedFilter_;
  const void* listedPlan_ = nullptr;
  // The plan's rows under the filter: every row, without a list of them (a
  // large file opens on all its rows, and its review counts none), or these.
  bool listsAll_ = false;
  QList<qsizetype> listed_;
};

}  // namespace qiv
