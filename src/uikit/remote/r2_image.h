#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace qiv {

class Spinner;

// Turns a stored object reference into a short-lived download address of the
// app's own object storage; nothing when none can be had. Never fails.
class SignedUrlSource {
 public:
  virtual ~SignedUrlSource() = default;
  virtual QCoro::Task<std::optional<QString>> signedDownloadUrl(QString reference) = 0;
};

// An image kept in the app's object storage, referenced by the text a row
// holds. It asks the storage for a signed address (15 s at most), shows a
// spinner meanwhile, loads the image, and shows a broken-image placeholder
// that retries on a tap when anything fails. Only signed addresses are
// fetched: an address held in a synced row is never loaded as it stands.
class R2Image : public QWidget {
  Q_OBJECT
 public:
  enum class Fit { cover, contain };
  enum class Phase { resolving, loading, shown, failed };

  // The storage that signs references; the app wires it at start.
  static void setSignedUrlSource(std::shared_ptr<SignedUrlSource> source);
  static void setDeadlineForTesting(std::optional<int> ms);

  explicit R2Image(const std::optional<QString>& reference, Fit fit = Fit::cover,
                   std::optional<int> width = std::nullopt, std::optional<int> height = std::nullopt,
                   QWidget* parent = nullptr);
  ~R2Image() override;

  void setReference(const std::optional<QString>& reference);
  void setFit(Fit fit);
  void setImageSize(std::optional<int> width, std::optional<int> height);

  Phase phase() const { return phase_; }
  // The loaded picture, whole; null until it shows.
  const QImage& shownImage() const { return image_; }
  int attempt() const { return attempt_; }
  // The address being loaded, keyed by attempt ("<url>#<attempt>").
  QString imageKey() const;
  bool deadlineRunning() const { return deadline_.isActive(); }
  // Starts a new attempt, as a tap on the error placeholder does.
  void retry();

  QSize sizeHint() const override;

 Q_SIGNALS:
  void phaseChanged(qiv::R2Image::Phase phase);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<> resolve();
  void settle(quint64 generation, const std::optional<QString>& url);
  void load(const QString& url);
  void setPhase(Phase phase);

  std::optional<QString> reference_;
  Fit fit_;
  std::optional<int> width_;
  std::optional<int> height_;
  Phase phase_ = Phase::resolving;
  int attempt_ = 0;
  quint64 generation_ = 0;
  QString url_;
  QImage image_;
  QTimer deadline_;
  QPointer<QNetworkReply> reply_;
  Spinner* spinner_;
};

}  // namespace qiv
