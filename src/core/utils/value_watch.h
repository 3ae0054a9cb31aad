#pragma once

#include <QObject>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace qiv {

// One reader's subscription to a value that changes over time: `updated`
// after each new value, `value()` the latest (none before the first).
// Deleting the watch ends the subscription. A read that failed is told by
// `failed` with the error itself; the watch goes on, and a later read may
// bring a value again.
class ValueWatchBase : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 Q_SIGNALS:
  void updated();
  void failed(std::exception_ptr error);
};

template <typename T>
class ValueWatch : public ValueWatchBase {
 public:
  using ValueWatchBase::ValueWatchBase;

  const std::optional<T>& value() const { return value_; }

  // Every value is announced, an equal one included.
  void publish(T value) {
    value_ = std::move(value);
    Q_EMIT updated();
  }

  // A watch of `map` applied to each value of `source`, which it owns from
  // now on. A value the source already holds is mapped at once; the
  // source's failed reads are told as its own.
  template <typename S, typename Map>
  static std::unique_ptr<ValueWatch<T>> mapped(std::unique_ptr<ValueWatch<S>> source, Map map) {
    auto result = std::make_unique<ValueWatch<T>>();
    ValueWatch<S>* from = source.release();
    from->setParent(result.get());
    ValueWatch<T>* to = result.get();
    auto relay = [from, to, map = std::move(map)] {
      if (from->value()) to->publish(map(*from->value()));
    };
    relay();
    QObject::connect(from, &ValueWatchBase::updated, to, relay);
    QObject::connect(from, &ValueWatchBase::failed, to, &ValueWatchBase::failed);
    return result;
  }

 private:
  std::optional<T> value_;
};

}  // namespace qiv
