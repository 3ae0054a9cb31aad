#include "data/settings/booking_slug_check.h"

#include "core/utils/detached_task.h"
#include "domain/appointments/booking_link.h"

#include <QCoro/QCoroSignal>
#include <QObject>
#include <memory>

namespace qiv {

namespace {

// Where the question leaves its answer; it outlives a wait that gave up.
class SlugAnswer : public QObject {
  Q_OBJECT
 public:
  bool finished = false;
  std::optional<bool> value;
 Q_SIGNALS:
  void done();
};

QCoro::Task<> ask(std::shared_ptr<SlugAnswer> answer, std::function<QCoro::Task<Json>()> question) {
  try {
    answer->value = BookingLink::availabilityOf(co_await question());
  } catch (...) {
    // A failed question is no answer: the page asks again later.
    answer->value.reset();
  }
  answer->finished = true;
  Q_EMIT answer->done();
}

}  // namespace

QCoro::Task<std::optional<bool>> slugAvailability(std::function<QCoro::Task<Json>()> question,
                                                  std::chrono::milliseconds limit) {
  auto answer = std::make_shared<SlugAnswer>();
  startDetached(ask(answer, std::move(question)), QStringLiteral("BookingLink"), QStringLiteral("slug question"));
  if (!answer->finished) {
    const auto arrived = co_await qCoro(answer.get(), &SlugAnswer::done, limit);
    if (!arrived) co_return std::nullopt;
  }
  co_return answer->value;
}

}  // namespace qiv

#include "booking_slug_check.moc"
