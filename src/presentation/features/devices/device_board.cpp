/*
 * Groups the clinic's device rows by device and keeps a published board state in step with two
 * live watches. start() opens the watches, their updates run apply(), and emitState() signals a
 * state only when it differs from the last one. run() marks a row busy in that same state, which
 * lets one action through at a time. After dispose() no further state is published.
 */
#include "presentation/features/devices/device_board.h"

#include "core/utils/value_watch.h"
#include "domain/team/clinic_member_repository.h"

#include <QPointer>
#include <algorithm>

namespace qiv {
namespace {

// Latest seen first, never seen last, ties settled by id. The tie-break matters because std::sort
// does not keep the order of equal rows, and cards could otherwise swap places between updates.
bool seenLater(const DeviceRecord& a, const DeviceRecord& b) {
  if (a.lastSeen != b.lastSeen) {
    if (!a.lastSeen) return false;
    if (!b.lastSeen) return true;
    return *b.lastSeen < *a.lastSeen;
  }
  return a.id < b.id;
}

bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

// Rows without a first sighting are passed over; the result is none only when no row has one.
std::optional<DateTime> DeviceGroup::firstSeen() const {
  std::optional<DateTime> earliest;
  for (const DeviceRecord& r : rows)
    if (r.firstSeen && (!earliest || *r.firstSeen < *earliest)) earliest = r.firstSeen;
  return earliest;
}

QList<DeviceGroup> groupDevices(const QList<DeviceRecord>& rows) {
  QList<DeviceGroup> groups;
  // The map holds positions in groups, not pointers, because appending may move the list's
  // elements.
  QHash<QString, qsizetype> index;
  for (const DeviceRecord& row : rows) {
    const auto it = index.find(row.deviceId);
    if (it == index.end()) {
      index.insert(row.deviceId, groups.size());
      groups.append(DeviceGroup{row.deviceId, row, {row}, std::nullopt});
    } else {
      groups[*it].rows.append(row);
    }
  }
  for (DeviceGroup& g : groups) {
    std::sort(g.rows.begin(), g.rows.end(), seenLater);
    // The lead set while grouping was just the first row met; after sorting it becomes the latest
    // seen. A group is created with a row in it, so front() is valid.
    g.lead = g.rows.front();
    // The lead's own name wins. If it is blank, the most recently seen row with a name supplies
    // it, and with no name at all displayName stays unset.
    const QString own = g.lead.displayName.value_or(QString()).trimmed();
    if (!own.isEmpty()) g.displayName = own;
    else
      for (const DeviceRecord& r : g.rows)
        if (const QString n = r.displayName.value_or(QString()).trimmed(); !n.isEmpty()) {
          g.displayName = n;
          break;
        }
  }
  std::sort(groups.begin(), groups.end(),
            [](const DeviceGroup& a, const DeviceGroup& b) { return seenLater(a.lead, b.lead); });
  return groups;
}

// Works on whole code points, so the limit of 40 cannot split a surrogate pair. A space is written
// only once a visible character follows, so "  Front   desk " becomes "Front desk".
QString normalizeDeviceName(const QString& name) {
  QList<uint> out;
  bool space = false;
  for (uint c : name.toUcs4()) {
    if (isWhiteSpace(char32_t(c))) {
      space = true;
      continue;
    }
    if (space && !out.isEmpty()) out.append(0x20);
    space = false;
    out.append(c);
  }
  // The cut can leave a space at the end: 39 letters, a space and one more letter are cut to 40,
  // and dropping the space leaves 39.
  if (out.size() > 40) out = out.mid(0, 40);
  while (!out.isEmpty() && out.back() == 0x20) out.removeLast();
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(out.constData()), out.size());
}

// The order of the tests decides. A removed device offers at most allowAgain, and the device in
// use gets its note and perhaps a rename, but neither decide nor remove.
DeviceCardOffer deviceCardOffer(const DeviceGroup& group, bool manager, bool thisDevice, bool approving) {
  DeviceCardOffer offer;
  if (group.removed()) {
    if (manager) offer.action = DeviceCardAction::allowAgain;
    return offer;
  }
  offer.rename = manager && approving;
  if (thisDevice) {
    offer.ownDeviceNote = true;
    return offer;
  }
  if (manager) offer.action = group.awaiting() ? DeviceCardAction::decide : DeviceCardAction::remove;
  return offer;
}

// Only "removed", in lower case and after trimming, means removed; other text, blank included,
// counts as approved.
DeviceApprovalOutcome deviceApprovalOutcomeOf(const QString& status) {
  return status.trimmed() == u"removed" ? DeviceApprovalOutcome::removed : DeviceApprovalOutcome::approved;
}

DeviceBoard::DeviceBoard(DeviceRepository& devices, ClinicMemberRepository* members, QObject* parent)
    : QObject(parent), devices_(devices), members_(members) {}

DeviceBoard::~DeviceBoard() = default;

void DeviceBoard::start() {
  deviceWatch_ = devices_.watchClinicDevices();
  connect(deviceWatch_.get(), &ValueWatchBase::updated, this, [this] { apply(); });
  if (members_) {
    memberWatch_ = members_->watchMembers();
    connect(memberWatch_.get(), &ValueWatchBase::updated, this, [this] { apply(); });
  }
  // A watch may already hold a value when it is opened, so the board does not wait for the first
  // update. Until the device rows arrive apply() returns without publishing.
  apply();
}

void DeviceBoard::dispose() {
  disposed_ = true;
  deviceWatch_.reset();
  memberWatch_.reset();
}

void DeviceBoard::emitState(DeviceBoardState next) {
  if (disposed_ || next == state_) return;
  state_ = std::move(next);
  Q_EMIT stateChanged(state_);
}

void DeviceBoard::apply() {
  if (disposed_ || !deviceWatch_ || !deviceWatch_->value()) return;
  // Starting from the current state keeps busyRowId, so an update arriving during an action does
  // not release the row. The lists and flags are then worked out anew.
  DeviceBoardState next = state_;
  next.loaded = true;
  next.awaiting.clear();
  next.holders.clear();
  next.removed.clear();
  // A single row with an approval date, even on a removed device, turns this on for the whole
  // board.
  next.approvesDevices = false;
  for (const DeviceRecord& r : *deviceWatch_->value())
    if (r.approvedAt) next.approvesDevices = true;
  // Removed is tested before awaiting, and awaiting before holder, so a group lands in one list at
  // most.
  for (const DeviceGroup& g : groupDevices(*deviceWatch_->value())) {
    if (g.removed()) next.removed.append(g);
    else if (g.awaiting()) next.awaiting.append(g);
    else if (g.holder()) next.holders.append(g);
  }
  next.peopleByUser.clear();
  if (memberWatch_ && memberWatch_->value())
    for (const ClinicMember& m : *memberWatch_->value())
      next.peopleByUser.insert(m.userId, m.displayName.value_or(QString()).trimmed());
  emitState(std::move(next));
}

// Names follow the order of the rows. Users without a known name are skipped, and two users with
// the same name appear once.
QStringList DeviceBoard::peopleOf(const DeviceGroup& group) const {
  QStringList out;
  for (const DeviceRecord& r : group.rows) {
    const QString name = state_.peopleByUser.value(r.userId);
    if (!name.isEmpty() && !out.contains(name)) out.append(name);
  }
  return out;
}

// Returns false without running the action when the board is disposed or another row is busy, and
// true once the action has finished. A failure reaches the caller, but only after the row has been
// released.
QCoro::Task<bool> DeviceBoard::run(QString leadRowId, std::function<QCoro::Task<>()> action) {
  if (disposed_ || state_.busyRowId) co_return false;
  QPointer<DeviceBoard> self(this);
  {
    DeviceBoardState next = state_;
    next.busyRowId = leadRowId;
    emitState(std::move(next));
  }
  std::exception_ptr failure;
  try {
    co_await action();
  } catch (...) {
    failure = std::current_exception();
  }
  // self is tested first, since disposed_ cannot be read once the board is gone. The state is
  // copied again here because apply() may have published a newer one during the wait.
  if (self && !disposed_) {
    DeviceBoardState next = state_;
    next.busyRowId.reset();
    emitState(std::move(next));
  }
  if (failure) std::rethrow_exception(failure);
  co_return true;
}

}  // namespace qiv
