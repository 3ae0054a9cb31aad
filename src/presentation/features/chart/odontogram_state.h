#pragma once

#include "domain/charting/ai_charting.h"
#include "domain/charting/tooth_chart.h"

#include <optional>
#include <vector>

namespace qiv {

// The dental chart of one patient as the page draws it.
struct OdontogramState {
  // No list of live findings has arrived yet.
  bool loading = true;
  // The patient lies outside the member's dentist scope: view only.
  bool outOfScope = false;
  // Whether the dentist scope has been decided for this patient; until it is,
  // the chart is view only as well.
  bool scopeKnown = false;
  std::vector<ClinicalRecord> records;                // live findings, oldest first
  std::optional<std::vector<ChartedRecord>> history;  // none until read
  std::optional<QString> filterStatus;
  // A past day is viewed: the chart just before this instant, the start of
  // the next clinic day. None: the live chart.
  std::optional<DateTime> asOf;
  std::optional<QString> error;  // the last error of the live findings

  // The findings to show at `asOf`.
  std::vector<ClinicalRecord> asOfRecords() const;
  // The clinic days the history menu offers, newest first.
  std::vector<DateTime> historyDays() const;
  // The clinic day being viewed (none for the live chart).
  std::optional<DateTime> viewedDay() const;

  // The AI findings of each tooth never charted on it.
  template <typename Finding, typename ConditionOf>
  std::map<int, std::vector<Finding>> unchartedAi(const std::optional<std::map<int, std::vector<Finding>>>& byTooth,
                                                  ConditionOf conditionOf) const {
    if (!byTooth) return {};
    std::vector<ClinicalRecord> charted = records;
    if (history)
      for (const auto& h : *history) charted.push_back(h.record);
    return aiUncharted(*byTooth, charted, conditionOf);
  }
};

}  // namespace qiv
