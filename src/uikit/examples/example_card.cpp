/*
 * Builds short sample records from localized texts and shows one of them as a card. The sample
 * functions return plain data without widgets, and those that mention a tooth pass its FDI number
 * through one helper, so its label follows the chosen numbering and digits. The card reads its
 * sample and texts once, in the constructor, so a change of language or numbering needs a new
 * card.
 */
#include "uikit/examples/example_card.h"

#include "domain/charting/dental_constants.h"
#include "l10n/app_localizations.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/icons/app_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace qiv {

QString ClinicalExamples::tooth(int fdi, bool persian, ToothNumberingSystem numbering) {
  return DentalConstants::toothLabel(fdi, numbering, persian);
}

ClinicalExample ClinicalExamples::note(const AppLocalizations& t, bool persian, ToothNumberingSystem n) {
  // Made once and passed to three rows, so that findings, assessment and plan name the same tooth
  // in the same way.
  const QString t16 = tooth(16, persian, n);
  return {t.exampleNoteTitle(),
          {{t.exampleNoteSubjectiveLabel(), t.exampleNoteSubjective()},
           {t.exampleNoteObjectiveLabel(), t.exampleNoteObjective(t16)},
           {t.exampleNoteAssessmentLabel(), t.exampleNoteAssessment(t16)},
           {t.exampleNotePlanLabel(), t.exampleNotePlan(t16)}}};
}

ClinicalExample ClinicalExamples::consent(const AppLocalizations& t, bool persian, ToothNumberingSystem n) {
  // A row whose label is std::nullopt shows its text alone, with no bold lead-in.
  return {t.exampleConsentTitle(), {{std::nullopt, t.exampleConsentRow(tooth(38, persian, n))}}};
}

ClinicalExample ClinicalExamples::prescription(const AppLocalizations& t) {
  return {t.examplePrescriptionTitle(),
          {{std::nullopt, t.examplePrescriptionRow1()}, {std::nullopt, t.examplePrescriptionRow2()}}};
}

ClinicalExample ClinicalExamples::perio(const AppLocalizations& t, bool persian, ToothNumberingSystem n) {
  return {t.examplePerioTitle(), {{std::nullopt, t.examplePerioRow(tooth(16, persian, n))}}};
}

ClinicalExample ClinicalExamples::plan(const AppLocalizations& t, bool persian, ToothNumberingSystem n) {
  return {t.examplePlanTitle(),
          {{std::nullopt, t.examplePlanRow1(tooth(16, persian, n))}, {std::nullopt, t.examplePlanRow2()}}};
}

namespace {

class InfoIcon : public QWidget {
 public:
  explicit InfoIcon(QWidget* parent) : QWidget(parent) { setFixedSize(16, 16); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The colour is looked up at each paint, so a repaint after a theme change picks up the new
    // one.
    paintAppIcon(p, AppIconKind::info, QRectF(rect()), OrvaneThemeX::mc(this).inkMuted);
  }
};

}  // namespace

ExampleCard::ExampleCard(const ClinicalExample& example, std::function<void()> useAsTemplate, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("example-card"));
  // Without a parent, the card itself is the context in which the texts are looked up.
  const auto& t = AppLocalizations::of(parent ? parent : this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(0);
  auto* head = new QHBoxLayout();
  head->setSpacing(6);
  head->addWidget(new InfoIcon(this));
  head->addWidget(new ThemedLabel(t.exampleNotSaved(), &OrvaneText::small, &OrvaneColors::inkMuted, this), 1);
  column->addLayout(head);
  column->addSpacing(8);
  column->addWidget(new ThemedLabel(example.title, &OrvaneText::bodyStrong, &OrvaneColors::ink, this));
  column->addSpacing(6);
  bool first = true;
  for (const auto& row : example.rows) {
    // Gaps go between rows only: three rows get two gaps of 4, and the first row has the 6 below
    // the title.
    if (!first) column->addSpacing(4);
    first = false;
    auto* paragraph = new ThemedLabel({}, &OrvaneText::small, &OrvaneColors::inkSoft, this);
    paragraph->setWordWrap(true);
    // The bold label needs rich text, so label and text are both escaped: a "<" in either must
    // show as itself and not open a tag.
    paragraph->setTextFormat(Qt::RichText);
    QString html;
    if (row.label)
      html += QStringLiteral("<span style=\"font-weight:600\">%1: </span>").arg(row.label->toHtmlEscaped());
    html += row.text.toHtmlEscaped();
    paragraph->setText(html);
    paragraph->setObjectName(QStringLiteral("example-row"));
    column->addWidget(paragraph);
  }
  // With an empty function no button is made, and templateButton() returns null.
  if (useAsTemplate) {
    column->addSpacing(4);
    use_ = new OrvaneButton(OrvaneButton::Variant::text, t.exampleUseAsTemplate(), std::move(useAsTemplate),
                            AppIconKind::copy, this);
    use_->setIconPixelSize(18);
    use_->setObjectName(QStringLiteral("example-card.use"));
    column->addWidget(use_, 0, Qt::AlignLeading);
  }
}

void ExampleCard::paintEvent(QPaintEvent*) {
  const auto c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(withAlphaF(c.inkFaint, 0.5), 1));
  p.setBrush(withAlphaF(c.surfaceSunken, 0.5));
  // The 1-pixel pen is centred on the outline, so the half-pixel inset keeps the border inside the
  // widget: at width 200 the outline runs from 0.5 to 199.5 and the stroke covers 0 to 200.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

}  // namespace qiv
