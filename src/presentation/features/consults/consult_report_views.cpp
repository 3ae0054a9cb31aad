/*
 * Builds the widgets that show a consult report: plain-text labels, the frame of a result page,
 * the sections of both report kinds and an image thumbnail. Both report classes work the same way,
 * passing each filled field to a shared Sections helper and skipping the empty ones, so a sparse
 * report leaves no bare titles. The frame switches between spinner, not-found panel and content.
 * The thumbnail hands web references to R2Image and decodes and paints local pictures itself.
 */
#include "presentation/features/consults/consult_report_views.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "domain/consults/pathology_image_info.h"
#include "l10n/app_localizations.h"
#include "presentation/shared/records/record_delete.h"
#include "uikit/components/spinner.h"
#include "uikit/components/status_chip.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/icons/app_icon.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/remote/r2_image.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qiv {
namespace {

// Report values can be selected with the mouse for copying; titles go straight through consultText
// and cannot.
ThemedLabel* value(const QString& text, OrvaneTextStyle OrvaneText::*role, QColor OrvaneColors::*color, bool fa) {
  ThemedLabel* label = consultText(text, role, color, fa);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

QString bulletLines(const QList<QString>& items) {
  QStringList lines;
  for (const QString& item : items) lines << QStringLiteral("• ") + item;
  return lines.join(u'\n');
}

// Sections one under the other: a title 4 above its content, 16 after each
// but the last.
class Sections {
 public:
  Sections(QWidget* owner, bool fa) : column_(new QVBoxLayout(owner)), fa_(fa) {
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
  }
  void add(const QString& name, const std::optional<QString>& title, QWidget* content,
           QColor OrvaneColors::*titleColor = &OrvaneColors::inkSoft) {
    // The gap goes in before a section, once there is an earlier one, so callers need not know
    // which section comes last.
    if (any_) column_->addSpacing(16);
    any_ = true;
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("consultSection:") + name);
    auto* lay = new QVBoxLayout(section);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(4);
    // A section without a title, such as the flags, holds its content alone.
    if (title) lay->addWidget(consultText(*title, &OrvaneText::bodyStrong, titleColor, fa_));
    lay->addWidget(content);
    column_->addWidget(section);
  }
  // Call once, after the last add: the stretch takes the spare height, which would otherwise be
  // spread over the sections. One added later would land below it.
  void end() { column_->addStretch(1); }

 private:
  QVBoxLayout* column_;
  bool fa_;
  bool any_ = false;
};

QWidget* chips(const QList<QWidget*>& items) {
  auto* row = new QWidget;
  auto* wrap = new WrapLayout(row, 8, 8);
  for (QWidget* item : items) wrap->addWidget(item);
  return row;
}

// An absent text and an empty one count the same, but a text of spaces counts as filled. Callers
// may dereference the optional once this is true.
bool filled(const std::optional<QString>& text) { return text && !text->isEmpty(); }

}  // namespace

ThemedLabel* consultText(const QString& text, OrvaneTextStyle OrvaneText::*role, QColor OrvaneColors::*color, bool fa) {
  auto* label = new ThemedLabel(text, role, color);
  label->setWordWrap(true);
  // Keeps Qt from detecting rich text, so tags or angle brackets in a report are shown as typed.
  label->setTextFormat(Qt::PlainText);
  // Qt mirrors left and right alignment in a right-to-left widget. AlignAbsolute turns that off,
  // so fa alone decides the side.
  label->setAlignment(Qt::AlignAbsolute | Qt::AlignTop | (fa ? Qt::AlignRight : Qt::AlignLeft));
  return label;
}

// Needs a page without a layout, because it installs one. The stack reparents the spinner, panel
// and content under the page, so the returned frame holds plain pointers that are valid only while
// the page lives.
ConsultResultFrame ConsultResultFrame::build(QWidget* page, const QString& fallbackRoute, const QString& name,
                                             QWidget* content) {
  ConsultResultFrame f;
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(24, 0, 24, 0);
  outer->setSpacing(0);
  f.actions = addDetailPageBar(page, outer, fallbackRoute).row;
  // The stretch pushes whatever the caller appends to the actions row to its far end.
  f.actions->addStretch(1);
  f.stack = new QStackedLayout;
  outer->addLayout(f.stack, 1);
  f.loading = new QWidget;
  auto* spin = new QVBoxLayout(f.loading);
  spin->addWidget(new Spinner(20), 0, Qt::AlignCenter);
  f.stack->addWidget(f.loading);
  f.notFound = new EmptyState;
  f.notFound->setObjectName(name + QStringLiteral(":notFound"));
  f.notFound->setIllustration(AppIllustrationKind::error);
  f.stack->addWidget(f.notFound);
  f.content = content;
  f.stack->addWidget(content);
  return f;
}

// Sets the wording on each call, so calling it again after a language change is enough. The result
// is true only when the content is on show, which tells the caller whether there is anything to
// fill in.
bool ConsultResultFrame::show(bool fa, bool loaded, bool found) const {
  notFound->setTitle(pick(fa, u"Case not found.", u"مورد پیدا نشد."));
  notFound->setMessage(pick(fa, u"It may have been deleted, or the link is out of date.",
                            u"شاید حذف شده باشد یا نشانی آن معتبر نباشد."));
  // Loading wins over the rest: with loaded false the spinner shows whatever found says, so "Case
  // not found" cannot appear before the read has ended.
  stack->setCurrentWidget(!loaded ? loading : !found ? static_cast<QWidget*>(notFound) : content);
  return loaded && found;
}

PathologyReportSections::PathologyReportSections(const PathologyReport& r, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pathologyReportSections"));
  const bool fa = AppDate::isFa(this);
  const AppLocalizations& texts = AppLocalizations::of(this);
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  Sections s(this, fa);
  QList<QWidget*> flags;
  // An unset flag counts as no, so a report that does not mention a biopsy shows no chip.
  if (r.biopsyRecommended.value_or(false))
    flags << new StatusChip(pick(fa, u"Biopsy recommended", u"بیوپسی توصیه می‌شود"), colors.danger,
                            AppIconKind::science);
  if (r.refer.value_or(false))
    flags << new StatusChip(pick(fa, u"Referral recommended", u"ارجاع به متخصص توصیه می‌شود"),
                            colors.warn, AppIconKind::openInNew);
  if (!flags.isEmpty()) s.add(QStringLiteral("flags"), std::nullopt, chips(flags));
  if (filled(r.diagnosis)) {
    // The diagnosis may run in the other direction than the words that follow. Isolating it keeps
    // the separator and the confidence from being reordered into it; standing alone it needs no
    // isolation.
    QString line = filled(r.confidence) ? isolatedText(*r.diagnosis) : *r.diagnosis;
    if (filled(r.confidence))
      line += listSeparator(fa) + pick(fa, u"Confidence", u"میزان اطمینان") + QStringLiteral(": ") +
              aiConfidenceLabel(texts, *r.confidence);
    s.add(QStringLiteral("diagnosis"), pick(fa, u"Most likely diagnosis", u"محتمل‌ترین تشخیص"),
          value(line, &OrvaneText::title, &OrvaneColors::ink, fa));
  }
  if (filled(r.findings))
    s.add(QStringLiteral("findings"), pick(fa, u"Findings", u"یافته‌ها"),
          value(*r.findings, &OrvaneText::body, &OrvaneColors::ink, fa));
  // Avoids printing the same sentence twice. The comparison is exact, so a difference in case or
  // spacing still shows both, and an impression without a diagnosis is always shown.
  if (filled(r.impression) && r.impression != r.diagnosis)
    s.add(QStringLiteral("impression"), pick(fa, u"Impression", u"برداشت"),
          value(*r.impression, &OrvaneText::body, &OrvaneColors::ink, fa));
  if (!r.redFlags.isEmpty())
    s.add(QStringLiteral("redFlags"), pick(fa, u"Red flags", u"علائم هشدار"),
          value(bulletLines(r.redFlags), &OrvaneText::body, &OrvaneColors::danger, fa), &OrvaneColors::danger);
  if (!r.differential.isEmpty())
    s.add(QStringLiteral("differential"), pick(fa, u"Differential", u"تشخیص افتراقی"),
          value(bulletLines(r.differential), &OrvaneText::body, &OrvaneColors::ink, fa));
  if (filled(r.recommendations))
    s.add(QStringLiteral("recommendations"), pick(fa, u"Recommendations", u"توصیه‌ها"),
          value(*r.recommendations, &OrvaneText::body, &OrvaneColors::ink, fa));
  if (filled(r.limitations))
    s.add(QStringLiteral("limitations"), pick(fa, u"Limitations", u"محدودیت‌ها"),
          value(*r.limitations, &OrvaneText::small, &OrvaneColors::inkMuted, fa));
  s.end();
}

SectionedEtiologyReport::SectionedEtiologyReport(const EtiologyReport& r, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("etiologyReportSections"));
  const bool fa = AppDate::isFa(this);
  const AppLocalizations& texts = AppLocalizations::of(this);
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  Sections s(this, fa);
  if (r.refer.value_or(false))
    s.add(
        QStringLiteral("referral"), std::nullopt,
        chips({new StatusChip(pick(fa, u"Referral recommended", u"ارجاع به متخصص توصیه می‌شود"),
                              colors.brandDeep, AppIconKind::openInNew)}));
  // The confidence qualifies the cause, so it sits inside this section and is not shown when no
  // cause is given.
  if (filled(r.likelyCause)) {
    auto* cause = new QWidget;
    auto* lay = new QVBoxLayout(cause);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(8);
    lay->addWidget(value(*r.likelyCause, &OrvaneText::title, &OrvaneColors::ink, fa));
    if (filled(r.confidence)) {
      // Only the colour choice uses the normalised word: " Likely " becomes "likely" and gets
      // brandDeep, while an unlisted word falls to inkMuted. The label function receives the text
      // as stored.
      const QString word = r.confidence->trimmed().toLower();
      const QColor tone = word == u"likely" ? colors.brandDeep : word == u"possible" ? colors.warn : colors.inkMuted;
      auto* chip = new StatusChip(
          pick(fa, u"Confidence", u"میزان اطمینان") + QStringLiteral(": ") + aiConfidenceLabel(texts, *r.confidence),
          tone);
      chip->setObjectName(QStringLiteral("etiologyConfidence"));
      lay->addWidget(chips({chip}));
    }
    s.add(QStringLiteral("cause"), pick(fa, u"Most likely cause", u"محتمل‌ترین علت"), cause);
  }
  if (filled(r.findings))
    s.add(QStringLiteral("findings"), pick(fa, u"Findings", u"یافته‌ها"),
          value(*r.findings, &OrvaneText::body, &OrvaneColors::ink, fa));
  if (!r.differential.isEmpty())
    s.add(QStringLiteral("differential"), pick(fa, u"Differential", u"تشخیص افتراقی"),
          value(bulletLines(r.differential), &OrvaneText::body, &OrvaneColors::ink, fa));
  if (!r.redFlags.isEmpty())
    s.add(QStringLiteral("redFlags"), pick(fa, u"Red flags", u"علائم هشدار"),
          value(bulletLines(r.redFlags), &OrvaneText::body, &OrvaneColors::danger, fa), &OrvaneColors::danger);
  // The next steps are a list here, unlike the single recommendations text of the pathology
  // report, but they use the same section name and title.
  if (!r.nextSteps.isEmpty())
    s.add(QStringLiteral("recommendations"), pick(fa, u"Recommendations", u"توصیه‌ها"),
          value(bulletLines(r.nextSteps), &OrvaneText::body, &OrvaneColors::ink, fa));
  if (filled(r.limitations))
    s.add(QStringLiteral("limitations"), pick(fa, u"Limitations", u"محدودیت‌ها"),
          value(*r.limitations, &OrvaneText::small, &OrvaneColors::inkMuted, fa));
  s.end();
}

PathologyImageThumb::PathologyImageThumb(const QString& reference, int width, int height, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("pathologyImageThumb"));
  setFixedSize(width, height);
  // The prefix also matches https. The early return leaves picture_ null and does not set the
  // placeholder flag, so the child widget does all the drawing.
  if (reference.startsWith(QStringLiteral("http"))) {
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new R2Image(reference, R2Image::Fit::cover, width, height));
    return;
  }
  // A synced row may name any file: only this device's own consult
  // pictures are opened, read small.
  const QFileInfo info(reference);
  // The order matters: the path test comes first, so the disk is not asked about a refused path,
  // and the byte limit is checked before any decoding.
  if (PathologyImageInfo::isLocalConsultImage(reference) && info.isFile() &&
      info.size() <= PathologyImageInfo::kMaxLocalBytes) {
    QImageReader reader(reference);
    // Applies the orientation stored in the picture, so photos taken with a turned camera appear
    // upright.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > 0 && size.height() > 0) {
      // Aims at twice the box on both sides, which leaves detail for dense screens. For a 100 by
      // 80 box and a 4000 by 3000 picture the factors are 0.05 and 0.053; the larger gives about
      // 213 by 160. A factor of 1 or more is skipped, so small pictures are not enlarged while
      // reading.
      const double scale = std::max(2.0 * width / size.width(), 2.0 * height / size.height());
      if (scale < 1) reader.setScaledSize(size * scale);
      picture_ = reader.read();
    }
  }
  // A refused path, a missing or too large file, an unknown size and a failed decode all end here
  // with a null picture.
  placeholder_ = picture_.isNull();
}

void PathologyImageThumb::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  // Rounds the corners of the picture and of the placeholder alike, so it must be set before
  // either is drawn.
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), 7, 7);
  p.setClipPath(clip);
  if (!picture_.isNull()) {
    // Fills the box and centres the overflow: a 200 by 100 picture in an 80 by 80 box becomes 160
    // by 80 and starts at x = -40, with 40 cut off on each side.
    const QSizeF covered = QSizeF(picture_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    const QRectF target((width() - covered.width()) / 2, (height() - covered.height()) / 2, covered.width(),
                        covered.height());
    p.drawImage(target, picture_);
    return;
  }
  // Neither a picture nor the flag means a web reference, whose child widget paints over this
  // area.
  if (!placeholder_) return;
  p.fillRect(rect(), colors.surfaceSunken);
  // Keeps 4 free on each side of the shorter edge, up to 24: a 28 by 28 box gets an icon of 20, a
  // 64 by 48 box one of 24.
  const int icon = std::min(24, std::min(width(), height()) - 8);
  paintAppIcon(p, AppIconKind::brokenImage, QRectF((width() - icon) / 2.0, (height() - icon) / 2.0, icon, icon),
               colors.inkMuted, layoutDirection());
}

}  // namespace qiv
