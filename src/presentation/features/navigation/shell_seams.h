#pragma once

// What the shell's bars, palette and quick actions use of subsystems that
// plug in later: the alert centre's new alerts, the support inbox's unread
// replies, the help library, the follow-up engine's add flow and the
// ledger's receipt printing. Each of those registers its implementation
// with the app; until one is registered, its place says it is not
// available instead of showing a zero that looks real.

#include "domain/entities/ledger_entry.h"
#include "presentation/features/navigation/command_palette_model.h"

#include <QCoro/QCoroTask>
#include <QObject>

class QWidget;

namespace qiv {

class CountFeed : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual int count() const = 0;

 Q_SIGNALS:
  void countChanged(int count);
};

// The alerts of the alert centre's current view that the member has not read.
class AlertFeed : public CountFeed {
  Q_OBJECT
 public:
  using CountFeed::CountFeed;
};

// Replies of the support inbox the member has not read yet.
class SupportUnreadFeed : public CountFeed {
  Q_OBJECT
 public:
  using CountFeed::CountFeed;
};

// The help library's articles, loaded once per opening of the palette.
class HelpArticleLibrary {
 public:
  virtual ~HelpArticleLibrary() = default;
  virtual QCoro::Task<PaletteHelpSearch> load() = 0;
};

// Opens one help guide ("syncWaiting", "bookingLink", ...) in its sheet over a page.
class HelpGuides {
 public:
  virtual ~HelpGuides() = default;
  virtual void open(QWidget* from, const QString& guideId) = 0;
};

// Opens the add-follow-up flow for a patient over a page.
class FollowUpStarter {
 public:
  virtual ~FollowUpStarter() = default;
  virtual QCoro::Task<> add(QWidget* context, QString patientId) = 0;
};

// Prints the receipt of a payment in the interface language, recording the print.
class PaymentReceiptPrinting {
 public:
  virtual ~PaymentReceiptPrinting() = default;
  virtual QCoro::Task<> print(QWidget* context, LedgerEntry payment) = 0;
};

}  // namespace qiv
