#pragma once

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class QWidget;

namespace qiv {

class EmptyState;
class ThemedLabel;
enum class AppIllustrationKind;

// The frame the insurance pages share: the page's title over a stack of the
// first read's spinner, the page's error and a column as wide as the page up
// to 1760 px in a frameless scroll area, holding `lead` (when given), then
// the empty state with its picture. `bottom` leaves room under the column
// (for a floating button).
struct InsurancePageFrame {
  ThemedLabel* title = nullptr;
  QStackedLayout* stack = nullptr;
  QWidget* progress = nullptr;
  QScrollArea* scroll = nullptr;
  QVBoxLayout* content = nullptr;
  EmptyState* empty = nullptr;
};
InsurancePageFrame buildInsurancePageFrame(QWidget* page, QWidget* error, AppIllustrationKind emptyPicture, int bottom,
                                           QWidget* lead = nullptr);

}  // namespace qiv
