#pragma once

#include "domain/support/support_repository.h"
#include "presentation/features/help/support_screenshots.h"

#include <QHash>
#include <QWidget>
#include <functional>
#include <memory>

class QStackedWidget;
class QVBoxLayout;

namespace qiv {

class AppTextField;
class OrvaneButton;
class TextEditingController;
class ThemedLabel;

struct SupportThreadServices {
  SupportRepository* store = nullptr;
  // The thread page on screen: shown when it starts, hidden when it ends.
  std::function<void(const QString& ticketId)> showing;
  std::function<void(const QString& ticketId)> gone;
  // The signed-in member, whose own messages read "You".
  QString userId;
  // Uploads the picked screenshots; with the picker, replies may carry some.
  SupportScreenshots* screenshots = nullptr;
  SupportScreenshotPicker pick;
};

// One support request as a conversation ("/help/requests/:id"): its kind,
// number, title and status, the solved question, the messages, and a reply
// box. It follows the thread live; a thread not on this device yet says so
// and appears when sync brings it.
class SupportThreadPage : public QWidget {
  Q_OBJECT
 public:
  SupportThreadPage(SupportThreadServices services, QString ticketId, QWidget* parent = nullptr);
  ~SupportThreadPage() override;

  AppTextField* replyField() const { return reply_; }
  OrvaneButton* sendButton() const { return send_; }
  // None when this build offers no screenshots.
  SupportScreenshotsField* screenshotsField() const { return shots_; }
  QWidget* bubble(const QString& messageId) const { return bubbles_.value(messageId); }
  ThemedLabel* statusLabel() const { return status_; }
  QWidget* solvedQuestion() const { return solved_; }
  OrvaneButton* yesButton() const { return yes_; }
  OrvaneButton* noButton() const { return no_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void render();
  void retext();
  QCoro::Task<> sendReply();
  QCoro::Task<> answer(bool solved);

  SupportThreadServices services_;
  QString ticketId_;
  std::unique_ptr<ValueWatch<std::optional<SupportThread>>> thread_;
  TextEditingController* text_;
  bool sending_ = false;
  bool answering_ = false;
  OrvaneButton* back_;
  QStackedWidget* stack_;
  ThemedLabel* missing_;
  ThemedLabel* kind_;
  ThemedLabel* title_;
  ThemedLabel* status_;
  QWidget* solved_;
  ThemedLabel* solvedAsk_;
  OrvaneButton* yes_;
  OrvaneButton* no_;
  QWidget* messages_;
  QVBoxLayout* messagesLayout_;
  QHash<QString, QWidget*> bubbles_;
  ThemedLabel* warning_;
  ThemedLabel* solvedNote_;
  AppTextField* reply_;
  OrvaneButton* send_;
  SupportScreenshotsField* shots_ = nullptr;
};

}  // namespace qiv
