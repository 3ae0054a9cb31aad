#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/follow_up.h"
#include "domain/follow_ups/follow_up_due_rules.h"
#include "domain/follow_ups/follow_up_list_rules.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <optional>

namespace qiv {

// What the staff choose to see of the worklist.
struct FollowUpFilter {
  QSet<QString> kinds;  // kind codes; none means every kind
  FollowUpOwner owner = FollowUpOwner::all;
  std::optional<QString> providerId;  // none: any provider
  bool urgentOnly = false;

  bool isDefault() const { return *this == FollowUpFilter{}; }
  bool matches(const FollowUp& followUp, const DateTime& now, UserRole role,
               const std::optional<QString>& userId) const;
  // The owner a worklist link asks for ("who": "mine", "role", "unassigned").
  static FollowUpOwner ownerFromQuery(const QString& who);
  friend bool operator==(const FollowUpFilter&, const FollowUpFilter&) = default;
};

// The worklist's five sections, each in its order, and how many listed,
// visible follow-ups the filter leaves out. Open follow-ups due past their
// kind's look-ahead are in no section; they are counted, with the first of
// their due days, so that the list can say they are there.
struct FollowUpSections {
  QMap<FollowUpSection, QList<FollowUp>> sections;
  int hiddenByFilter = 0;
  int later = 0;
  std::optional<DateTime> firstLaterDay;
  friend bool operator==(const FollowUpSections&, const FollowUpSections&) = default;
};

// A follow-up the viewer may not see, or that belongs in no section, is left
// out without counting as hidden. Sections are sorted by priority, due day
// and id; the done one newest finish first.
FollowUpSections buildSections(const QList<FollowUp>& followUps, const FollowUpFilter& filter, const DateTime& now,
                               const FollowUpViewer& viewer);

}  // namespace qiv
