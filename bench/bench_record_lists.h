// The device of the record-list pages' benchmarks and the spans they compare:
// a page opened to its painted list, a plain read of the rows it lists, and a
// write until an open page (or a watch) shows it. The device is in English
// and holds 1,000 patients by default ("r-<i>", every eleventh archived)
// whose names the listed rows read.
#pragma once

#include "bench_goal.h"
#include "bench_patients.h"

#include "data/local/connection.h"
#include "data/local/tables/prescriptions_table.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSize>
#include <QWidget>
#include <functional>
#include <memory>

namespace qiv::bench {

struct RecordListBench {
  BenchDevice device;

  explicit RecordListBench(int patients = 1000);
  // The benchmark's own stores may still be called by the engine: stop() first.
  ~RecordListBench();

  const QString& clinic() const { return device.session.clinicId; }
  // Writes the listed rows with plain inserts, in one transaction.
  void write(const std::function<void(Connection&)>& rows);
  // Writes `count` prescriptions "rx-<i>" of the clinic, the i-th dated i
  // hours ago, as `write` does; `shape` gives each its patient, medications,
  // prescriber and whatever else it holds.
  void writePrescriptions(int count, const std::function<void(int i, PrescriptionsCompanion& row)>& shape);
  // The baseline: every cell of the rows `sql` selects read once; the count
  // of the cells that are not null.
  qint64 plainRead(const QString& sql);
  void stop() { device.stop(); }

  // An open page as a person sees it: shown at `size`, the event loop run
  // until `ready` holds (two minutes at most) and painted once; whether it got ready.
  static bool showUntil(QWidget& page, QSize size, const std::function<bool()>& ready);
  // Seconds from `act` (a write, a pulled page) until `shown` holds, and
  // `painted` (when given) painted once; `steady` turns false when `shown`
  // never held.
  static double secondsUntil(const std::function<void()>& act, const std::function<bool()>& shown, bool& steady,
                             QWidget* painted = nullptr);

  // Reports a subject that must stay within `within` seconds of its baseline:
  // `what` names it, its "%1" the milliseconds over.
  static void reportOver(const QString& what, const Paired& paired, const QString& goal, double within, bool steady);

  // Seconds from the page's making to its list in and painted: `make` builds
  // it, it is shown at `size`, the event loop runs until `ready` holds
  // (fatal after two minutes), what it posted runs and it paints once; `check`, when given, reads
  // the page after the clock stops, before it goes.
  template <typename Page>
  static double secondsToPaintedPage(const std::function<std::unique_ptr<Page>()>& make,
                                     const std::function<bool(const Page&)>& ready,
                                     const std::function<void(const Page&)>& check = {}, QSize size = {1200, 800}) {
    QElapsedTimer clock;
    clock.start();
    const std::unique_ptr<Page> page = make();
    page->resize(size);
    page->show();
    if (!spinUntil([&] { return ready(*page); })) qFatal("the page never listed its rows");
    // A list lays out from the event loop once it has its width.
    QCoreApplication::sendPostedEvents();
    page->repaint();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (check) check(*page);
    return seconds;
  }
};

}  // namespace qiv::bench
