/*
 * Shows one filled form as a read-only page, exports it as a PDF, and opens that page for a stored
 * submission. The constructor sets up the fixed frame of header, export button and scroller;
 * build() then fills the body from the submission and runs again in full when the interface
 * language or the staff names change. The submission copy held by the page is not altered here, so
 * a rebuild depends only on that copy, the language, the theme and the staff names. The coroutines
 * guard their widgets with QPointer, because a page can be closed while they wait.
 */
#include "presentation/features/forms/form_view_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "data/session/clinic_config.h"
#include "domain/forms/form_answer_format.h"
#include "domain/forms/form_submission_repository.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/components/app_card.h"
#include "uikit/components/async_icon_button.h"
#include "uikit/components/divider_line.h"
#include "uikit/components/status_chip.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/icons/app_icon.h"
#include "uikit/remote/r2_image.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kFormViewTag = QStringLiteral("FormView");

// The label has no parent yet; it belongs to the page once it is added to a layout or a card.
// Style and colour are passed as member pointers, so callers name a theme role, not a fixed value.
ThemedLabel* wrapped(const QString& text, OrvaneTextStyle OrvaneText::*role, QColor OrvaneColors::*color) {
  auto* label = new ThemedLabel(text, role, color);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// Builds what survives a rebuild. The back target comes from the patient's id: "p1" gives
// "/patients/p1/forms".
FormViewPage::FormViewPage(FormSubmission submission, FormViewDeps deps, QWidget* parent)
    : QWidget(parent), submission_(std::move(submission)), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("formViewPage"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  header_ = new DetailHeader(QStringLiteral("/patients/") + submission_.patientId + QStringLiteral("/forms"));
  // The tooltip starts empty because build() sets it in the current language.
  export_ = new AsyncIconButton(
      AppIconKind::pdf, [this] { return exportPdf(); }, QString());
  export_->setObjectName(QStringLiteral("formView:export"));
  header_->addAction(export_);
  root->addWidget(header_);
  auto* scroller = new QScrollArea;
  scroller->setWidgetResizable(true);
  scroller->setFrameShape(QFrame::NoFrame);
  auto* holder = new QWidget;
  auto* centre = new QHBoxLayout(holder);
  centre->setContentsMargins(16, 16, 16, 24);
  // The stretches 1:100:1 give the body nearly all of a narrow window, while the 680 cap centres
  // it in a wide one. With 1000 px, the margins leave 968, the body takes 680 and each side gets
  // 144.
  body_ = new QWidget;
  body_->setMaximumWidth(680);
  centre->addStretch(1);
  centre->addWidget(body_, 100);
  centre->addStretch(1);
  scroller->setWidget(holder);
  root->addWidget(scroller, 1);
  // Must come last: build() writes to header_, export_ and body_.
  build();
}

bool FormViewPage::fa() const { return AppDate::isFa(this); }

// The language of signing wins over the interface, so a form signed in "fa" exports in Persian
// from an English screen. Any other stored value falls back to the page's current language.
bool FormViewPage::pdfInPersian() const {
  if (submission_.signedLocale == u"fa") return true;
  if (submission_.signedLocale == u"en") return false;
  return fa();
}

QString FormViewPage::statusText() const { return statusText_; }

QStringList FormViewPage::shownAnswers() const { return answers_; }

// Comparing with builtFa_ skips the rebuild when a locale change leaves the page on the same side
// of the Persian/English choice.
void FormViewPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange && builtFa_ != fa()) build();
}

// The name is looked up inside build(), so a change of staff names needs a full rebuild to add or
// replace the "Recorded by" line.
bool FormViewPage::event(QEvent* event) {
  // The recorder's name arrives with the clinic's member list.
  if (event->type() == StaffNamesScope::changeEventType()) {
    build();
    return true;
  }
  return QWidget::event(event);
}

// Recreates the whole body. Widgets placed through nested layouts are still direct children of
// body_, so the direct-children search finds them all. They go through deleteLater, which waits
// for the event loop, but the old layout is deleted at once because a widget can hold only one
// layout and the new one is installed right after.
void FormViewPage::build() {
  const bool persian = fa();
  builtFa_ = persian;
  answers_.clear();
  if (QLayout* old = body_->layout()) {
    for (QWidget* child : body_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) child->deleteLater();
    delete old;
  }
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  const FormSubmission& s = submission_;
  // The title has to be set first, as the window title is read back from the header's label.
  header_->setTitle(persian ? s.titleFa : s.titleEn);
  // The window names the form, in the page's language.
  setWindowTitle(header_->titleLabel()->text());
  header_->setBackLabel(pickText(persian, u"Back", u"بازگشت"));
  export_->setToolTip(pickText(persian, u"Export PDF", u"خروجی PDF"));
  export_->setAccessibleName(pickText(persian, u"Export PDF", u"خروجی PDF"));

  const OrvaneColors c = OrvaneThemeX::mc(this);
  // Only "completed" counts as signed; every other status is shown as a draft.
  const bool isSigned = s.status == u"completed";
  statusText_ = isSigned ? pickText(persian, u"Signed", u"امضاشده") : pickText(persian, u"Draft", u"پیش‌نویس");
  status_ = new StatusChip(statusText_, isSigned ? c.brand : c.inkMuted,
                           isSigned ? AppIconKind::checkCircle : AppIconKind::factCheck);
  status_->setObjectName(QStringLiteral("formView:status"));
  auto* statusRow = new QHBoxLayout;
  statusRow->addWidget(status_);
  statusRow->addStretch(1);
  column->addLayout(statusRow);

  const auto formatDate = [persian](const DateTime& d) { return AppDate::formatFor(d, persian); };
  const auto formatMoney = [persian](double amount) { return ClinicConfig::instance().isolatedMoney(persian, amount); };
  for (const FormFieldDef& f : s.fields) {
    const QString label = persian ? f.labelFa : f.labelEn;
    // The answers may not be a JSON object, or may lack this key; both cases give a null value,
    // which the cases below treat as unanswered.
    const Json& answer =
        s.answers.is_object() && s.answers.contains(f.key.toStdString()) ? s.answers.at(f.key.toStdString()) : Json();
    // Only acknowledgements and the default case append to answers_. A section, a ticked
    // acknowledgement and an empty text field therefore give two entries: "[x]" and "—".
    switch (f.type) {
      case FormFieldType::section: column->addWidget(wrapped(label, &OrvaneText::title, &OrvaneColors::ink)); break;
      case FormFieldType::statement: {
        // The label is escaped because it is placed inside HTML to get the line height; a "<" in
        // the wording would otherwise be read as markup.
        auto* text = wrapped(QStringLiteral("<p style=\"line-height:155%\">%1</p>").arg(label.toHtmlEscaped()),
                             &OrvaneText::body, &OrvaneColors::ink);
        text->setTextFormat(Qt::RichText);
        column->addWidget(text);
        break;
      }
      case FormFieldType::acknowledge: {
        // Only a JSON true is agreement. A missing answer, false or the text "true" leaves the
        // circle empty and the wording muted.
        const bool agreed = answer == Json(true);
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* box = new QLabel;
        box->setObjectName(QStringLiteral("formView:ack_") + f.key);
        box->setPixmap(appIconPixmap(agreed ? AppIconKind::checkCircle : AppIconKind::circleOutline, 20,
                                     agreed ? c.brand : c.inkMuted, devicePixelRatioF()));
        row->addWidget(box, 0, Qt::AlignTop);
        row->addWidget(wrapped(label, &OrvaneText::body, agreed ? &OrvaneColors::ink : &OrvaneColors::inkMuted), 1);
        column->addLayout(row);
        answers_ << (agreed ? QStringLiteral("[x]") : QStringLiteral("[ ]"));
        break;
      }
      default: {
        // The two formatters carry the page's language into the shared answer formatting. An empty
        // result becomes a dash, so the question does not stand without a value.
        const QString text = formatFormAnswer(f, answer, persian, formatDate, formatMoney);
        auto* box = new QVBoxLayout;
        box->setSpacing(2);
        box->addWidget(wrapped(label, &OrvaneText::small, &OrvaneColors::inkMuted));
        const QString shown = text.isEmpty() ? QStringLiteral("—") : text;
        // AlignAbsolute is needed below because Qt otherwise swaps left and right for
        // right-to-left content.
        ThemedLabel* value = wrapped(shown, &OrvaneText::body, &OrvaneColors::ink);
        // An answer stands on the form's reading side whatever its own script.
        value->setAlignment((persian ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
        box->addWidget(value);
        column->addLayout(box);
        answers_ << shown;
      }
    }
  }

  column->addWidget(dividerLine(Qt::Horizontal));
  const auto line = [column](const QString& text, const QString& name = {}) {
    auto* label = wrapped(text, &OrvaneText::body, &OrvaneColors::inkSoft);
    if (!name.isEmpty()) label->setObjectName(name);
    column->addWidget(label);
  };
  if (s.signerName && !s.signerName->trimmed().isEmpty()) line(s.signerName->trimmed());
  if (s.signerRelation)
    line(pickText(persian, u"Signing as", u"امضا به‌عنوان") + QStringLiteral(": ") +
         formSignerRelationLabel(*s.signerRelation, persian));
  if (s.signedAt)
    line(pickText(persian, u"Signed", u"امضا شد") + QStringLiteral(": ") + AppDate::formatAt(this, *s.signedAt, true));
  // The line is left out while no name is known for the recorder; the staff names event brings it
  // in later.
  if (const std::optional<QString> by = StaffByContext::staffName(this, s.createdBy))
    line(pickText(persian, u"Recorded by", u"ثبت‌کننده") + QStringLiteral(": ") + *by,
         QStringLiteral("formView:recordedBy"));

  // The signature: the device's file, else the stored copy, else a line
  // saying it could not be had for a form that should carry one.
  signature_ = nullptr;
  // The card is white whatever the theme, unlike the other colours here, which come from it.
  const auto framed = [&c](QWidget* image) {
    auto* card = new AppCard(image, {8, 8, 8, 8}, {}, QColor(Qt::white));
    card->setRadius(12);
    card->setBorderColor(c.line);
    return card;
  };
  if (s.signaturePath && QFile::exists(*s.signaturePath)) {
    auto* image = new QLabel;
    const QPixmap picture(*s.signaturePath);
    image->setPixmap(picture.scaledToHeight(120, Qt::SmoothTransformation));
    image->setAlignment(Qt::AlignCenter);
    signature_ = framed(image);
    signature_->setObjectName(QStringLiteral("formView:signatureFile"));
  } else if (s.signatureUrl && !s.signatureUrl->trimmed().isEmpty()) {
    signature_ = framed(new R2Image(s.signatureUrl, R2Image::Fit::contain, std::nullopt, 120));
    signature_->setObjectName(QStringLiteral("formView:signatureStored"));
  } else if (s.requiresSignature && (isSigned || s.signedAt)) {
    signature_ = wrapped(pickText(persian, u"Signature on file, but it could not be loaded for this copy",
                                  u"امضا ثبت شده است، اما برای این نسخه بارگیری نشد"),
                         &OrvaneText::small, &OrvaneColors::inkMuted);
    signature_->setObjectName(QStringLiteral("formView:signatureMissing"));
  }
  if (signature_) column->addWidget(signature_);

  if (!s.notes.trimmed().isEmpty()) {
    column->addWidget(
        wrapped(pickText(persian, u"Notes", u"یادداشت‌ها"), &OrvaneText::title, &OrvaneColors::ink));
    column->addWidget(new AppCard(wrapped(s.notes.trimmed(), &OrvaneText::body, &OrvaneColors::ink)));
  }
  column->addStretch(1);
}

// The language is fixed before the first wait, so a switch of interface language meanwhile does
// not change the PDF.
QCoro::Task<> FormViewPage::exportPdf() {
  QPointer<FormViewPage> self(this);
  const bool persian = pdfInPersian();
  QString patientName;
  if (deps_.patients) {
    try {
      if (const auto p = co_await deps_.patients->getPatientById(submission_.patientId))
        patientName = (p->firstName + u' ' + p->lastName).trimmed();
    } catch (const std::exception& e) {
      // A failed lookup is only logged: the export goes on with an empty patient name.
      AppLogger::info(kFormViewTag, QStringLiteral("patient not read for the PDF: ") + QString::fromUtf8(e.what()));
    }
  }
  // The page may have been destroyed during the lookup, so self is tested before deps_ is touched.
  if (!self || !deps_.pdf) co_return;
  const QString clinic = deps_.clinicName ? deps_.clinicName() : QString();
  try {
    co_await deps_.pdf(submission_, persian, patientName, clinic);
  } catch (const std::exception& e) {
    AppLogger::failure(kFormViewTag, QStringLiteral("form PDF export failed"), e);
    // The notice needs a living page as its anchor, whereas the log entry above is written either
    // way.
    if (self) showAppNotice(this, pickText(fa(), u"Export failed", u"خروجی گرفتن ناموفق بود"));
  }
}

// The parameters are taken by value so they live in the coroutine's frame across the waits. An
// exception from the read passes to the awaiting caller.
QCoro::Task<> openFormView(QWidget* from, FormSubmissionRepository* submissions,
                           std::function<QWidget*(const FormSubmission&)> build, QString patientId,
                           QString submissionId) {
  QPointer<QWidget> guard(from);
  if (!submissions || !build) co_return;
  const QList<FormSubmission> forms = co_await submissions->getSubmissionsForPatient(patientId);
  // The widget may be gone after the read, and the router is looked up from it.
  if (!guard) co_return;
  Router* router = RouterView::of(guard);
  if (!router) co_return;
  for (const FormSubmission& s : forms)
    if (s.id == submissionId) {
      // The lambda holds its own copies of the builder and the submission, so it does not depend
      // on the loop's list.
      co_await router->pushPage([build, s] { return build(s); });
      co_return;
    }
}

}  // namespace qiv
