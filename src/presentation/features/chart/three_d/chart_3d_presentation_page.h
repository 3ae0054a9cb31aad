#pragma once

// The planned work shown to the patient, tooth by tooth, on the 3D teeth: a
// header with the patient's name, a large 3D view and a strip of plan cards.
// Cards are stepped through by hand or by a timed tour, each flying the
// camera to its tooth; Before / After shows the chart now or once the work
// is done, and the view can be shared as a PNG.

#include "domain/charting/chart_presentation.h"
#include "domain/charting/tooth_numbering.h"
#include "presentation/features/chart/three_d/plan_share.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVariantAnimation;

namespace qiv {

class Chart3DController;
class Chart3DView;
class ChartChip;
class IconButton;
class OrvaneButton;
class SyncTimer;
class SyncTimers;
class PlanCardTile;

struct Chart3DPresentationInputs {
  std::vector<ClinicalRecord> records;
  bool primary = false;
  ToothNumberingSystem numbering = ToothNumberingSystem::fdi;
  std::optional<QString> title;  // the patient's name
};

struct Chart3DPresentationDeps {
  std::shared_ptr<AppShareDir> shareDir;  // none: sharing says it can't
  std::shared_ptr<FileShare> share;
  SyncTimers* timers = nullptr;  // the tour's clock; none: Qt's
};

class Chart3DPresentationPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTourMs = 4000;
  static constexpr int kCardWidth = 264;
  static constexpr int kStripScrollMs = 250;
  static constexpr double kFit = 4.2;
  static constexpr int kShareWidth = 1600;

  Chart3DPresentationPage(Chart3DPresentationInputs inputs, Chart3DPresentationDeps deps,
                          std::function<void()> onExit = {}, QWidget* parent = nullptr);
  ~Chart3DPresentationPage() override;

  // Over `from`'s window until it is closed (Escape or the close button).
  static QCoro::Task<> route(QWidget* from, Chart3DPresentationInputs inputs, Chart3DPresentationDeps deps);

  const std::vector<PlanCard>& cards() const { return cards_; }
  std::optional<int> current() const { return current_; }
  std::optional<int> selectedTooth() const { return selected_; }
  bool showAfter() const { return showAfter_; }
  bool touring() const { return tour_ != nullptr; }
  bool busy() const { return busy_; }
  Chart3DController& controller() { return *controller_; }
  Chart3DView* view() const { return view_; }
  OrvaneButton* shareButton() const { return share_; }
  OrvaneButton* resetButton() const { return reset_; }
  IconButton* closeButton() const { return close_; }
  ChartChip* beforeChip() const { return before_; }
  ChartChip* afterChip() const { return after_; }
  OrvaneButton* tourButton() const { return tourButton_; }
  IconButton* previousButton() const { return previous_; }
  IconButton* nextButton() const { return next_; }
  QWidget* cardTile(int index) const;
  QLabel* emptyText() const { return empty_; }
  QScrollArea* strip() const { return strip_; }

  void showCard(int index);
  void next();
  void previous();
  void toggleTour();
  void setShowAfter(bool after);
  void onTooth(int tooth);
  void exit();
  // Writes the view as a PNG into the share folder and hands it over; the
  // file's path, none when nothing was shared.
  QCoro::Task<std::optional<QString>> share();

 Q_SIGNALS:
  void shareFailed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  void retranslate();
  void render();
  void layoutStrip();
  void scrollToCard(int index);

  Chart3DPresentationInputs in_;
  Chart3DPresentationDeps deps_;
  std::function<void()> onExit_;
  std::unique_ptr<Chart3DController> controller_;
  std::vector<PlanCard> cards_;
  std::shared_ptr<const std::vector<ClinicalRecord>> before_records_;
  std::shared_ptr<const std::vector<ClinicalRecord>> after_records_;
  bool showAfter_ = false;
  std::optional<int> current_;
  std::optional<int> selected_;
  std::unique_ptr<SyncTimer> tour_;
  std::unique_ptr<SyncTimers> ownTimers_;
  bool busy_ = false;
  int cardWidth_ = kCardWidth;

  IconButton* close_ = nullptr;
  QLabel* heading_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QWidget* switchBox_ = nullptr;
  QHBoxLayout* headerRow_ = nullptr;
  QWidget* switchLine_ = nullptr;
  ChartChip* before_ = nullptr;
  ChartChip* after_ = nullptr;
  OrvaneButton* reset_ = nullptr;
  OrvaneButton* share_ = nullptr;
  Chart3DView* view_ = nullptr;
  QWidget* stripRow_ = nullptr;
  IconButton* previous_ = nullptr;
  IconButton* next_ = nullptr;
  OrvaneButton* tourButton_ = nullptr;
  QScrollArea* strip_ = nullptr;
  QWidget* stripContent_ = nullptr;
  std::vector<PlanCardTile*> tiles_;
  QLabel* empty_ = nullptr;
  QLabel* shareError_ = nullptr;
  QVariantAnimation* scroll_ = nullptr;
};

}  // namespace qiv
