#pragma once

// The texts and row records of the clinic home, in English and Persian,
// from the home state. Pure: no storage, no widgets.

#include "core/utils/money_context.h"
#include "domain/entities/clinic_member.h"
#include "presentation/features/home/orvane/kpi_tiles.h"
#include "presentation/features/home/orvane_home_state.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

enum class OrvaneChipStatus { booked, inChair, completed, arrived, confirmed, unconfirmed };

struct OrvaneQueueRowData {
  QString number;  // "01".."05"
  QString title;
  QString subtitle;
  std::optional<QString> amount;
  QString actionLabel;
  QString route;
  friend bool operator==(const OrvaneQueueRowData&, const OrvaneQueueRowData&) = default;
};

struct OrvaneUpNextRowData {
  QString name;
  QString detail;
  OrvaneChipStatus status = OrvaneChipStatus::unconfirmed;
  QString statusLabel;
  QString route;  // empty: the row opens nothing
  friend bool operator==(const OrvaneUpNextRowData&, const OrvaneUpNextRowData&) = default;
};

struct OrvaneRibbonStats {
  int openMinutesLeft = 0;
  int bookedPercent = 0;
  friend bool operator==(const OrvaneRibbonStats&, const OrvaneRibbonStats&) = default;
};

struct OrvaneHomePresenter {
  static constexpr int kQueueRows = 5;
  static constexpr int kUpNextRows = 3;

  static QString count(bool fa, qint64 n);
  static QString greetingLead(bool fa, GreetingSlot slot);
  static QString clock(bool fa, const DateTime& instant);
  static QString dateKicker(bool fa, const DateTime& now);
  // The first needs title, or empty; money and pace only with `showsMoney`.
  static QString statusSentence(bool fa, const OrvaneHomeState& state, bool showsMoney);
  static QString needsTitle(bool fa, const NeedsQueueItem& item);
  static QString needsSubtitle(bool fa, const NeedsQueueItem& item);
  static QString needsAction(bool fa, NeedsKind kind);
  static QList<OrvaneQueueRowData> queueRows(bool fa, const OrvaneHomeState& state, bool showsMoney);
  static OrvaneRibbonStats ribbonStats(const OrvaneHomeState& state, const DateTime& now);
  static std::optional<QString> bookedOpenLabel(bool fa, const OrvaneHomeState& state, const DateTime& now);
  static QString ribbonRoute(const LaneBlock& block);
  static QString ribbonTitle(bool fa, const RibbonWindow& window);
  static QString hourLabel(int hour, bool fa);
  // The front desk's lines; a line saying they are not available while the
  // confirmation counts have no service.
  static QStringList frontDeskLines(bool fa, const OrvaneHomeState& state);
  // Rows opening their patient when `allowsLocation` lets the member.
  static QList<OrvaneUpNextRowData> upNextRows(bool fa, const OrvaneHomeState& state,
                                               const std::function<bool(const QString&)>& allowsLocation);
  static QString statusLabel(bool fa, const QString& visitStatus, const std::optional<QString>& confirmation);
  static OrvaneChipStatus chipOf(const QString& visitStatus, const std::optional<QString>& confirmation);
  static QString briefText(bool fa, const MorningBriefItem& item, const OrvaneHomeState& state);
  // Home's money texts: without a currency while the clinic has set none.
  static MoneyContext homeMoney(bool fa, const OrvaneHomeState& state);
  // What the clinic has not set of its currency and time zone; none when both are set.
  static std::optional<QString> regionNotice(bool fa, const OrvaneHomeState& state);
  static QString flowCounts(bool fa, const OrvaneHomeState& state);
  static QString roleLabel(bool fa, UserRole role);
  static QString notAvailableYet(bool fa);
  // The five key figures of the month, in this order: production, collected,
  // receivables (with their age), case acceptance and new patients; each
  // with the route its report lives at (the caller checks the member may open it).
  static QList<OrvaneKpiTileData> kpiTiles(bool fa, const OrvaneHomeState& state);
  // The tile's report by its title; none for a title no report matches.
  static std::optional<QString> kpiRoute(bool fa, const QString& title);
  // The change of a figure against its base: a rise (or none) and the whole
  // percent, halves away from zero; none against a base of 0.
  static std::optional<std::pair<bool, qint64>> pctChangeOf(const Money& current, const Money& base);
  static int argInt(const QVariantMap& args, const QString& key);
};

}  // namespace qiv
