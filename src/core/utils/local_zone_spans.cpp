#include "core/utils/local_zone_spans.h"

#include "core/utils/date_time.h"

#include <QDateTime>
#include <algorithm>
#include <limits>

namespace qiv {
namespace {

constexpr qint64 kDay = 86400;
constexpr auto kFreshFor = std::chrono::seconds(1);
constexpr qint64 kNoEnd = std::numeric_limits<qint64>::max() / 4;

// The offset the toolkit's local conversions use at `seconds`.
int toolkitOffset(qint64 seconds) {
  return int(DateTime::fromMicrosecondsSinceEpoch(seconds * 1000000, false).offsetByToolkit().count());
}

QDateTime utcAt(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC); }

// Whether the toolkit puts the local midnight of the day of `seconds` where
// the offset says it is.
bool midnightAgrees(qint64 seconds, int offset) {
  const DateTime::Fields f = DateTime::fromMicrosecondsSinceEpoch(seconds * 1000000, false).fieldsByToolkit();
  return DateTime::localByToolkit(f.year, f.month, f.day).secondsSinceEpoch() ==
         floorDiv(seconds + offset, kDay) * kDay - offset;
}

}  // namespace

LocalZoneSpans& LocalZoneSpans::current() {
  thread_local LocalZoneSpans spans;
  QByteArray tz = qgetenv("TZ");
  const auto now = std::chrono::steady_clock::now();
  if (tz != spans.tz_ || tz.isNull() != spans.tz_.isNull() || now - spans.readAt_ >= kFreshFor) {
    spans.reset(std::move(tz));
    spans.readAt_ = now;
  }
  return spans;
}

void LocalZoneSpans::reset(QByteArray tz) {
  tz_ = std::move(tz);
  zone_ = QTimeZone::systemTimeZone();
  spans_.clear();
  last_ = nullptr;
}

const LocalZoneSpans::Span& LocalZoneSpans::spanAt(qint64 seconds) {
  if (last_ && seconds >= last_->from && seconds <= last_->to) return *last_;
  auto it =
      std::upper_bound(spans_.begin(), spans_.end(), seconds, [](qint64 s, const Span& span) { return s < span.from; });
  if (it != spans_.begin() && seconds <= std::prev(it)->to) return *(last_ = &*std::prev(it));

  // A stretch between two transitions (or a year either side where there is
  // none, or anything for a zone the toolkit cannot read), trusted when the
  // toolkit's offset is the zone's at both ends and at `seconds`.
  Span span{-kNoEnd, kNoEnd, toolkitOffset(seconds), false};
  if (zone_.isValid()) {
    if (zone_.hasTransitions()) {
      const QTimeZone::OffsetData before = zone_.previousTransition(utcAt(seconds + 1));
      if (before.atUtc.isValid()) span.from = before.atUtc.toSecsSinceEpoch();
      const QTimeZone::OffsetData after = zone_.nextTransition(utcAt(seconds));
      if (after.atUtc.isValid()) span.to = after.atUtc.toSecsSinceEpoch() - 1;
    }
    span.from = std::max(span.from, seconds - 366 * kDay);
    span.to = std::min(span.to, seconds + 366 * kDay);
    const int offset = zone_.offsetFromUtc(utcAt(seconds));
    // An offset of odd seconds is a zone's local mean time of long ago, which
    // the C library reads one way from UTC and, depending on its last call,
    // another way back: left to the toolkit.
    span.trusted = offset % 60 == 0 && offset == span.offset && toolkitOffset(span.from) == offset &&
                   toolkitOffset(span.to) == offset;
    // The span is used only where its midnights come back as the arithmetic
    // gives them.
    for (const qint64 probe : {span.from + 2 * kDay, seconds, span.to - 2 * kDay})
      if (span.trusted && probe >= span.from && probe <= span.to) span.trusted = midnightAgrees(probe, offset);
  }
  // Spans never overlap: the stretch is cut where a neighbour already stands.
  if (it != spans_.begin()) span.from = std::max(span.from, std::prev(it)->to + 1);
  if (it != spans_.end()) span.to = std::min(span.to, it->from - 1);
  it = spans_.insert(it, span);
  return *(last_ = &*it);
}

std::optional<qint64> LocalZoneSpans::midnightOfDay(qint64 seconds) {
  const Span at = spanAt(seconds);
  if (!at.trusted) return std::nullopt;
  const qint64 midnight = floorDiv(seconds + at.offset, kDay) * kDay - at.offset;
  // One span holds the instant and a day either side of the midnight, so no
  // transition makes that midnight twice or skips it.
  const Span& around = spanAt(midnight);
  if (!around.trusted || around.from != at.from || midnight - kDay < at.from || midnight + kDay > at.to)
    return std::nullopt;
  return midnight;
}

std::optional<int> LocalZoneSpans::offsetAt(qint64 seconds) {
  const Span& at = spanAt(seconds);
  if (!at.trusted) return std::nullopt;
  return at.offset;
}

std::optional<qint64> LocalZoneSpans::instantOfWall(qint64 wallSeconds) {
  // Offsets differ by well under two days, so another stretch's reading of
  // the same wall time would fall within two days of this one.
  constexpr qint64 kMargin = 2 * kDay;
  const Span guess = spanAt(wallSeconds);
  const qint64 instant = wallSeconds - guess.offset;
  const Span& at = spanAt(instant);
  if (!at.trusted || at.offset != guess.offset || instant - kMargin < at.from || instant + kMargin > at.to)
    return std::nullopt;
  return instant;
}

}  // namespace qiv
