#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

namespace qiv {

struct OrvaneColors;

// One small decorative scene per subject of an empty state, in this order.
enum class AppIllustrationKind {
  treatmentPlan,
  supplies,
  patients,
  selectPatient,
  noResults,
  waitlist,
  family,
  team,
  devices,
  schedule,
  allClear,
  reminders,
  birthdays,
  toothChart,
  notes,
  consent,
  prescriptions,
  documents,
  timeline,
  communication,
  imaging,
  aiAnalysis,
  ledger,
  labCases,
  audit,
  reports,
  bookingLink,
  error
};
constexpr int kAppIllustrationKindCount = 28;

// The 17 colours the scenes paint with, made from the design colours; a
// colour "at alpha a" has its alpha replaced by a.
struct IllustrationPalette {
  QColor blob, blobDot, surface, outline, brand, gold, textLine, ink, brandSoft, goldDeep, strike, canvas, faint, film,
      onFilm, paper, shade;
  static IllustrationPalette of(const OrvaneColors& colors, bool dark);
};

// Paints a scene in its 220 × 180 scene space stretched to the given size.
void paintIllustration(QPainter& p, AppIllustrationKind kind, const IllustrationPalette& palette, QSizeF size);

// A decorative picture painted in code from the theme's colours: `width`
// wide and 0.82 × `width` high, never mirrored, hidden from screen readers.
class AppIllustration : public QWidget {
  Q_OBJECT
 public:
  explicit AppIllustration(AppIllustrationKind kind, int width = 220, QWidget* parent = nullptr);
  AppIllustrationKind kind() const { return kind_; }
  QSizeF paintedSize() const { return {double(width_), width_ * 0.82}; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  AppIllustrationKind kind_;
  int width_;
};

}  // namespace qiv
