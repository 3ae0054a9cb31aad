#pragma once

#include "domain/entities/radiograph.h"
#include "presentation/features/radiology/mounts/mount_screens.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>
#include <memory>
#include <optional>

class QStackedLayout;
class QVBoxLayout;

namespace qiv {

class PatientTitle;

class AppCard;
class DetailHeader;
class EmptyState;
class ListRow;
class MountWriteGate;
class OrvaneButton;
class ReadOnlyNotice;
class ValueWatchBase;

// A patient's mounts, newest first: each row opens its editor (also for a
// member who may only look); "New mount" makes one from a layout and opens it.
class RadiographMountsPage : public QWidget {
  Q_OBJECT
 public:
  RadiographMountsPage(QString patientId, MountScreenDeps deps, QWidget* parent = nullptr);
  ~RadiographMountsPage() override;

  const QString& patientId() const { return patientId_; }
  MountWriteGate* gate() const { return gate_; }
  bool showsProgress() const;
  bool showsEmpty() const;
  // The mount ids of the rows, top to bottom.
  QStringList shownMounts() const;
  ListRow* rowOf(const QString& mountId) const;
  OrvaneButton* newMountButton() const { return add_; }
  EmptyState* emptyState() const { return empty_; }
  // The view-only line above the rows, empty while the member may write.
  QString viewOnlyText() const;
  // Runs what "New mount" runs; ends once the new editor was asked for.
  QCoro::Task<> create();

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();
  void open(const QString& mountId);

  QString patientId_;
  MountScreenDeps deps_;
  MountWriteGate* gate_ = nullptr;
  std::unique_ptr<ValueWatchBase> filmWatch_;
  std::unique_ptr<ValueWatchBase> mountWatch_;
  std::optional<QSet<QString>> liveIds_;
  std::optional<QList<RadiographMount>> mounts_;
  DetailHeader* header_ = nullptr;
  PatientTitle* patientTitle_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  QWidget* progress_ = nullptr;
  EmptyState* empty_ = nullptr;
  QWidget* list_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  ReadOnlyNotice* viewOnly_ = nullptr;
  QString viewOnlyText_;
  QHash<QString, AppCard*> cards_;
  QHash<QString, ListRow*> tiles_;
  OrvaneButton* add_ = nullptr;
};

}  // namespace qiv
