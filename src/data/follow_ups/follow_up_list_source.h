#pragma once

#include "core/utils/date_time.h"
#include "domain/follow_ups/follow_up_list_data.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class ClinicSession;
class Database;
template <typename T>
class ValueWatch;

// What the worklist screens list, read from the local tables in one unit:
// the follow-ups, their patients, the calls and messages logged against them
// and the members who can take them over. Without a patient, the clinic's
// worklist (demo patients left out): what is open or waiting, and what
// finished, or last changed without finishing, since the clinic day 30 days
// back. With one, every follow-up of that patient.
class FollowUpListSource {
 public:
  using Clock = std::function<DateTime()>;
  static constexpr int kWindowDays = 30;
  static constexpr int kChunk = 500;

  FollowUpListSource(Database& db, ClinicSession& session);

  QCoro::Task<FollowUpListData> read(DateTime now, std::optional<QString> patientId = std::nullopt) const;
  // Reads at once and again after every change of the tables it reads; reads
  // never overlap, and any number of changes during one cause one more.
  // `clock` gives each read's time (the device's by default).
  std::unique_ptr<ValueWatch<FollowUpListData>> watch(Clock clock = {},
                                                      std::optional<QString> patientId = std::nullopt) const;

 private:
  Database& db_;
  ClinicSession& session_;
};

}  // namespace qiv
