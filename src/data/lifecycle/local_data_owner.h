#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class Preferences;

enum class LocalDataVerdict { undecided, adopt, keep, wipe, wipeFailed };

// Which clinic the device's local data belongs to, settled each time a
// clinic's session is about to run: unclaimed data is adopted, the same
// clinic's data kept, another clinic's data wiped. At most one resolution
// runs at a time; callers that arrive meanwhile wait for it and look again.
class LocalDataOwner : public QObject {
  Q_OBJECT

 public:
  using WipeAction = std::function<QCoro::Task<>(QString oldOwner, QString newClinicId)>;
  using UnclaimedOwnerReader = std::function<QCoro::Task<std::optional<QString>>(QString clinicId)>;

  static inline const QString kOwnerKey = QStringLiteral("local_data_clinic_id");

  LocalDataOwner(Preferences& prefs, UnclaimedOwnerReader readUnclaimedOwner, WipeAction wipeAction,
                 QObject* parent = nullptr);
  ~LocalDataOwner() override;

  QCoro::Task<LocalDataVerdict> ensureFor(QString clinicId, std::optional<QString> previousOwnerHint = std::nullopt,
                                          bool retryFailed = false);
  static LocalDataVerdict decide(const QString& clinicId, const std::optional<QString>& owner);
  bool failedFor(const QString& clinicId) const { return lastFailedClinic_ == clinicId; }
  // The stored owner; none when absent or unreadable.
  std::optional<QString> owner() const;
  int changes() const { return changes_; }
  std::optional<QString> settledFor() const { return settledFor_; }

  static bool isRealClinicId(const std::optional<QString>& id);

 Q_SIGNALS:
  void changesChanged(int changes);
  // A resolution ended, either way.
  void resolutionEnded();

 private:
  struct Resolution;
  QCoro::Task<LocalDataVerdict> resolve(QString clinicId, std::optional<QString> hint);
  LocalDataVerdict settled(const QString& clinicId, LocalDataVerdict verdict);
  LocalDataVerdict failed(const QString& clinicId);
  void bumpChanges();

  Preferences& prefs_;
  UnclaimedOwnerReader readUnclaimedOwner_;
  WipeAction wipeAction_;
  int changes_ = 0;
  std::optional<QString> settledFor_;
  std::optional<QString> lastFailedClinic_;
  std::shared_ptr<Resolution> inFlight_;
};

}  // namespace qiv
