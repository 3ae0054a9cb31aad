#pragma once

// How one interview fact reads on the report: the line itself (the value,
// the attribute it belongs to, marks for a warning sign, a disagreement, a
// hedged answer and novelty, the earlier wording of a corrected fact, the
// AI's reading, whether it went into the chart, and a hover card saying
// where it was recorded from); and the block that tells where a fact came
// from (the AI's reading, the question asked, the patient's words, why it
// was asked, what recorded it).

#include "domain/interview/interview_review.h"

#include <QString>
#include <QWidget>
#include <optional>

namespace qiv {

struct InterviewItem;
struct InterviewReportState;

struct ItemLineSpec {
  std::optional<QueueReason> reason;  // why the row stands in the review queue
  std::optional<QString> groupLabel;  // the facts group that holds the row
  bool compact = false;
  bool noveltyShown = false;
  bool readingsShown = false;
};

class ItemLine : public QWidget {
  Q_OBJECT
 public:
  ItemLine(const InterviewItem& item, const ItemLineSpec& spec, bool fa, QWidget* parent = nullptr);
  // The texts of the marks above the line.
  QStringList marks() const;
  // The hover card's lines, as plain text.
  QStringList detailLines() const { return details_; }
  // The line under the value: the earlier wording, then the reading and "in the chart".
  QStringList underLines() const;

 private:
  QStringList details_;
};

class SourceBlock : public QWidget {
  Q_OBJECT
 public:
  SourceBlock(const InterviewItem& item, const InterviewReportState& state, bool fa, QWidget* parent = nullptr);
  // The labelled rows, "label: value".
  QStringList rows() const { return rows_; }
  bool hasReading() const { return reading_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QStringList rows_;
  bool reading_ = false;
};

}  // namespace qiv
