#pragma once

#include "presentation/features/billing/payment_requests_cubit.h"

#include <QHash>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QScrollArea;
class QStackedLayout;

namespace qiv {

class EmptyState;
class IconButton;
class StatusChip;
class OrvaneButton;
class PaymentRequestCard;
class PdfExport;
class ResponsiveGridLayout;
class ThemedLabel;

// The menu actions on one request, in the menu's order.
enum class RequestAction { email, markReceived, receipt, undoReceived, cancel, remove };

struct PaymentRequestsPageDeps {
  PaymentRequestsDeps cubit;
  // Whether the patients' channel is SMS (the menu and the notices say so).
  bool smsChannel = true;
  // The dialogs, and the confirmation of Undo received; the real ones unless replaced.
  std::function<QCoro::Task<std::optional<std::pair<Money, QString>>>(QWidget*, std::optional<Money> initial,
                                                                      Money awaiting, Money requested)>
      askNewRequest;
  std::function<QCoro::Task<std::optional<std::pair<Money, DateTime>>>(QWidget*, PaymentRequest request,
                                                                       std::optional<LedgerEntry> stray)>
      askReceived;
  std::function<QCoro::Task<bool>(QWidget*, QString title, QString message, QString yes)> confirm;
  // Saves and opens the receipts: the app's, through its file handover; none: one of the page's own.
  std::shared_ptr<PdfExport> exporter;
};

// One patient's payment requests as cards, newest first, with the request
// menu of each (send, mark received, print the receipt, undo received,
// cancel, delete) and a new request; every outcome is told in one notice.
class PaymentRequestsPage : public QWidget {
  Q_OBJECT
 public:
  PaymentRequestsPage(QString patientId, PaymentRequestsPageDeps deps, QWidget* parent = nullptr);
  ~PaymentRequestsPage() override;

  PaymentRequestsCubit& cubit() const { return *cubit_; }
  QString titleText() const;
  QList<PaymentRequestCard*> cards() const { return order_; }
  PaymentRequestCard* card(const QString& requestId) const { return cards_.value(requestId); }
  EmptyState* emptyState() const { return empty_; }
  EmptyState* missingState() const { return missing_; }
  OrvaneButton* newButton() const { return fab_; }
  bool showsProgress() const;
  // The menu of a request as it would open now (labels in order).
  QList<std::pair<RequestAction, QString>> menuOf(const PaymentRequest& request) const;

  // What the controls start.
  QCoro::Task<> startNewRequest();
  QCoro::Task<> run(PaymentRequest request, RequestAction action);
  // The notice of an outcome; `done` is the success text (none: nothing said).
  void report(const PrResult& result, const std::optional<QString>& done = std::nullopt);

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();
  bool fa() const;
  bool mayContact() const;
  QString outcomeText(PrOutcome outcome) const;
  void noticeWithUndo(const QString& text, std::function<void()> undo);

  QString patientId_;
  PaymentRequestsPageDeps deps_;
  std::unique_ptr<PaymentRequestsCubit> cubit_;
  bool opening_ = false;
  OrvaneButton* back_;
  ThemedLabel* name_;
  ThemedLabel* caption_;
  QStackedLayout* stack_;
  QWidget* progress_;
  EmptyState* missing_;
  EmptyState* empty_;
  QScrollArea* scroll_;
  QWidget* gridHost_;
  ResponsiveGridLayout* grid_;
  QHash<QString, PaymentRequestCard*> cards_;
  QList<PaymentRequestCard*> order_;
  OrvaneButton* fab_;
};

// The card of one request: amount, what was paid of it, reference, note,
// the facts line, the hint, the status chip and the menu or a spinner.
class PaymentRequestCard : public QWidget {
  Q_OBJECT
 public:
  explicit PaymentRequestCard(QWidget* parent = nullptr);
  // `bySms`: the clinic sends its requests by SMS, so a sent one says so.
  void setRequest(const PaymentRequest& request, const PaymentRequestsState& state, bool fa,
                  const std::optional<QString>& author, QList<std::pair<RequestAction, QString>> menu, bool bySms);
  // The texts shown, top to bottom.
  QStringList shownTexts() const;
  QString statusText() const;
  QString hintText() const;
  bool busy() const;

 Q_SIGNALS:
  void actionChosen(RequestAction action);

 private:
  QWidget* body_;
  QList<QLabel*> lines_;
  QLabel* hint_;
  StatusChip* chip_ = nullptr;
  QWidget* chipHost_;
  IconButton* menu_;
  QWidget* spinner_;
  QString status_;
  QList<std::pair<RequestAction, QString>> actions_;
};

}  // namespace qiv
