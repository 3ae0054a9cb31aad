/*
 * Explains the AI findings on one radiograph to the patient, with the film beside or above a
 * plain-language report, and exports the same report as a PDF. openRadiographConsult pushes the
 * page; its constructor lays it out once and then reads the patient's name in a detached task. A
 * later change of name, theme, language or column count goes through rebuildSoon to build, which
 * remakes the report but keeps the film pane. Findings run through inputs and buildConsultReport
 * for screen and PDF alike, and one overlay painter draws the boxes on both.
 */
#include "presentation/features/radiology/consult/radiograph_consult_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/charting/dental_constants.h"
#include "domain/imaging/ai_findings.h"
#include "domain/imaging/film_named_person.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/features/clinical_pdf/clinical_pdf.h"
#include "presentation/features/radiology/viewer/ai_findings_overlay.h"
#include "presentation/features/radiology/viewer/findings_screens.h"
#include "presentation/features/radiology/viewer/viewer_texts.h"
#include "presentation/shared/records/patient_title.h"
#include "uikit/components/app_card.h"
#include "uikit/components/async_icon_button.h"
#include "uikit/components/divider_line.h"
#include "uikit/components/status_chip.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/layout/adaptive_container.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/layout/responsive_grid.h"
#include "uikit/layout/window_size_class.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/router/page_back.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QBuffer>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace qiv {

namespace {

const QString kConsultTag = QString::fromLatin1(RadiographConsultPage::kTag);

// Picks one of two literals; both must be null-terminated, since fromUtf16 is given no length.
QString say(bool fa, const char16_t* en, const char16_t* persian) { return QString::fromUtf16(fa ? persian : en); }

// A filled circle of one colour.
class Dot : public QWidget {
 public:
  Dot(QColor color, int size) : color_(std::move(color)) { setFixedSize(size, size); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawEllipse(rect());
  }

 private:
  QColor color_;
};

// Style and colour are named by pointers to members, so a caller needs no theme at hand.
// AlignLeading lets the text start on the right in a right-to-left layout.
ThemedLabel* wrapped(const QString& text, OrvaneTextStyle OrvaneText::*role, QColor OrvaneColors::*color) {
  auto* label = new ThemedLabel(text, role, color);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
  return label;
}

// The text takes all the width left over, which a wrapping label needs, and the icon stays level
// with its first line. The returned row owns both once it is placed in a parent.
QWidget* iconRow(AppIconKind icon, int size, QColor OrvaneColors::*iconColor, QWidget* text, int spacing = 8) {
  auto* row = new QWidget;
  auto* lay = new QHBoxLayout(row);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(spacing);
  lay->addWidget(new ThemedIcon(icon, size, iconColor), 0, Qt::AlignTop);
  lay->addWidget(text, 1);
  return row;
}

// One explained finding: its colour, the tooth and title, the severity,
// what it is and what usually comes next.
QWidget* lineCard(const ConsultLine& line, bool fa, const OrvaneColors& colors) {
  auto* body = new QWidget;
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addWidget(new Dot(overlayColor(line.code, line.severity), 12), 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  auto* heading = new QHBoxLayout;
  heading->setSpacing(8);
  const QString tooth = say(fa, u"Tooth", u"دندان") + u' ' + ClinicConfig::instance().tooth(line.tooth, fa);
  auto* title = wrapped(MoneyContext(fa).joinParts({tooth, line.title}), &OrvaneText::bodyStrong, &OrvaneColors::ink);
  title->setObjectName(QStringLiteral("consultLine:title"));
  heading->addWidget(title, 1);
  if (line.severity) {
    // Severity is compared in lower case, so "Severe" and "severe" both get the danger colour. A
    // value other than severe or moderate falls to the soft ink, and a finding without a severity
    // gets no chip.
    const QString level = line.severity->toLower();
    const QColor tone = level == u"severe" ? colors.danger : level == u"moderate" ? colors.warn : colors.inkSoft;
    heading->addWidget(new StatusChip(severityLabel(fa, *line.severity), tone), 0, Qt::AlignTop);
  }
  column->addLayout(heading);
  if (!line.meaning.isEmpty()) column->addWidget(wrapped(line.meaning, &OrvaneText::body, &OrvaneColors::inkSoft));
  if (!line.nextStep.isEmpty()) {
    auto* next = wrapped(say(fa, u"Recommended", u"توصیه‌شده") + QStringLiteral(": ") + line.nextStep,
                         &OrvaneText::small, &OrvaneColors::brand);
    next->setObjectName(QStringLiteral("consultLine:next"));
    column->addWidget(iconRow(AppIconKind::info, 16, &OrvaneColors::brand, next, 6));
  }
  row->addLayout(column, 1);
  auto* card = new AppCard(body, {14, 12, 14, 12});
  card->setObjectName(QStringLiteral("consultLine"));
  return card;
}

}  // namespace

// Screen pixels per unit of image space. A 2000x1000 image in a 500x500 pane fits at min(0.25,
// 0.5) = 0.25, so zoom 2 gives 0.5. A bad zoom counts as 1, and an empty or non-finite size
// returns the zoom alone, so the result is never zero or NaN through a division here.
double consultScreenScale(QSizeF imageSize, QSizeF paneSize, double zoom) {
  if (!std::isfinite(zoom) || zoom <= 0) zoom = 1;
  // Written as a negated "greater than" so that NaN, which fails every comparison, is caught
  // together with zero and negative sizes.
  if (!(imageSize.width() > 0) || !(imageSize.height() > 0)) return zoom;
  if (!std::isfinite(paneSize.width()) || !std::isfinite(paneSize.height()) || !(paneSize.width() > 0) ||
      !(paneSize.height() > 0))
    return zoom;
  // The fit is capped at 1: an image smaller than the pane reports just the zoom.
  const double fit =
      std::min(1.0, std::min(paneSize.width() / imageSize.width(), paneSize.height() / imageSize.height()));
  return fit * zoom;
}

// ---- the film

ConsultFilmPane::ConsultFilmPane(const std::optional<QByteArray>& png, std::optional<QSize> imageSize,
                                 QList<AiFinding> findings, QWidget* parent)
    : QWidget(parent), imageSize_(imageSize), findings_(std::move(findings)) {
  setObjectName(QStringLiteral("consultFilm"));
  // Bytes that cannot be decoded give a null QImage rather than an error.
  if (png) image_ = QImage::fromData(*png);
  if (hasImage()) setCursor(Qt::OpenHandCursor);
  setMinimumSize(120, 120);
}

// Boxes need three things: a picture, the size of the space their coordinates are in, and at least
// one finding that has a box. imageSpace and paintEvent both rely on this check, so the division
// by that size in paintEvent cannot be by zero.
bool ConsultFilmPane::drawsBoxes() const {
  return hasImage() && imageSize_ && imageSize_->width() > 0 && imageSize_->height() > 0 && anyAiBox(findings_);
}

// With boxes the film is measured in the space of their coordinates, otherwise in its own pixels.
// Every geometry method here starts from this size, which keeps film and boxes aligned.
QSizeF ConsultFilmPane::imageSpace() const { return drawsBoxes() ? QSizeF(*imageSize_) : QSizeF(image_.size()); }

// Where the film lies in the pane: fitted, zoomed, centred, then moved by the drag offset. A
// 2000x1000 film in a 500x500 pane fits as 500x250; at zoom 2 it is 1000x500 and starts at x =
// (500 - 1000) / 2 = -250, y = 0. Parts outside the pane are simply clipped.
QRectF ConsultFilmPane::filmRect() const {
  const QSizeF fitted = imageSpace().scaled(size(), Qt::KeepAspectRatio) * zoom_;
  return {QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2) + offset_, fitted};
}

double ConsultFilmPane::screenScale() const { return consultScreenScale(imageSpace(), size(), zoom_); }

// The lower limit of 1 means the film never gets smaller than its fit. The offset is clamped again
// because zooming out shrinks the distance the film may move.
void ConsultFilmPane::setZoom(double zoom) {
  zoom_ = std::clamp(zoom, 1.0, kMaxZoom);
  keepInView();
  update();
}

void ConsultFilmPane::keepInView() {
  // The film may move by the part of it that the zoom pushed out of the pane.
  const QSizeF fitted = imageSpace().scaled(size(), Qt::KeepAspectRatio) * zoom_;
  // With the 500x250 fit in a 500x500 pane, zoom 3 gives 1500x750, so the film may move 500
  // sideways and 125 up or down. At zoom 1 both limits are 0, which puts the film back in the
  // centre.
  const double dx = std::max(0.0, (fitted.width() - width()) / 2), dy = std::max(0.0, (fitted.height() - height()) / 2);
  offset_ = {std::clamp(offset_.x(), -dx, dx), std::clamp(offset_.y(), -dy, dy)};
}

void ConsultFilmPane::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (!hasImage()) {
    const QRectF mark(QPointF((width() - 48) / 2.0, (height() - 48) / 2.0), QSizeF(48, 48));
    paintAppIcon(p, AppIconKind::brokenImage, mark, withAlphaF(Qt::white, 0.38));
    return;
  }
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF film = filmRect();
  p.drawImage(film, image_);
  if (!drawsBoxes()) return;
  // The boxes in the film's own space, scaled with it.
  const QSizeF space = imageSpace();
  // Translate before scale, so the corner is in pane pixels and only the boxes are scaled. With a
  // 1000x500 space shown at 500x250 from (0, 125), the point (200, 100) lands on (100, 175).
  p.translate(film.topLeft());
  p.scale(film.width() / space.width(), film.height() / space.height());
  RadiographOverlayPainter overlay;
  overlay.findingsInView = findings_;
  overlay.textDirection = layoutDirection();
  overlay.fa = AppDate::isFa(this);
  overlay.screenScale = screenScale();
  overlay.paint(p, space);
}

void ConsultFilmPane::wheelEvent(QWheelEvent* e) {
  if (!hasImage()) return;
  // The two factors are inverses (1.25 * 0.8 = 1), so a step in and a step out return to the same
  // zoom unless a limit was hit.
  setZoom(zoom_ * (e->angleDelta().y() > 0 ? 1.25 : 0.8));
}

// Start point of a drag; mouseMoveEvent moves the film by the distance from here and then advances
// it, so each move adds only its own step.
void ConsultFilmPane::mousePressEvent(QMouseEvent* e) { last_ = e->position(); }

void ConsultFilmPane::mouseMoveEvent(QMouseEvent* e) {
  if (!hasImage()) return;
  offset_ += e->position() - last_;
  last_ = e->position();
  // Clamped on every move, so dragging past the edge stores no surplus that would have to be
  // dragged back first.
  keepInView();
  update();
}

void ConsultFilmPane::mouseDoubleClickEvent(QMouseEvent*) {
  // The offset is cleared first; setZoom then clamps and repaints, so no separate update is
  // needed.
  offset_ = {};
  setZoom(1);
}

// ---- the page

RadiographConsultPage::RadiographConsultPage(QString patientId, QList<AiFinding> findings,
                                             std::optional<QByteArray> png, std::optional<QSize> imageSize,
                                             RadiographConsultPageDeps deps, QWidget* parent)
    : QWidget(parent),
      patientId_(std::move(patientId)),
      findings_(std::move(findings)),
      png_(std::move(png)),
      imageSize_(imageSize),
      deps_(deps),
      rebuild_(this, [this] { build(); }) {
  setObjectName(QStringLiteral("radiographConsultPage"));
  root_ = new QVBoxLayout(this);
  root_->setContentsMargins(0, 0, 0, 0);
  root_->setSpacing(0);
  header_ = new DetailHeader(QStringLiteral("/patients/") + patientId_ + QStringLiteral("/radiology"));
  pdf_ = new AsyncIconButton(
      AppIconKind::pdf, [this] { return exportPdf(); }, QString());
  pdf_->setObjectName(QStringLiteral("consult:pdf"));
  header_->addAction(pdf_);
  root_->addWidget(header_);
  named_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::danger);
  named_->setObjectName(QStringLiteral("consultNamedInFile"));
  named_->setWordWrap(true);
  named_->setContentsMargins(24, 0, 24, 8);
  named_->hide();
  root_->addWidget(named_);
  // Made once without a parent; build puts it into the current layout. It gets its own copy of the
  // findings, as the page still needs them for the report and the PDF.
  pane_ = new ConsultFilmPane(png_, imageSize_, findings_);
  build();
  // Set only after the first build, so events that arrive during construction ask for no rebuild.
  // It must come before loadName, whose own rebuildSoon would otherwise be dropped if the name is
  // there at once.
  built_ = true;
  startDetached(loadName(), kConsultTag, QStringLiteral("the patient's name"));
}

bool RadiographConsultPage::fa() const { return AppDate::isFa(this); }

bool RadiographConsultPage::exporting() const { return pdf_->busy(); }

// Turns the findings into report input, with the condition's label in the asked language. A code
// that DentalConstants does not know keeps an empty label, and the finding is still passed on.
QList<ConsultFindingInput> RadiographConsultPage::inputs(bool fa) const {
  QList<ConsultFindingInput> out;
  for (const AiFinding& f : findings_) {
    ConsultFindingInput in{f.tooth, f.condition, f.severity, std::nullopt};
    if (const ToothConditionDef* def = DentalConstants::conditionByCode(f.condition))
      in.label = fa ? def->labelFa : def->labelEn;
    out.append(std::move(in));
  }
  return out;
}

bool RadiographConsultPage::hasBoxes() const { return anyAiBox(findings_); }

// Worked out anew on each call, not stored, so it follows the page's current language.
ConsultReport RadiographConsultPage::report() const { return buildConsultReport(fa(), inputs(fa())); }

bool RadiographConsultPage::event(QEvent* event) {
  // The cards take the theme's colours when they are made.
  if (event->type() == themeChangeEventType()) rebuildSoon();
  return QWidget::event(event);
}

void RadiographConsultPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) rebuildSoon();
}

void RadiographConsultPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Rebuilds only when the width crosses the two-column limit, not on every step of a resize.
  // twoColumns_ holds what the last build chose.
  if ((windowSizeClassOf(this) >= WindowSizeClass::expanded) != twoColumns_) rebuildSoon();
}

void RadiographConsultPage::setNamedInFile(const std::optional<QString>& kept) {
  namedInFile_ = kept;
  rebuildSoon();
}

// Empty when nothing was kept or it cannot be decoded; build then hides the warning line, and the
// PDF gets the same empty text.
QString RadiographConsultPage::namedInFileText() const {
  const auto named = FilmNamedPerson::decode(namedInFile_);
  return named ? named->markText(fa()) : QString();
}

void RadiographConsultPage::rebuildSoon() {
  if (built_) rebuild_.request();
}

void RadiographConsultPage::build() {
  const bool persian = fa();
  // Whose record the film is in, and whose its file says it is when not theirs.
  header_->setTitle(
      titleNaming(say(persian, u"Patient consult", u"توضیح برای بیمار"), patientName_.value_or(QString())));
  setProperty(kShowsOwnTitle, true);
  markPagePatient(this, patientName_.value_or(QString()));
  setWindowTitle(header_->titleLabel()->text());
  named_->setText(namedInFileText().isEmpty() ? QString() : QStringLiteral("⚠ ") + namedInFileText());
  named_->setVisible(!namedInFileText().isEmpty());
  pdf_->setTip(say(persian, u"Take-home report", u"گزارش همراه بیمار"));
  // The film stays across rebuilds, with its zoom.
  pane_->setParent(nullptr);
  delete content_;
  content_ = nullptr;
  twoColumns_ = windowSizeClassOf(this) >= WindowSizeClass::expanded;
  content_ = new QWidget;
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new AdaptiveContainer(reportBody(report()), 1080, {24, 16, 24, 24}, Qt::AlignTop | Qt::AlignLeading);
  if (twoColumns_) {
    auto* row = new QHBoxLayout(content_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Undoes the fixed height of the one-column layout, since the same pane is reused and would
    // stay 280 high.
    pane_->setMinimumHeight(0);
    pane_->setMaximumHeight(QWIDGETSIZE_MAX);
    // Film and report share the width 2 to 3, so about 400 and 600 of 1000 pixels. Only the report
    // scrolls here; in one column the film scrolls with it.
    row->addWidget(pane_, 2);
    row->addWidget(dividerLine(Qt::Vertical));
    scroll->setWidget(body);
    makeSeeThrough(scroll);
    row->addWidget(scroll, 3);
  } else {
    auto* column = new QWidget;
    auto* lay = new QVBoxLayout(column);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    pane_->setFixedHeight(280);
    lay->addWidget(pane_);
    lay->addWidget(body);
    lay->addStretch(1);
    scroll->setWidget(column);
    makeSeeThrough(scroll);
    auto* only = new QVBoxLayout(content_);
    only->setContentsMargins(0, 0, 0, 0);
    only->addWidget(scroll);
  }
  root_->addWidget(content_, 1);
}

QWidget* RadiographConsultPage::reportBody(const ConsultReport& report) {
  const bool persian = fa();
  // Read once per build and handed to the cards as plain colours, which is why a theme change
  // needs a rebuild.
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("consultReport"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* summary = wrapped(report.summary, &OrvaneText::body, &OrvaneColors::ink);
  summary->setObjectName(QStringLiteral("consult:summary"));
  column->addWidget(new AppCard(iconRow(AppIconKind::sparkle, 22, &OrvaneColors::brand, summary, 12), {16, 14, 16, 14},
                                {}, colors.brandTint));
  const auto section = [&](const char* name, AppIconKind icon, const QString& heading,
                           const QList<ConsultLine>& lines) {
    // An empty group leaves out its heading as well as its cards.
    if (lines.isEmpty()) return;
    auto* title = new ThemedLabel(heading, &OrvaneText::title, &OrvaneColors::ink);
    title->setObjectName(QString::fromLatin1(name));
    column->addSpacing(4);
    column->addWidget(iconRow(icon, 20, &OrvaneColors::inkSoft, title));
    QList<QWidget*> cards;
    for (const ConsultLine& line : lines) cards << lineCard(line, persian, colors);
    column->addWidget(new ResponsiveGrid(cards, 380, 2, 8, 8));
  };
  section("consult:attention", AppIconKind::warningAmber, say(persian, u"Needs attention", u"نیازمند بررسی"),
          report.attention);
  section("consult:existing", AppIconKind::checkCircle, say(persian, u"Existing & noted", u"موارد موجود"),
          report.existing);
  auto* disclaimer = wrapped(
      say(persian,
          u"This is an AI-assisted summary to help explain your X-ray. It is not a final diagnosis — your dentist "
          u"will confirm.",
          u"این خلاصه با کمک هوش مصنوعی و برای توضیح رادیوگرافی شما آماده شده و تشخیص نهایی نیست؛ دندان‌پزشک شما آن "
          u"را تأیید می‌کند."),
      &OrvaneText::small, &OrvaneColors::inkMuted);
  disclaimer->setObjectName(QStringLiteral("consult:disclaimer"));
  column->addSpacing(4);
  column->addWidget(disclaimer);
  column->addStretch(1);
  return body;
}

QCoro::Task<> RadiographConsultPage::loadName() {
  if (!deps_.patients) co_return;
  // The page can be closed while the patient is being read, so members are touched after the wait
  // only once this pointer has been checked.
  QPointer<RadiographConsultPage> self(this);
  std::optional<Patient> patient;
  try {
    patient = co_await deps_.patients->getPatientById(patientId_);
  } catch (...) {
    // A failed read is only logged: patient stays empty, and the page goes on without a name in
    // its title.
    AppLogger::failure(kConsultTag, QStringLiteral("patient not read"), std::current_exception());
  }
  if (!self || !patient) co_return;
  patientName_ = patient->firstName + u' ' + patient->lastName;
  fileNumber_ = patient->fileNumber;
  rebuildSoon();
}

// The picture for the PDF, with the boxes painted in when there are any. Each step that fails
// falls back to the original bytes, so a film is left out only when the page has none.
std::optional<QByteArray> RadiographConsultPage::bakedImage() const {
  if (!png_) return std::nullopt;
  if (!imageSize_ || !hasBoxes()) return png_;
  QImage film = QImage::fromData(*png_);
  if (film.isNull()) return png_;
  // Converted because QPainter cannot paint on some formats, such as indexed ones, and a grey film
  // could not hold the coloured boxes.
  QImage drawn = film.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Lets go of the first picture, so two full-size films are not held in memory, and painting
  // needs no extra copy if both shared their pixels.
  film = QImage();
  if (drawn.isNull()) return png_;
  {
    // The inner block ends the painter before the picture is saved.
    QPainter p(&drawn);
    p.setRenderHint(QPainter::Antialiasing);
    RadiographOverlayPainter overlay;
    overlay.findingsInView = findings_;
    overlay.textDirection = layoutDirection();
    overlay.fa = fa();
    overlay.paint(p, QSizeF(drawn.size()));
  }
  // PNG loses nothing at any quality value; the number passed to save only trades file size
  // against speed.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  // The film is the app's own picture for the PDF: written fast.
  if (!buffer.open(QIODevice::WriteOnly) || !drawn.save(&buffer, "PNG", 89) || bytes.isEmpty()) return png_;
  return bytes;
}

QCoro::Task<> RadiographConsultPage::exportPdf() {
  QPointer<RadiographConsultPage> self(this);
  // Read before the wait, because the error message below may be made after the page has gone.
  const bool persian = fa();
  try {
    // Everything the PDF needs is collected before the wait, so the export does not depend on the
    // page staying open or unchanged.
    RadiographConsultInput input;
    input.clinicName = ClinicConfig::instance().documentClinicName();
    input.fa = persian;
    input.fileNumber = fileNumber_;
    input.image = bakedImage();
    input.patientName = patientName_.value_or(QString());
    input.namedInFile = namedInFileText();
    input.report = report();
    // The local shared pointer keeps the exporter alive through the wait, even if the page and its
    // deps_ are destroyed meanwhile.
    const std::shared_ptr<PdfExport> exporter = deps_.exporter ? deps_.exporter : std::make_shared<PdfExport>();
    co_await ClinicalPdf::radiographConsult(*exporter, std::move(input));
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    AppLogger::failure(kConsultTag, QStringLiteral("take-home report failed"), error);
    // The failure is logged in any case, but the notice needs a living page to appear on.
    if (self) showAppNotice(self, radiographPdfErrorMessage(persian, error), std::nullopt, std::nullopt, 4000);
  }
}

void openRadiographConsult(QWidget* context, FindingsConsultRequest request, RadiographConsultPageDeps deps) {
  Router* router = context ? RouterView::of(context) : nullptr;
  if (!router) return;
  // The request and deps are captured by value, since the router may make the page after this
  // function has returned. Without a context or a router nothing opens.
  startDetached(router->pushPage([request = std::move(request), deps] {
    auto* page =
        new RadiographConsultPage(request.patientId, request.findingsInView, request.png, request.viewSize, deps);
    // The constructor does not take this value, so it is set afterwards and reaches the header
    // through a rebuild.
    page->setNamedInFile(request.namedInFile);
    return page;
  }),
                kConsultTag, QStringLiteral("open the consult"));
}

}  // namespace qiv
