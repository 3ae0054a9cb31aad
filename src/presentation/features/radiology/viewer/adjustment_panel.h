#pragma once

#include "presentation/features/radiology/viewer/radiograph_viewer_cubit.h"

#include <QWidget>
#include <functional>

class QLabel;
class QSlider;
class QVBoxLayout;

namespace qiv {

class OrvaneButton;

// A slider with two thumbs over a range of whole numbers: the exposure
// window of a 16-bit film. Dragging a thumb, or the keys on the focused one,
// moves it; the thumbs may meet but not cross.
class RangeSlider : public QWidget {
  Q_OBJECT
 public:
  explicit RangeSlider(QWidget* parent = nullptr);
  void setBounds(double lowest, double highest);
  void setValues(double low, double high);
  double low() const { return low_; }
  double high() const { return high_; }
  double lowest() const { return lowest_; }
  double highest() const { return highest_; }
  // The centre of a thumb in widget pixels (tests drive the thumbs by mouse).
  QPointF thumbCentre(bool high) const;
  QSize sizeHint() const override { return {240, 32}; }

 Q_SIGNALS:
  void moved(double low, double high);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  double valueAt(double x) const;
  double xOf(double value) const;
  void moveThumb(bool high, double value);
  double lowest_ = 0, highest_ = 1, low_ = 0, high_ = 1;
  std::optional<bool> dragging_;  // true: the high thumb
  bool focusHigh_ = false;
};

// A tone control: the label, a continuous slider (through ln and exp for a
// log scale), and a button with the value that resets it to neutral.
class ToneSlider : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSteps = 1000;
  struct Spec {
    double min = 0, max = 1, neutral = 0;
    bool logScale = false;
    std::function<QString(double)> format;
    std::function<void(double)> onChanged;
  };
  ToneSlider(Spec spec, QWidget* parent = nullptr);
  void setLabel(const QString& label, bool fa);
  void setValue(double value);
  QSlider* slider() const { return slider_; }
  OrvaneButton* resetButton() const { return reset_; }
  // The slider's position for a value, and back.
  int positionFor(double value) const;
  double valueAt(int position) const;

 private:
  Spec spec_;
  double value_ = 0;
  bool setting_ = false;
  QLabel* label_;
  QSlider* slider_;
  OrvaneButton* reset_;
  QString resetTip_;
};

// The panel with which a film's look is changed: the window of a 16-bit
// film, the presets, brightness, contrast, gamma, sharpening, inversion,
// equalisation, turns, mirrors and a reset with undo. Every control calls
// the holder at once; the holder saves when the member may write.
class AdjustmentPanel : public QWidget {
  Q_OBJECT
 public:
  explicit AdjustmentPanel(RadiographViewerCubit& cubit, QWidget* parent = nullptr);

  RangeSlider* window() const { return window_; }
  QLabel* windowReadout() const { return readout_; }
  OrvaneButton* autoWindow() const { return autoWindow_; }
  QList<OrvaneButton*> presets() const { return presets_; }
  QList<ToneSlider*> tones() const { return tones_; }
  QList<OrvaneButton*> buttons() const { return buttons_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void onState(const RadiographViewerState& state);
  void retranslate();
  RadiographViewerCubit& cubit_;
  QWidget* windowBlock_;
  QLabel* windowCaption_;
  OrvaneButton* autoWindow_;
  RangeSlider* window_;
  QLabel* readout_;
  QLabel* presetsCaption_;
  QList<OrvaneButton*> presets_;
  QList<ToneSlider*> tones_;
  QList<OrvaneButton*> buttons_;
};

// "Level 2,000 · Width 2,001" for the window 1000..3001.
QString windowReadoutText(int low, int high, bool fa);
// The window the block shows and the slider's bounds, for a 16-bit film.
struct WindowBlockValues {
  int low = 0, high = 1, lowest = 0, highest = 1;
};
WindowBlockValues windowBlockValues(const ImageAdjustments& adjustments, const RasterPtr& source);
// Resets the tone (turns, mirrors and window stay) and offers an undo when anything changed.
void resetToneWithUndo(QWidget* context, RadiographViewerCubit& cubit);

}  // namespace qiv
