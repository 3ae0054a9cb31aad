/*
 * Shows an interview's analysis as a card and lets the dentist record a verdict on it. The section
 * keeps a copy of the last report state and draws itself entirely from that copy, the compact flag
 * and the expanded flag; a change to one of these clears the layout and builds the card again.
 * Verdicts go the other way: a chip or the edit button starts a detached coroutine, which may ask
 * for text and then passes the result to the cubit. The section does not alter its own copy of the
 * state when a verdict is picked, so a new verdict appears only with the next setState.
 */
#include "presentation/features/interview_report/analysis_section.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "l10n/app_localizations.h"
#include "presentation/features/interview_report/interview_report_cubit.h"
#include "presentation/features/interview_report/report_dialogs.h"
#include "presentation/shared/records/interview_labels.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/layout/widget_retire.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <map>

namespace qiv {

namespace {

const QString kAnalysisTag = QStringLiteral("Interview");

// The value is the verdict's key: it is compared with the stored review, passed to the cubit and
// used in the chip's object name, while the two texts are only for display. The colour is a
// pointer to a member, so it is looked up in the theme's colours when a chip is built.
struct VerdictLook {
  const char* value;
  const char16_t* english;
  const char16_t* persian;
  AppIconKind icon;
  QColor OrvaneColors::*color;
};
// The order here is the order of the chips. The key "mine" is also spelled out in rebuild,
// verdictChips and pickVerdict, where it selects the path with a written reading, so it must
// change in all of them together.
const VerdictLook kVerdicts[] = {
    {"agree", u"Agree", u"موافقم", AppIconKind::thumbUp, &OrvaneColors::upInk},
    {"mine", u"I'd correct it", u"اصلاح دارم", AppIconKind::edit, &OrvaneColors::brand},
    {"disagree", u"Disagree", u"مخالفم", AppIconKind::thumbDown, &OrvaneColors::danger},
};

QString readingHint(bool fa) {
  return pick(fa, u"What is wrong or missing in this analysis? Write your own reading.",
              u"کجای این تحلیل درست نیست یا چه کم دارد؟ برداشت خودتان را بنویسید.");
}

QWidget* notDiagnosis(bool fa) {
  auto* pill = new ReportPill(std::nullopt, pick(fa, u"Not a diagnosis", u"تشخیص نیست"), &OrvaneColors::warn);
  pill->setObjectName(QStringLiteral("analysis:notDiagnosis"));
  return pill;
}

ThemedLabel* sub(const QString& text, bool fa) {
  auto* label = reportLine(text, true, fa);
  label->setObjectName(QStringLiteral("analysis:sub"));
  return label;
}

// One claim of the analysis: its title, its lines, and the mark when it rests on a changed fact.
QWidget* entry(const QString& title, const QStringList& lines, const std::optional<QString>& stale, bool boxed,
               bool fa) {
  auto* inner = new QWidget;
  inner->setObjectName(QStringLiteral("analysis:entry"));
  auto* col = new QVBoxLayout(inner);
  col->setContentsMargins(boxed ? 10 : 0, boxed ? 8 : 0, boxed ? 10 : 0, boxed ? 8 : 0);
  col->setSpacing(3);
  auto* head = reportLine(title, false, fa);
  head->setWeightOverride(QFont::DemiBold);
  col->addWidget(head);
  for (const QString& line : lines) {
    auto* l = reportLine(line, false, fa);
    l->setRole(&OrvaneText::small);
    l->setColorRole(&OrvaneColors::inkSoft);
    col->addWidget(l);
  }
  if (stale) {
    auto* pill = new ReportPill(AppIconKind::timeLapse, *stale, &OrvaneColors::warn);
    pill->setObjectName(QStringLiteral("analysis:stale"));
    col->addWidget(pill);
  }
  if (!boxed) return inner;
  auto* frame = new QWidget;
  frame->setObjectName(QStringLiteral("analysis:box"));
  auto* lay = new QVBoxLayout(frame);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(inner);
  // A plain child widget paints its palette's Window colour only with autoFillBackground on;
  // without it the tint would not show.
  frame->setAutoFillBackground(true);
  QPalette palette = frame->palette();
  palette.setColor(QPalette::Window, OrvaneThemeX::mc(frame).surfaceSunken);
  frame->setPalette(palette);
  return frame;
}

}  // namespace

AnalysisSection::AnalysisSection(ReportContext context, bool compact, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), compact_(compact) {
  setObjectName(QStringLiteral("analysisSection"));
  body_ = new QVBoxLayout(this);
  body_->setContentsMargins(0, 0, 0, 0);
  // Hidden explicitly, so showing the parent does not reveal an empty section; rebuild calls show
  // once there is something to read.
  hide();
}

void AnalysisSection::setState(const InterviewReportState& state) {
  // A copy is kept because setCompact and the "Show more" button rebuild later, when no state is
  // passed in.
  state_ = std::make_unique<InterviewReportState>(state);
  rebuild();
}

// The expanded flag is left alone, so a section opened in compact mode is still open after going
// to full and back.
void AnalysisSection::setCompact(bool compact) {
  if (compact == compact_) return;
  compact_ = compact;
  rebuild();
}

// Ends in one of four ways. With no state yet, the layout is just cleared. With no analysis, the
// section hides, unless the gaps list the interpretation as missing, in which case a card says it
// was not built. Otherwise the full card is built. The order of addChild calls is the order on the
// card, and paths that fill the layout must also call show, since an earlier state may have hidden
// the section.
void AnalysisSection::rebuild() {
  clearLayout(body_);
  if (!state_) return;
  const InterviewReportState& state = *state_;
  const bool fa = AppDate::isFa(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  const std::optional<ReportInterpretation> analysis = state.interpretation();
  const QString title = pick(fa, u"The interviewer's analysis", u"تحلیل مصاحبه‌گر");
  if (!analysis) {
    if (!state.gaps().missing.contains(ReportPart::interpretation)) {
      hide();
      return;
    }
    auto* card = new ReportCard(
        {.title = title, .icon = AppIconKind::sparkle, .accent = &OrvaneColors::brand, .badge = notDiagnosis(fa)});
    card->setObjectName(QStringLiteral("analysis:notBuilt"));
    card->addChild(new NotBuiltNote(pick(fa, u"Not built", u"ساخته نشد")));
    body_->addWidget(card);
    show();
    return;
  }
  const std::optional<InterpretationReview> review = state.interpretationReview();
  const std::vector<InterviewItem> facts = state.facts();
  const std::set<QString> stale = staleCitations(facts);
  std::map<QString, InterviewItem> byId;
  // emplace keeps the first fact when two share an id.
  for (const InterviewItem& fact : facts) byId.emplace(fact.id, fact);
  // Turns cited ids into the facts' value texts. An id without a fact is skipped, so citing a
  // known and an unknown id yields one text, and citing only unknown ids yields an empty string;
  // callers then leave the whole line out.
  const auto cite = [&](const QList<QString>& ids) {
    QStringList texts;
    for (const QString& id : ids)
      if (const auto found = byId.find(id); found != byId.end()) texts << itemValueText(t, found->second);
    return texts.join(listSeparator(fa));
  };
  const auto anyStale = [&](const QList<QString>& ids) {
    return std::any_of(ids.begin(), ids.end(), [&](const QString& id) { return stale.contains(id); });
  };
  const QString staleNote = pick(fa, u"rests on a fact that changed", u"بر واقعیتی تکیه دارد که عوض شده");
  // Full mode ignores the expanded flag. In compact mode false gives the short card with "Show
  // more", and true gives everything with "Show less".
  const bool collapsed = compact_ && !expanded_;

  QWidget* trailing = nullptr;
  // A reader who may not review still sees an existing verdict, as disabled chips; with neither
  // the right nor a review there are no chips. Without a review the current verdict is empty,
  // which matches no chip.
  if (state.canReview || review)
    trailing = verdictChips(review ? review->verdict : QString(), review ? review->text : QString(), state.canReview);
  auto* card = new ReportCard(
      {.title = title, .icon = AppIconKind::sparkle, .accent = &OrvaneColors::brand, .badge = notDiagnosis(fa)});
  card->setObjectName(QStringLiteral("analysis:card"));
  // Under the title rather than beside it: three chips beside the title and
  // its badge leave the badge no room at the report's width.
  if (trailing) {
    auto* row = new QWidget;
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(trailing);
    lay->addStretch(1);
    card->addChild(row);
  }

  // The reading gets its own block only for the verdict "mine" with text that is more than blanks.
  if (review && review->verdict == u"mine" && !review->text.trimmed().isEmpty()) {
    auto* mine = new QWidget;
    mine->setObjectName(QStringLiteral("analysis:myReading"));
    auto* row = new QHBoxLayout(mine);
    row->setContentsMargins(10, 8, 10, 8);
    auto* texts = new QVBoxLayout;
    texts->addWidget(
        new ThemedLabel(pick(fa, u"Your reading", u"برداشت شما"), &OrvaneText::small, &OrvaneColors::brandOnTint));
    auto* text = new ThemedLabel(review->text.trimmed(), &OrvaneText::body, &OrvaneColors::brandOnTint);
    text->setObjectName(QStringLiteral("analysis:myReadingText"));
    text->setWordWrap(true);
    texts->addWidget(text);
    row->addLayout(texts, 1);
    if (state.canReview) {
      // Copied by value because review is local to this call, while the click comes later. The
      // text is captured untrimmed, so the dialog opens on exactly what was stored, although the
      // label shows it trimmed.
      const QString current = review->text;
      auto* edit = new IconButton(
          AppIconKind::edit,
          [this, current] {
            startDetached(pickVerdict(QStringLiteral("mine"), QStringLiteral("mine"), current), kAnalysisTag,
                          QStringLiteral("verdict"));
          },
          pick(fa, u"I'd correct it", u"اصلاح دارم"));
      edit->setObjectName(QStringLiteral("analysis:editReading"));
      row->addWidget(edit, 0, Qt::AlignTop);
    }
    mine->setAutoFillBackground(true);
    QPalette palette = mine->palette();
    palette.setColor(QPalette::Window, OrvaneThemeX::mc(mine).brandTint);
    mine->setPalette(palette);
    card->addChild(mine);
  }
  if (!analysis->flags.isEmpty()) {
    auto* flags = new ReportPill(AppIconKind::flag,
                                 pick(fa, u"Ranking words found: ", u"واژهٔ رتبه‌بندی دیده شد: ") +
                                     QStringList(analysis->flags).join(QStringLiteral("، ")),
                                 &OrvaneColors::warn);
    flags->setObjectName(QStringLiteral("analysis:flags"));
    card->addChild(flags);
  }
  auto* explanation = reportLine(analysis->explanation, false, fa);
  explanation->setObjectName(QStringLiteral("analysis:explanation"));
  // Cuts by height, not by characters: with a line spacing of 20 the label may be 42 high, which
  // is two lines and 2 pixels to spare.
  if (collapsed) explanation->setMaximumHeight(explanation->fontMetrics().lineSpacing() * 2 + 2);
  card->addChild(explanation);
  if (compact_) {
    auto* more = new OrvaneButton(OrvaneButton::Variant::text,
                                  collapsed ? pick(fa, u"Show more", u"بیشتر") : pick(fa, u"Show less", u"کمتر"));
    more->setObjectName(QStringLiteral("analysis:more"));
    more->setAction([this] {
      expanded_ = !expanded_;
      // rebuild clears the layout that holds this very button, so it is queued to run after the
      // click has been handled. With this as the context object, Qt drops the call if the section
      // is destroyed first.
      QMetaObject::invokeMethod(
          this, [this] { rebuild(); }, Qt::QueuedConnection);
    });
    auto* line = new QWidget;
    auto* lay = new QHBoxLayout(line);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(more);
    lay->addStretch(1);
    card->addChild(line);
  }
  if (!collapsed) {
    if (!analysis->combinations.isEmpty()) {
      card->addChild(sub(
          pick(fa, u"Findings that matter together", u"یافته‌هایی که کنار هم معنا دارند"),
          fa));
      for (const ReportCombination& c : analysis->combinations) {
        QStringList lines;
        if (const QString cited = cite(c.cites); !cited.isEmpty()) lines << cited;
        if (!c.testedBy.isEmpty()) lines << pick(fa, u"Tested by", u"آزمودن با") + QStringLiteral(": ") + c.testedBy;
        card->addChild(entry(c.text, lines, anyStale(c.cites) ? std::optional(staleNote) : std::nullopt, false, fa));
      }
    }
    if (!analysis->ledger.isEmpty()) {
      card->addChild(sub(pick(fa, u"Possibilities and their evidence — in no order, without percentages",
                              u"احتمال‌ها و شواهدشان؛ بی‌ترتیب و بی‌درصد"),
                         fa));
      auto* grid = new QWidget;
      grid->setObjectName(QStringLiteral("analysis:ledger"));
      auto* wrap = new WrapLayout(grid, 8, 8);
      // The 32 is taken off the section's width before columns are chosen, and one 8 pixel gap is
      // taken off between two columns. At width 600 the content is 568, giving 2 columns of (568 -
      // 8) / 2 = 280. At width 500 it is 468, below kTwoColumns, giving 1 column of 468.
      const int columns = ledgerColumns(std::max(0, width() - 32));
      const int entryWidth = (std::max(0, width() - 32) - 8 * (columns - 1)) / columns;
      for (const ReportPossibility& p : analysis->ledger) {
        QStringList lines;
        if (const QString f = cite(p.forIds); !f.isEmpty()) lines << pick(fa, u"For", u"له") + QStringLiteral(": ") + f;
        if (const QString a = cite(p.against); !a.isEmpty())
          lines << pick(fa, u"Against", u"علیه") + QStringLiteral(": ") + a;
        if (!p.wouldSettle.isEmpty())
          lines << pick(fa, u"Would settle it", u"تکلیفش را روشن می‌کند") + QStringLiteral(": ") +
                       p.wouldSettle;
        // One mark covers both sides: a changed fact among those for or those against is enough.
        QWidget* e =
            entry(p.possibility, lines,
                  anyStale(p.forIds) || anyStale(p.against) ? std::optional(staleNote) : std::nullopt, true, fa);
        // With a width of 32 or less the result is 0 or below, and the entry then keeps its
        // natural size instead of being fixed to nothing.
        if (entryWidth > 0) e->setFixedWidth(entryWidth);
        wrap->addWidget(e);
      }
      card->addChild(grid);
    }
    if (!analysis->limits.isEmpty()) {
      card->addChild(sub(pick(fa, u"Limits", u"محدودیت‌ها"), fa));
      for (const QString& limit : analysis->limits) card->addChild(reportLine(QStringLiteral("• ") + limit, true, fa));
    }
  }
  body_->addWidget(card);
  show();
}

QWidget* AnalysisSection::verdictChips(const QString& current, const QString& currentText, bool enabled) {
  const bool fa = AppDate::isFa(this);
  auto* group = new QWidget;
  group->setObjectName(QStringLiteral("analysis:verdict"));
  group->setAccessibleName(pick(fa, u"Your view of this analysis", u"نظر شما دربارهٔ این تحلیل"));
  auto* row = new QHBoxLayout(group);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  for (const VerdictLook& v : kVerdicts) {
    const QString value = QString::fromLatin1(v.value);
    const bool chosen = value == current;
    auto* chip = new OrvaneButton(chosen ? OrvaneButton::Variant::tonal : OrvaneButton::Variant::outlined,
                                  pick(fa, v.english, v.persian));
    chip->setObjectName(QStringLiteral("analysis:verdict:") + value);
    chip->setProperty("chosen", chosen);
    chip->setIconKind(v.icon);
    if (chosen) chip->setLabelColor(OrvaneThemeX::mc(this).*v.color);
    if (value == u"mine") chip->setToolTip(readingHint(fa));
    // The strings are captured by value, so each chip remembers the verdict and text that were
    // current when it was built.
    chip->setAction([this, value, current, currentText] {
      startDetached(pickVerdict(value, current, currentText), kAnalysisTag, QStringLiteral("verdict"));
    });
    chip->setEnabled(enabled);
    row->addWidget(chip);
  }
  return group;
}

// Parameters are taken by value because the coroutine can outlive the click that started it. Agree
// and disagree go straight to the cubit with an empty text; "mine" first asks for a reading and
// stops if none is given.
QCoro::Task<> AnalysisSection::pickVerdict(QString picked, QString current, QString currentText) {
  // Picking "agree" when it is already current does nothing, but "mine" on "mine" goes on, as that
  // is how a saved reading is edited.
  if (picked == current && picked != u"mine") co_return;
  QPointer<AnalysisSection> self(this);
  QString text;
  if (picked == u"mine") {
    const bool fa = AppDate::isFa(this);
    const std::optional<Interview> interview = context_.cubit->state().interview;
    const std::optional<QString> typed =
        co_await askReportText(this,
                               {.action = pick(fa, u"Save", u"ذخیره"),
                                .patientId = interview ? std::optional(interview->patientId) : std::nullopt,
                                .target = interview ? QStringLiteral("report.reading:") + interview->id : QString(),
                                .title = pick(fa, u"Your reading and correction", u"برداشت و اصلاح شما"),
                                .hint = readingHint(fa),
                                .initial = current == u"mine" ? currentText : QString(),
                                .limit = 3000,
                                .maxLines = 8,
                                .minLines = 3},
                               context_.dictation);
    // The section may be destroyed while the dialog is open, so self is tested before context_ is
    // touched again. A cancelled dialog and a blank text both leave the earlier verdict as it was.
    if (!self || !typed || typed->trimmed().isEmpty()) co_return;
    text = *typed;
  }
  co_await context_.cubit->reviewInterpretation(picked, text);
}

}  // namespace qiv
