#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <utility>

namespace qiv {

// Runs a task that nobody awaits (work started from a slot, a timer or a
// signal) on by itself. Its failure is logged once through
// AppLogger::failure under `tag` as "<what> failed", never dropped; a task
// that succeeds leaves no trace.
//
// The task keeps running after whoever started it is gone, so a member
// coroutine guards its owner itself: it takes `QPointer self(this)` before
// its first co_await and returns when `self` is null after every co_await,
// before it touches a member:
//
//   void PatientsPage::onRefresh() { startDetached(reload(), kTag, QStringLiteral("reload")); }
//   QCoro::Task<> PatientsPage::reload() {
//     QPointer<PatientsPage> self(this);
//     auto rows = co_await repository_.list();  // no `this` in the awaited call's captures
//     if (!self) co_return;
//     model_->setRecords(std::move(rows));
//   }
void startDetached(QCoro::Task<> task, const QString& tag, const QString& what);

// A task with a result: the result is not wanted, only the failure is logged.
template <typename T>
void startDetached(QCoro::Task<T> task, const QString& tag, const QString& what) {
  startDetached([](QCoro::Task<T> t) -> QCoro::Task<> { co_await std::move(t); }(std::move(task)), tag, what);
}

}  // namespace qiv
