#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <QString>
#include <optional>

class QWidget;

namespace qiv {

struct FilingPlan;
class OrvaneButton;

// One field of the health form that a filing changes.
struct FilingChange {
  QString label;
  QString before;
  QString after;
  QString takenOff;  // what leaves the record; empty when nothing does
  bool operator==(const FilingChange&) const = default;
};

// The fields the plan's new form version changes against the version before
// it, and the lines it adds to the notes, in the language given.
QList<FilingChange> filingChanges(const FilingPlan& plan, bool fa);

// What a filing will write into the chart, shown before it writes: the new
// health form version field by field, what it takes off the record, the new
// alert flags. It changes nothing itself.
class FilingPreviewDialog : public QDialog {
  Q_OBJECT
 public:
  FilingPreviewDialog(const FilingPlan& plan, QWidget* context);
  OrvaneButton* fileButton() const { return file_; }
  OrvaneButton* cancelButton() const { return cancel_; }
  std::optional<bool> answer() const { return answer_; }

 private:
  OrvaneButton* file_;
  OrvaneButton* cancel_;
  std::optional<bool> answer_;
};

// True for "File", false for "Cancel", none when the dialog went otherwise;
// callers file only on true.
QCoro::Task<std::optional<bool>> showFilingPreview(QWidget* context, FilingPlan plan);

}  // namespace qiv
