// The film viewer's "More" menu and what it and the bar open: the sheets of
// the adjustments and measurements on a narrow window, the review and the
// patient consult of the AI findings, the compare page, and the delete.

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/access/permissions.h"
#include "data/imaging/film_write_check.h"
#include "data/imaging/radiograph_renderer.h"
#include "data/session/clinic_config.h"
#include "domain/imaging/radiograph_repository.h"
#include "presentation/features/radiology/viewer/adjustment_panel.h"
#include "presentation/features/radiology/viewer/findings_screens.h"
#include "presentation/features/radiology/viewer/measurements_panel.h"
#include "presentation/features/radiology/viewer/radiograph_viewer_page.h"
#include "presentation/features/radiology/viewer/viewer_texts.h"
#include "presentation/shared/records/record_delete.h"
#include "uikit/components/orvane_button.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/brand_color.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/lightbox.h"
#include "uikit/theme/orvane_theme.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAction>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>
#include <optional>

namespace qiv {

// Starts the sheet as a detached task, so the bar button or menu action that asked returns at
// once. True brings up the measurements, false the adjustments.
void RadiographViewerPage::openSheet(bool measurements) {
  startDetached(runSheet(measurements), RadiographViewerCubit::kTag, QStringLiteral("panel sheet"));
}

QCoro::Task<> RadiographViewerPage::runSheet(bool measurements) {
  // The builder below reaches the page through this pointer, which turns null when the page is
  // destroyed, rather than through a captured this.
  QPointer<RadiographViewerPage> self(this);
  GlassSheetOptions options;
  // As tall as the panel, up to the whole window; the page above it stays in
  // view, lightly dimmed.
  options.dimPage = true;
  co_await showGlassModalSheet(
      this,
      [self, measurements](GlassSheet* sheet) -> QWidget* {
        // The builder has to return some widget, so an empty one is given when the page has gone.
        if (!self) return new QWidget;
        followScreen(sheet, self);
        // The sheet's own ground is the lightbox's black too.
        ThemeScope::set(sheet, OrvaneTheme::lightbox(self->locale(), ThemeBrand::instance().color()));
        // The title is read off the side panel's headings. They exist in a narrow window too, only
        // hidden, and retranslate() keeps them in the current language.
        sheet->setWindowTitle(measurements ? self->measureHeading_->text() : self->adjustHeading_->text());
        QWidget* panel = nullptr;
        if (measurements) {
          // Calibrating and the sensor's pixel size close the sheet first.
          QPointer<GlassSheet> s(sheet);
          // The panel runs this closure before it starts a calibration or the pixel size dialog.
          // The sheet may have been closed by then, in which case nothing is popped.
          panel = self->makeMeasurements([s] {
            if (s) s->pop();
          });
        } else {
          // A second panel beside the one in the side column. Both work on the same cubit_, so an
          // adjustment made here is also the one the wide layout shows.
          panel = new AdjustmentPanel(*self->cubit_);
        }
        // The panel on the lightbox's black, as beside the film in the wide layout.
        auto* inner = new QWidget;
        inner->setAutoFillBackground(true);
        QPalette pal = inner->palette();
        pal.setColor(QPalette::Window, Qt::black);
        inner->setPalette(pal);
        auto* innerBox = new QVBoxLayout(inner);
        innerBox->addWidget(panel);
        return new Lightbox(inner);
      },
      options);
}

// Lists the entries as keys, in menu order. openMenu() finds the label by key and act() runs it,
// so a new entry needs a line in all three. A narrow window adds what the bar and side panel carry
// in a wide one. Example: narrow, writable, no AI boxes or findings, no sensor offer, delete
// allowed gives measurements, invert, compare, info, annotations, tags, reset, delete.
QStringList RadiographViewerPage::menuValues() const {
  const RadiographViewerState& s = cubit_->state();
  QStringList out;
  if (!wide_) out << QStringLiteral("measurements") << QStringLiteral("invert");
  if (!wide_ && s.hasAiBoxes()) out << QStringLiteral("overlay");
  if (!wide_ && !s.findings.isEmpty()) out << QStringLiteral("consult");
  if (!s.findings.isEmpty()) out << QStringLiteral("review");
  out << QStringLiteral("compare") << QStringLiteral("info") << QStringLiteral("annotations");
  if (s.canWrite) out << QStringLiteral("tags");
  if (s.canWrite && offersSensorPitch(s.radiograph)) out << QStringLiteral("sensor");
  out << QStringLiteral("reset");
  // Deleting hangs on its own capability and not on canWrite, so the entry can appear without
  // "tags", and it disappears once the film is gone.
  if (!s.gone && deps_.writeCheck.permissions().can(Capability::imagingDelete)) out << QStringLiteral("delete");
  return out;
}

void RadiographViewerPage::openMenu() {
  const bool f = fa();
  const RadiographViewerState& s = cubit_->state();
  // Must hold a label for each key menuValues() can return: QHash::value() gives an empty string
  // for a key it lacks, without an error.
  const QHash<QString, QString> labels = {
      {QStringLiteral("measurements"), pick(f, u"Measurements", u"اندازه‌گیری‌ها")},
      {QStringLiteral("invert"), pick(f, u"Invert", u"نگاتیو")},
      {QStringLiteral("overlay"), pick(f, u"AI overlay", u"لایهٔ هوش مصنوعی")},
      {QStringLiteral("consult"), pick(f, u"Patient consult", u"توضیح برای بیمار")},
      {QStringLiteral("review"),
       pick(f, u"Review AI findings", u"بازبینی یافته‌های هوش مصنوعی")},
      {QStringLiteral("compare"), pick(f, u"Compare with…", u"مقایسه با…")},
      {QStringLiteral("info"), pick(f, u"Image info", u"اطلاعات تصویر")},
      {QStringLiteral("annotations"), pick(f, u"Show measurements", u"نمایش اندازه‌گیری‌ها")},
      {QStringLiteral("tags"),
       pick(f, u"Type, teeth, date & note", u"نوع، دندان‌ها، تاریخ و یادداشت")},
      {QStringLiteral("sensor"), pick(f, u"Sensor pixel size (µm)", u"اندازهٔ پیکسل سنسور (میکرومتر)")},
      {QStringLiteral("reset"), pick(f, u"Reset adjustments", u"بازنشانی تنظیمات")},
      {QStringLiteral("delete"), pick(f, u"Delete image", u"حذف تصویر")},
  };
  auto* menu = new QMenu(this);
  // popup() returns at once, so the menu can't be deleted here. Without this attribute each
  // opening would leave another menu behind as a child of the page.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (const QString& value : menuValues()) {
    // A menu reads "&" as the next letter's shortcut; the labels mean the word.
    QAction* action = menu->addAction(shownAsWritten(labels.value(value)));
    if (value == u"invert") {
      action->setCheckable(true);
      action->setChecked(s.adjustments.invert);
    }
    if (value == u"overlay") {
      action->setCheckable(true);
      action->setChecked(s.showAi);
    }
    // The key is captured by copy, because the action fires after the loop and its temporary list
    // have ended.
    connect(action, &QAction::triggered, this, [this, value] { act(value); });
  }
  // Opens at the lower left corner of the button: one 36 high with its top left at (900, 10) on
  // the screen puts the menu at (900, 46).
  menu->popup(more_->mapToGlobal(QPoint(0, more_->height())));
}

// Carries out one menu key; the bar's consult button comes through here as well. Toggles act on
// the cubit directly, while whatever waits for a dialog, a render or a save is started detached. A
// key that matches nothing is ignored.
void RadiographViewerPage::act(const QString& value) {
  RadiographViewerCubit& c = *cubit_;
  if (value == u"measurements") openSheet(true);
  else if (value == u"invert") c.toggleInvert();
  else if (value == u"overlay") c.toggleAi();
  else if (value == u"consult") startDetached(openConsult(), RadiographViewerCubit::kTag, QStringLiteral("consult"));
  else if (value == u"review") startDetached(reviewFindings(), RadiographViewerCubit::kTag, QStringLiteral("review"));
  else if (value == u"compare") openCompare();
  else if (value == u"info") c.toggleInfo();
  else if (value == u"annotations") c.toggleAnnotations();
  else if (value == u"tags") startDetached(editTags(), RadiographViewerCubit::kTag, QStringLiteral("tags"));
  else if (value == u"sensor") startDetached(sensorPitch(), RadiographViewerCubit::kTag, QStringLiteral("sensor"));
  else if (value == u"reset") resetToneWithUndo(this, c);
  else if (value == u"delete") startDetached(deleteFilm(), RadiographViewerCubit::kTag, QStringLiteral("delete"));
}

RadiographFindingsScreens& RadiographViewerPage::findingsScreens() const {
  static UnavailableFindingsScreens absent;
  return deps_.findingsScreens ? *deps_.findingsScreens : absent;
}

QCoro::Task<> RadiographViewerPage::reviewFindings() {
  const RadiographViewerState& s = cubit_->state();
  // The findings can change while the menu is open, so the condition that put the entry there is
  // tested again.
  if (s.findings.isEmpty()) co_return;
  co_await findingsScreens().review(
      this, FindingsReviewRequest{s.radiograph.patientId, s.findings, s.radiograph.id, s.radiograph.captureDate});
}

QCoro::Task<> RadiographViewerPage::openConsult() {
  QPointer<RadiographViewerPage> self(this);
  // A copy, not a reference: the render below suspends, and the request should come from one
  // moment even if the state changes meanwhile.
  const RadiographViewerState s = cubit_->state();
  FindingsConsultRequest request{s.radiograph.patientId, s.findingsInView(), std::nullopt, std::nullopt,
                                 s.radiograph.namedInFile};
  // Without a decoded source the view size stays unset, as the request was built.
  if (s.source && s.source->width() >= 1) {
    const auto [w, h] = s.geometry().viewSize(s.source->width(), s.source->height());
    request.viewSize = QSize(w, h);
  }
  RadiographFindingsScreens& screens = findingsScreens();
  // The film is rendered only for a consult that can show it.
  if (screens.isAvailable()) {
    // A film that can't be decoded still gets its consult, just with no picture. Other exceptions
    // are not caught here and end the task before the consult opens.
    try {
      request.png = co_await deps_.renderer.renderPng(s.radiograph, s.adjustments);
    } catch (const RadiographUndecodable& e) {
      AppLogger::info(RadiographViewerCubit::kTag, QStringLiteral("consult without the film: ") + errorLogText(e));
    }
    // The page may have closed during the render, and the call below hands it over as the parent.
    if (!self) co_return;
  }
  screens.consult(this, std::move(request));
}

// Does nothing when the page sits under no router. The open film goes along as "a": patient p1 and
// film f9 give /patients/p1/radiology/compare?a=f9.
void RadiographViewerPage::openCompare() {
  Router* router = RouterView::of(this);
  if (!router) return;
  const Radiograph& film = cubit_->state().radiograph;
  startDetached(
      router->push(QStringLiteral("/patients/") + film.patientId + QStringLiteral("/radiology/compare?a=") + film.id),
      RadiographViewerCubit::kTag, QStringLiteral("compare"));
}

// ---- delete

QCoro::Task<bool> RadiographViewerPage::deleteFilm() {
  QPointer<RadiographViewerPage> self(this);
  QPointer<RadiographViewerCubit> holder(cubit_.get());
  RadiographRepository* films = &deps_.films;
  // The record as it stands before the delete, used for the message and as the fallback when it
  // has to be saved again.
  const Radiograph film = cubit_->state().radiograph;
  // Shared by the two steps below: the first stores what the delete returned, the second reads it.
  // Both closures keep it alive, whichever lasts longer.
  auto remembered = std::make_shared<std::optional<Radiograph>>();
  const bool deleted = co_await RecordDelete::run(
      this,
      [holder, remembered]() -> QCoro::Task<> {
        if (!holder) co_return;
        *remembered = co_await holder->deleteFilm();
      },
      [films, film, remembered]() -> QCoro::Task<> {
        // Restoring by id comes first. Only if that reports false is the record saved anew, from
        // what the delete returned or, lacking that, from the copy taken at the start. This step
        // uses neither the page nor the cubit, since the page is popped after a delete; the
        // repository has to outlive it.
        if (co_await films->restoreRadiograph(film.id)) co_return;
        co_await films->saveRadiograph(remembered->value_or(film));
      },
      false, filmDeleteMessage(fa(), film, ClinicConfig::instance().toothNumbering));
  // Leaves the page only after a delete that went through, and only if the page is still there to
  // ask for its router.
  if (deleted && self)
    if (Router* router = RouterView::of(this)) router->pop();
  co_return deleted;
}

}  // namespace qiv
