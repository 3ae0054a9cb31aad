#pragma once

#include "core/utils/date_time.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

enum class GapFillSource { waitlist, recall };

// One person a freed slot could be offered to: a waitlist request (of a
// patient or of a newcomer without a record) or a patient overdue for recall.
struct GapFillCandidate {
  QString patientId;  // empty for a newcomer
  QString patientName;
  GapFillSource source = GapFillSource::waitlist;
  std::optional<QString> requestId;
  bool urgent = false;
  std::optional<DateTime> preferredDate;
  int daysOverdue = 0;
  std::optional<QString> reason;
  QString contactName;
  QString contactInfo;

  // Waitlist 100, urgent +200, half a point per overdue day (up to 180 days),
  // and up to 30 for a slot near the asked-for day (15 when none was asked).
  double scoreFor(const DateTime& slotStart) const;
  friend bool operator==(const GapFillCandidate&, const GapFillCandidate&) = default;
};

// Best first, one per patient (the higher score; on a tie the earlier), newcomers all kept after the patients;
// equal scores keep that order.
QList<GapFillCandidate> rankGapFillCandidates(const QList<GapFillCandidate>& candidates, const DateTime& slotStart);

}  // namespace qiv
