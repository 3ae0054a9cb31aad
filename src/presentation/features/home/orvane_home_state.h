#pragma once

#include "domain/home/home_metrics.h"
#include "domain/ledger/ar_aging.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// One visit of the up-next list.
struct UpNextItem {
  QString appointmentId;
  QString patientId;
  QString patientName;
  DateTime start;
  QString visitStatus;
  std::optional<QString> providerName;
  std::optional<QString> confirmationStatus;
  friend bool operator==(const UpNextItem&, const UpNextItem&) = default;
};

// What the clinic home shows, derived in one step from the last loaded
// inputs and the time. Figures whose service is not in this build are
// marked unavailable rather than left at a zero that would look real.
struct OrvaneHomeState {
  bool loading = true;
  std::optional<QString> error;  // "load_failed"
  bool partial = false;
  QString greetingName;
  GreetingSlot greetingSlot = GreetingSlot::morning;

  // Money figures: only with a reporting service and the right to see them.
  bool moneyAvailable = false;
  // The clinic has not said its currency (amounts go without one) or its
  // time zone; Home says so and where to set them.
  bool currencyUnset = false;
  bool zoneUnset = false;
  double productionToday = 0;
  double dailyGoal = 0;
  double expectedPace = 0;
  double paceDelta = 0;
  // The key figures of the month, with money.
  Money productionMtd;
  Money collectionsMtd;
  Money productionPriorMtd;
  Money collectionsPriorMtd;
  Money outstandingAr;
  ArAging aging;
  // Production of each of the last six months, oldest first.
  QList<double> monthProduction;
  double acceptanceRate = 0;
  bool hasAcceptance = false;
  int newPatients = 0;
  // The member's own production today, for a member without the money
  // figures; none when not read or not linked to a provider.
  std::optional<Money> ownProductionToday;

  int doneCount = 0;
  int inChairCount = 0;
  int toGoCount = 0;
  int waitingCount = 0;
  int visitCount = 0;

  QList<ChairLane> lanes;
  RibbonWindow ribbonWindow;

  QList<NeedsQueueItem> needs;
  // The counts behind the queue besides free chair time (balances, lab
  // cases, follow-ups, wrap-ups, stock) were read; the board's alone (all
  // but the balances, which wait for the ledger).
  bool needsComplete = false;
  bool boardAvailable = false;
  QList<UpNextItem> upNext;
  // The confirmation counts and front-desk lines have their service.
  bool frontDeskAvailable = false;
  int unconfirmedCount = 0;
  int declinedCount = 0;
  QList<MorningBriefItem> morningBrief;
  bool briefComplete = false;

  double nextWeekPct = 0;
  bool hasNextWeek = false;
  QList<NextWeekDay> nextWeek;

  std::optional<DateTime> now;
  bool openToday = true;

  double productionProgress() const;
  friend bool operator==(const OrvaneHomeState&, const OrvaneHomeState&) = default;
};

}  // namespace qiv
