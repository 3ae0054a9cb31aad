#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/clinic_member.h"
#include "domain/entities/follow_up.h"
#include "domain/entities/reminder.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// A patient as the worklist names and calls them.
struct FollowUpPatient {
  QString id;
  QString name;  // first and last name, trimmed
  std::optional<QString> phone;
  std::optional<DateTime> dateOfBirth;
  friend bool operator==(const FollowUpPatient&, const FollowUpPatient&) = default;
};

// A member of the clinic who can take a follow-up over.
struct FollowUpTeamMember {
  QString userId;
  UserRole role = UserRole::none;
  std::optional<QString> name;
  std::optional<QString> providerId;
  friend bool operator==(const FollowUpTeamMember&, const FollowUpTeamMember&) = default;
};

// Everything the worklist screens show, from one read; the empty value is
// what they show before the first read ends.
struct FollowUpListData {
  QList<FollowUp> followUps;
  QHash<QString, FollowUpPatient> patients;  // only those that exist and are not deleted
  QList<CommunicationEntry> communications;  // linked to the listed follow-ups, newest first
  QList<FollowUpTeamMember> members;

  // The first member linked to the provider; none for no provider.
  std::optional<QString> memberForProvider(const std::optional<QString>& providerId) const;
  friend bool operator==(const FollowUpListData&, const FollowUpListData&) = default;
};

}  // namespace qiv
