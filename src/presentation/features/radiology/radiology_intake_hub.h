#pragma once

#include "data/capture/file_stamp.h"
#include "presentation/features/radiology/radiology_state.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <optional>

namespace qiv {

class RadiologyCubit;

// What every open radiology page shares: the pages in opening order (the
// newest one still open takes the automatic arrivals), the arrivals no page
// took, and the sensor set-up's test files, which no page files. One lives
// in the service registry for the whole program; tests make their own.
class RadiologyIntakeHub : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // The newest page that is neither closed nor closing; none without one.
  RadiologyCubit* topPage() const;
  const QList<QPointer<RadiologyCubit>>& pages() const { return pages_; }
  void addPage(RadiologyCubit* page);
  void removePage(RadiologyCubit* page);

  const QList<PendingArrival>& unfiled() const { return unfiled_; }
  // Merged into the entry of the same film when there is one.
  void stash(const PendingArrival& arrival);
  // Takes out and answers every unfiled arrival the patient has not declined.
  QList<PendingArrival> claimFor(const QString& patientId);

  QHash<QString, std::optional<FileStamp>>& setupTestFiles() { return setupTestFiles_; }

 private:
  QList<QPointer<RadiologyCubit>> pages_;
  QList<PendingArrival> unfiled_;
  QHash<QString, std::optional<FileStamp>> setupTestFiles_;
};

}  // namespace qiv
