#pragma once

#include "presentation/features/chart/finding_pickers.h"

#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace qiv {

class ChartWriteRights;
class ListRow;
class OdontogramCubit;
class OrvaneButton;
class ReadOnlyNotice;

// Everything charted on one tooth and the way to chart more: the tooth's
// current findings (each with a status menu and an edit / delete menu) and
// the "Add finding" section, or why the chart can't be changed. Reads and
// writes through the chart's state holder; embedded in the page's pane or
// in a sheet, which closes once an add is done.
class ToothEditor : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    int tooth = 0;
    ToothNumberingSystem numbering = ToothNumberingSystem::fdi;
    bool embedded = true;
    QString initialCondition = QStringLiteral("CARIES");
    QString initialStatus = QStringLiteral("EXISTING");
    // Built once above the title (the 3D chart's tooth card); it reads the
    // editor's picks and follows picksChanged().
    std::function<QWidget*(ToothEditor& editor)> header;
  };
  ToothEditor(OdontogramCubit& cubit, ChartWriteRights& rights, Options options, ChartReporter report,
              QWidget* parent = nullptr);

  int tooth() const { return options_.tooth; }
  bool readOnly() const;
  FindingPickers* pickers() const { return pickers_; }
  OrvaneButton* addButton() const { return add_; }
  // The rows of the tooth's current findings, by record id.
  const std::vector<std::pair<QString, ListRow*>>& rows() const { return rows_; }
  // A row's status and actions menus (none while read-only).
  QMenu* statusMenuOf(const QString& recordId) const;
  QMenu* actionsMenuOf(const QString& recordId) const;
  const QString& condition() const { return condition_; }
  const QString& surface() const { return surface_; }
  const QString& status() const { return status_; }

  // Shows the chart's state and the member's rights as they stand now.
  void refresh() { render(); }

  // One add at a time; none while one runs.
  QCoro::Task<std::optional<ChartWriteOutcome>> add();
  QCoro::Task<ChartWriteOutcome> setStatus(ClinicalRecord record, QString status);
  // Asks first; none when the user keeps the finding.
  QCoro::Task<std::optional<ChartWriteOutcome>> confirmDelete(ClinicalRecord record);

 Q_SIGNALS:
  // An add in a sheet is done: the sheet closes.
  void finished();
  // The condition, surface or status pick changed.
  void picksChanged();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void render();
  void renderRows();
  QString rowsKey() const;

  OdontogramCubit& cubit_;
  ChartWriteRights& rights_;
  Options options_;
  ChartReporter report_;
  QString condition_;
  QString surface_;
  QString status_;
  bool busy_ = false;
  QString shownKey_;

  QLabel* title_;
  QLabel* currentHeading_;
  QWidget* rowsBox_;
  QVBoxLayout* rowsLayout_;
  QWidget* rowsDivider_;
  std::vector<std::pair<QString, ListRow*>> rows_;
  QWidget* addSection_;
  QLabel* addHeading_;
  FindingPickers* pickers_;
  OrvaneButton* add_;
  QWidget* pastNotice_;
  QLabel* pastText_;
  QVBoxLayout* noticeSlot_;
  ReadOnlyNotice* notice_ = nullptr;
  QString noticeText_;
};

// The sentence that says why a chart can't be changed.
// `givesHerselfTheRight`: the owner, told where she takes the right.
QString chartReadOnlyReason(bool fa, bool outOfScope, bool givesHerselfTheRight = false);

}  // namespace qiv
