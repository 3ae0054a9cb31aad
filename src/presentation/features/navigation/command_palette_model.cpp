/*
 * Keeps the state of the command palette: one text goes in through setQuery, and a single list of
 * patients, a show-all row, commands and help articles comes out through stateChanged. Commands,
 * settings and help are matched at once from what is in memory, while patients are searched after
 * a debounce. A generation number drops answers to older texts, and a shared alive flag lets
 * suspended coroutines notice that the model has been destroyed. Choosing a row either emits
 * navigate or focuses a patient, whose visits are then read to find a no-show candidate.
 */
#include "presentation/features/navigation/command_palette_model.h"

#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/command_matcher.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/access/access.h"
#include "domain/appointments/visit_rules.h"
#include "domain/entities/status_codes.h"
#include "domain/patients/patient_search.h"
#include "uikit/components/dialog_end.h"
#include "uikit/router/palette_start.h"

#include <QCoro/QCoroSignal>
#include <QUrl>

namespace qiv {

namespace {

const QString kCommandPaletteModelTag = QStringLiteral("CommandPalette");

}  // namespace

QList<Patient> PaletteRules::patients(const QList<Patient>& results, const QString& query) {
  return PatientPick::of(results, query, kPatientRows).rows;
}

std::optional<int> PaletteRules::showAllCount(const QList<Patient>& results, int shown) {
  const auto notArchived = std::count_if(results.begin(), results.end(),
                                         [](const Patient& p) { return p.status != QLatin1String("archived"); });
  return showAllCount(qsizetype(notArchived), shown);
}

// The comparison is strict: with 8 rows shown, 8 unarchived results give no extra row, while 9
// give the count 9.
std::optional<int> PaletteRules::showAllCount(qsizetype notArchived, int shown) {
  return notArchived > shown ? std::optional<int>(int(notArchived)) : std::nullopt;
}

// Wraps at both ends. The remainder of a negative number is negative in C++, so count is added
// before the second remainder: current 0, delta -1, count 5 gives -1, then 4. A current index left
// over from a longer list is clamped first, and an empty list gives 0.
int PaletteRules::moveHighlight(int current, int delta, int count) {
  if (count <= 0) return 0;
  const int at = std::clamp(current, 0, count - 1) + delta;
  return ((at % count) + count) % count;
}

std::optional<QString> PaletteRules::statusLabel(bool persian, const Patient& patient) {
  if (patient.status == QLatin1String("archived")) return pick(persian, u"Archived", u"بایگانی‌شده");
  if (patient.status == QLatin1String("non_patient")) return pick(persian, u"Non-patient", u"غیربیمار");
  return std::nullopt;
}

// Days are compared on the clinic's clock, so a visit just after midnight counts for the day the
// clinic is in. Of two visits starting at the same moment the one listed first stays, because only
// a strictly earlier start replaces it.
std::optional<Appointment> PaletteRules::noShowTarget(const QList<Appointment>& visits, const DateTime& now) {
  const DateTime today = ClinicClock::dayOf(now);
  std::optional<Appointment> best;
  for (const Appointment& a : visits) {
    const QString state = visitStateOf(a.status, a.visitStatus);
    if (VisitStatus::isTerminal(state) || VisitStatus::hasArrived(state)) continue;
    if (ClinicClock::dayOf(a.startTime) != today || a.startTime.isAfter(now)) continue;
    if (!best || a.startTime.isBefore(best->startTime)) best = a;
  }
  return best;
}

// Turns a position in the joined list into a kind and an index in that kind's own list, taking off
// each section's length in turn. With 2 patients, a show-all row and 3 commands, row 2 is
// show-all, row 3 is command 0 and row 6 is help 0. The section order must match the order the
// rows are shown in. No range check is made here; choose does that before calling.
CommandPaletteModel::Row CommandPaletteModel::State::rowAt(int i) const {
  if (i < patients.size()) return {RowKind::patient, i};
  i -= int(patients.size());
  if (showAllCount) {
    if (i == 0) return {RowKind::showAll, 0};
    --i;
  }
  if (i < commands.size()) return {RowKind::command, i};
  return {RowKind::help, i - int(commands.size())};
}

CommandPaletteModel::CommandPaletteModel(CommandPaletteServices services, bool persian, QObject* parent)
    : QObject(parent), services_(std::move(services)), persian_(persian) {
  // The catalogue is built once, for the access and admin state at opening; without access it
  // stays empty. It and the recent picks must be set before rankCommands, which reads both.
  if (services_.access)
    catalogue_ = SurfaceChrome::paletteFor(*services_.access, persian_, services_.isAdmin && services_.isAdmin());
  state_.recent = PaletteStart::recentPicks(services_.prefs);
  state_.commands = rankCommands({});
  debounce_.setSingleShot(true);
  debounce_.setInterval(services_.debounceMs);
  // The text and generation are read when the timer fires; setQuery restarts the timer on each
  // change, so only the last text of a quick run of typing is searched.
  connect(&debounce_, &QTimer::timeout, this, [this] {
    startDetached(search(state_.query.trimmed(), generation_), kCommandPaletteModelTag, QStringLiteral("search"));
  });
  if (services_.loadHelp) startDetached(loadHelp(), kCommandPaletteModelTag, QStringLiteral("help library"));
}

QCoro::Task<> CommandPaletteModel::loadHelp() {
  // A copy of the shared flag lives in the coroutine's frame, so it can still be read after the
  // model is gone. No member may be touched after an await until it has been checked.
  auto alive = alive_;
  PaletteHelpSearch loaded;
  try {
    loaded = co_await services_.loadHelp();
  } catch (const std::exception& e) {
    // No help rows then; the commands and patients stay.
    AppLogger::info(QStringLiteral("CommandPalette"), QStringLiteral("help library not loaded: ") + e.what());
    co_return;
  }
  if (!*alive || !loaded) co_return;
  helpSearch_ = std::move(loaded);
  // Text may have been typed while the library was loading, so its help rows are filled in now.
  // They come last in the list, so the highlighted row keeps its place.
  state_.help = helpRows(state_.query);
  emitState();
}

QList<PaletteCommandData> CommandPaletteModel::helpRows(const QString& text) const {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty() || !helpSearch_ || !services_.access || !services_.access->canSee(u"help.guide")) return {};
  QList<PaletteCommandData> rows;
  for (const PaletteHelpArticle& a : helpSearch_(trimmed, persian_, kHelpRows)) {
    if (rows.size() == kHelpRows) break;
    PaletteCommandData row;
    row.id = QStringLiteral("help:") + a.id;
    row.icon = AppIconKind::info;
    row.title = a.title;
    row.route = QStringLiteral("/help/guides/") + a.id;
    rows.append(std::move(row));
  }
  return rows;
}

// Coroutines still suspended hold their own copy of this flag and stop when they resume.
CommandPaletteModel::~CommandPaletteModel() { *alive_ = false; }

// A command can match by its title or by any of its keywords; the recent picks are passed along by
// id.
QList<PaletteCommandData> CommandPaletteModel::rankCommands(const QString& query) const {
  return CommandMatcher::rank(
      catalogue_, query,
      [](const PaletteCommandData& c) {
        QStringList texts{c.title};
        texts += c.keywords;
        return texts;
      },
      [](const PaletteCommandData& c) { return c.id; }, state_.recent);
}

void CommandPaletteModel::setQuery(const QString& text) {
  // Makes any search already under way stale: it still finishes, but its rows are not taken.
  ++generation_;
  debounce_.stop();
  state_.query = text;
  state_.highlight = 0;
  state_.commands = rankCommands(text);
  // The settings that hold the word follow the commands, each once.
  if (services_.findSettings && !text.trimmed().isEmpty()) {
    int added = 0;
    for (const PaletteCommandData& found : services_.findSettings(text.trimmed(), persian_)) {
      if (added == kSettingsRows) break;
      // Compared by route, against the ranked commands and the settings rows already appended, so
      // a page that is also a command is listed once and does not use up one of the settings
      // places.
      const bool listed = std::any_of(state_.commands.begin(), state_.commands.end(),
                                      [&](const PaletteCommandData& c) { return c.route == found.route; });
      if (listed) continue;
      state_.commands.append(found);
      ++added;
    }
  }
  state_.help = helpRows(text);
  const QString trimmed = text.trimmed();
  if (!trimmed.isEmpty() && services_.access && services_.access->canSee(u"patients") && services_.pickPatients) {
    // The previous patients stay listed until the new answer replaces them, so the list does not
    // empty between keystrokes.
    state_.searching = true;
    debounce_.start();
  } else {
    state_.patients.clear();
    state_.showAllCount.reset();
    state_.searching = false;
  }
  emitState();
}

// The query is taken by value because the coroutine outlives the caller's expression across the
// await.
QCoro::Task<> CommandPaletteModel::search(QString query, int generation) {
  auto alive = alive_;
  ++inFlight_;
  try {
    // Only the rows shown are ranked and copied; the rest are only counted.
    PatientPick pick = co_await services_.pickPatients(query, PaletteRules::kPatientRows);
    if (!*alive) co_return;
    // Typing "al" and then "ali" can leave two searches running; whichever order they end in, only
    // the one with the current generation writes its rows.
    if (generation == generation_) {
      state_.patients = std::move(pick.rows);
      state_.showAllCount = PaletteRules::showAllCount(pick.notArchived, int(state_.patients.size()));
      state_.lastQuery = query;
      state_.searching = false;
      state_.highlight = 0;
    }
  } catch (const std::exception& e) {
    if (!*alive) co_return;
    AppLogger::info(QStringLiteral("CommandPalette"), QStringLiteral("patient search failed: ") + e.what());
    if (generation == generation_) state_.searching = false;
  }
  // Reached by stale and failed searches too, so the count stays right and a waiting enter is
  // released.
  --inFlight_;
  emitState();
  Q_EMIT searchSettled();
}

void CommandPaletteModel::moveHighlight(int delta) {
  const int n = state_.rowCount();
  if (n == 0) return;
  state_.highlight = PaletteRules::moveHighlight(state_.highlight, delta, n);
  emitState();
}

// Enter pressed right after typing must act on rows for that text, not on the previous ones. A
// search still held by the debounce is run here instead, with the timer stopped so that it does
// not run twice; one already sent is waited for.
QCoro::Task<> CommandPaletteModel::enter() {
  auto alive = alive_;
  if (debounce_.isActive()) {
    debounce_.stop();
    co_await search(state_.query.trimmed(), generation_);
  } else if (inFlight_ > 0) {
    // A model that goes first never settles its search: the wait ends then too.
    co_await signalOrGone(this, &CommandPaletteModel::searchSettled);
  }
  // Looked at again after the wait, since the model may be gone, a patient may have been focused,
  // or the search may have found nothing.
  if (!*alive || state_.focused || state_.rowCount() == 0) co_return;
  choose(state_.shownHighlight());
}

void CommandPaletteModel::choose(int row) {
  if (row < 0 || row >= state_.rowCount()) return;
  const Row r = state_.rowAt(row);
  switch (r.kind) {
    case RowKind::patient: focusPatient(state_.patients[r.index]); return;
    case RowKind::showAll: {
      Q_EMIT navigate(QStringLiteral("/patients?q=") + QString::fromLatin1(QUrl::toPercentEncoding(state_.lastQuery)),
                      true);
      return;
    }
    case RowKind::command: {
      const PaletteCommandData command = state_.commands[r.index];
      // Only "nav:" commands are remembered as recent; a settings row under another prefix opens
      // without being recorded.
      if (command.id.startsWith(QLatin1String("nav:"))) record(command.id);
      Q_EMIT navigate(command.route, command.isRailDestination);
      return;
    }
    case RowKind::help:
      // Articles open on top of the page and are not remembered as recent picks.
      Q_EMIT navigate(state_.help[r.index].route, false);
      return;
  }
}

// Puts the pick first and drops its older entry: picking "nav:b" from "nav:a, nav:b" leaves
// "nav:b, nav:a". The shown commands keep their order until the next setQuery ranks them again.
void CommandPaletteModel::record(const QString& id) {
  PaletteStart::recordPick(services_.prefs, id);
  QStringList recent{id};
  for (const QString& old : std::as_const(state_.recent))
    if (old != id && old.startsWith(QLatin1String("nav:")) && recent.size() < PaletteStart::kRecentLimit)
      recent.append(old);
  state_.recent = recent;
}

void CommandPaletteModel::focusPatient(const Patient& patient) {
  state_.focused = patient;
  state_.noShowTarget.reset();
  // Loading is flagged only if visits can be read; otherwise nothing would clear it.
  state_.loadingActions = bool(services_.appointmentsOf);
  emitState();
  if (services_.appointmentsOf) startDetached(loadVisits(patient), kCommandPaletteModelTag, QStringLiteral("visits"));
}

QCoro::Task<> CommandPaletteModel::loadVisits(Patient patient) {
  auto alive = alive_;
  try {
    const QList<Appointment> visits = co_await services_.appointmentsOf(patient.id);
    // The member may have gone back or focused another patient meanwhile; visits of the earlier
    // patient must not set a target for the one now shown.
    if (!*alive || !state_.focused || state_.focused->id != patient.id) co_return;
    state_.noShowTarget = PaletteRules::noShowTarget(visits, services_.now());
  } catch (const std::exception& e) {
    if (!*alive) co_return;
    AppLogger::info(QStringLiteral("CommandPalette"), QStringLiteral("visits not read: ") + e.what());
    if (!state_.focused || state_.focused->id != patient.id) co_return;
  }
  // After a failed read this ends the loading state with no target, as focusPatient had cleared
  // it.
  state_.loadingActions = false;
  emitState();
}

void CommandPaletteModel::unfocus() {
  state_.focused.reset();
  state_.noShowTarget.reset();
  state_.loadingActions = false;
  emitState();
}

}  // namespace qiv
