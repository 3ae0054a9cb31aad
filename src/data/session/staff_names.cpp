#include "data/session/staff_names.h"

#include "data/local/watched_query.h"

namespace qiv {

StaffNames::StaffNames(Database& database, QObject* parent) : QObject(parent), database_(database) {}

StaffNames::~StaffNames() = default;

void StaffNames::start() {
  if (query_) return;
  // The watched query never overlaps its runs and runs once more after
  // changes that arrive during one, so the last roster follows the latest tables.
  query_ = new WatchedQuery<MemberRoster>(
      database_, {QString::fromLatin1(ClinicMembersTable::sqlName), QString::fromLatin1(ProvidersTable::sqlName)},
      &MemberRoster::readWith, this);
  connect(query_, &ValueWatchBase::updated, this, &StaffNames::adopt);
}

void StaffNames::dispose() {
  if (!query_) return;
  query_->disconnect(this);
  query_->deleteLater();
  query_ = nullptr;
}

void StaffNames::adopt() {
  if (!query_ || !query_->value()) return;
  roster_ = std::make_shared<const MemberRoster>(*query_->value());
  Q_EMIT rosterChanged();
}

}  // namespace qiv
