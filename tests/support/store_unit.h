#pragma once

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace qiv {
class Connection;
class Database;
}  // namespace qiv

namespace qiv::test {

// Runs `work` as one in-order unit on the store's thread and runs the event
// loop until it has ended (runTask's limit); rethrows its failure.
void runOnStore(Database& db, std::function<void(Connection&)> work);

// The same for work that answers a value. A test's work goes through the one
// unit above instead of Database::run: each distinct lambda given to run()
// compiles its own unit, call, coroutine and driver of its result type, and
// the store's tests hand it hundreds.
template <typename F>
auto onStore(Database& db, F&& work) -> std::invoke_result_t<F&, Connection&> {
  using R = std::invoke_result_t<F&, Connection&>;
  if constexpr (std::is_void_v<R>) {
    runOnStore(db, [&work](Connection& c) { work(c); });
  } else {
    std::optional<R> result;
    runOnStore(db, [&work, &result](Connection& c) { result.emplace(work(c)); });
    return std::move(*result);
  }
}

}  // namespace qiv::test
