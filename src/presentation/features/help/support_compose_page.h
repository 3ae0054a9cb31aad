#pragma once

#include "domain/support/support_repository.h"
#include "presentation/features/help/support_screenshots.h"

#include <QWidget>
#include <functional>

class QCheckBox;

namespace qiv {

class AppTextField;
class OrvaneButton;
class TextEditingController;
class ThemedLabel;

struct SupportComposeServices {
  SupportRepository* store = nullptr;
  // The diagnostics for the interface language ("fa" or "en"), scrubbed.
  std::function<QCoro::Task<Json>(QString languageCode)> diagnostics;
  // Uploads the picked screenshots; with the picker, screenshots are offered.
  SupportScreenshots* screenshots = nullptr;
  SupportScreenshotPicker pick;
};

// "Message support" ("/help/new"): what it is about, the words, up to three
// screenshots, and whether the app's details (the scrubbed diagnostics, shown
// beforehand on request) go along; sent, the screenshots are uploaded, the
// request is stored (offline too) and its thread opens in this page's place.
// A failed upload stores nothing and keeps everything on the page.
class SupportComposePage : public QWidget {
  Q_OBJECT
 public:
  explicit SupportComposePage(SupportComposeServices services, QWidget* parent = nullptr);
  ~SupportComposePage() override;

  OrvaneButton* kindChip(SupportKind kind) const { return chips_[int(kind)]; }
  AppTextField* textField() const { return text_; }
  QCheckBox* detailsSwitch() const { return details_; }
  // None when this build offers no screenshots.
  SupportScreenshotsField* screenshotsField() const { return shots_; }
  OrvaneButton* detailsButton() const { return view_; }
  OrvaneButton* sendButton() const { return send_; }
  SupportKind kind() const { return kind_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void retext();
  void refreshControls();
  QString languageCode() const;
  QCoro::Task<> showDetails();
  QCoro::Task<> send();

  SupportComposeServices services_;
  TextEditingController* words_;
  SupportKind kind_ = SupportKind::problem;
  bool sending_ = false;
  OrvaneButton* back_;
  ThemedLabel* heading_;
  OrvaneButton* chips_[4];
  ThemedLabel* warning_;
  AppTextField* text_;
  SupportScreenshotsField* shots_ = nullptr;
  QCheckBox* details_;
  ThemedLabel* detailsNote_;
  OrvaneButton* view_;
  OrvaneButton* send_;
};

}  // namespace qiv
