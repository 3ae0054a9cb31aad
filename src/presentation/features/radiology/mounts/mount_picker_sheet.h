#pragma once

#include "presentation/features/radiology/mounts/mount_common.h"
#include "presentation/features/radiology/mounts/mount_screens.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace qiv {

class GlassSheet;
class ListRow;
class MountWriteGate;
class ThemedLabel;
class ValueWatchBase;

// Which of the patient's mounts a capture fills: the mounts with room,
// newest first, then the full ones (shown, not chosen), then a new mount
// from a layout. A member who may not write sees every row disabled.
class MountPickerSheet : public QWidget {
  Q_OBJECT
 public:
  MountPickerSheet(QString patientId, MountScreenDeps deps, GlassSheet* sheet, QWidget* parent = nullptr);
  ~MountPickerSheet() override;

  MountWriteGate* gate() const { return gate_; }
  // The mount ids of the rows, top to bottom.
  QStringList shownMounts() const { return order_; }
  ListRow* rowOf(const QString& mountId) const { return rows_.value(mountId); }
  ListRow* newMountRow() const { return newMount_; }
  QString viewOnlyText() const;
  QCoro::Task<> createNew();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void render();
  void choose(const QString& mountId);

  QString patientId_;
  MountScreenDeps deps_;
  GlassSheet* sheet_;
  MountWriteGate* gate_ = nullptr;
  std::unique_ptr<ValueWatchBase> filmWatch_;
  std::unique_ptr<ValueWatchBase> mountWatch_;
  std::optional<QSet<QString>> liveIds_;
  QList<RadiographMount> mounts_;
  ThemedLabel* title_ = nullptr;
  ThemedLabel* viewOnly_ = nullptr;
  QVBoxLayout* list_ = nullptr;
  QHash<QString, ListRow*> rows_;
  QStringList order_;
  QHash<QString, bool> enabled_;
  ListRow* newMount_ = nullptr;
};

// Shows the picker over `parent`: the chosen (or newly made) mount's id, or
// none when the sheet is dismissed.
QCoro::Task<std::optional<QString>> showMountPickerSheet(QWidget* parent, QString patientId, MountScreenDeps deps);

}  // namespace qiv
