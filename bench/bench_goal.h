// Goals of the benchmarks: each times what a screen runs against a baseline
// doing the same work without the code under test, interleaved in one process
// so that both meet the same load of the machine, and says PASS or FAIL.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace qiv::bench {

struct Spread {
  double min = 0;
  double median = 0;
  double max = 0;
};
Spread spreadOf(std::vector<double> values);

// Seconds one call of `work` takes on the wall clock.
double secondsOf(const std::function<void()>& work);
// `rounds` timed calls after one call that warms caches.
Spread timeEach(int rounds, const std::function<void()>& work);

// The subject and its baseline run alternately, `rounds` pairs after one warm
// pair (QIV_BENCH_ROUNDS, when set, stands for `rounds`: a profile's short run);
// `ratio` is subject over baseline, taken pair by pair. `between`, when
// given, runs untimed after each pair (to drop what a turn left behind).
struct Paired {
  Spread subject;
  Spread baseline;
  Spread ratio;
};
Paired interleave(int rounds, const std::function<void()>& subject, const std::function<void()>& baseline,
                  const std::function<void()>& between = {});
// The same, with the subject giving the seconds of its own timed span: for a
// path that starts at an event inside the turn (the store's notice of a
// pulled change), after work that is not the subject's.
Paired interleaveSpans(int rounds, const std::function<double()>& subject, const std::function<void()>& baseline,
                       const std::function<void()>& between = {});
// The same, both sides giving the seconds of their own timed spans: each
// readies its own state before its clock starts (a page opened, a watch
// given its first value).
Paired interleaveBothSpans(int rounds, const std::function<double()>& subject, const std::function<double()>& baseline,
                           const std::function<void()>& between = {});

// How much memory one piece of work needs at its peak, measured in a child
// process of its own so that nothing the program did before counts: the child
// runs `prepare` (making the input), hands its free memory back to the system,
// resets the peak resident size and runs `work`. `grownBytes` is the peak over
// the resident size just before `work` (-1 when the child could not report);
// `result` is what `work` returned, to check it did the whole job.
struct PeakMemory {
  qint64 grownBytes = -1;
  qint64 result = 0;
};
PeakMemory peakMemoryOf(const std::function<void()>& prepare, const std::function<qint64()>& work);

// Runs the event loop until `done` holds; false after `limitMs` without it.
bool spinUntil(const std::function<bool()>& done, int limitMs = 120000);

// The longest the event loop went without a turn while `work` ran (seconds):
// a timer every 2 ms notes the time between its ticks. (A timer due at every
// turn would keep the loop spinning, taking a core from the work it waits for,
// where the app's own loop sleeps.)
double longestLoopGap(const std::function<void()>& work);

// One goal's verdict. Printed at once; the program's exit status counts the
// failures, and a summary line goes to the file QIV_BENCH_SUMMARY names.
struct Verdict {
  QString name;      // what was timed, e.g. "palette keystroke, 50,000 patients"
  QString figure;    // the subject's figure, e.g. "3.1 ms (2.9-3.6)"
  QString baseline;  // the baseline's figure, or "-" where none fits
  QString ratio;     // the compared figure, or "-"
  QString goal;      // e.g. "< 8 ms on two cores"
  bool pass = false;
};
void report(const Verdict& verdict);

// Formatting of the figures, with the spread.
QString millis(const Spread& seconds);
QString ratioText(const Spread& ratio);

// What the subject found for each query it was timed on, round by round: a
// goal holds only when each query found the same every round and as much as
// the data holds (a subject that finds nothing is fast for nothing).
class MatchCounts {
 public:
  void add(const QString& query, qsizetype found);
  // Every query found the same in every round it ran.
  bool steady() const { return steady_; }
  // What the query found (-1 when it never ran).
  qsizetype of(const QString& query) const;
  // "query: found" for each query, in the order they first ran.
  QString text() const;
  // Steady, and each query found what `expected` says (the data is made the
  // same on every run); a query of `expected` that never ran fails it.
  bool are(const QList<QPair<QString, qsizetype>>& expected) const;

 private:
  QList<QPair<QString, qsizetype>> found_;
  bool steady_ = true;
};

// Goal checks run once each, after any Google Benchmark runs the program has.
struct GoalCheck {
  GoalCheck(QString name, std::function<void()> check);
};
#define QIV_BENCH_GOAL(fn) const ::qiv::bench::GoalCheck fn##_goal(QStringLiteral(#fn), fn)

// Runs every registered goal check whose name contains `filter` (all when it
// is empty); returns the number of failed goals.
int runGoalChecks(const QString& filter);

}  // namespace qiv::bench
