/*
 * Collects goal checks while the program's statics are built, then runs them and counts the
 * verdicts that failed. A check usually times its subject through one of the interleave functions,
 * which all end in one loop that alternates subject and baseline and reduces the rounds to a
 * minimum, median and maximum. The check hands its formatted figures to report, and the failure
 * count it keeps is what runGoalChecks returns. Beside the timing stand a peak memory measurement
 * in a forked child and two helpers that depend on a turning event loop.
 */
#include "bench_goal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <limits>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace qiv::bench {
namespace {

struct Registered {
  QString name;
  std::function<void()> check;
};

// Built on first use, because GoalCheck objects in other source files register during static
// initialization, whose order between files is not fixed.
std::vector<Registered>& checks() {
  static std::vector<Registered> all;
  return all;
}

int& failures() {
  static int count = 0;
  return count;
}

}  // namespace

// The first count for a query is kept and later ones are only compared with it: after 12, 12 and
// 11, of() still gives 12 but steady_ is false.
void MatchCounts::add(const QString& query, qsizetype found) {
  for (const auto& [known, count] : found_)
    if (known == query) {
      // Combined with the old value, so a later matching round cannot restore steadiness once
      // lost.
      steady_ = steady_ && count == found;
      return;
    }
  found_.append({query, found});
}

qsizetype MatchCounts::of(const QString& query) const {
  for (const auto& [known, count] : found_)
    if (known == query) return count;
  return -1;
}

// Queries that ran but are not in `expected` are not compared, though an unsteady one still fails
// the whole.
bool MatchCounts::are(const QList<QPair<QString, qsizetype>>& expected) const {
  if (!steady_) return false;
  for (const auto& [query, count] : expected)
    if (of(query) != count) return false;
  return true;
}

QString MatchCounts::text() const {
  QStringList parts;
  for (const auto& [query, count] : found_)
    parts << (query.isEmpty() ? QStringLiteral("(blank)") : query) + QStringLiteral(": ") + QString::number(count);
  return parts.join(QStringLiteral(", "));
}

namespace {
// Finds the line that starts with the key. stoll skips the padding and stops at the unit, and the
// kernel's kB figure becomes bytes: 2048 gives 2097152. The answer is -1 when no line matches.
qint64 statusBytes(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return qint64(std::stoll(line.substr(std::strlen(key)))) * 1024;
  return -1;
}
}  // namespace

PeakMemory peakMemoryOf(const std::function<void()>& prepare, const std::function<qint64()>& work) {
  int ends[2];
  if (pipe(ends) != 0) return {};
  // Text still buffered would be copied into the child and could come out twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return {};
  if (child == 0) {
    close(ends[0]);
    prepare();
    // Pages freed by `prepare` but still resident could be reused by `work`, and its growth would
    // look too small.
    malloc_trim(0);
    // Writing 5 resets the peak resident size to the present one. The temporary stream closes at
    // the end of the statement, so the reset takes effect before the next reading.
    std::ofstream("/proc/self/clear_refs") << "5";
    const qint64 before = statusBytes("VmRSS:");
    const qint64 result = work();
    const qint64 peak = statusBytes("VmHWM:");
    const qint64 figures[2] = {before >= 0 && peak >= 0 ? peak - before : -1, result};
    [[maybe_unused]] auto n = write(ends[1], figures, sizeof figures);
    // Leaves without running the exit handlers and static destructors the child inherited from the
    // parent.
    _exit(0);
  }
  // With the parent's write end still open, a child that died before writing would leave the read
  // below waiting forever instead of meeting end of file.
  close(ends[1]);
  qint64 figures[2] = {-1, 0};
  if (read(ends[0], figures, sizeof figures) != sizeof figures) figures[0] = -1;
  close(ends[0]);
  waitpid(child, nullptr, 0);
  return {figures[0], figures[1]};
}

// With an even count the median is the upper of the two middle values: 1, 2, 3, 4 gives 3. No
// values give zeros.
Spread spreadOf(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  return {values.front(), values[values.size() / 2], values.back()};
}

double secondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Spread timeEach(int rounds, const std::function<void()>& work) {
  work();
  std::vector<double> seconds;
  seconds.reserve(size_t(rounds));
  for (int i = 0; i < rounds; ++i) seconds.push_back(secondsOf(work));
  return spreadOf(std::move(seconds));
}

Paired interleave(int rounds, const std::function<void()>& subject, const std::function<void()>& baseline,
                  const std::function<void()>& between) {
  return interleaveSpans(
      rounds, [&subject] { return secondsOf(subject); }, baseline, between);
}

Paired interleaveSpans(int rounds, const std::function<double()>& subject, const std::function<void()>& baseline,
                       const std::function<void()>& between) {
  return interleaveBothSpans(
      rounds, subject, [&baseline] { return secondsOf(baseline); }, between);
}

Paired interleaveBothSpans(int rounds, const std::function<double()>& subject, const std::function<double()>& baseline,
                           const std::function<void()>& between) {
  // Fewer rounds for a profile: a figure taken so is not a verdict.
  bool ok = false;
  const int asked = qEnvironmentVariableIntValue("QIV_BENCH_ROUNDS", &ok);
  // An unset, zero, negative or non-numeric variable leaves the caller's count in force.
  if (ok && asked > 0) rounds = asked;
  // The warm pair's times are dropped, and `between` follows it too, so the first counted round
  // starts from the same state as the later ones.
  subject();
  baseline();
  if (between) between();
  std::vector<double> a, b, r;
  for (int i = 0; i < rounds; ++i) {
    // Which side goes first alternates too, so neither always meets the
    // other's leftovers in the caches.
    double s = 0, t = 0;
    if (i % 2 == 0) {
      s = subject();
      t = baseline();
    } else {
      t = baseline();
      s = subject();
    }
    if (between) between();
    a.push_back(s);
    b.push_back(t);
    // A baseline that took no measurable time says nothing: its ratio is
    // infinite, so that no goal on it can pass.
    r.push_back(t > 0 ? s / t : std::numeric_limits<double>::infinity());
  }
  // The median ratio is not the ratio of the medians: subjects 2, 4, 9 over baselines 1, 4, 3 give
  // ratios 2, 1, 3 and a median of 2, where the medians alone would give 1.33.
  return {spreadOf(a), spreadOf(b), spreadOf(r)};
}

// Each figure picks its own precision: 0.0031 s prints as 3.10, 0.149 s as 149.0.
QString millis(const Spread& seconds) {
  const auto ms = [](double s) { return QString::number(s * 1000, 'f', s < 0.01 ? 2 : 1); };
  return QStringLiteral("%1 ms (%2-%3)").arg(ms(seconds.median), ms(seconds.min), ms(seconds.max));
}

QString ratioText(const Spread& ratio) {
  return QStringLiteral("%1 (%2-%3)")
      .arg(QString::number(ratio.median, 'f', 2), QString::number(ratio.min, 'f', 2),
           QString::number(ratio.max, 'f', 2));
}

// The failure is counted before any output, so a summary file that is not set or cannot be opened
// does not change the exit status.
void report(const Verdict& v) {
  if (!v.pass) ++failures();
  std::printf("GOAL %s: %s | baseline %s | ratio %s | goal %s | %s\n", qPrintable(v.name), qPrintable(v.figure),
              qPrintable(v.baseline), qPrintable(v.ratio), qPrintable(v.goal), v.pass ? "PASS" : "FAIL");
  std::fflush(stdout);
  const QString summary = qEnvironmentVariable("QIV_BENCH_SUMMARY");
  if (summary.isEmpty()) return;
  QFile file(summary);
  if (!file.open(QIODevice::Append | QIODevice::Text)) return;
  QTextStream out(&file);
  out << v.name << '\t' << v.figure << '\t' << v.baseline << '\t' << v.ratio << '\t' << v.goal << '\t'
      << (v.pass ? "PASS" : "FAIL") << '\n';
}

GoalCheck::GoalCheck(QString name, std::function<void()> check) {
  checks().push_back({std::move(name), std::move(check)});
}

int runGoalChecks(const QString& filter) {
  for (const Registered& r : checks())
    if (filter.isEmpty() || r.name.contains(filter)) r.check();
  return failures();
}

// `work` must turn the event loop itself, since ticks arrive only then; work that never does
// yields its whole duration.
double longestLoopGap(const std::function<void()>& work) {
  QElapsedTimer since;
  double longest = 0;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(2);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    longest = std::max(longest, since.nsecsElapsed() / 1e9);
    since.restart();
  });
  since.start();
  tick.start();
  work();
  tick.stop();
  // Counts the stretch after the last tick, which no later tick would note.
  return std::max(longest, since.nsecsElapsed() / 1e9);
}

bool spinUntil(const std::function<bool()>& done, int limitMs) {
  QElapsedTimer clock;
  clock.start();
  // The wait sleeps until something arrives, as the app's own event loop
  // does (processEvents with a time limit returns at once when nothing is
  // pending, and so polled, taking a core from the work it waited for). The
  // tick only wakes it to check the limit.
  QTimer tick;
  tick.start(50);
  while (!done()) {
    // The limit is looked at only between turns of the loop, so one long handler can overrun it.
    if (clock.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

}  // namespace qiv::bench
