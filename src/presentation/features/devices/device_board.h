#pragma once

// The clinic's devices as the devices page shows them: the registry's rows
// of one machine grouped under the row that checked in last, the people who
// sign in on each, and one owner's decision at a time.

#include "domain/entities/clinic_member.h"
#include "domain/team/device_repository.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class ClinicMemberRepository;
template <typename T>
class ValueWatch;

// The rows of one install (`device_id`), led by the one seen last.
struct DeviceGroup {
  QString deviceId;
  DeviceRecord lead;
  QList<DeviceRecord> rows;
  // The lead's name, else the first name among the rows; none without one.
  std::optional<QString> displayName;

  bool awaiting() const { return !lead.revoked && lead.blocked && lead.blockedReason == u"awaiting_approval"; }
  bool removed() const { return lead.revoked; }
  // With access: neither removed nor blocked.
  bool holder() const { return !lead.revoked && !lead.blocked; }
  std::optional<DateTime> firstSeen() const;

  friend bool operator==(const DeviceGroup&, const DeviceGroup&) = default;
};

// By install, each led by its latest check-in (then by row id); live groups
// by their latest check-in first.
QList<DeviceGroup> groupDevices(const QList<DeviceRecord>& rows);
// White-space runs as one space, trimmed, cut to 40 code points and trimmed again.
QString normalizeDeviceName(const QString& name);
enum class DeviceApprovalOutcome { approved, removed };

// What a device's card offers the member.
enum class DeviceCardAction { none, decide, remove, allowAgain };
struct DeviceCardOffer {
  DeviceCardAction action = DeviceCardAction::none;
  bool rename = false;
  // "You can't remove the device you're using."
  bool ownDeviceNote = false;
  friend bool operator==(const DeviceCardOffer&, const DeviceCardOffer&) = default;
};
// `manager`: the member may manage devices; `approving`: the clinic approves its devices.
DeviceCardOffer deviceCardOffer(const DeviceGroup& group, bool manager, bool thisDevice, bool approving);
DeviceApprovalOutcome deviceApprovalOutcomeOf(const QString& status);

struct DeviceBoardState {
  bool loaded = false;
  QList<DeviceGroup> awaiting;
  QList<DeviceGroup> holders;
  QList<DeviceGroup> removed;
  // Some registry row carries an approval: the clinic approves its devices.
  bool approvesDevices = false;
  // The lead row whose decision is in flight.
  std::optional<QString> busyRowId;
  QHash<QString, QString> peopleByUser;

  friend bool operator==(const DeviceBoardState&, const DeviceBoardState&) = default;
};

class DeviceBoard : public QObject {
  Q_OBJECT
 public:
  DeviceBoard(DeviceRepository& devices, ClinicMemberRepository* members, QObject* parent = nullptr);
  ~DeviceBoard() override;

  const DeviceBoardState& state() const { return state_; }
  void start();
  void dispose();
  // The people who signed in on the install, by name.
  QStringList peopleOf(const DeviceGroup& group) const;
  // Runs one decision; false (and nothing run) while another is in flight.
  // Throws what the decision threw.
  QCoro::Task<bool> run(QString leadRowId, std::function<QCoro::Task<>()> action);

 Q_SIGNALS:
  void stateChanged(const DeviceBoardState& state);

 private:
  void apply();
  void emitState(DeviceBoardState next);

  DeviceRepository& devices_;
  ClinicMemberRepository* members_;
  std::unique_ptr<ValueWatch<QList<DeviceRecord>>> deviceWatch_;
  std::unique_ptr<ValueWatch<QList<ClinicMember>>> memberWatch_;
  DeviceBoardState state_;
  bool disposed_ = false;
};

}  // namespace qiv
