#pragma once

#include "presentation/features/radiology/mounts/mount_editor_cubit.h"

#include <QHash>
#include <QTimer>
#include <QWidget>

class QLabel;
class QScrollArea;

namespace qiv {

class IconButton;
class RadiographRenderer;
class RadiographThumbnail;
class ThemedLabel;

// One place of a mount on the board: the film stored there fitted inside
// its frame, or "Empty"; the slot's label along the bottom; a menu button in
// the top end corner of a filled slot while the mount can be changed. The
// keyboard reaches every slot in order: Return, Enter or Space taps it, the
// Menu key (or Shift+F10) asks for the menu of a filled one.
class MountSlotView : public QWidget {
  Q_OBJECT
 public:
  MountSlotView(MountSlot slot, RadiographRenderer* renderer, QWidget* parent = nullptr);

  const MountSlot& slot() const { return slot_; }
  void render(const std::optional<Radiograph>& film, bool editable, bool fa);
  const std::optional<Radiograph>& film() const { return film_; }
  RadiographThumbnail* thumbnail() const { return thumbnail_; }
  IconButton* menuButton() const { return menu_; }
  QString labelText() const;
  // The film's mark when its file named another person; empty otherwise.
  QString namedInFileText() const { return named_; }

 Q_SIGNALS:
  void tapped(int index);
  void menuRequested(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void place();
  void showEmpty(bool shown);
  void showMark(bool shown);

  MountSlot slot_;
  RadiographRenderer* renderer_;
  std::optional<Radiograph> film_;
  bool editable_ = false;
  bool fa_ = false;
  // The thumbnail has not ended its first load: the frame shows its sign.
  bool waiting_ = false;
  bool rendered_ = false;
  QString named_;
  RadiographThumbnail* thumbnail_ = nullptr;
  QWidget* empty_ = nullptr;
  QLabel* emptyText_ = nullptr;
  QLabel* label_ = nullptr;
  QLabel* mark_ = nullptr;
  IconButton* menu_ = nullptr;
  QTimer longPress_;
  bool pressHandled_ = false;
};

// The mount's slots laid out left to right on black, in any language: a
// header line with the count and the date, the view-only sentence while the
// mount cannot be changed, a line for each placed film whose file named
// another person (the slot's label and who), and the slot area. It is shown once the
// patient's films are known: a slot without one of them is empty. The unit of the layout is the
// largest that fits, but never under 88 pixels: a layout taller or wider
// than the room scrolls instead.
class MountBoard : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kMinUnit = 88;

  MountBoard(RadiographRenderer* renderer, QWidget* parent = nullptr);

  void render(const MountEditorState& state, bool editable, const QString& viewOnlyText);
  MountSlotView* slotView(int index) const { return slots_.value(index); }
  QList<int> shownSlots() const;
  double unit() const { return unit_; }
  QScrollArea* area() const { return area_; }
  QString headerText() const;
  // The lines naming who the files of placed films named, when not the patient.
  QString namedInFileText() const;

  // The unit for a layout of W by H columns in a room of that size.
  static double unitFor(double layoutWidth, double layoutHeight, QSizeF room);

 Q_SIGNALS:
  void slotTapped(int index);
  void slotMenuRequested(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void relayout();

  RadiographRenderer* renderer_;
  ThemedLabel* header_ = nullptr;
  ThemedLabel* viewOnly_ = nullptr;
  ThemedLabel* named_ = nullptr;
  QScrollArea* area_ = nullptr;
  QWidget* canvas_ = nullptr;
  QString templateId_;
  MountTemplate template_;
  QHash<int, MountSlotView*> slots_;
  double unit_ = 0;
};

}  // namespace qiv
