#pragma once

#include "domain/charting/dental_constants.h"
#include "domain/entities/clinical_record.h"
#include "presentation/features/chart/chart_write_report.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QFont>
#include <QPointer>
#include <functional>
#include <map>
#include <optional>

class QLabel;

namespace qiv {

class OdontogramCubit;
class OrvaneButton;

// How a chart write is told to the user from a given screen (the page's
// notices); true when the write is done (saved or unchanged) or the finding
// it was about is off the chart: either way its editor has nothing left to do.
using ChartReporter = std::function<bool(QWidget* from, const ChartWriteOutcome& outcome)>;

// "WHOLE" for a whole-tooth condition; "O" in place of "WHOLE" for a surface
// condition; otherwise the surface as it was.
QString surfaceForCondition(const ToothConditionDef& condition, const QString& surface);
// The tooth's text in every chart title and message: its label in the chosen
// numbering, in Persian digits in a Persian interface.
QString chartToothText(bool fa, int fdi, ToothNumberingSystem numbering);

// A selectable chip of the chart's pickers and filters: an optional dot in
// a colour, then the label; selected chips take the brand tint.
class ChartChip : public QAbstractButton {
  Q_OBJECT
 public:
  ChartChip(const QString& label, std::optional<QColor> dot, QWidget* parent = nullptr);
  void setDot(std::optional<QColor> dot);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  // A tap never changes the chip itself: its host decides what is picked.
  void nextCheckState() override {}

 private:
  std::optional<QColor> dot_;
  // The text's width in the font it was measured in: the wraps ask each
  // chip's size at every width their layouts try.
  mutable QFont measuredFont_;
  mutable QString measuredText_;
  mutable int textWidth_ = -1;
};

// Chips laid out in rows that wrap to the width (8 apart both ways), in the
// reading direction. Its least height is one row of chips: its rows follow
// the width its parents' layouts give it by heightForWidth (box layouts,
// scroll areas), never the width it had when first asked.
class ChipWrap : public QWidget {
  Q_OBJECT
 public:
  explicit ChipWrap(QWidget* parent = nullptr, int hSpacing = 8, int vSpacing = 8);
  void add(QWidget* chip);
  // Places the chips again (after one was shown or hidden).
  void relayout();
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  int arrange(int width, bool place) const;
  std::vector<QWidget*> chips_;
  int hSpacing_;
  int vSpacing_;
};

// The three chip groups of a finding: its condition (the 14 of the
// catalogue), its surface (M, D, O, B, L; hidden for a whole-tooth
// condition) and its status (six). Keeps no picks of its own: the host
// holds them, hears the taps and shows its picks again with setPicks.
class FindingPickers : public QWidget {
  Q_OBJECT
 public:
  explicit FindingPickers(int tooth, QWidget* parent = nullptr);

  void setPicks(const QString& conditionCode, const QString& surface, const QString& status);
  ChartChip* conditionChip(const QString& code) const;
  ChartChip* surfaceChip(const QString& code) const;
  ChartChip* statusChip(const QString& code) const;
  bool showsSurfaces() const;

 Q_SIGNALS:
  void conditionPicked(const QString& code);
  void surfacePicked(const QString& surface);
  void statusPicked(const QString& status);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void retranslate();

  int tooth_;
  std::map<QString, ChartChip*> conditions_, surfaces_, statuses_;
  QLabel* surfaceHeading_;
  QWidget* surfaceRow_;
  QLabel* statusHeading_;
};

// The edit-finding sheet's content: the finding's condition, surface and
// status picked anew and saved as one edit through the chart.
class EditFindingSheet : public QWidget {
  Q_OBJECT
 public:
  EditFindingSheet(OdontogramCubit& cubit, ClinicalRecord record, ToothNumberingSystem numbering, ChartReporter report,
                   QWidget* parent = nullptr);

  FindingPickers* pickers() const { return pickers_; }
  OrvaneButton* saveButton() const { return save_; }
  const QString& condition() const { return condition_; }
  const QString& surface() const { return surface_; }
  const QString& status() const { return status_; }
  // Saves once at a time; the outcome, or none when a save already runs.
  QCoro::Task<std::optional<ChartWriteOutcome>> save();

 Q_SIGNALS:
  // The write is done, or the finding was removed meanwhile: the sheet may close.
  void saved();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void retranslate();
  void refresh();

  OdontogramCubit& cubit_;
  ClinicalRecord record_;
  ToothNumberingSystem numbering_;
  ChartReporter report_;
  QString condition_;
  QString surface_;
  QString status_;
  bool busy_ = false;
  QLabel* title_ = nullptr;
  FindingPickers* pickers_ = nullptr;
  OrvaneButton* save_ = nullptr;
};

// Opens the edit-finding sheet over `parent` for the finding; completes when
// the sheet closes (saved, dragged away or dismissed).
QCoro::Task<> showEditFindingSheet(QWidget* parent, OdontogramCubit& cubit, ClinicalRecord record,
                                   ToothNumberingSystem numbering, ChartReporter report);

}  // namespace qiv
