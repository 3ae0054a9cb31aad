#pragma once

#include "core/errors/app_error_kind.h"
#include "data/settings/clinic_settings_repository.h"

#include <QCoro/QCoroTimer>
#include <QStringList>
#include <QTimer>
#include <chrono>

namespace qiv::test {

// The clinic's settings row held in memory for the settings screens' own
// tests (the stored row, its watch and the save the editor writes through);
// the whole app's tests use the real store.
class InMemorySettingsRepository : public ClinicSettingsRepository {
 public:
  ~InMemorySettingsRepository() override {
    for (const QMetaObject::Connection& link : links_) QObject::disconnect(link);
  }
  std::optional<ClinicSettings> row;
  // The next saves fail with this.
  std::exception_ptr failNext;
  // Saves wait for the event loop this many turns (to overlap writes).
  int saveTurns = 0;
  int saves = 0;
  // The booking link's way to the server, as every new watch first reads it.
  BookingLinkSync linkSync;
  // The server's answer about a link name (none: no answer), and the names asked.
  std::optional<bool> slugAnswer;
  QStringList slugAsks;

  // A copy is returned: QCoro moves from a plain lvalue given to co_return.
  QCoro::Task<std::optional<ClinicSettings>> get(QString) override {
    std::optional<ClinicSettings> copy = row;
    co_return copy;
  }
  std::unique_ptr<ValueWatch<std::optional<ClinicSettings>>> watch(QString) override {
    auto w = std::make_unique<ValueWatch<std::optional<ClinicSettings>>>();
    watches_.append(w.get());
    links_.append(QObject::connect(w.get(), &QObject::destroyed, [this, raw = w.get()] { watches_.removeAll(raw); }));
    w->publish(row);
    return w;
  }
  std::unique_ptr<ValueWatch<BookingLinkSync>> watchBookingLinkSync(QString) override {
    auto w = std::make_unique<ValueWatch<BookingLinkSync>>();
    syncWatches_.append(w.get());
    links_.append(
        QObject::connect(w.get(), &QObject::destroyed, [this, raw = w.get()] { syncWatches_.removeAll(raw); }));
    w->publish(linkSync);
    return w;
  }
  // The outbox moved on: every watch reads the new state.
  void setLinkSync(BookingLinkSync next) {
    linkSync = next;
    for (auto* w : syncWatches_) w->publish(linkSync);
  }
  QCoro::Task<std::optional<bool>> bookingSlugAvailable(QString slug) override {
    slugAsks << slug;
    std::optional<bool> answer = slugAnswer;
    co_return answer;
  }
  QCoro::Task<ClinicSettings> baseForWrite(QString) override {
    if (!row) throw SettingsNotReadyException();
    ClinicSettings copy = *row;
    co_return copy;
  }
  QCoro::Task<ClinicSettings> save(ClinicSettings next, std::optional<ClinicSettings>) override {
    for (int i = 0; i < saveTurns; ++i) {
      QTimer turn;
      turn.setSingleShot(true);
      turn.start(0);
      co_await turn;
    }
    if (failNext) {
      auto failure = failNext;
      failNext = nullptr;
      std::rethrow_exception(failure);
    }
    ++saves;
    row = next;
    for (auto* w : watches_) w->publish(row);
    co_return next;
  }
  // Another device's change arriving.
  void arrive(const ClinicSettings& settings) {
    row = settings;
    for (auto* w : watches_) w->publish(row);
  }

 private:
  // A watch may outlive this store (a page closed after a test's local store went).
  QList<QMetaObject::Connection> links_;
  QList<ValueWatch<std::optional<ClinicSettings>>*> watches_;
  QList<ValueWatch<BookingLinkSync>*> syncWatches_;
};

}  // namespace qiv::test
