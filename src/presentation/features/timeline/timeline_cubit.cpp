/*
 * Opens a watch for each timeline source of one patient and merges what they deliver into a single
 * TimelineState. load() calls watch() source by source; a delivery copies the current state, folds
 * its rows in and hands the copy to emitState(), which numbers it, stores it and signals it. The
 * set seen_ records which sources have answered and, together with the timer, decides when loading
 * ends. Once close() has set closed_, deliveries and the timer change nothing.
 */
#include "presentation/features/timeline/timeline_cubit.h"

#include "core/utils/app_logger.h"

namespace qiv {
namespace {

const QString kTimelineCubitTag = QStringLiteral("Timeline");

}  // namespace

QString timelineSourceKey(TimelineSource source) {
  // Indexed by the enum's value, so the keys must stand in the order of TimelineSource: intake is
  // 6 and finds "intake". A source added to the enum needs its key at the same place.
  static const char* const keys[] = {"appointments",   "notes",     "prescriptions", "radiographs", "plans",
                                     "consents",       "intake",    "forms",         "documents",   "ledger",
                                     "communications", "pathology", "etiology",      "perio",       "chart",
                                     "interviews",     "wrapups",   "members",       "providers"};
  return QString::fromLatin1(keys[int(source)]);
}

TimelineCubit::TimelineCubit(QString patientId, TimelineSources sources, std::chrono::milliseconds limit,
                             QObject* parent)
    : QObject(parent), patientId_(std::move(patientId)), sources_(std::move(sources)) {
  limit_.setSingleShot(true);
  limit_.setInterval(limit);
  connect(&limit_, &QTimer::timeout, this, &TimelineCubit::timeUp);
}

TimelineCubit::~TimelineCubit() { close(); }

// An unset opener, a throw or a null watch is written straight into state_ and sends no signal;
// the next delivery, timeUp() or the end of load() publishes it.
template <typename T, typename Fold>
void TimelineCubit::watch(TimelineSource source, const std::function<TimelineWatch<T>()>& open, Fold fold) {
  if (!open) {
    state_.unavailable.insert(source);
    seen_.insert(source);
    return;
  }
  TimelineWatch<T> w;
  try {
    w = open();
  } catch (const std::exception& e) {
    AppLogger::failure(kTimelineCubitTag, QStringLiteral("%1 could not be opened").arg(timelineSourceKey(source)), e);
  }
  if (!w) {
    state_.failed.insert(source);
    seen_.insert(source);
    return;
  }
  ValueWatch<TimelineBatch<T>>* raw = w.get();
  auto deliver = [this, raw, source, fold] {
    if (closed_ || !raw->value()) return;
    const TimelineBatch<T>& batch = *raw->value();
    TimelineState next = state_;
    // On an error fold does not run, so the copy keeps the rows of the last good read. A source
    // already marked failed is not logged again until a good batch clears the mark.
    if (batch.error.isEmpty()) {
      fold(next, batch.rows);
      next.failed.remove(source);
    } else {
      if (!next.failed.contains(source))
        AppLogger::warning(kTimelineCubitTag,
                           QStringLiteral("%1 could not be read: %2").arg(timelineSourceKey(source), batch.error));
      next.failed.insert(source);
    }
    seen_.insert(source);
    // Loading only goes from true to false. With 18 of the 19 sources seen it stays true and the
    // last one ends it; after a timeout a late answer cannot bring it back.
    next.loading = next.loading && seen_.size() < kTimelineSourceCount;
    emitState(std::move(next));
  };
  connect(raw, &ValueWatchBase::updated, this, deliver);
  watches_.push_back(std::move(w));
  deliver();  // a value the watch already holds
}

void TimelineCubit::load() {
  if (loaded_ || closed_) return;
  loaded_ = true;
  const QString p = patientId_;
  const auto of = [&p](const auto& feed) {
    using W = decltype(feed(p));
    // An unset feed must stay an unset function. Wrapped in the lambda it would look set, and
    // watch() would call it instead of marking the source unavailable.
    return feed ? std::function<W()>([feed, p] { return feed(p); }) : std::function<W()>();
  };
  using S = TimelineSource;
  using St = TimelineState;
  watch(S::appointments, of(sources_.appointments), [](St& s, const auto& r) { s.appointments = r; });
  watch(S::notes, of(sources_.notes), [](St& s, const auto& r) { s.notes = r; });
  watch(S::prescriptions, of(sources_.prescriptions), [](St& s, const auto& r) { s.prescriptions = r; });
  watch(S::radiographs, of(sources_.radiographs), [](St& s, const auto& r) { s.radiographs = r; });
  watch(S::plans, of(sources_.plans), [](St& s, const auto& r) { s.plans = r; });
  watch(S::consents, of(sources_.consents), [](St& s, const auto& r) { s.consents = r; });
  watch(S::intake, of(sources_.intakeForms), [](St& s, const auto& r) { s.intakeForms = r; });
  watch(S::forms, of(sources_.forms), [](St& s, const auto& r) { s.forms = r; });
  watch(S::documents, of(sources_.documents), [](St& s, const auto& r) { s.documents = r; });
  watch(S::ledger, of(sources_.ledger), [](St& s, const auto& r) { s.ledger = r; });
  watch(S::communications, of(sources_.communications), [](St& s, const auto& r) { s.communications = r; });
  watch(S::pathology, of(sources_.pathology), [](St& s, const auto& r) { s.pathologyCases = r; });
  watch(S::etiology, of(sources_.etiology), [](St& s, const auto& r) { s.etiologyCases = r; });
  watch(S::perio, of(sources_.perio), [](St& s, const auto& r) { s.perioExams = r; });
  watch(S::chart, of(sources_.chart), [](St& s, const auto& r) { s.chartRecords = r; });
  watch(S::interviews, of(sources_.interviews), [](St& s, const auto& r) { s.interviews = r; });
  watch(S::wrapups, of(sources_.wrapups), [](St& s, const auto& r) { s.visitRecords = r; });
  watch(S::members, std::function<TimelineWatch<ClinicMember>()>(sources_.members),
        [](St& s, const QList<ClinicMember>& members) {
          QHash<QString, ClinicMember> byUser;
          for (const ClinicMember& m : members) byUser.insert(m.userId, m);  // a later member wins
          s.membersByUser = std::move(byUser);
        });
  watch(S::providers, std::function<TimelineWatch<Provider>()>(sources_.providers),
        [](St& s, const QList<Provider>& providers) {
          QHash<QString, QString> names;
          for (const Provider& pr : providers) names.insert(pr.id, pr.name);
          s.providerNames = std::move(names);
        });
  // Sources that are unavailable or fail to open count as seen without a signal, so when the last
  // ones do, no delivery has ended the loading and this emit must.
  if (seen_.size() >= kTimelineSourceCount) {
    TimelineState next = state_;
    next.loading = false;
    emitState(std::move(next));
  } else {
    limit_.start();
  }
}

void TimelineCubit::timeUp() {
  if (closed_ || !state_.loading) return;
  TimelineState next = state_;
  for (int i = 0; i < kTimelineSourceCount; ++i) {
    const auto source = TimelineSource(i);
    if (seen_.contains(source)) continue;
    AppLogger::warning(kTimelineCubitTag, QStringLiteral("%1 did not answer in time").arg(timelineSourceKey(source)));
    // The source stays out of seen_; a good delivery that comes later takes it out of failed
    // again.
    next.failed.insert(source);
  }
  next.loading = false;
  emitState(std::move(next));
}

void TimelineCubit::close() {
  if (closed_) return;
  // Set before the watches are destroyed, so an update that arrives while they go down is ignored.
  closed_ = true;
  limit_.stop();
  watches_.clear();
}

void TimelineCubit::emitState(TimelineState next) {
  if (closed_) return;
  // Counted from the stored state, not from the copy handed in, so the number rises by one with
  // each emit.
  next.serial = state_.serial + 1;
  state_ = std::move(next);
  if (!state_.loading) limit_.stop();
  Q_EMIT stateChanged(state_);
}

}  // namespace qiv
