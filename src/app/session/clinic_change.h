#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>

namespace qiv {

class ServiceRegistry;
class SessionServices;

// The local database holds one clinic's data at a time. This notices that
// the signed-in session moved to another clinic while the session services
// run, and restarts them; the restart hands the new clinic to the local data
// owner, which wipes the old clinic's data through the wipe action below.
class ClinicChange : public QObject {
  Q_OBJECT
 public:
  ClinicChange(ServiceRegistry& registry, SessionServices& services, QObject* parent = nullptr);

  // Runs on every change of the clinic session's revision.
  void onClinicIdentityChanged();
  bool isRestarting() const { return restarting_; }

 Q_SIGNALS:
  // A restart ended, either way.
  void restartEnded();

 private:
  bool clinicMovedOn() const;
  QCoro::Task<> restart();

  ServiceRegistry& registry_;
  SessionServices& services_;
  bool restarting_ = false;
};

// The local data owner's wipe action over the registry's database, sync
// engine, preferences and quarantine: the old clinic's unsent changes and
// device-only files are kept aside, the tables emptied (the new clinic's rows
// stay), the file folders set aside and swept later; then the clinic
// configuration is cleared.
std::function<QCoro::Task<>(QString oldOwner, QString newClinicId)> clinicWipeAction(ServiceRegistry& registry);

// Sweeps what earlier wipes set aside, in the background; never fails.
// Skipped while the registry lacks the preferences, the database or the
// quarantine.
void sweepSetAsideFiles(ServiceRegistry& registry);

}  // namespace qiv
