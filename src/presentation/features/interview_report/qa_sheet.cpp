/*
 * Lays out an interview's course as a scrolling sheet. qaTranscript() turns the stored turns into
 * entries of three kinds, and QaSheet gives each its widget in order: a card for a page, a single
 * line for an event, a tinted card for the readback. The builders are free functions that return
 * widgets without a parent, which the layouts then adopt. showQaSheet() opens the sheet modally
 * and finishes when it closes. Nothing is watched: the content is what the turns held at opening.
 */
#include "presentation/features/interview_report/qa_sheet.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/text_helpers.h"
#include "domain/interview/interview_records.h"
#include "domain/interview/qa_transcript.h"
#include "l10n/app_localizations.h"
#include "presentation/features/interview_report/qa_lines.h"
#include "presentation/shared/records/interview_labels.h"
#include "uikit/components/app_card.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

namespace qiv {

namespace {

// Answers are often in Latin letters on a Persian screen: they start where
// the screen reads from.
ThemedLabel* line(const QString& text, OrvaneTextStyle OrvaneText::*role, QColor OrvaneColors::*color, bool fa,
                  const char* name = nullptr) {
  auto* label = new ThemedLabel(text, role, color);
  label->setWordWrap(true);
  // Qt mirrors AlignLeft and AlignRight in a right-to-left layout. AlignAbsolute turns that off,
  // so the side chosen here from the language is the side shown, whatever script the text is in.
  label->setAlignment(Qt::AlignAbsolute | Qt::AlignTop | (fa ? Qt::AlignRight : Qt::AlignLeft));
  if (name) label->setObjectName(QString::fromLatin1(name));
  return label;
}

AppIconKind originIcon(const QString& origin) {
  if (origin == u"base") return AppIconKind::factCheck;
  if (origin == u"fallback") return AppIconKind::viewList;
  if (origin == u"own") return AppIconKind::edit;
  // Also the icon for an origin that none of the tests above knows.
  return AppIconKind::sparkle;
}

// Reads note.questions[id].why, for example {"questions": {"q1": {"why": "..."}}} for the id q1.
// The note is free-form JSON, so each level is checked before the next is entered, and a missing
// or misshapen one gives an empty string, for which qaRow() adds no line.
QString whyOf(const QaPage& page, const QString& questionId) {
  if (!page.note || !page.note->is_object()) return {};
  const auto questions = page.note->find("questions");
  if (questions == page.note->end() || !questions->is_object()) return {};
  const auto entry = questions->find(questionId.toStdString());
  if (entry == questions->end() || !entry->is_object()) return {};
  return jsonString(*entry, "why");
}

// One question with the answer the patient gave on the page.
QWidget* qaRow(const InterviewQuestion& question, const QaPage& page, bool fa, int indent) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("qaSheet:qa:") + question.id);
  auto* col = new QVBoxLayout(row);
  // The margins are left, top, right, bottom, and the indent goes on the side where reading
  // starts. An indent of 16 gives (16, 0, 0, 0) in English and (0, 0, 16, 0) in Persian.
  col->setContentsMargins(fa ? 0 : indent, 0, fa ? indent : 0, 0);
  col->setSpacing(2);
  col->addWidget(line(question.text, &OrvaneText::body, &OrvaneColors::inkSoft, fa));
  const auto answer = page.answers.find(question.id);
  // The presence of the id is enough. The row keeps the answer first given, struck out and muted
  // with a remark below it, and does not show the words that replaced it.
  const bool corrected = page.corrections.contains(question.id);
  QString words = pick(fa, u"(no answer)", u"(بی‌جواب)");
  if (answer != page.answers.end()) words = storedAnswerInWords(fa, question, answer->second);
  // Two cases share the muted ink: nothing was answered, or the answer no longer stands. Only the
  // second is struck out as well.
  const bool faint = answer == page.answers.end() || corrected;
  auto* said =
      line(words, &OrvaneText::bodyStrong, faint ? &OrvaneColors::inkMuted : &OrvaneColors::ink, fa, "qaSheet:answer");
  said->setStrikeOut(corrected);
  col->addWidget(said);
  if (corrected)
    col->addWidget(line(pick(fa, u"corrected later", u"بعداً اصلاح شد"), &OrvaneText::small, &OrvaneColors::warn, fa,
                        "qaSheet:correctedLater"));
  const QString why = whyOf(page, question.id);
  if (!why.isEmpty())
    col->addWidget(line(pick(fa, u"Why asked", u"چرا پرسیده شد") + QStringLiteral(": ") + isolatedText(why),
                        &OrvaneText::small, &OrvaneColors::inkMuted, fa, "qaSheet:why"));
  return row;
}

// Shows up to three parts, the picture, the hidden names and the plan; a part that is absent or
// empty leaves no label and no gap.
QWidget* noteBody(const Json& note, bool fa) {
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("qaSheet:noteBody"));
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 8);
  col->setSpacing(2);
  const QString picture = jsonString(note, "picture");
  if (!picture.isEmpty()) col->addWidget(line(picture, &OrvaneText::small, &OrvaneColors::inkSoft, fa));
  // Entries that are not objects are passed over. The names share one wrapping label, each with
  // its own bullet, so a long list flows over the lines instead of taking one line per name.
  QStringList hidden;
  if (const auto h = note.find("hidden"); h != note.end() && h->is_array())
    for (const Json& entry : *h)
      if (entry.is_object()) hidden << QStringLiteral("• ") + jsonString(entry, "name");
  if (!hidden.isEmpty())
    col->addWidget(line(hidden.join(listSeparator(fa)), &OrvaneText::small, &OrvaneColors::inkSoft, fa));
  const QString plan = jsonString(note, "plan");
  if (!plan.isEmpty())
    col->addWidget(line(QStringLiteral("→ ") + plan, &OrvaneText::small, &OrvaneColors::inkSoft, fa));
  return body;
}

// The working note, folded until the dentist opens it.
QWidget* noteTile(const Json& note, bool fa) {
  auto* tile = new QWidget;
  tile->setObjectName(QStringLiteral("qaSheet:note"));
  auto* col = new QVBoxLayout(tile);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(2);
  auto* toggle = new OrvaneButton(OrvaneButton::Variant::text,
                                  pick(fa, u"Working note — not a diagnosis", u"یادداشت کار؛ نه تشخیص"));
  toggle->setObjectName(QStringLiteral("qaSheet:noteToggle"));
  toggle->setIconKind(AppIconKind::medicalInformation);
  toggle->setLabelColor(OrvaneThemeX::mc(tile).inkMuted);
  QWidget* body = noteBody(note, fa);
  // Hidden explicitly, so that showing the sheet doesn't show it too: Qt reveals the children of a
  // shown widget except those hidden by hand.
  body->hide();
  // The bare pointer is enough because the button and the body belong to the same tile and go away
  // together.
  toggle->setAction([body] { body->setVisible(!body->isVisible()); });
  auto* head = new QHBoxLayout;
  head->addWidget(toggle);
  head->addStretch(1);
  col->addLayout(head);
  col->addWidget(body);
  return tile;
}

// The card for one page: origin icon, title and time in the head, then the questions, then the
// folded note if there is one.
QWidget* pageBlock(const QaPage& page, bool fa) {
  auto* inner = new QWidget;
  auto* col = new QVBoxLayout(inner);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  head->addWidget(new ThemedIcon(originIcon(page.origin), 18, &OrvaneColors::brand));
  auto* title = line(page.page.title, &OrvaneText::bodyStrong, &OrvaneColors::ink, fa, "qaSheet:pageTitle");
  // The stretch of 1 gives the title all the spare width, which pushes the time to the far edge
  // and lets a long title wrap.
  head->addWidget(title, 1);
  const QLocale locale(fa ? QLocale::Persian : QLocale::English);
  // In the muted ink of the app's other times: the faint one, thin Persian
  // digits on the dark card, could hardly be read.
  head->addWidget(new ThemedLabel(locale.toString(ClinicClock::timeOf(page.at), QLocale::ShortFormat),
                                  &OrvaneText::small, &OrvaneColors::inkMuted));
  col->addLayout(head);
  for (const InterviewQuestion& question : page.page.questions) {
    col->addWidget(qaRow(question, page, fa, 0));
    for (const QuestionFollowUp& followUp : question.followUps) {
      // An empty follow-up is skipped before followUpQuestion() is called on it. Of the others,
      // those answered on this page get a row, indented by 16 under their parent; a main question
      // gets its row either way.
      if (followUp.question.empty()) continue;
      const InterviewQuestion& asked = followUp.followUpQuestion();
      if (page.answers.contains(asked.id)) col->addWidget(qaRow(asked, page, fa, 16));
    }
  }
  if (page.note) col->addWidget(noteTile(*page.note, fa));
  auto* card = new AppCard(inner, {14, 12, 14, 12});
  card->setObjectName(QStringLiteral("qaSheet:page:") + page.page.id);
  // A fallback page is marked twice, by its icon and by this border, so it stands out while
  // scrolling.
  if (page.origin == u"fallback") card->setBorderColor(OrvaneThemeX::mc(card).warn);
  return card;
}

QWidget* eventLine(const AppLocalizations& t, const QaEvent& event, bool fa) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("qaSheet:event:") + event.event);
  auto* lay = new QHBoxLayout(row);
  lay->setContentsMargins(4, 0, 4, 0);
  lay->setSpacing(6);
  // Aligned to the top so that the icon stays beside the first line when the text wraps.
  lay->addWidget(new ThemedIcon(AppIconKind::timeLapse, 16, &OrvaneColors::inkMuted), 0, Qt::AlignTop);
  lay->addWidget(line(qaEventText(t, event), &OrvaneText::small, &OrvaneColors::inkMuted, fa, "qaSheet:eventText"), 1);
  return row;
}

// Lists the lines read back to the patient, each with its outcome, followed by what the patient
// added or asked.
QWidget* readbackBlock(const QaReadback& readback, bool fa) {
  auto* inner = new QWidget;
  auto* col = new QVBoxLayout(inner);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  col->addWidget(line(pick(fa, u"Readback", u"بازخوانی"), &OrvaneText::bodyStrong, &OrvaneColors::brandOnTint, fa));
  for (const QaReadbackLine& l : readback.lines) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    AppIconKind icon = AppIconKind::check;
    QColor OrvaneColors::*color = &OrvaneColors::upInk;
    // Under the patient's line, in the screen's language: a label of its own
    // so that it reads in the screen's direction.
    QString under;
    // `ok` is decided first, then `removed`. A line that is not ok and was removed shows as
    // removed even if it also carries a correction; the correction is shown just for a line that
    // was kept. An ok line gets the check mark and no text below.
    if (!l.ok && l.removed) {
      icon = AppIconKind::deleteOutline;
      color = &OrvaneColors::danger;
      under = pick(fa, u"Removed by the patient", u"بیمار حذفش کرد");
    } else if (!l.ok) {
      icon = AppIconKind::edit;
      color = &OrvaneColors::warn;
      under = pick(fa, u"corrected: ", u"اصلاح شد: ") + isolatedText(l.correction.value_or(QString()));
    }
    row->addWidget(new ThemedIcon(icon, 16, color), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(line(l.text, &OrvaneText::body, &OrvaneColors::ink, fa, "qaSheet:readbackLine"));
    if (!under.isEmpty())
      texts->addWidget(line(under, &OrvaneText::body, &OrvaneColors::ink, fa, "qaSheet:readbackNote"));
    row->addLayout(texts, 1);
    col->addLayout(row);
  }
  if (!readback.added.isEmpty())
    col->addWidget(line(pick(fa, u"Added", u"اضافه کرد") + QStringLiteral(": «") + isolatedText(readback.added) + u'»',
                        &OrvaneText::body, &OrvaneColors::ink, fa, "qaSheet:added"));
  if (!readback.extra.isEmpty())
    col->addWidget(line(pick(fa, u"Anything else / a question", u"چیز دیگر / پرسش") + QStringLiteral(": «") +
                            isolatedText(readback.extra) + u'»',
                        &OrvaneText::body, &OrvaneColors::ink, fa, "qaSheet:extra"));
  auto* box = new AppCard(inner, {14, 12, 14, 12}, {}, OrvaneThemeX::mc(inner).brandTint);
  box->setObjectName(QStringLiteral("qaSheet:readback"));
  // The same tint as passed to the card above, so the box reads as one plain area without an
  // outline, unlike the page cards.
  box->setBorderColor(OrvaneThemeX::mc(inner).brandTint);
  return box;
}

}  // namespace

// Maps an event's code to one sentence in the screen's language. The first three codes also read
// the event's data and tolerate missing fields; the rest depend on the code alone.
QString qaEventText(const AppLocalizations& t, const QaEvent& event) {
  const bool fa = t.isPersian();
  const QString& name = event.event;
  if (name == u"urgency") {
    UrgencyReason reason;
    try {
      // If this throws, the assignment never happens, so `reason` is still as constructed and the
      // catch fills in the tier only. The line can then still name the urgency.
      reason = UrgencyReason::fromEvent(event.data);
    } catch (const std::exception&) {
      // Rules of another shape than the kiosk and the engine write: the tier alone.
      reason.tier = fromCode<UrgencyTier>(jsonString(event.data, "tier"));
    }
    return pick(fa, u"Urgency (", u"فوریت (") + urgencyTierLabel(t, reason.tier) + QStringLiteral(") — ") +
           urgencyReasonText(t, reason);
  }
  if (name == u"correction") {
    const auto question = event.data.find("question");
    const auto answer = event.data.find("answer");
    // Both the question and the answer must be objects for the full sentence. Otherwise the
    // general one below is used, so the correction still appears in the transcript.
    if (question != event.data.end() && question->is_object() && answer != event.data.end() && answer->is_object()) {
      const InterviewQuestion asked = InterviewQuestion::fromJson(*question);
      const QString words = storedAnswerInWords(fa, asked, *answer);
      // Each language has a whole sentence of its own, because the Persian verb comes after the
      // quoted question and a shared prefix would not do.
      return fa ? QStringLiteral("بیمار جواب «") + isolatedText(asked.text) + QStringLiteral("» را اصلاح کرد: ") +
                      isolatedText(words)
                : QStringLiteral("The patient corrected \"") + isolatedText(asked.text) + QStringLiteral("\": ") +
                      isolatedText(words);
    }
    return pick(fa, u"The patient corrected an answer", u"بیمار جوابی را اصلاح کرد");
  }
  if (name == u"own_words_told") {
    QStringList quotes;
    if (const auto told = event.data.find("told"); told != event.data.end() && told->is_array())
      for (const Json& entry : *told) {
        // Entries of another shape and empty quotes are dropped, so the list never shows an empty
        // pair of quotation marks.
        if (!entry.is_object()) continue;
        const QString quote = jsonString(entry, "quote");
        if (!quote.isEmpty()) quotes << u'«' + isolatedText(quote) + u'»';
      }
    return pick(fa, u"Not asked — already in the patient's own words: ", u"پرسیده نشد، چون در نوشتهٔ خود بیمار بود: ") +
           quotes.join(listSeparator(fa));
  }
  if (name == u"fallback_shown") return pick(fa, u"A fallback page was shown", u"صفحهٔ جایگزین نشان داده شد");
  if (name == u"early_finish_bounced")
    return pick(fa, u"An early finish was sent back", u"پایان زودهنگام برگردانده شد");
  if (name == u"code_readback") return pick(fa, u"The readback was built by code", u"بازخوانی را کد ساخت");
  if (name == u"staff_wrap_up")
    return pick(fa, u"Staff asked to wrap up", u"کارکنان جمع‌بندی را خواستند");
  if (name == u"staff_end") return pick(fa, u"ended by staff", u"کارکنان بستند");
  if (name == u"patient_stop") return pick(fa, u"the patient stopped", u"بیمار ادامه نداد");
  // Two codes with one text: for the reader of the transcript both mean that no answer came.
  if (name == u"assistant_unreachable" || name == u"model_error")
    return pick(fa, u"The AI service did not answer", u"سرویس هوش مصنوعی جواب نداد");
  if (name == u"forbidden_word")
    return pick(fa, u"A word the patient must not read was caught",
                u"واژه‌ای که بیمار نباید ببیند گرفته شد");
  // An unknown code is shown as it is, so a new kind of event stays visible before it has a text
  // here.
  return name;
}

// `context` supplies the language and texts, while `parent` owns the widget. They are separate
// because the sheet's content is built for the page that opened it but lives in the sheet.
QaSheet::QaSheet(const std::vector<InterviewTurn>& turns, QWidget* context, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("qaSheet"));
  const bool fa = AppDate::isFa(context);
  const AppLocalizations& t = AppLocalizations::of(context);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(20, 8, 20, 20);
  col->setSpacing(12);
  auto* title = line(pick(fa, u"Questions and answers", u"پرسش و پاسخ"), &OrvaneText::title, &OrvaneColors::ink, fa,
                     "qaSheet:title");
  pinInSheet(title, SheetPart::header);
  col->addWidget(title);
  // The entries are a variant, and the last branch takes whatever is neither page nor event as a
  // readback. std::get throws on a mismatch, so a fourth kind of entry needs its own branch before
  // it.
  for (const QaEntry& entry : qaTranscript(turns)) {
    if (const auto* page = std::get_if<QaPage>(&entry)) col->addWidget(pageBlock(*page, fa));
    else if (const auto* event = std::get_if<QaEvent>(&entry)) col->addWidget(eventLine(t, *event, fa));
    else col->addWidget(readbackBlock(std::get<QaReadback>(entry), fa));
  }
  // Takes up the leftover height, so a short transcript stays at the top of the tall sheet instead
  // of being spread over it.
  col->addStretch(1);
}

// The turns are taken by value and moved into the builder because the coroutine is suspended while
// the sheet is open; a reference to the caller's vector could be dangling by then. `context` is a
// plain pointer and must be alive when the builder runs.
QCoro::Task<> showQaSheet(QWidget* context, std::vector<InterviewTurn> turns) {
  GlassSheetOptions options;
  options.isScrollControlled = true;
  options.closeButton = true;
  options.dimPage = true;
  co_await showGlassModalSheet(
      context,
      [context, turns = std::move(turns)](GlassSheet* sheet) -> QWidget* {
        auto* content = new QaSheet(turns, context, sheet);
        // At least nine tenths of the window, cut to whole pixels: a window 805 high gives 724.
        // This keeps the sheet tall even for an interview with few entries.
        content->setMinimumHeight(int(context->window()->height() * 0.9));
        return content;
      },
      options);
}

}  // namespace qiv
