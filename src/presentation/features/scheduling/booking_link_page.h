#pragma once

#include "presentation/features/scheduling/booking_link_cubit.h"
#include "presentation/features/scheduling/qr_matrix.h"

#include <QPoint>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class QAbstractButton;
class QButtonGroup;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QThreadPool;
class QToolButton;

namespace qiv {

class AppCard;
class HelpGuides;
class EmptyState;
class ListRow;
class OrvaneButton;
class PdfExport;
class Spinner;
class ThemedLabel;

// The QR code of a link on white, redrawn when the link changes.
class QrCodeView : public QWidget {
  Q_OBJECT
 public:
  explicit QrCodeView(QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const { return text_; }
  const QrMatrix& matrix() const { return matrix_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QrMatrix matrix_;
};

// What the page hands to the desktop; tests replace them.
struct BookingLinkDesktop {
  // Offers the message to the desktop's sharing (anchored at the Share button); false when it could not.
  std::function<bool(const QString& message, QPoint anchor)> share;
  // Opens the link in the browser; false when the desktop did not.
  std::function<bool(const QUrl& url)> openUrl;
  // Goes to a location of the app ("/waitlist").
  std::function<void(const QString& location)> navigate;
  // Saves and opens the poster.
  std::shared_ptr<PdfExport> pdf;
  // Lays the poster out off the event loop; none: the application's pool.
  QPointer<QThreadPool> workers;
  // The guide sheets; without them the page offers no help button.
  HelpGuides* help = nullptr;
};

// The clinic's public booking link with its QR code: copy, share, preview,
// print a poster, and choose the language of the patients' booking form.
// Until the link is on the server it says what it waits for.
class BookingLinkPage : public QWidget {
  Q_OBJECT
 public:
  BookingLinkPage(ClinicSettingsRepository& repository, QString clinicId, ClinicConfig& config, QString siteBase,
                  bool canChangeClinicSettings, BookingLinkDesktop desktop = {}, QWidget* parent = nullptr);

  BookingLinkCubit& cubit() { return *cubit_; }
  BookingLinkView shownView() const { return shown_; }
  EmptyState* emptyState() const { return empty_; }
  QrCodeView* qrCode() const { return qr_; }
  QLineEdit* linkField() const { return linkField_; }
  QToolButton* copyButton() const { return copy_; }
  OrvaneButton* shareButton() const { return share_; }
  OrvaneButton* printButton() const { return print_; }
  OrvaneButton* previewButton() const { return preview_; }
  QAbstractButton* languageButton(const QString& language) const;
  AppCard* waitlistCard() const { return waitlistCard_; }

  void copyLink();
  void shareLink();
  void previewLink();
  void printPoster();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void build();
  void retranslate();
  void showState();
  void navigate(const QString& location);
  QCoro::Task<> producePoster(BookingPosterValues values);
  bool fa() const;

  BookingLinkCubit* cubit_;
  bool canEdit_;
  BookingLinkDesktop desktop_;
  BookingLinkView shown_ = BookingLinkView::loading;
  ThemedLabel* title_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QWidget* loading_ = nullptr;
  EmptyState* empty_ = nullptr;
  QScrollArea* ready_ = nullptr;
  ThemedLabel* intro_ = nullptr;
  QrCodeView* qr_ = nullptr;
  ThemedLabel* qrCaption_ = nullptr;
  QLineEdit* linkField_ = nullptr;
  QToolButton* copy_ = nullptr;
  OrvaneButton* share_ = nullptr;
  OrvaneButton* print_ = nullptr;
  OrvaneButton* preview_ = nullptr;
  ThemedLabel* languageCaption_ = nullptr;
  QButtonGroup* languages_ = nullptr;
  QPushButton* english_ = nullptr;
  QPushButton* persian_ = nullptr;
  ThemedLabel* languageNote_ = nullptr;
  AppCard* waitlistCard_ = nullptr;
  ListRow* waitlistRow_ = nullptr;
};

}  // namespace qiv
