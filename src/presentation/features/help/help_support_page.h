#pragma once

#include "data/sync/sync_snapshot.h"
#include "domain/support/support_repository.h"
#include "presentation/features/help/support_reach.h"

#include <QHash>
#include <QUrl>
#include <QWidget>
#include <memory>

class QVBoxLayout;

namespace qiv {

class OrvaneButton;
class SupportTicketTile;
class ThemedLabel;

struct HelpSupportServices {
  SupportReach reach;
  // Reads the remote configuration again and answers the contact values it
  // leaves stored; none: no refresh.
  std::function<QCoro::Task<SupportContact>()> refreshContact;
  // The support inbox, offered to members who may write to support and not
  // in patient mode; none: no inbox.
  SupportRepository* inbox = nullptr;
  // Whether a new message can be written here (the compose page is there).
  bool canCompose = false;
  // Whether a request opens here (the thread page is there).
  bool canOpenThreads = false;
  QUrl makerSite;
  // The sync engine's state, which tells whether this device reaches the
  // clinic's server now; none: not known (the page then asks to connect).
  std::function<SyncSnapshot()> syncState;
  // The setup checklist applies to this member; bring it back on the home screen.
  std::function<bool()> checklistApplies;
  std::function<void()> showChecklistAgain;
};

// "Help & support" ("/help"): the support inbox with the member's requests,
// WhatsApp, the phone and e-mail of support, the clinic code support asks
// for, the guides, and the setup checklist brought back.
class HelpSupportPage : public QWidget {
  Q_OBJECT
 public:
  explicit HelpSupportPage(HelpSupportServices services, QWidget* parent = nullptr);
  ~HelpSupportPage() override;

  SupportTicketTile* ticketTile(const QString& ticketId) const { return tiles_.value(ticketId); }
  const SupportContact& contact() const { return contact_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> refresh();
  QCoro::Task<> loadVersion();
  void rebuild();
  void fillInbox();
  void copy(const QString& text);
  void email(const QString& address);

  HelpSupportServices services_;
  SupportContact contact_;
  QString version_;
  bool patientMode_ = false;
  OrvaneButton* back_;
  QVBoxLayout* column_;
  std::unique_ptr<ValueWatch<QList<SupportThread>>> threads_;
  QWidget* inboxList_ = nullptr;
  QVBoxLayout* inboxLayout_ = nullptr;
  QHash<QString, SupportTicketTile*> tiles_;
};

}  // namespace qiv
