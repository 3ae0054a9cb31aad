/*
 * Holds the latest import plan and offers the rows that pass the current filter as a flat list.
 * setPlan and chooseFilter both end in refilter, which rebuilds the list only when the plan's rows
 * or the filter in force differ from what is listed. Texts are not stored: data builds them for
 * the row it is asked about, through the import_row_views functions, and gives nothing until
 * setLocalizations has supplied a language. Large plans are handed to a worker to be freed, both
 * on replacement and on destruction.
 */
#include "presentation/features/patients/import/import_review_model.h"

#include "core/utils/worker_run.h"
#include "domain/patients/import/patient_import_plan.h"

namespace qiv {

ImportReviewModel::ImportReviewModel(QObject* parent) : QAbstractListModel(parent) {}

ImportReviewModel::~ImportReviewModel() {
  if (shown_) releaseOnWorker(std::move(*shown_));
}

void ImportReviewModel::setLocalizations(const AppLocalizations* l10n) {
  l10n_ = l10n;
  // Texts are made on request, so a new language needs no rebuilding, only a signal that the rows
  // read differently.
  if (rowCount() > 0) Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

void ImportReviewModel::setPlan(const std::optional<PatientImportPlan>& plan, bool planning, bool showSkipped,
                                bool fullNameMapped) {
  if (plan) {
    // The last plan's rows, a large file's hundreds of thousands, are freed on a worker.
    if (shown_ && shown_->rows.constData() != plan->rows.constData()) releaseOnWorker(std::move(*shown_));
    shown_ = plan;
  }
  showSkipped_ = showSkipped;
  const bool mappedChanged = fullNameMapped_ != fullNameMapped;
  fullNameMapped_ = fullNameMapped;
  // Busy also covers a plan that is present while another is computed: its rows stay listed, but
  // flags disables them.
  const bool busy = planning || !plan;
  if (busy != busy_) {
    busy_ = busy;
    Q_EMIT busyChanged(busy_);
  }
  refilter();
  // The mapping changes the rows' lines, not which rows are listed, so refilter may have returned
  // early without telling the views.
  if (mappedChanged && rowCount() > 0) Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

void ImportReviewModel::chooseFilter(ImportRowFilter filter) {
  chosen_ = filter;
  refilter();
}

std::optional<ImportRowFilter> ImportReviewModel::filter() const {
  if (chosen_) return chosen_;
  if (!shown_) return std::nullopt;
  return defaultImportFilter(*shown_, showSkipped_);
}

void ImportReviewModel::refilter() {
  const auto f = filter();
  // The plan's rows are shared between copies of one plan: the same list is the same plan.
  const void* plan = shown_ ? static_cast<const void*>(shown_->rows.constData()) : nullptr;
  // A reset makes views drop their selection and ask for everything again, so an unchanged list is
  // left alone.
  if (plan == listedPlan_ && f == listedFilter_) return;
  beginResetModel();
  listed_.clear();
  // True only with a plan, which is what lets rowCount and rowAt dereference shown_ when it is
  // set.
  listsAll_ = shown_ && f == ImportRowFilter::all;
  if (shown_ && f && !listsAll_) {
    // Read through a const view: the plan's rows are shared and must not be copied.
    const QList<PatientImportDraft>& rows = std::as_const(shown_)->rows;
    listed_.reserve(importFilterCount(*shown_, *f));
    for (qsizetype i = 0; i < rows.size(); ++i)
      if (importRowMatches(rows[i], *f)) listed_.append(i);
  }
  listedPlan_ = plan;
  listedFilter_ = f;
  endResetModel();
}

int ImportReviewModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return int(listsAll_ ? shown_->rows.size() : listed_.size());
}

Qt::ItemFlags ImportReviewModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return busy_ ? Qt::NoItemFlags : Qt::ItemIsEnabled;
}

QVariant ImportReviewModel::data(const QModelIndex& index, int role) const {
  // rowAt checks no range itself, so a stale or foreign row number has to stop here.
  if (!index.isValid() || index.row() >= rowCount() || !l10n_) return {};
  const PatientImportDraft& row = rowAt(index.row());
  switch (role) {
    case RowRole: return row.row;
    case Qt::DisplayRole:
    case TitleRole: return importRowTitle(*l10n_, row);
    case TrailingRole: return importRowTrailingNumber(*l10n_, row).value_or(QString());
    case StatusRole: return int(importRowStatus(row));
    case StatusTextRole:
    case Qt::AccessibleTextRole: return importRowStatusText(*l10n_, importRowStatus(row));
    case LinesRole: {
      // LineTonesRole makes the same call with the same arguments, so text i and tone i belong to
      // one line.
      QStringList lines;
      for (const ImportRowLine& line : importRowLines(*l10n_, row, fullNameMapped_)) lines.append(line.text);
      return lines;
    }
    case LineCountRole: return importRowLineCount(row, fullNameMapped_);
    case LineTonesRole: {
      QVariantList tones;
      for (const ImportRowLine& line : importRowLines(*l10n_, row, fullNameMapped_)) tones.append(int(line.tone));
      return tones;
    }
    case AnywayOfferedRole: return importAnywayOffered(row);
    case AnywayOnRole: return row.importedAnyway;
    case AnywayKeyRole: return QStringLiteral("import-anyway-%1").arg(row.row);
    default: return {};
  }
}

}  // namespace qiv
