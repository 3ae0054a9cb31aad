#pragma once

#include "presentation/features/radiology/mounts/mount_editor_cubit.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>
#include <optional>

class QLabel;

namespace qiv {

class GlassSheet;
class RadiographRenderer;
class ResponsiveGridLayout;
class ThemedLabel;

// The films offered for one slot, in the holder's ranking, as tiles: the
// picture, the film's type, its teeth and date, and the slot it already
// sits in. A tap closes the sheet with that film. It follows the holder's
// state while it is open.
class MountPlaceSheet : public QWidget {
  Q_OBJECT
 public:
  MountPlaceSheet(MountEditorCubit& cubit, int slotIndex, RadiographRenderer* renderer, GlassSheet* sheet,
                  QWidget* parent = nullptr);

  // The film ids of the tiles, in order.
  QStringList shownFilms() const { return order_; }
  QWidget* tileOf(const QString& filmId) const { return tiles_.value(filmId); }
  // The tile's lines of text (type, teeth and date, the slot it sits in).
  QStringList tileTexts(const QString& filmId) const;
  bool showsNothingToPlace() const;
  void choose(const QString& filmId);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void render();

  MountEditorCubit& cubit_;
  int slotIndex_;
  RadiographRenderer* renderer_;
  GlassSheet* sheet_;
  ThemedLabel* title_ = nullptr;
  ThemedLabel* nothing_ = nullptr;
  QWidget* grid_ = nullptr;
  ResponsiveGridLayout* gridLayout_ = nullptr;
  QHash<QString, QWidget*> tiles_;
  QStringList order_;
};

// Shows the sheet; the film chosen, or none when dismissed.
QCoro::Task<std::optional<Radiograph>> showMountPlaceSheet(QWidget* parent, MountEditorCubit& cubit, int slotIndex,
                                                           RadiographRenderer* renderer);

}  // namespace qiv
