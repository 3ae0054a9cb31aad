// The film viewer's report: the film as shown, its marks baked in, in a PDF
// with the patient, the dentist and the measurements.

#include "core/utils/app_logger.h"
#include "core/utils/text_helpers.h"
#include "data/imaging/radiograph_renderer.h"
#include "data/session/clinic_config.h"
#include "domain/imaging/film_named_person.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/clinical_pdf/clinical_pdf.h"
#include "presentation/features/radiology/viewer/radiograph_bake.h"
#include "presentation/features/radiology/viewer/radiograph_viewer_page.h"
#include "presentation/features/radiology/viewer/viewer_texts.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/pdf/pdf_export.h"

#include <QPointer>
#include <exception>
#include <optional>

namespace qiv {

// Renders the film anew with the current adjustments, then hands the raster, geometry and visible
// marks to a worker that draws them into one image. The state is copied up front, so changes made
// during either wait don't mix into the picture. Gives nothing when the page went, the render
// failed or the bake failed.
QCoro::Task<std::optional<QImage>> RadiographViewerPage::bake() {
  QPointer<RadiographViewerPage> self(this);
  const RadiographViewerState s = cubit_->state();
  RasterPtr rendered = co_await deps_.renderer.render(s.radiograph, s.adjustments);
  if (!self || !rendered) co_return std::nullopt;
  BakeInput input;
  input.raster = rendered;
  input.geometry = s.geometry();
  input.sourceWidth = s.source ? s.source->width() : 0;
  input.sourceHeight = s.source ? s.source->height() : 0;
  // Findings and annotations go in only while their layer is shown, so a hidden layer stays out of
  // the picture too.
  if (s.showAi) input.findingsInView = s.findingsInView();
  if (s.showAnnotations) input.annotations = s.annotations;
  input.calibration = s.calibration;
  input.textDirection = layoutDirection();
  input.fa = fa();
  const auto picture = co_await bakeRadiographPictureOnWorker(std::move(input));
  if (!picture)
    AppLogger::warning(RadiographViewerCubit::kTag,
                       QStringLiteral("bake gave no image (%1 x %2)").arg(rendered->width()).arg(rendered->height()));
  co_return picture;
}

// Checks that a film is showing, bakes it, gathers the patient, the signer and the measurements,
// and then writes the PDF. The page can be destroyed during any wait, so self is tested after each
// one before a member is touched again.
QCoro::Task<QString> RadiographViewerPage::exportPdf() {
  QPointer<RadiographViewerPage> self(this);
  const bool f = fa();
  const QString notShowing = pick(
      f, u"The film isn't showing, so the report would print without it. Wait for it to load, then try again.",
      u"تصویر نمایش داده نمی‌شود، پس گزارش بدون آن چاپ می‌شد. صبر کنید تا بارگذاری شود و دوباره امتحان کنید.");
  const RadiographViewerState s = cubit_->state();
  if (s.unavailable || !s.source || s.source->width() < 1) {
    showAppNotice(this, notShowing);
    co_return QString();
  }
  // One report runs at a time: a second call during the first ends at once with an empty path,
  // without a notice or reportEnded. The same happens without an exporter.
  if (reporting_ || !deps_.exporter) co_return QString();
  reporting_ = true;
  refreshActions();
  QString path;
  try {
    const std::optional<QImage> picture = co_await bake();
    if (!self) co_return QString();
    if (!picture) {
      showAppNotice(this, notShowing);
    } else {
      RadiographReportInput input;
      if (deps_.patients) {
        input.patient = co_await deps_.patients->getPatientById(s.radiograph.patientId);
        if (!self) co_return QString();
        if (input.patient) input.patientName = input.patient->firstName + u' ' + input.patient->lastName;
      }
      const std::optional<QString> provider = co_await deps_.signer.signerProviderName();
      if (!self) co_return QString();
      // A provider name of only spaces counts as none, so the clinic's doctor signs instead.
      input.dentist = provider && !provider->trimmed().isEmpty() ? provider->trimmed() : deps_.signer.clinicDoctor();
      if (s.showAnnotations) {
        const int w = s.source->width(), h = s.source->height();
        // A mark without a label still gets its row, with an empty value.
        for (const ImageAnnotation& a : s.annotations)
          input.measurements << qMakePair(annotationKindLabel(f, a.kind),
                                          annotationLabel(a, s.calibration, f, h, w).value_or(QString()));
      }
      input.calibration = calibrationText(f, s.calibration);
      input.capturedAt = s.radiograph.captureDate;
      input.clinicName = ClinicConfig::instance().documentClinicName();
      input.fa = f;
      input.picture = *picture;
      input.note = s.radiograph.note.value_or(QString());
      // A stored name that can't be decoded is left out of the report.
      if (const auto named = FilmNamedPerson::decode(s.radiograph.namedInFile)) input.namedInFile = named->markText(f);
      input.teeth = radiographTeethText(s.radiograph.toothNumbers, f, ClinicConfig::instance().toothNumbering);
      input.type = radiographTypeLabel(s.radiograph.type, f);
      path = co_await ClinicalPdf::radiographReport(*deps_.exporter, std::move(input));
    }
  } catch (const std::exception& e) {
    AppLogger::error(RadiographViewerCubit::kTag, QStringLiteral("radiograph report failed"), &e);
    if (self) showAppNotice(this, radiographPdfErrorMessage(f, std::current_exception()));
  }
  // The PDF may already be written when the page goes, so its path is still returned. Otherwise
  // success and failure both pass here, which frees reporting_ for the next report.
  if (!self) co_return path;
  reporting_ = false;
  refreshActions();
  Q_EMIT reportEnded(path);
  co_return path;
}

}  // namespace qiv
