#pragma once

// What the consult result pages show of a report: its sections one under
// the other (values as stored, selectable), and a picture of a case, from the
// clinic's storage or from this device's own consult pictures.

#include "domain/consults/consult_reports.h"
#include "uikit/theme/orvane_colors.h"
#include "uikit/theme/orvane_text.h"

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QStackedLayout;

namespace qiv {

class EmptyState;
class ThemedLabel;

// The frame both result pages stand in: the bar (Back, then the page's
// actions at its end), a small spinner while the case is read, "Case not
// found." when there is none, else the page's content.
struct ConsultResultFrame {
  QHBoxLayout* actions = nullptr;
  QStackedLayout* stack = nullptr;
  QWidget* loading = nullptr;
  EmptyState* notFound = nullptr;
  QWidget* content = nullptr;

  static ConsultResultFrame build(QWidget* page, const QString& fallbackRoute, const QString& name, QWidget* content);
  // Words the not-found state and shows what is due; true when it is the content.
  bool show(bool fa, bool loaded, bool found) const;
};

// Plain text that wraps, at the start of the screen's lines (the right in
// Persian) whatever the direction of the text itself.
ThemedLabel* consultText(const QString& text, OrvaneTextStyle OrvaneText::*role, QColor OrvaneColors::*color, bool fa);

// A pathology report: the biopsy and referral chips, the most likely
// diagnosis with its confidence, findings, an impression other than the
// diagnosis, red flags, differential, recommendations and limitations.
class PathologyReportSections : public QWidget {
  Q_OBJECT
 public:
  explicit PathologyReportSections(const PathologyReport& report, QWidget* parent = nullptr);
};

// An etiology report: the referral chip, the most likely cause with a chip of
// its confidence coloured by the word, findings, differential, red flags,
// next steps as recommendations, and limitations.
class SectionedEtiologyReport : public QWidget {
  Q_OBJECT
 public:
  explicit SectionedEtiologyReport(const EtiologyReport& report, QWidget* parent = nullptr);
};

// A consult picture covering its box: a reference beginning with "http" is
// fetched from the clinic's storage; a path is read only when it is one of
// this device's own consult pictures; anything else, or a file that cannot
// be read, shows the image-not-supported icon.
class PathologyImageThumb : public QWidget {
  Q_OBJECT
 public:
  PathologyImageThumb(const QString& reference, int width, int height, QWidget* parent = nullptr);
  // Whether a local picture was read and is shown.
  bool showsLocalPicture() const { return !picture_.isNull(); }
  bool showsPlaceholder() const { return placeholder_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
  bool placeholder_ = false;
};

}  // namespace qiv
