#pragma once

#include "domain/consults/consult_report.h"
#include "domain/imaging/radiograph_ai.h"
#include "uikit/layout/queued_once.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace qiv {

class ThemedLabel;

class AsyncIconButton;
class DetailHeader;
class PatientRepository;
class PdfExport;
struct FindingsConsultRequest;

// Screen pixels per film pixel of a film fitted into the pane (never
// enlarged) at a zoom: a zoom that is not a number above 0 counts as 1, and
// an image or pane without a size gives the zoom alone.
double consultScreenScale(QSizeF imageSize, QSizeF paneSize, double zoom);

// The film of the consult on black, fitted to its pane, zoomed by the wheel
// (1 to 6 times) and moved by dragging; the findings' boxes are drawn over it
// when they can be placed, their outlines and labels keeping their size on
// screen at any zoom. Without a film, an image-unavailable mark.
class ConsultFilmPane : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kMaxZoom = 6;
  ConsultFilmPane(const std::optional<QByteArray>& png, std::optional<QSize> imageSize, QList<AiFinding> findings,
                  QWidget* parent = nullptr);

  bool hasImage() const { return !image_.isNull(); }
  // Boxes are drawn only over a film of a known size.
  bool drawsBoxes() const;
  double zoom() const { return zoom_; }
  void setZoom(double zoom);
  // The film's rectangle in the pane, and the overlay's on-screen scale.
  QRectF filmRect() const;
  double screenScale() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QSizeF imageSpace() const;
  void keepInView();

  QImage image_;
  std::optional<QSize> imageSize_;
  QList<AiFinding> findings_;
  double zoom_ = 1;
  QPointF offset_;
  QPointF last_;
};

struct RadiographConsultPageDeps {
  // None: the take-home report carries no name or file number.
  PatientRepository* patients = nullptr;
  // Saves and opens the take-home report: the app's, over its file handover;
  // none: one of the page's own.
  std::shared_ptr<PdfExport> exporter;
};

// What AI reading found on one film, turned towards the patient: the film
// with the boxes on one side and the plain-words report on the other, in the
// screen's language, with a take-home PDF of the report and the boxes drawn
// into the film. It shows what it was given and watches nothing.
class RadiographConsultPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kTag = "RadiographConsult";
  // `findings` as the film is shown; `png` the film as shown (none when it
  // cannot be decoded) and `imageSize` its size in pixels.
  RadiographConsultPage(QString patientId, QList<AiFinding> findings, std::optional<QByteArray> png,
                        std::optional<QSize> imageSize, RadiographConsultPageDeps deps, QWidget* parent = nullptr);

  // The findings as the report reads them, with the catalogue's labels.
  QList<ConsultFindingInput> inputs(bool fa) const;
  bool hasBoxes() const;
  ConsultReport report() const;
  bool twoColumns() const { return twoColumns_; }
  bool exporting() const;
  ConsultFilmPane* filmPane() const { return pane_; }
  AsyncIconButton* pdfButton() const { return pdf_; }
  std::optional<QString> patientName() const { return patientName_; }
  // The film was filed over another person's name in its file (the film's
  // kept text): the page and its take-home report say whose its file is.
  void setNamedInFile(const std::optional<QString>& kept);
  QString namedInFileText() const;

  // Makes the take-home report and hands it over; a failure is told.
  QCoro::Task<> exportPdf();
  // The film's PNG with the boxes drawn into its pixels; the PNG as given
  // when nothing is to be drawn or drawing fails; none without a film.
  std::optional<QByteArray> bakedImage() const;

 protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool fa() const;
  void build();
  void rebuildSoon();
  QCoro::Task<> loadName();
  QWidget* reportBody(const ConsultReport& report);

  QString patientId_;
  QList<AiFinding> findings_;
  std::optional<QByteArray> png_;
  std::optional<QSize> imageSize_;
  RadiographConsultPageDeps deps_;
  std::optional<QString> patientName_;
  std::optional<QString> namedInFile_;
  ThemedLabel* named_ = nullptr;
  std::optional<QString> fileNumber_;
  DetailHeader* header_ = nullptr;
  AsyncIconButton* pdf_ = nullptr;
  ConsultFilmPane* pane_ = nullptr;
  QVBoxLayout* root_ = nullptr;
  QWidget* content_ = nullptr;
  bool twoColumns_ = false;
  bool built_ = false;
  // A change reaches every widget of the page in turn: the old ones go
  // after it has, never while it is on its way.
  QueuedOnce rebuild_;
};

// Opens the consult as a page of its own over the screen `context` is in.
void openRadiographConsult(QWidget* context, FindingsConsultRequest request, RadiographConsultPageDeps deps);

}  // namespace qiv
