/*
 * Shows the stock moves of one inventory item as rows in a modal sheet. The constructor builds the
 * widgets, opens the ledger's watch for the item and renders once; each later update of the watch
 * renders again. A render either turns the moves into lines for the list or puts a message in its
 * place. Author names come separately: a render asks for ids it has not asked for before, a
 * detached coroutine fetches them into a cache, and that leads to one more render.
 */
#include "presentation/features/inventory/inventory_history_sheet.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/number_format.h"
#include "core/utils/text_helpers.h"
#include "domain/access/audit_wording.h"
#include "domain/stock/inventory_rules.h"
#include "domain/stock/inventory_stock.h"
#include "domain/stock/inventory_transaction_repository.h"
#include "domain/stock/material_consumption.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "uikit/components/themed_label.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/lists/record_row_delegate.h"
#include "uikit/theme/glass_sheet.h"

#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qiv {
namespace {
const QString kInventoryHistorySheetTag = QStringLiteral("Inventory");
}

InventoryHistorySheet::InventoryHistorySheet(InventoryItem item, InventoryHistoryContext context, QWidget* parent)
    : QWidget(parent), item_(std::move(item)), context_(std::move(context)) {
  const bool fa = AppDate::isFa(parent ? parent : this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 8, 24, 24);
  column->setSpacing(12);
  auto* title = new ThemedLabel(isolatedText(item_.name) + (fa ? QStringLiteral("، ") : QStringLiteral(" · ")) +
                                    pickText(fa, u"History", u"تاریخچه"),
                                &OrvaneText::title, &OrvaneColors::ink, this);
  title->setObjectName(QStringLiteral("inventoryHistory:title"));
  column->addWidget(title);
  pinInSheet(title, SheetPart::header);
  stack_ = new QStackedWidget(this);
  message_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft, this);
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  message_->setContentsMargins(0, 24, 0, 24);
  // The model takes two functions, one giving a line's identity and one mapping it to the row
  // drawn. The identity is built from the move's id, so it stays the same when a later render
  // rewrites the title or subtitle, for example once the author is known.
  model_ = new RecordListModel<InventoryHistoryLine>([](const InventoryHistoryLine& l) { return l.id; },
                                                     [](const InventoryHistoryLine& l) {
                                                       RecordRow row;
                                                       row.title = l.title;
                                                       row.subtitle = l.subtitle;
                                                       return row;
                                                     },
                                                     this);
  list_ = new RecordListView(this);
  list_->setModel(model_);
  list_->setItemDelegate(new RecordRowDelegate(list_));
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  stack_->addWidget(message_);
  stack_->addWidget(list_);
  column->addWidget(stack_, 1);
  setMinimumHeight(360);
  // With no ledger, or when opening the watch throws, failed_ is set and nothing here clears it,
  // so the failure message stays until a new sheet is made.
  if (context_.ledger) {
    try {
      watch_ = context_.ledger->watchForItem(item_.id);
      connect(watch_.get(), &ValueWatchBase::updated, this, &InventoryHistorySheet::render);
    } catch (const std::exception& e) {
      AppLogger::failure(kInventoryHistorySheetTag, QStringLiteral("history unread"), e);
      failed_ = true;
    }
  } else {
    failed_ = true;
  }
  // The watch may already hold a value or may have failed to open, so the first state is drawn
  // here without waiting for a signal.
  render();
}

InventoryHistorySheet::~InventoryHistorySheet() = default;

const QList<InventoryHistoryLine>& InventoryHistorySheet::lines() const { return model_->records(); }

QString InventoryHistorySheet::message() const {
  return stack_->currentWidget() == message_ ? message_->text() : QString();
}

void InventoryHistorySheet::render() {
  const bool fa = AppDate::isFa(this);
  // A failed sheet has no watch, so this test must come before the next one, which would otherwise
  // show the loading message for good.
  if (failed_) {
    message_->setText(pickText(fa, u"The history could not be loaded. Please try again.",
                               u"تاریخچه بارگیری نشد. لطفاً دوباره تلاش کنید."));
    stack_->setCurrentWidget(message_);
    return;
  }
  if (!watch_ || !watch_->value()) {
    message_->setText(pickText(fa, u"Loading…", u"در حال بارگیری…"));
    stack_->setCurrentWidget(message_);
    return;
  }
  const std::vector<InventoryTransaction>& moves = *watch_->value();
  askAuthors(moves);
  // Without an opening row a running sum has no known start, so the moves are then listed with no
  // balance.
  const bool balances = inventory_stock::hasBaseline(item_.id, moves);
  const NumberFormat number = decimalFormatFor(fa);
  const ProcedureCatalog catalog = context_.catalog ? context_.catalog() : ProcedureCatalog::builtIn();
  const auto tooth = [this, fa](int fdi) {
    return context_.toothLabel ? context_.toothLabel(fdi, fa) : QString::number(fdi);
  };
  QList<InventoryHistoryLine> lines;
  const auto add = [&](const InventoryTransaction& m, std::optional<qint64> balance) {
    // An opening row of zero adds no line but still takes part in the balance. An item with only
    // that row ends with an empty list and shows the "No history yet." message.
    if (m.reason == InventoryTxnReason::baseline && m.delta == 0) return;
    QString title = isolatedText(inventorySignedDelta(m.delta, fa));
    if (balance)
      title += fa ? QStringLiteral(" (موجودی: ") + number.format(*balance) + u')'
                  : QStringLiteral(" (now ") + number.format(*balance) + u')';
    QStringList first{inventoryReasonLabel(fa, m.reason)};
    // The author is left out until the fetch has filled authors_, and stays out if the fetch
    // failed. The render after a successful fetch adds the name.
    if (m.byUserId && authors_.contains(*m.byUserId))
      first << byAuthorLine(fa, authors_.value(*m.byUserId), context_.readerId, m.byUserId);
    // The locale is fixed for each language instead of taken from the system, so the time follows
    // the language of the sheet.
    const QString time = QLocale(fa ? QStringLiteral("fa_IR") : QStringLiteral("en_US"))
                             .toString(ClinicClock::timeOf(m.at), QLocale::ShortFormat);
    first << AppDate::formatAt(this, m.at) + (fa ? QStringLiteral("، ساعت ") : QStringLiteral(", ")) + time;
    QString subtitle = first.join(fa ? QStringLiteral("، ") : QStringLiteral(" · "));
    const QString note = displayMaterialNote(m, catalog, fa, tooth);
    if (!note.isEmpty()) subtitle += u'\n' + isolatedText(note);
    lines.append({QStringLiteral("inventoryHistory:") + m.id, title, subtitle});
  };
  if (balances) {
    for (const auto& line : inventory_stock::withRunningBalance(moves)) add(line.txn, line.balance);
  } else {
    for (const auto& m : moves) add(m, std::nullopt);
  }
  // The model is set even when there are no lines, so that lines() agrees with what the sheet
  // shows.
  model_->setRecords(lines);
  if (lines.isEmpty()) {
    message_->setText(pickText(fa, u"No history yet.", u"هنوز تاریخچه‌ای نیست."));
    stack_->setCurrentWidget(message_);
  } else {
    stack_->setCurrentWidget(list_);
  }
}

void InventoryHistorySheet::askAuthors(const std::vector<InventoryTransaction>& moves) {
  QSet<QString> ids;
  for (const auto& m : moves)
    if (m.byUserId && !m.byUserId->isEmpty() && !asked_.contains(*m.byUserId)) ids.insert(*m.byUserId);
  if (ids.isEmpty()) return;
  // The ids are marked before the fetch starts. A render during the fetch, or the one that follows
  // it, then finds nothing new to ask, which keeps render and fetchAuthors from calling each other
  // endlessly.
  asked_.unite(ids);
  startDetached(fetchAuthors(ids), kInventoryHistorySheetTag, QStringLiteral("authors"));
}

QCoro::Task<> InventoryHistorySheet::fetchAuthors(QSet<QString> ids) {
  // The sheet can be closed while the ledger answers. Members are touched after the wait only once
  // this pointer is checked; the failure path uses none and needs no check.
  QPointer<InventoryHistorySheet> self(this);
  QHash<QString, AuditActor> found;
  try {
    // The ledger is set here, because ids come from moves and moves come only from a watch the
    // ledger opened.
    found = co_await context_.ledger->authorsOf(ids);
  } catch (const std::exception& e) {
    // The rows show without an author; the ids are not asked again.
    AppLogger::warning(kInventoryHistorySheetTag, QStringLiteral("authors unread: ") + errorLogText(e));
    co_return;
  }
  if (!self) co_return;
  authors_.insert(found);
  render();
}

// The item and the history context are taken by value, so they live in the coroutine for as long
// as the sheet is awaited.
QCoro::Task<> showInventoryHistorySheet(QWidget* context, InventoryItem item, InventoryHistoryContext history) {
  GlassSheetOptions options;
  // Nothing in the content closes it: the sheet's own close button does.
  options.closeButton = true;
  options.isScrollControlled = true;
  co_await showGlassModalSheet(
      context,
      [context, item, history](GlassSheet* sheet) -> QWidget* {
        auto* content = new InventoryHistorySheet(item, history, sheet);
        content->setLayoutDirection(context->layoutDirection());
        return content;
      },
      options);
}

}  // namespace qiv
