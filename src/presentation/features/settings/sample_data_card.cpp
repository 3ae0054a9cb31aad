/*
 * Shows how many sample ledger entries the clinic has and, after a confirmation, removes them and
 * reports how many went. The card starts hidden and counts as soon as it is built; the result of
 * that count decides whether it appears and what its button says. A confirmed removal is followed
 * by a fresh count, so the card follows the service's answer and does no subtraction of its own.
 * Both tasks can outlive the card, so they check for it after waiting.
 */
#include "presentation/features/settings/sample_data_card.h"

#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/number_format.h"
#include "core/utils/text_helpers.h"
#include "data/ledger/sample_data_service.h"
#include "presentation/features/settings/danger_actions.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"

#include <QPointer>
#include <QVBoxLayout>

namespace qiv {
namespace {

const QString kSampleTag = QStringLiteral("SampleData");

QString countText(bool fa, int n) {
  return NumberFormat::decimal(fa ? QStringLiteral("fa") : QStringLiteral("en_US")).format(n);
}

}  // namespace

// English needs its own form for 1, while the Persian noun stays the same after a number and needs
// one form.
QString SampleDataCard::buttonLabel(bool fa, int count) {
  if (fa) return QStringLiteral("حذف ") + countText(fa, count) + QStringLiteral(" ردیف نمونه");
  if (count == 1) return QStringLiteral("Remove 1 sample entry");
  return QStringLiteral("Remove ") + countText(fa, count) + QStringLiteral(" sample entries");
}

SampleDataCard::SampleDataCard(SampleDataService& service, bool fa, QWidget* parent)
    : QWidget(parent), service_(service), fa_(fa) {
  setObjectName(QStringLiteral("settings:sampleData"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  row_ = new DangerRow(
      pick(fa, u"Sample data", u"داده‌های نمونه"),
      pick(
          fa, u"Remove the demo billing entries that inflate the dashboard totals.",
          u"ردیف‌های مالی نمونه را که جمع‌های داشبورد را بیشتر از واقع نشان می‌دهند، حذف کنید."),
      QString(), [this] { startDetached(clear(), kSampleTag, QStringLiteral("clear")); }, this);
  row_->button()->setObjectName(QStringLiteral("sampleData:remove"));
  v->addWidget(row_);
  // Nothing is known until the first count returns, so row and card both wait hidden for recount()
  // to show them.
  row_->hide();
  hide();
  startDetached(recount(), kSampleTag, QStringLiteral("count"));
}

QCoro::Task<> SampleDataCard::recount() {
  QPointer<SampleDataCard> self(this);
  // Stays empty when the count throws, which clears an earlier count_ and hides the card;
  // counted() is still emitted then.
  std::optional<int> n;
  try {
    n = co_await service_.sampleLedgerCount();
  } catch (const std::exception& e) {
    AppLogger::info(kSampleTag, QStringLiteral("sample rows uncounted: ") + QString::fromUtf8(e.what()));
  }
  if (!self) co_return;
  count_ = n;
  if (n && *n > 0) row_->button()->setText(buttonLabel(fa_, *n));
  // Hidden whole, so that the danger zone keeps no room for it.
  row_->setVisible(n && *n > 0);
  setVisible(n && *n > 0);
  Q_EMIT counted();
}

QCoro::Task<> SampleDataCard::clear() {
  QPointer<SampleDataCard> self(this);
  if (!count_ || *count_ <= 0) co_return;
  const std::optional<bool> confirmed = co_await TypedConfirmDialog::ask(
      this, pick(fa_, u"Sample data", u"داده‌های نمونه"),
      pick(
          fa_, u"Remove the sample billing entries from this clinic? They'll stop counting toward dashboard totals.",
          u"ردیف‌های مالی نمونه از این مطب حذف شوند؟ پس از آن دیگر در جمع‌های داشبورد به حساب نمی‌آیند."),
      buttonLabel(fa_, *count_));
  // A dialog that ends without an answer counts as a no.
  if (!self || !confirmed || !*confirmed) co_return;
  try {
    const int removed = co_await service_.clearSampleLedger();
    if (!self) co_return;
    showAppNotice(this, fa_ ? countText(fa_, removed) + QStringLiteral(" ردیف نمونه حذف شد")
                        : removed == 1
                            ? QStringLiteral("Removed 1 sample entry")
                            : QStringLiteral("Removed ") + countText(fa_, removed) + QStringLiteral(" sample entries"));
  } catch (...) {
    if (self) showAppError(this, std::current_exception());
  }
  if (!self) co_return;
  // Runs after a failed removal too, since the error alone doesn't tell how many rows are left.
  co_await recount();
}

}  // namespace qiv
