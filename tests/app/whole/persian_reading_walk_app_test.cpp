// The newest screens as a Persian clinic reads them, through the app's own
// wiring over the real store and the local backend: each page and sheet
// opened with a visit's worth of data, every text it shows gathered (what it
// paints, its fields' placeholders, its drop-downs' items, its card lists'
// accessible texts) and held to two rules: no Latin letter outside names,
// codes and the few terms the product keeps in Latin, and no text standing
// at the left edge of a right-to-left screen. Each is photographed light and
// dark, in Persian and in English, and every text it draws, in either
// language and look, stands at 4.5:1 on its ground (shots/persian_reading_walk).

#include "core/di/service_registry.h"
#include "core/utils/detached_task.h"
#include "core/utils/json.h"
#include "core/utils/text_helpers.h"
#include "data/follow_ups/offline_follow_up_repository.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/local/tables/providers_table.h"
#include "domain/charting/plan_ports.h"
#include "domain/interview/interview_repository.h"
#include "domain/procedures/dental_procedure.h"
#include "domain/support/support_repository.h"
#include "domain/wrapup/code_checks.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "presentation/features/follow_ups/follow_up_card.h"
#include "presentation/features/follow_ups/follow_up_dialogs.h"
#include "presentation/features/follow_ups/patient/patient_follow_ups_page.h"
#include "presentation/features/follow_ups/worklist/follow_ups_page.h"
#include "presentation/features/help/help_support_page.h"
#include "presentation/features/help/still_stuck_card.h"
#include "presentation/features/interview/interview_start_sheet.h"
#include "presentation/features/interview/patient_blocks.h"
#include "presentation/features/interview/patient_kiosk_scope.h"
#include "presentation/features/interview/patient_mode_page.h"
#include "presentation/features/interview/patient_session_cubit.h"
#include "presentation/features/interview_report/interview_report_page.h"
#include "presentation/features/interview_report/qa_sheet.h"
#include "presentation/features/interview_report/report_dialogs.h"
#include "presentation/features/interview_report/review_sections.h"
#include "presentation/features/interview_settings/interview_settings_page.h"
#include "presentation/features/navigation/nav_rail.h"
#include "presentation/features/settings/settings_home.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/visit_wrapup/cubit/visit_wrapup_cubit.h"
#include "presentation/features/visit_wrapup/pages/visit_wrapup_page.h"
#include "presentation/features/visit_wrapup/pages/wrapup_plan_page.h"
#include "presentation/features/visit_wrapup/pages/wrapup_review_page.h"
#include "presentation/shared/visits/interview_start_sheets.h"
#include "presentation/shared/visits/visit_status_visuals.h"
#include "support/app/app_harness.h"
#include "support/app/kiosk_answers.h"
#include "support/backend/run_task.h"
#include "support/painted_text.h"
#include "support/qstring_printer.h"
#include "support/store_work_back.h"
#include "support/sync/virtual_timers.h"
#include "support/ui_test_helpers.h"
#include "support/wrapup_visit_seed.h"
#include "uikit/components/initials_avatar.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/empty/empty_state.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_fonts.h"
#include "uikit/theme/orvane_theme_x.h"
#include "uikit/theme/patient_locale_scope.h"

#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <cmath>
#include <iostream>
#include <map>

namespace qiv::test {
namespace {

using Seed = WrapupVisitSeed;

const QString kExitCode = QStringLiteral("246810");

// The words a Persian screen keeps in Latin letters: file kinds and standards
// that are named so in Persian too, and the clinical note's standard form.
// The app's name is not among them: Persian writes it "قیو".
const QStringList& latinTerms() {
  static const QStringList terms{
      QStringLiteral("PDF"),      // the file kind a clinic saves and prints
      QStringLiteral("CSV"),      // the export's tables
      QStringLiteral("JSON"),     // the export's machine-readable copy
      QStringLiteral("ZIP"),      // the export's one file
      QStringLiteral("DICOM"),    // the imaging standard
      QStringLiteral("SOAP"),     // the note's standard form
      QStringLiteral("FDI"),      // the tooth numbering standard, a clinic's choice
      QStringLiteral("HIV"),      // the health form's condition, named so in Persian too
      QStringLiteral("mg"),       // a dose's unit
      QStringLiteral("English"),  // the patient's language, named in itself for its speaker
  };
  return terms;
}

// What a Persian clinic keeps in Latin letters in the seeded visit: the
// drugs as prescribed, the film's kind and the chair as stored. Longest
// first, so that a phrase goes whole before a shorter one within it.
const QStringList& seededWords() {
  static const QStringList phrases = [] {
    QStringList all{
        QStringLiteral("Amoxicillin 500 mg"),
        QStringLiteral("Ibuprofen 400 mg"),
        QStringLiteral("Amoxicillin"),
        QStringLiteral("Ibuprofen"),
        QStringLiteral("PA"),
        QStringLiteral("Chair 1"),
        QStringLiteral("Op 1"),
    };
    std::sort(all.begin(), all.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return all;
  }();
  return phrases;
}

// The texts of a screen that hold a Latin word it should not: names (the
// demo's patients, providers, members and clinic), e-mail addresses and web
// addresses, codes (a procedure's "D2391", a request's "T-12", a device's
// "38A8C9AA"), the terms
// above and the seeded data taken out first.
QStringList latinOutsideNames(const QStringList& texts, const QSet<QString>& names) {
  static const QRegularExpression address(
      QStringLiteral("[\\w.+-]+@[\\w-]+(\\.[\\w-]+)+|https?://\\S+|www\\.\\S+|\\b[\\w-]+\\.(com|ir|org|net)\\b"));
  static const QRegularExpression code(QStringLiteral("\\b[A-Z]{1,3}-?\\d+\\b|\\b(?=[0-9A-F]*\\d)[0-9A-F]{6,}\\b"));
  static const QRegularExpression word(QStringLiteral("[A-Za-z]+"));
  QStringList out;
  for (const QString& text : texts) {
    QString rest = text;
    rest.remove(address);
    rest.remove(code);
    for (const QString& phrase : seededWords()) rest.remove(phrase);
    for (auto m = word.globalMatch(rest); m.hasNext();) {
      const QString w = m.next().captured();
      if (!names.contains(w) && !latinTerms().contains(w)) {
        out << text;
        break;
      }
    }
  }
  out.removeDuplicates();
  return out;
}

// The Persian sentences that write a number in Latin digits, the seeded
// data, addresses and codes taken out first.
QStringList latinDigitsInPersian(const QStringList& texts) {
  static const QRegularExpression persian(QStringLiteral("[\\x{0600}-\\x{06FF}]"));
  static const QRegularExpression address(QStringLiteral("[\\w.+-]+@[\\w-]+(\\.[\\w-]+)+|https?://\\S+|www\\.\\S+"));
  static const QRegularExpression code(QStringLiteral("\\b[A-Z]{1,3}-?\\d+\\b|\\b(?=[0-9A-F]*\\d)[0-9A-F]{6,}\\b"));
  static const QRegularExpression digit(QStringLiteral("[0-9]"));
  QStringList out;
  for (const QString& text : texts) {
    if (!text.contains(persian)) continue;
    QString rest = text;
    rest.remove(address);
    rest.remove(code);
    for (const QString& phrase : seededWords()) rest.remove(phrase);
    if (rest.contains(digit)) out << text;
  }
  out.removeDuplicates();
  return out;
}

// The Persian sentences that write the app's name in Latin letters, which
// Persian writes "قیو"; a clinic named after the app keeps its name as written.
QStringList appNameInLatin(const QStringList& texts, const QStringList& clinics) {
  static const QRegularExpression persian(QStringLiteral("[\\x{0600}-\\x{06FF}]"));
  static const QRegularExpression latinName(QStringLiteral("\\bQiv\\b"));
  QStringList out;
  for (const QString& text : texts) {
    if (!text.contains(persian)) continue;
    QString rest = text;
    for (const QString& clinic : clinics) rest.remove(clinic);
    if (rest.contains(latinName)) out << text;
  }
  out.removeDuplicates();
  return out;
}

// The texts that join Persian words with a Latin comma, which Persian writes "،".
QStringList latinCommaInPersian(const QStringList& texts) {
  static const QRegularExpression between(
      QStringLiteral("[\\x{0620}-\\x{064A}\\x{066E}-\\x{06D5}\\x{06FA}-\\x{06FF}]\\s*,\\s*"
                     "[\\x{0620}-\\x{064A}\\x{066E}-\\x{06D5}\\x{06FA}-\\x{06FF}]"));
  QStringList out;
  for (const QString& text : texts)
    if (text.contains(between)) out << text;
  out.removeDuplicates();
  return out;
}

// The Persian sentences in which a Latin word ends a clause and a number
// starts the next without an isolate between ("یادداشت SOAP، ۰ پرسش"): the
// comma and the number join the word's left-to-right run, and the sentence
// reads out of order.
QStringList outOfOrder(const QStringList& texts) {
  static const QRegularExpression persian(QStringLiteral("[\\x{0600}-\\x{06FF}]"));
  const auto isLatin = [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
  QStringList out;
  for (const QString& text : texts) {
    if (!text.contains(persian)) continue;
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
      const char16_t c = text[i].unicode();
      if (c == 0x2066 || c == 0x2067 || c == 0x2068) ++depth;
      else if (c == 0x2069) depth = std::max(0, depth - 1);
      if (depth > 0 || !isLatin(text[i]) || (i + 1 < text.size() && isLatin(text[i + 1]))) continue;
      qsizetype k = i + 1;
      bool clauseEnds = false;
      while (k < text.size() && (text[k].isSpace() || text[k].isPunct())) clauseEnds |= text[k++].isPunct();
      if (clauseEnds && k < text.size() && text[k].isDigit()) {
        out << text;
        break;
      }
    }
  }
  out.removeDuplicates();
  return out;
}

// Every text `target` shows: what it paints (the whole content of its scroll
// areas, not only what the viewport lets through), the items of its
// drop-downs and the accessible texts of its painted card lists.
QStringList everyShownText(QWidget* target) {
  QStringList texts = paintedTexts(target);
  // The labels' whole sentences too, which the painting gives in runs of one
  // script each: a finding names the sentence.
  for (QLabel* label : target->findChildren<QLabel*>())
    if (label->isVisibleTo(target))
      texts << (Qt::mightBeRichText(label->text()) ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                                                   : label->text());
  for (QScrollArea* area : target->findChildren<QScrollArea*>())
    if (area->isVisibleTo(target) && area->widget()) texts << paintedTexts(area->widget());
  for (QComboBox* box : target->findChildren<QComboBox*>())
    if (box->isVisibleTo(target))
      for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
  for (QLineEdit* line : target->findChildren<QLineEdit*>())
    if (line->isVisibleTo(target)) texts << line->placeholderText();
  for (QAbstractScrollArea* list : target->findChildren<QAbstractScrollArea*>()) {
    if (!list->isVisibleTo(target) || !list->inherits("qiv::CardListView")) continue;
    QAccessibleInterface* cards = QAccessible::queryAccessibleInterface(list);
    for (int i = 0; cards && i < cards->childCount(); ++i) {
      QAccessibleInterface* card = cards->child(i);
      if (!card) continue;
      texts << card->text(QAccessible::Name) << card->text(QAccessible::Description);
      for (int j = 0; j < card->childCount(); ++j)
        if (QAccessibleInterface* part = card->child(j)) texts << part->text(QAccessible::Name);
    }
  }
  texts.removeAll(QString());
  return texts;
}

// The horizontal span of the runs a widget paints itself, else none.
std::optional<std::pair<double, double>> spanOfText(QWidget* widget) {
  const QList<PaintedRun> runs = paintedRuns(widget, false);
  if (runs.isEmpty()) return std::nullopt;
  double left = runs.first().at.x(), right = left + runs.first().width;
  for (const PaintedRun& run : runs) {
    left = std::min(left, run.at.x());
    right = std::max(right, run.at.x() + run.width);
  }
  return std::pair{left, right};
}

// Which columns of a widget's picture, in the band of rows `rows`, hold
// something that stands out of the ground there (sampled at the band's middle
// row, at `groundAt`). Read off the picture where Qt's own drawing follows
// the painter's direction, which only a painting to the screen's kind of
// device carries: an empty box's hint, a button's words beside its icon.
std::vector<bool> inkColumns(QWidget* widget, int top, int bottom, QPoint groundAt) {
  const QImage shot = widget->grab().toImage();
  const QColor ground = shot.pixelColor(groundAt);
  std::vector<bool> ink(size_t(shot.width()), false);
  for (int y = std::max(0, top); y <= std::min(shot.height() - 1, bottom); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QColor px = shot.pixelColor(x, y);
      if (std::max({std::abs(px.red() - ground.red()), std::abs(px.green() - ground.green()),
                    std::abs(px.blue() - ground.blue())}) >= 40)
        ink[size_t(x)] = true;
    }
  return ink;
}

std::optional<std::pair<double, double>> spanOfInk(const std::vector<bool>& ink) {
  const auto first = std::find(ink.begin(), ink.end(), true);
  if (first == ink.end()) return std::nullopt;
  const auto last = std::find(ink.rbegin(), ink.rend(), true);
  return std::pair{double(first - ink.begin()), double(ink.rend() - last - 1)};
}

// The widest stretch of ground between the first and the last ink.
int widestGap(const std::vector<bool>& ink) {
  const auto span = spanOfInk(ink);
  if (!span) return 0;
  int widest = 0, run = 0;
  for (int x = int(span->first); x <= int(span->second); ++x) {
    run = ink[size_t(x)] ? 0 : run + 1;
    widest = std::max(widest, run);
  }
  return widest;
}

// Whether a span of text stands at the left edge of its room, with room to
// spare on its right.
bool standsAtTheLeft(const std::optional<std::pair<double, double>>& span, const QRect& room) {
  if (!span) return false;
  const double leftGap = span->first - room.left();
  const double rightGap = room.right() - span->second;
  return leftGap < 6 && rightGap > 24;
}

// The text fields and labels of a right-to-left `target` whose text stands at
// the left: a label's text, a field's text, an empty field's hint and, in an
// empty field one types into, a Persian word and one that starts with a Latin
// term, each put in for the measure and taken out again (the field's signals
// held, so the screen never hears of it).
QStringList standingAtTheLeft(QWidget* target) {
  QStringList out;
  const auto named = [](QWidget* w, const QString& text) {
    QString name = QString::fromLatin1(w->metaObject()->className());
    for (QWidget* p = w; p; p = p->parentWidget())
      if (!p->objectName().isEmpty()) return name + u' ' + p->objectName() + QStringLiteral(": ") + text;
    return name + QStringLiteral(": ") + text;
  };
  const QStringList typed{QStringLiteral("سلام"), QStringLiteral("SOAP ۱۲")};
  for (QWidget* w : target->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(target) || w->width() < 40) continue;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      // A text the screen puts at its end edge on purpose (a report's total)
      // is asked for as trailing, which the app's style keeps.
      if (label->property("qiv_askedSide").toInt() == int(Qt::AlignTrailing)) continue;
      if (!label->text().trimmed().isEmpty() && standsAtTheLeft(spanOfText(label), label->contentsRect()))
        out << named(label, label->text());
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
      // A button's words stand beside its icon, not at the far edge of a
      // row-wide button.
      if (button->text().isEmpty() || button->icon().isNull()) continue;
      const int middle = button->height() / 2;
      const auto ink = inkColumns(button, middle - 6, middle + 6, QPoint(button->width() / 2, button->height() - 4));
      if (widestGap(ink) > 24) out << named(button, button->text() + QStringLiteral(" (apart from its icon)"));
    } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
      if (qobject_cast<QComboBox*>(line->parentWidget()) || line->inherits("QAbstractSpinBox")) continue;
      const QRect room = line->rect().adjusted(4, 0, -4, 0);
      const QString shown = line->text().isEmpty() ? line->placeholderText() : line->text();
      if (!shown.isEmpty() && standsAtTheLeft(spanOfText(line), room)) out << named(line, shown);
      if (!line->text().isEmpty() || line->isReadOnly()) continue;
      const QSignalBlocker quiet(line);
      for (const QString& text : typed) {
        line->setText(text);
        if (standsAtTheLeft(spanOfText(line), room)) out << named(line, QStringLiteral("typed ") + text);
      }
      line->clear();
    } else if (auto* box = qobject_cast<QAbstractScrollArea*>(w)) {
      auto* plain = qobject_cast<QPlainTextEdit*>(w);
      auto* rich = qobject_cast<QTextEdit*>(w);
      if (!plain && !rich) continue;
      QTextDocument* document = plain ? plain->document() : rich->document();
      const QString placeholder = plain ? plain->placeholderText() : rich->placeholderText();
      const bool readOnly = plain ? plain->isReadOnly() : rich->isReadOnly();
      const QRect room = box->viewport()->rect().adjusted(4, 0, -4, 0);
      if (!document->isEmpty()) {
        if (standsAtTheLeft(spanOfText(box->viewport()), room)) out << named(box, document->toPlainText());
        continue;
      }
      const int margin = int(document->documentMargin());
      if (!placeholder.isEmpty() &&
          standsAtTheLeft(spanOfInk(inkColumns(box->viewport(), margin, margin + box->fontMetrics().height(),
                                               QPoint(box->viewport()->width() / 2, box->viewport()->height() - 2))),
                          room))
        out << named(box, placeholder);
      if (readOnly) continue;
      const QSignalBlocker quietBox(box);
      const QSignalBlocker quietDocument(document);
      for (const QString& text : typed) {
        if (plain) plain->setPlainText(text);
        else rich->setPlainText(text);
        if (standsAtTheLeft(spanOfText(box->viewport()), room)) out << named(box, QStringLiteral("typed ") + text);
      }
      document->clear();
    }
  }
  return out;
}

// A report's title when it stands away from the page's start edge: it
// heads the report from where reading starts, beside the page's Back.
QString reportTitleAway(QWidget* target) {
  auto* title = target->findChild<QLabel*>(QStringLiteral("report:title"));
  const auto span = title && title->isVisibleTo(target) ? spanOfText(title) : std::nullopt;
  if (!span) return {};
  const double end = title->mapTo(target, QPoint(0, 0)).x() + span->second;
  return target->width() - end > 48 ? title->text() : QString();
}

// Whether the content of the sheet the screen stands in starts away from the
// sheet's start edge: a sheet's rows start where its reading starts.
bool sheetContentAwayFromTheStart(QWidget* target) {
  auto* sheet = qobject_cast<GlassSheet*>(target->window());
  if (!sheet || !sheet->content()) return false;
  const QRect content(sheet->content()->mapTo(sheet, QPoint(0, 0)), sheet->content()->size());
  const int away = sheet->layoutDirection() == Qt::RightToLeft ? sheet->width() - 1 - content.right() : content.left();
  return away > 24;
}

// The wrapped paragraphs of the screen whose last line holds one word alone.
QStringList lonelyLastWords(QWidget* target) {
  static const QRegularExpression space(QStringLiteral("[\\s\\x{00A0}]+"));
  QStringList out;
  for (QLabel* label : target->findChildren<QLabel*>()) {
    if (!label->isVisibleTo(target) || !label->wordWrap() || label->text().isEmpty()) continue;
    std::map<int, QString> lines;
    for (const PaintedRun& r : paintedRuns(label, false)) lines[int(std::lround(r.at.y()))] += r.text + u' ';
    if (lines.size() > 1 && lines.rbegin()->second.split(space, Qt::SkipEmptyParts).size() < 2) out << label->text();
  }
  return out;
}

// A colour laid over another by its alpha.
QColor laidOver(const QColor& top, const QColor& under) {
  const double a = top.alphaF();
  return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)),
                          float(top.greenF() * a + under.greenF() * (1 - a)),
                          float(top.blueF() * a + under.blueF() * (1 - a)));
}

// Whether `w` is an empty field, which shows its hint: a line box, or the
// viewport of a text box.
bool showsItsHint(QWidget* w) {
  if (auto* line = qobject_cast<QLineEdit*>(w)) return line->text().isEmpty();
  QWidget* box = w->parentWidget();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) return plain->viewport() == w && plain->document()->isEmpty();
  if (auto* rich = qobject_cast<QTextEdit*>(box)) return rich->viewport() == w && rich->document()->isEmpty();
  return false;
}

// The texts of `target` drawn in an ink that stands under 4.5:1 on the
// ground under it, read off the screen's picture: the ground is the commonest
// colour of a frame one pixel round the run (two fell on a chip's border,
// not on the chip's fill under its words). Every ink is held to it, the faint one
// too: a text a person reads is never drawn faint. The words of a control
// that is off are read as well: a switch that is off still names what its
// page is for. Hints in an empty field are drawn faint on purpose and are not
// read here, nor is what a sheet over the screen covers.
QStringList faintTexts(QWidget* target) {
  const QImage shot = target->grab().toImage().convertToFormat(QImage::Format_RGB32);
  QRect readable = shot.rect();
  for (KioskSheet* sheet : target->window()->findChildren<KioskSheet*>())
    if (sheet->isVisible() && sheet->card())
      readable = QRect(target->mapFromGlobal(sheet->card()->mapToGlobal(QPoint(0, 0))), sheet->card()->size());
  QStringList out;
  QList<QWidget*> all = target->findChildren<QWidget*>();
  all.prepend(target);
  for (QWidget* w : all) {
    if (w != target && !w->isVisibleTo(target)) continue;
    const QRgb hint = w->palette().color(QPalette::PlaceholderText).rgba();
    const bool emptyField = showsItsHint(w);
    const QPoint offset = w->mapTo(target, QPoint(0, 0));
    for (const PaintedRun& run : paintedRuns(w, false)) {
      if ((emptyField && run.ink.rgba() == hint) || run.ink.alpha() == 0) continue;
      const QRect box = QRectF(run.at.x(), run.at.y() - run.ascent, run.width, run.ascent + run.descent)
                            .toAlignedRect()
                            .adjusted(-1, -1, 1, 1)
                            .translated(offset);
      if (!readable.contains(box) || box.width() < 6 || !w->visibleRegion().contains(box.translated(-offset))) continue;
      QMap<QRgb, int> frame;
      for (int x = box.left(); x <= box.right(); ++x)
        ++frame[shot.pixel(x, box.top())], ++frame[shot.pixel(x, box.bottom())];
      for (int y = box.top(); y <= box.bottom(); ++y)
        ++frame[shot.pixel(box.left(), y)], ++frame[shot.pixel(box.right(), y)];
      QRgb ground = frame.firstKey();
      for (auto it = frame.begin(); it != frame.end(); ++it)
        if (it.value() > frame.value(ground)) ground = it.key();
      // A run whose frame is not mostly one ground lies over a picture or
      // out of sight behind another part: its ground is not known.
      if (frame.value(ground) * 2 < 2 * (box.width() + box.height())) continue;
      double ratio = VisitStatusVisuals::contrastRatio(laidOver(run.ink, QColor(ground)), QColor(ground));
      // What the screen shows: small letters smoothed at their edges never
      // reach their ink in a stroke thinner than a pixel, so the strongest
      // pixel of a word is read too, as a person's eye (and a picture's
      // measure) meets it, where the ground round it is plain (not a fade at
      // a list's end).
      static const QRegularExpression aLetter(QStringLiteral("\\w"));
      const bool plainGround = frame.value(ground) * 10 >= 9 * 2 * (box.width() + box.height());
      if (ratio >= 4.5 && plainGround && run.text.contains(aLetter)) {
        double strongest = 1;
        for (int y = box.top() + 1; y < box.bottom(); ++y)
          for (int x = box.left() + 1; x < box.right(); ++x)
            strongest =
                std::max(strongest, VisitStatusVisuals::contrastRatio(QColor(shot.pixel(x, y)), QColor(ground)));
        ratio = std::min(ratio, strongest);
      }
      if (ratio < 4.5)
        out << QStringLiteral("%1 (%2:1)").arg(run.text).arg(ratio, 0, 'f', 2) +
                   (qEnvironmentVariableIsSet("QIV_INKS") ? run.ink.name(QColor::HexArgb) + QColor(ground).name() +
                                                                QString::fromLatin1(w->metaObject()->className())
                                                          : QString());
    }
  }
  out.removeDuplicates();
  return out;
}

// The Persian runs of `target` drawn in a font that does not ask for the
// app's Persian face: the system's fallback face draws them, with broken joins.
QStringList persianOutsideItsFace(QWidget* target) {
  static const QRegularExpression persian(QStringLiteral("[\\x{0600}-\\x{06FF}]"));
  const QString face = OrvaneFonts::resolvedFamily(QStringLiteral("Vazirmatn"));
  QStringList out;
  QList<QWidget*> all = target->findChildren<QWidget*>();
  all.prepend(target);
  for (QWidget* w : all) {
    if (w != target && !w->isVisibleTo(target)) continue;
    for (const PaintedRun& run : paintedRuns(w, false))
      if (run.text.contains(persian) && !run.families.contains(face))
        out << run.text + QStringLiteral(" (") + run.families.join(u',') + u')';
  }
  out.removeDuplicates();
  return out;
}

// The faint texts of the rail beside the screen, when it stands in the frame.
QStringList railFaintTexts(QWidget* screen) {
  auto* rail = screen->window()->findChild<NavRail*>();
  return rail && rail->isVisible() ? faintTexts(rail) : QStringList();
}

// The rows of a sheet drawn taller than they ask to be: a sheet's rows keep
// their height, whatever room the sheet has.
QStringList stretchedRows(QWidget* target) {
  QStringList out;
  if (!qobject_cast<GlassSheet*>(target->window())) return out;
  for (ListRow* row : target->findChildren<ListRow*>())
    if (row->isVisibleTo(target) && row->height() > row->sizeHint().height() + 16)
      out << QStringLiteral("%1 (%2 px for %3)")
                 .arg(row->objectName())
                 .arg(row->height())
                 .arg(row->sizeHint().height());
  return out;
}

// The texts of `target` cut short: a run that ends in an ellipsis its text
// does not have, a label whose lines need more room than it was given, and
// a label that reaches past the bottom of the window.
QStringList clippedTexts(QWidget* target) {
  QStringList out;
  for (QLabel* label : target->findChildren<QLabel*>()) {
    if (!label->isVisibleTo(target) || label->text().isEmpty() || Qt::mightBeRichText(label->text())) continue;
    const bool inScroll = [label] {
      for (QWidget* p = label->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<QAbstractScrollArea*>(p)) return true;
      return false;
    }();
    const QRect inWindow(label->mapTo(label->window(), QPoint(0, 0)), label->size());
    if (!inScroll && inWindow.bottom() >= label->window()->height())
      out << label->text() + QStringLiteral(" (past the window)");
    if (label->wordWrap() && label->heightForWidth(label->width()) > label->height() + 1)
      out << label->text() + QStringLiteral(" (lines cut)");
    if (!label->wordWrap() && label->height() + 1 < label->fontMetrics().height())
      out << label->text() + QStringLiteral(" (squeezed to %1 px)").arg(label->height());
    for (const PaintedRun& run : paintedRuns(label, false))
      // A cut text ends with "…" and the mark of its own direction.
      if (QString(run.text).remove(QChar(0x200E)).remove(QChar(0x200F)).endsWith(QChar(0x2026)) &&
          !label->text().trimmed().endsWith(QChar(0x2026)))
        out << label->text() + QStringLiteral(" (cut to ") + run.text + u')';
  }
  out.removeDuplicates();
  return out;
}

// The Persian sentences that show a file path outside an isolate: its
// slashes are thrown to the other end of the line ("/srv/scans" read
// "srv/scans/").
QStringList pathsNotIsolated(const QStringList& texts) {
  static const QRegularExpression persian(QStringLiteral("[\\x{0600}-\\x{06FF}]"));
  static const QRegularExpression path(QStringLiteral("(?:[A-Za-z]:)?[/\\\\][\\w.-]+(?:[/\\\\][\\w.-]+)+"));
  QStringList out;
  for (const QString& text : texts) {
    if (!text.contains(persian)) continue;
    for (auto m = path.globalMatch(text); m.hasNext();) {
      const auto found = m.next();
      const qsizetype open = text.lastIndexOf(QChar(0x2066), found.capturedStart());
      const qsizetype close = text.indexOf(QChar(0x2069), found.capturedStart());
      const qsizetype closedBefore = open < 0 ? -1 : text.indexOf(QChar(0x2069), open);
      if (open < 0 || close < found.capturedEnd() || (closedBefore >= 0 && closedBefore < found.capturedStart()))
        out << text;
    }
  }
  out.removeDuplicates();
  return out;
}

// The empty lines of `target` whose caret stands on their hint: a typed
// letter's place drawn over the hint's first letter.
QStringList caretsOverHints(QWidget* target) {
  QStringList out;
  for (QLineEdit* line : target->findChildren<QLineEdit*>()) {
    if (!line->isVisibleTo(target) || line->isReadOnly() || !line->text().isEmpty() ||
        line->placeholderText().isEmpty())
      continue;
    const auto hint = spanOfText(line);
    if (!hint) continue;
    const double caret = line->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    if (caret >= hint->first - 1 && caret <= hint->second + 1) out << line->placeholderText();
  }
  return out;
}

// The report rows whose value stands farther from its label than the list's
// longest label is wide: a value read across the page from what it counts.
QStringList valuesApartFromTheirLabels(QWidget* target) {
  QStringList out;
  const bool rtl = target->layoutDirection() == Qt::RightToLeft;
  for (QAbstractItemView* list : target->findChildren<QAbstractItemView*>()) {
    if (!list->isVisibleTo(target) || !list->inherits("qiv::ReportRowList") || !list->model()) continue;
    const QList<PaintedRun> runs = paintedRuns(list->viewport(), false);
    struct Split {
      QString row;
      double label = 0, gap = 0;
    };
    QList<Split> rows;
    for (int i = 0; i < list->model()->rowCount(); ++i) {
      const QRect box = list->visualRect(list->model()->index(i, 0));
      std::vector<bool> ink(size_t(std::max(0, list->viewport()->width())), false);
      for (const PaintedRun& run : runs)
        if (box.contains(QPoint(box.center().x(), int(run.at.y()))))
          for (int x = std::max(0, int(run.at.x())); x < std::min(int(ink.size()), int(run.at.x() + run.width)); ++x)
            ink[size_t(x)] = true;
      const auto span = spanOfInk(ink);
      if (!span) continue;
      // The widest stretch of ground parts the value (at the row's end) from
      // its label.
      int widest = 0, run = 0, cut = int(span->first);
      for (int x = int(span->first); x <= int(span->second); ++x) {
        run = ink[size_t(x)] ? 0 : run + 1;
        if (run > widest) widest = run, cut = x;
      }
      const double label = rtl ? span->second - cut : cut - widest - span->first;
      rows << Split{list->model()->index(i, 0).data().toString(), widest ? label : span->second - span->first,
                    double(widest)};
    }
    double longest = 0;
    for (const Split& r : rows) longest = std::max(longest, r.label);
    for (const Split& r : rows)
      if (r.gap > longest + 24) out << list->objectName() + QStringLiteral(": ") + r.row;
  }
  return out;
}

// The buttons of `target` whose words all but touch their icon: fewer than
// 6 px of ground between the icon's ink and the words' ink, in a band across
// the button's middle.
QStringList iconsTouchingWords(QWidget* target) {
  QStringList out;
  for (QPushButton* button : target->findChildren<QPushButton*>()) {
    if (!button->isVisibleTo(target) || button->text().isEmpty() || button->icon().isNull()) continue;
    const int middle = button->height() / 2;
    const QImage icon = button->icon().pixmap(button->iconSize()).toImage();
    const int iconTop = (button->height() - icon.height()) / 2;
    // The width of the icon's own ink in the band.
    int first = icon.width(), last = -1;
    for (int y = std::max(0, middle - 6 - iconTop); y <= std::min(icon.height() - 1, middle + 6 - iconTop); ++y)
      for (int x = 0; x < icon.width(); ++x)
        if (qAlpha(icon.pixel(x, y)) > 100) {
          first = std::min(first, x);
          last = std::max(last, x);
        }
    if (last < 0) continue;
    const auto ink = inkColumns(button, middle - 6, middle + 6, QPoint(button->width() / 2, button->height() - 4));
    const auto span = spanOfInk(ink);
    if (!span) continue;
    // The icon stands at the start: the right of a right-to-left button.
    const bool rtl = button->layoutDirection() == Qt::RightToLeft;
    const int step = rtl ? -1 : 1;
    int x = rtl ? int(span->second) - (last - first) - 1 : int(span->first) + (last - first) + 1;
    int gap = 0;
    for (; x >= 0 && x < int(ink.size()) && !ink[size_t(x)]; x += step) ++gap;
    if (gap < 6) out << button->text();
  }
  return out;
}

// The labels and icons of `target` still drawn in an ink of the light theme
// once the dark one is on: an ink set once when the screen was built stays
// the light theme's and all but vanishes on the dark background.
QStringList inLightInk(QWidget* target, const OrvaneColors& light, const OrvaneColors& dark) {
  QSet<QRgb> lightOnly;
  for (QColor OrvaneColors::*role : {&OrvaneColors::ink, &OrvaneColors::inkSoft, &OrvaneColors::inkMuted,
                                     &OrvaneColors::inkFaint, &OrvaneColors::brand, &OrvaneColors::danger})
    if (light.*role != dark.*role) lightOnly.insert((light.*role).rgb());
  // An icon is drawn in one ink, its solid pixels in that very colour.
  const auto inked = [&lightOnly](const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
      for (int x = 0; x < argb.width(); ++x) {
        const QRgb px = argb.pixel(x, y);
        if (qAlpha(px) == 255 && lightOnly.contains(px)) return true;
      }
    return false;
  };
  QStringList out;
  for (QLabel* label : target->findChildren<QLabel*>()) {
    if (!label->isVisibleTo(target)) continue;
    if (!label->text().isEmpty() && lightOnly.contains(label->palette().color(QPalette::WindowText).rgb()))
      out << label->text();
    else if (!label->pixmap().isNull() && inked(label->pixmap().toImage()))
      out << QStringLiteral("icon of ") + label->objectName();
  }
  for (QAbstractButton* button : target->findChildren<QAbstractButton*>()) {
    // The app's own buttons draw in their theme's colours, whatever their palette.
    if (!button->isVisibleTo(target) || qobject_cast<OrvaneButton*>(button)) continue;
    if (!button->text().isEmpty() && lightOnly.contains(button->palette().color(QPalette::ButtonText).rgb()))
      out << button->text();
    else if (!button->icon().isNull() && inked(button->icon().pixmap(button->iconSize()).toImage()))
      out << QStringLiteral("icon of ") + (button->text().isEmpty() ? button->objectName() : button->text());
  }
  return out;
}

// The framed text boxes of `target` whose frame does not stand out at 3:1
// from the ground outside it and the box's own ground inside, as a control's
// boundary must: read off the window's picture at the middle of the top edge.
QStringList faintBoxFrames(QWidget* target) {
  QStringList out;
  for (QAbstractScrollArea* box : target->findChildren<QAbstractScrollArea*>()) {
    if (!box->isVisibleTo(target) || !(qobject_cast<QPlainTextEdit*>(box) || qobject_cast<QTextEdit*>(box)) ||
        box->frameShape() != QFrame::StyledPanel)
      continue;
    const QImage shot = box->window()->grab().toImage();
    const QPoint top = box->mapTo(box->window(), QPoint(box->width() / 2, 0));
    if (top.y() < 1 || top.y() + 2 >= shot.height()) continue;
    const QColor frame = shot.pixelColor(top);
    const double outside = VisitStatusVisuals::contrastRatio(frame, shot.pixelColor(top - QPoint(0, 1)));
    const double inside = VisitStatusVisuals::contrastRatio(frame, shot.pixelColor(top + QPoint(0, 2)));
    if (std::min(outside, inside) < 3)
      out << QStringLiteral("%1 (%2:1 outside, %3:1 inside)")
                 .arg(box->objectName().isEmpty() ? QString::fromLatin1(box->metaObject()->className())
                                                  : box->objectName())
                 .arg(outside, 0, 'f', 1)
                 .arg(inside, 0, 'f', 1);
  }
  return out;
}

// Whether the member can read the rail's initials on their disc, the rail
// under it in either theme.
bool railInitialsRead(QWidget* window) {
  auto* avatar = window->findChild<InitialsAvatar*>(QStringLiteral("railAvatar"));
  if (!avatar || !avatar->isVisible()) return true;
  const QColor disc = laidOver(avatar->fillColor(), OrvaneThemeX::mc(avatar).railBg);
  return VisitStatusVisuals::contrastRatio(laidOver(avatar->inkColor(), disc), disc) >= 4.5;
}

// Whether the frame shows its Back link above the page.
bool frameLeadsBack(QWidget* window) {
  for (QWidget* back : window->findChildren<QWidget*>(QStringLiteral("shellBack")))
    if (back->isVisible()) return true;
  return false;
}

// The wrapping labels of `target` that break a person's name across lines:
// the name is in the label's text, and no line drawn holds it whole.
QStringList namesBroken(QWidget* target, const QStringList& fullNames) {
  const auto plain = [](QString text) {
    text = withoutBidiControls(text);
    text.replace(QChar(0x00A0), u' ');
    return text;
  };
  QStringList out;
  for (QLabel* label : target->findChildren<QLabel*>()) {
    if (!label->isVisibleTo(target) || !label->wordWrap() || Qt::mightBeRichText(label->text())) continue;
    const QString text = plain(label->text());
    for (const QString& name : fullNames) {
      if (!text.contains(name)) continue;
      QMap<int, QString> lines;
      for (const PaintedRun& run : paintedRuns(label, false)) lines[qRound(run.at.y())] += plain(run.text) + u' ';
      if (std::none_of(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(name); }))
        out << text;
    }
  }
  return out;
}

// The demo's patients and the seeded visit's people, whole.
QStringList fullNames(AppHarness& app) {
  QStringList names{QStringLiteral("Sara Ahmadi"), QStringLiteral("Sara Amini"), QStringLiteral("Reza Ahmadi")};
  for (const Json& row : app.backend().rows(QStringLiteral("patients")))
    names << (jsonString(row, "first_name") + u' ' + jsonString(row, "last_name")).trimmed();
  names.removeDuplicates();
  return names;
}

// The demo's and the seed's own names, word by word.
QSet<QString> latinNames(AppHarness& app) {
  QSet<QString> names;
  const auto add = [&names](const QString& text) {
    static const QRegularExpression word(QStringLiteral("[A-Za-z]+"));
    for (auto m = word.globalMatch(text); m.hasNext();) names.insert(m.next().captured());
  };
  for (const Json& row : app.backend().rows(QStringLiteral("patients")))
    add(jsonString(row, "first_name") + u' ' + jsonString(row, "last_name"));
  for (const Json& row : app.backend().rows(QStringLiteral("providers"))) add(jsonString(row, "name"));
  for (const Json& row : app.backend().rows(QStringLiteral("clinics"))) add(jsonString(row, "name"));
  for (const char* role : {"owner", "dentist", "assistant", "receptionist"})
    add(app.demoUser(QString::fromLatin1(role)).displayName);
  // The seeded visit's people: its patient, provider and referrer.
  add(QStringLiteral("Sara Amini Sari Reza Ahmadi Dr Karimi"));
  return names;
}

// The seeded visit as a Persian clinic writes it: its plan's lines named as
// the procedure catalog names them in Persian, and what the dentist and the
// patient wrote in Persian; drugs keep the Latin names they are prescribed by.
void writtenInPersian(Connection& db) {
  const auto persianName = [](const char* code) {
    for (const DentalProcedure& p : builtInProcedures())
      if (p.code == QLatin1String(code)) return p.nameFa;
    return QString();
  };
  const auto set = [&db](const char* table, const char* column, const QString& id, const QString& text) {
    db.execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE id = ?").arg(QLatin1String(table), QLatin1String(column)),
               {text, id});
  };
  for (const auto& [line, code] :
       {std::pair{Seed::fillingLine, "D2391"}, std::pair{Seed::pulpotomyLine, "D3220"},
        std::pair{Seed::crownLine, "D2740"}, std::pair{Seed::declinedLine, "D7140"}, std::pair{Seed::oldLine, "D1110"}})
    set("treatment_plan_items", "description", line, persianName(code));
  set("ledger_entries", "description", Seed::charge, persianName("D3220") + QStringLiteral(" (۴۶)"));
  set("clinical_entries", "text", QStringLiteral("wv-e-finding"), QStringLiteral("پوسیدگی عمیق"));
  set("clinical_entries", "text", QStringLiteral("wv-e-step"), persianName("D2391") + QStringLiteral("، دندان ۳۶"));
  set("clinical_entries", "text", QStringLiteral("wv-e-check"), QStringLiteral("تست سرما در ویزیت بعد"));
  set("visit_records", "summary", Seed::earlierRecord, QStringLiteral("۳۶: پوسیدگی عمیق"));
  set("visit_records", "digest", Seed::earlierRecord,
      QStringLiteral("پوسیدگی عمیق روی ۳۶ دیده شد؛ ترمیم برنامه‌ریزی شد."));
  set("clinical_problems", "title", Seed::problem, QStringLiteral("پوسیدگی ۳۶"));
  set("interview_items", "text", QStringLiteral("wv-fact-cold"), QStringLiteral("درد با نوشیدنی سرد در سمت چپ پایین"));
  set("interview_items", "text", QStringLiteral("wv-fact-night"), QStringLiteral("درد شبانه"));
  set("interview_items", "text", QStringLiteral("wv-fact-ai"), QStringLiteral("حدود دو هفته درد"));
  set("interview_items", "text", QStringLiteral("wv-check"), QStringLiteral("تست سرما روی ۳۶"));
  set("interview_items", "text", QStringLiteral("wv-check:result"), QStringLiteral("درد ماندگار"));
  set("interviews", "interpretation_json", Seed::interview,
      QString::fromStdString(Json{{"problem", "درد با سرما روی ۳۶ (f1)"},
                                  {"ledger", Json::array({{{"possibility", "پالپیت برگشت‌پذیر (f1)"},
                                                           {"for", Json::array({"wv-fact-cold"})},
                                                           {"against", Json::array({"wv-fact-night"})},
                                                           {"would_settle", "یک تست سرما"}}})}}
                                 .dump()));
  set("radiographs", "note", Seed::filmToday, QStringLiteral("پوسیدگی عمیق روی ۳۶"));
  set("clinical_notes", "subjective", Seed::noteToday, QStringLiteral("درد با سرما، ۳۶"));
  set("clinical_notes", "plan", Seed::noteToday, QStringLiteral("ترمیم در ویزیت بعد"));
  set("clinical_notes", "plan", Seed::noteOld, QStringLiteral("فراخوان شش ماه بعد"));
  set("patient_alerts", "label", Seed::alert, QStringLiteral("حساسیت به پنی‌سیلین"));
  set("pathology_cases", "impression", Seed::pathologyToday, QStringLiteral("فیبروم خوش‌خیم"));
  set("lab_cases", "lab_name", Seed::labOld, QStringLiteral("لابراتوار دندانی شمال"));
  set("lab_cases", "notes", Seed::labOld, QStringLiteral("  نایت‌گارد  "));
  set("consents", "title", Seed::consentToday, QStringLiteral("رضایت‌نامهٔ درمان"));
  set("consents", "body", Seed::consentToday, QStringLiteral("رضایت می‌دهم."));
}

// A follow-up of the seeded patient, due today.
QString seedFollowUp(AppHarness& app) {
  auto& store = app.registry().get<OfflineFollowUpRepository>();
  const FollowUp f =
      runTask(store.addManual(DateTime::now(), QStringLiteral("تماس برای پرسیدن حال بیمار"), Seed::patient, {}));
  return f.id;
}

class Walk {
 public:
  Walk(AppHarness& app, VirtualTimers* timers) : app(app), timers(timers) {}
  AppHarness& app;
  VirtualTimers* timers;
  QString followUp;

  bool go(const QString& location) { return app.go(location) && app.waitIdle(); }
  QWidget* page() { return app.page(); }
  // The sheet of that type shown over the window, once shown.
  template <typename Sheet>
  QWidget* sheet() {
    Sheet* found = nullptr;
    AppHarness::waitUntil([&] {
      for (QWidget* w : QApplication::allWidgets())
        if (auto* s = qobject_cast<Sheet*>(w); s && s->isVisible()) found = s;
      return found != nullptr;
    });
    return found;
  }
};

struct WalkCase {
  const char* name;
  const char* role;
  // Opens the screen; the widget whose texts are read (a page, a sheet).
  std::function<QWidget*(Walk&)> open;
  // Held only to its inks: an older screen whose words the walk does not read.
  bool inksOnly = false;
};

// The follow-up worklist with the seeded follow-up's tile shown.
FollowUpsPage* worklist(Walk& w) {
  if (!w.go(QStringLiteral("/follow-ups"))) return nullptr;
  auto* page = w.app.pageAs<FollowUpsPage>();
  if (!page || !AppHarness::waitUntil([&] { return page->tileOf(w.followUp) != nullptr; })) return nullptr;
  return page;
}

VisitWrapupPage* wrapupPage(Walk& w) {
  if (!w.go(QStringLiteral("/patients/") + Seed::patient + QStringLiteral("/wrapup/") + Seed::draft().id))
    return nullptr;
  VisitWrapupPage* page = nullptr;
  AppHarness::waitUntil([&] {
    page = w.app.pageAs<VisitWrapupPage>();
    return page && page->cubit()->state().record && !page->cubit()->state().running;
  });
  return page;
}

QWidget* routed(Walk& w, const QString& location) { return w.go(location) ? w.page() : nullptr; }

// A settings page with its row of the list in sight beside it, selected.
QWidget* settingsPage(Walk& w, const char* slug) {
  QWidget* page = routed(w, QStringLiteral("/admin/clinic/") + QString::fromLatin1(slug));
  if (!page) return nullptr;
  SettingsRow* row = nullptr;
  AppHarness::waitUntil([&] {
    for (SettingsRow* r : page->findChildren<SettingsRow*>())
      if (r->isVisible() && r->selected()) row = r;
    return row != nullptr;
  });
  if (!row) return nullptr;
  // Once laid out: before, the row still stands at the top of the list.
  settleEvents();
  for (QWidget* p = row->parentWidget(); p; p = p->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(p)) area->ensureWidgetVisible(row);
  return page;
}

// The visible widget of that type and name under `in`, once there.
template <typename W = QWidget>
W* shownIn(QWidget* in, const QString& name) {
  W* found = nullptr;
  AppHarness::waitUntil([&] {
    for (W* w : in ? in->findChildren<W*>(name) : QList<W*>())
      if (w->isVisible()) found = w;
    return found != nullptr;
  });
  return found;
}

InterviewReportPage* reportPage(Walk& w) {
  if (!w.go(QStringLiteral("/interviews/") + Seed::interview)) return nullptr;
  auto* page = w.app.pageAs<InterviewReportPage>();
  if (!page || !AppHarness::waitUntil([&] {
        return !page->cubit().state().patientName.isEmpty() && !page->cubit().state().facts().empty();
      }))
    return nullptr;
  return page;
}

// The patient mode of a new interview of the seeded patient, in Persian, on
// its welcome.
PatientModePage* kiosk(Walk& w) {
  Interview interview;
  interview.id = QStringLiteral("iv-walk");
  interview.patientId = Seed::patient;
  interview.startedAt = DateTime::now();
  interview.budget = Json{{"maxPages", 3}};
  interview.contextSnapshot = Json{{"lang", "fa"}};
  runTask(w.app.registry().get<InterviewRepository>().saveInterview(interview));
  if (!w.go(QStringLiteral("/interviews/") + interview.id + QStringLiteral("/patient"))) return nullptr;
  PatientModePage* page = nullptr;
  AppHarness::waitUntil([&] {
    page = w.app.pageAs<PatientModePage>();
    return page && page->session().state().session.step == PatientStep::welcome &&
           !page->session().state().session.busy;
  });
  return page;
}

// The wrap-up with its narrative written and the visit done, moved on to the
// page that signs it (no analysis: the stand-in's stages are not scripted),
// with a care line said for the patient.
VisitWrapupPage* signingPage(Walk& w) {
  VisitWrapupPage* page = wrapupPage(w);
  if (!page) return nullptr;
  page->cubit()->setNarrative(QStringLiteral("پالپوتومی ۴۶ انجام شد؛ ترمیم ۳۶ در نوبت بعد."));
  runTask(page->cubit()->setOutcome(VisitOutcome::done));
  runTask(page->cubit()->addRow(QStringLiteral("instruction"), EntrySection::care,
                                QStringLiteral("تا دو ساعت با سمت چپ غذا نجوید")));
  if (!AppHarness::waitUntil([&] {
        OrvaneButton* b = page->barButton(QStringLiteral("continue"));
        return b && b->isEnabled();
      }))
    return nullptr;
  w.app.click(page->barButton(QStringLiteral("continue")));
  if (!AppHarness::waitUntil([&] { return page->cubit()->state().page == 2 && page->planPage()->signButton(); }))
    return nullptr;
  return page;
}

// The wrap-up's review of the stand-in's analysis of the narrative, in the
// clinic's language: a problem with its finding, a question to choose from
// and a sentence that found no row.
VisitWrapupPage* reviewPage(Walk& w) {
  using Step = BackendStandIn::WrapupScriptStep;
  Step prepare{.action = QStringLiteral("prepare"), .output = Json::object()};
  Step analyze{
      .action = QStringLiteral("analyze"),
      .output = Json{
          {"problems", Json::array({{{"ref", "P1"}, {"match", ""}, {"title", "پالپیت ۳۶"}, {"status", "active"}}})},
          {"entries",
           Json::array({{{"id", "e1"}, {"problem", "P1"}, {"kind", "finding"}, {"text", "پوسیدگی عمیق ۳۶"}}})},
          {"questions", Json::array({{{"id", "q1"},
                                      {"ask", "آیا دندان به دق حساس بود؟"},
                                      {"category", "unsaid"},
                                      {"severity", "normal"},
                                      {"answer_mode", "choose"},
                                      {"options", Json::array({{{"id", "yes"}, {"label", "حساس"}},
                                                               {{"id", "no"}, {"label", "حساس نبود"}}})}}})},
          {"uncovered", Json::array({"بیمار دربارهٔ سفید کردن دندان پرسید."})},
          {"review",
           {{"points",
             Json::array({{{"verdict", "consistent"},
                           {"text", "یافته‌ها با کار انجام‌شده می‌خواند."}}})},
            {"limits", Json::array()}}}}};
  w.app.backend().scriptWrapupStages(Seed::draft().id, {prepare, analyze});
  VisitWrapupPage* page = wrapupPage(w);
  if (!page) return nullptr;
  page->cubit()->setNarrative(QStringLiteral("پوسیدگی عمیق ۳۶. بیمار دربارهٔ سفید کردن دندان پرسید."));
  if (!AppHarness::waitUntil([&] {
        OrvaneButton* b = page->barButton(QStringLiteral("analyse"));
        return b && b->isEnabled();
      }))
    return nullptr;
  w.app.click(page->barButton(QStringLiteral("analyse")));
  if (!AppHarness::waitUntil([&] {
        return page->cubit()->state().page == 1 && page->reviewPage()->content() &&
               page->reviewPage()->content()->findChild<QWidget*>(QStringLiteral("wrapupReview:uncovered"));
      }))
    return nullptr;
  return page;
}

// The sheet of the visit's end, once the visit is signed and marked done.
FollowUpChoiceSheet* endOfVisit(Walk& w) {
  VisitWrapupPage* page = wrapupPage(w);
  if (!page) return nullptr;
  VisitWrapupCubit* cubit = page->cubit();
  runTask(cubit->setOutcome(VisitOutcome::done));
  runTask(cubit->setMarkVisitDone(true));
  for (const WrapupWarning& red : cubit->state().openRed())
    runTask(cubit->chooseOnWarning(red, QStringLiteral("پیش‌تر بی‌مشکل انجام شده")));
  if (!AppHarness::waitUntil([&] { return cubit->state().openRed().isEmpty(); })) return nullptr;
  startDetached(page->sign(), QStringLiteral("test"), QStringLiteral("sign"));
  FollowUpChoiceSheet* sheet = nullptr;
  AppHarness::waitUntil([&] {
    for (QWidget* candidate : QApplication::allWidgets())
      if (auto* s = qobject_cast<FollowUpChoiceSheet*>(candidate);
          s && s->isVisible() && s->row(QStringLiteral("endOfVisit:notNow")))
        sheet = s;
    return sheet != nullptr;
  });
  return sheet;
}

const WalkCase kCases[] = {
    {"interview_settings", "owner", [](Walk& w) { return routed(w, QStringLiteral("/admin/interview")); }},
    {"interview_report", "owner",
     [](Walk& w) -> QWidget* {
       if (!w.go(QStringLiteral("/interviews/") + Seed::interview)) return nullptr;
       auto* page = w.app.pageAs<InterviewReportPage>();
       if (!page || !AppHarness::waitUntil([&] { return !page->cubit().state().patientName.isEmpty(); }))
         return nullptr;
       return page;
     }},
    {"interview_report_qa", "owner",
     [](Walk& w) -> QWidget* {
       // The questions and answers of an interview the patient answered at
       // the kiosk, in Persian, page by page.
       PatientModePage* patient = kiosk(w);
       if (!patient || !answerKioskFormToTheEnd(*patient, true) || !leaveKioskWithCode(*patient, kExitCode))
         return nullptr;
       if (!AppHarness::waitUntil([&] { return w.app.location() == u"/interviews/iv-walk"; }) || !w.app.waitIdle())
         return nullptr;
       auto* page = w.app.pageAs<InterviewReportPage>();
       if (!page || !AppHarness::waitUntil([&] { return page->qaButton() && page->qaButton()->isVisible(); }))
         return nullptr;
       w.app.click(page->qaButton());
       QWidget* sheet = w.sheet<QaSheet>();
       return sheet && sheet->findChild<QLabel*>(QStringLiteral("qaSheet:answer")) ? sheet : nullptr;
     }},
    {"interview_report_row_sheet", "owner",
     [](Walk& w) -> QWidget* {
       InterviewReportPage* page = reportPage(w);
       if (!page) return nullptr;
       QWidget* row = nullptr;
       AppHarness::waitUntil([&] {
         for (QWidget* r : page->factsSection()->findChildren<QWidget*>(QRegularExpression("^report:fact:")))
           if (r->isVisible()) row = r;
         return row != nullptr;
       });
       if (!row) return nullptr;
       w.app.click(row);
       return w.sheet<GlassSheet>();
     }},
    {"interview_report_next_ask", "owner",
     [](Walk& w) -> QWidget* {
       InterviewReportPage* page = reportPage(w);
       auto* add = page ? shownIn<OrvaneButton>(page, QStringLiteral("todayWork:addNextAsk")) : nullptr;
       if (!add) return nullptr;
       w.app.click(add);
       return w.sheet<ReportTextDialog>();
     }},
    {"interview_settings_exit_code", "owner",
     [](Walk& w) -> QWidget* {
       if (!w.go(QStringLiteral("/admin/interview"))) return nullptr;
       auto* page = w.app.pageAs<InterviewSettingsPage>();
       auto* button = page ? qobject_cast<QAbstractButton*>(page->part(QStringLiteral("exitCode:button"))) : nullptr;
       if (!button) return nullptr;
       QTest::mouseClick(button, Qt::LeftButton);
       return w.sheet<ExitCodeDialog>();
     }},
    {"patient_mode", "owner",
     [](Walk& w) -> QWidget* {
       PatientModePage* page = kiosk(w);
       return page ? page->localeScope() : nullptr;
     }},
    {"patient_mode_form", "owner",
     [](Walk& w) -> QWidget* {
       PatientModePage* page = kiosk(w);
       auto* start = page ? shownIn<PatientBigButton>(page->screen(), QString()) : nullptr;
       if (!start) return nullptr;
       QTest::mouseClick(start, Qt::LeftButton);
       AppHarness::waitUntil([&] {
         const PatientSessionState& s = page->session().state().session;
         return s.step == PatientStep::page && !s.busy;
       });
       return page->session().state().session.step == PatientStep::page ? page->localeScope() : nullptr;
     }},
    {"patient_mode_help", "owner",
     [](Walk& w) -> QWidget* {
       PatientModePage* page = kiosk(w);
       QWidget* help = page ? shownIn(page, QStringLiteral("patient-help")) : nullptr;
       if (!help) return nullptr;
       QTest::mouseClick(help, Qt::LeftButton);
       return shownIn(page->scope(), QStringLiteral("help-staff")) ? page->localeScope() : nullptr;
     }},
    {"patient_mode_exit_pad", "owner",
     [](Walk& w) -> QWidget* {
       PatientModePage* page = kiosk(w);
       QWidget* help = page ? shownIn(page, QStringLiteral("patient-help")) : nullptr;
       if (!help) return nullptr;
       QTest::mouseClick(help, Qt::LeftButton);
       QWidget* staff = shownIn(page->scope(), QStringLiteral("help-staff"));
       if (!staff) return nullptr;
       QTest::mouseClick(staff, Qt::LeftButton);
       return shownIn(page->scope(), QStringLiteral("exit-code-pad")) ? page->localeScope() : nullptr;
     }},
    {"patient_mode_curtain", "owner",
     [](Walk& w) -> QWidget* {
       PatientModePage* page = kiosk(w);
       if (!page) return nullptr;
       // Three minutes untouched bring the curtain down.
       w.timers->advance(std::chrono::seconds(181), [] { settleEvents(); });
       settleEvents();
       return page->scope()->curtainDown() ? page->localeScope() : nullptr;
     }},
    {"patient_interviews", "owner",
     [](Walk& w) { return routed(w, QStringLiteral("/patients/") + Seed::patient + QStringLiteral("/interviews")); }},
    {"start_sheet", "receptionist",
     [](Walk& w) -> QWidget* {
       startDetached(w.app.registry().get<InterviewStartSheets>().show(w.app.appWindow(), Seed::patient, std::nullopt),
                     QStringLiteral("test"), QStringLiteral("start sheet"));
       InterviewStartSheet* sheet = nullptr;
       AppHarness::waitUntil([&] { return (sheet = openInterviewStartSheet()) && sheet->isVisible(); });
       return sheet;
     }},
    {"wrapup_visit", "dentist", [](Walk& w) -> QWidget* { return wrapupPage(w); }},
    {"wrapup_review", "dentist", [](Walk& w) -> QWidget* { return reviewPage(w); }},
    {"wrapup_sign", "dentist", [](Walk& w) -> QWidget* { return signingPage(w); }},
    {"end_of_visit", "dentist", [](Walk& w) -> QWidget* { return endOfVisit(w); }},
    {"end_of_visit_payment", "dentist",
     [](Walk& w) -> QWidget* {
       FollowUpChoiceSheet* sheet = endOfVisit(w);
       QWidget* pay = sheet ? sheet->row(QStringLiteral("endOfVisit:pay")) : nullptr;
       if (!pay) return nullptr;
       QTest::mouseClick(pay, Qt::LeftButton, Qt::NoModifier, pay->rect().center());
       QDialog* payment = nullptr;
       AppHarness::waitUntil([&] {
         for (QWidget* candidate : QApplication::allWidgets())
           if (candidate->objectName() == u"paymentDialog" && candidate->isVisible())
             payment = qobject_cast<QDialog*>(candidate);
         return payment != nullptr;
       });
       return payment;
     }},
    {"follow_ups", "receptionist", [](Walk& w) -> QWidget* { return worklist(w); }},
    {"follow_up_add", "receptionist",
     [](Walk& w) -> QWidget* {
       // From the patient's own page, which needs no patient picked first.
       if (!w.go(QStringLiteral("/patients/") + Seed::patient + QStringLiteral("/follow-ups"))) return nullptr;
       auto* page = w.app.pageAs<PatientFollowUpsPage>();
       if (!page || !AppHarness::waitUntil([&] { return page->addButton()->isVisible(); })) return nullptr;
       w.app.click(page->addButton());
       return w.sheet<FollowUpAddDialog>();
     }},
    {"follow_up_note", "receptionist",
     [](Walk& w) -> QWidget* {
       FollowUpsPage* page = worklist(w);
       if (!page) return nullptr;
       page->choose(w.followUp, FollowUpMenuAction::note);
       return w.sheet<FollowUpNoteDialog>();
     }},
    {"follow_up_log_call", "receptionist",
     [](Walk& w) -> QWidget* {
       FollowUpsPage* page = worklist(w);
       if (!page) return nullptr;
       page->press(w.followUp, QStringLiteral("log"));
       return w.sheet<FollowUpLogCallSheet>();
     }},
    {"follow_up_put_off", "receptionist",
     [](Walk& w) -> QWidget* {
       FollowUpsPage* page = worklist(w);
       if (!page) return nullptr;
       page->choose(w.followUp, FollowUpMenuAction::snooze);
       return w.sheet<FollowUpChoiceSheet>();
     }},
    {"reports", "owner", [](Walk& w) { return routed(w, QStringLiteral("/reports")); }},
    {"report_ar_aging", "owner", [](Walk& w) { return routed(w, QStringLiteral("/reports/ar-aging")); }},
    {"report_daily_production", "owner",
     [](Walk& w) { return routed(w, QStringLiteral("/reports/daily-production")); }},
    {"report_appointments_by_provider", "owner",
     [](Walk& w) { return routed(w, QStringLiteral("/reports/appointments-by-provider")); }},
    {"report_provider_production", "owner",
     [](Walk& w) { return routed(w, QStringLiteral("/reports/provider-production")); }},
    {"report_production_by_procedure", "owner",
     [](Walk& w) { return routed(w, QStringLiteral("/reports/production-by-procedure")); }},
    {"report_appointment_outcomes", "owner",
     [](Walk& w) { return routed(w, QStringLiteral("/reports/appointment-outcomes")); }},
    {"report_recall_effectiveness", "owner",
     [](Walk& w) { return routed(w, QStringLiteral("/reports/recall-effectiveness")); }},
    {"report_inventory_usage", "owner", [](Walk& w) { return routed(w, QStringLiteral("/reports/inventory-usage")); }},
    {"report_case_acceptance", "owner", [](Walk& w) { return routed(w, QStringLiteral("/reports/case-acceptance")); }},
    {"report_referral_sources", "owner",
     [](Walk& w) { return routed(w, QStringLiteral("/reports/referral-sources")); }},
    {"report_patient_tags", "owner", [](Walk& w) { return routed(w, QStringLiteral("/reports/patient-tags")); }},
    {"report_interview_usage", "owner", [](Walk& w) { return routed(w, QStringLiteral("/reports/interview-usage")); }},
    {"report_mine", "dentist", [](Walk& w) { return routed(w, QStringLiteral("/reports/mine")); }},
    {"clinic_export", "owner", [](Walk& w) { return routed(w, QStringLiteral("/admin/clinic/data")); }},
    {"help", "owner", [](Walk& w) { return routed(w, QStringLiteral("/help")); }},
    {"support_compose", "owner", [](Walk& w) { return routed(w, QStringLiteral("/help/new")); }},
    {"support_thread", "owner",
     [](Walk& w) -> QWidget* {
       const SupportTicket ticket = runTask(w.app.registry().get<SupportRepository>().openTicket(
           {}, std::nullopt, SupportKind::problem,
           QStringLiteral("چاپگر رسید چیزی چاپ نمی‌کند")));
       return routed(w, QStringLiteral("/help/requests/") + ticket.id);
     }},
    {"still_stuck", "owner",
     [](Walk& w) -> QWidget* {
       if (!w.go(QStringLiteral("/help/guides"))) return nullptr;
       StillStuckCard* card = nullptr;
       AppHarness::waitUntil([&] { return (card = w.page()->findChild<StillStuckCard*>()) && card->isVisible(); });
       if (!card) return nullptr;
       // In the picture too, at the foot of the guides.
       for (QWidget* p = card->parentWidget(); p; p = p->parentWidget())
         if (auto* area = qobject_cast<QScrollArea*>(p)) area->ensureWidgetVisible(card);
       return w.page();
     }},
    {"display_settings", "owner", [](Walk& w) { return settingsPage(w, "display"); }, true},
    // The owner's clinic settings, every page of the list with its row
    // selected beside it.
    {"settings_home", "owner", [](Walk& w) { return routed(w, QStringLiteral("/admin/clinic")); }, true},
    {"settings_notifications", "owner", [](Walk& w) { return settingsPage(w, "notifications"); }, true},
    {"settings_lock", "owner", [](Walk& w) { return settingsPage(w, "lock"); }, true},
    {"settings_schedule", "owner", [](Walk& w) { return settingsPage(w, "schedule"); }, true},
    {"settings_clinic", "owner", [](Walk& w) { return settingsPage(w, "clinic"); }, true},
    {"settings_region", "owner", [](Walk& w) { return settingsPage(w, "region"); }, true},
    {"settings_hours", "owner", [](Walk& w) { return settingsPage(w, "hours"); }, true},
    {"settings_messages", "owner", [](Walk& w) { return settingsPage(w, "messages"); }, true},
    {"settings_booking", "owner", [](Walk& w) { return settingsPage(w, "booking"); }, true},
    {"settings_clinical", "owner", [](Walk& w) { return settingsPage(w, "clinical"); }, true},
    {"settings_money", "owner", [](Walk& w) { return settingsPage(w, "money"); }, true},
    {"settings_team", "owner", [](Walk& w) { return settingsPage(w, "team"); }, true},
    {"settings_help", "owner", [](Walk& w) { return settingsPage(w, "help"); }, true},
    {"patient_list", "owner", [](Walk& w) { return routed(w, QStringLiteral("/patients")); }, true},
    {"home_dentist", "dentist", [](Walk& w) { return routed(w, QStringLiteral("/home")); }, true},
    {"alerts", "owner", [](Walk& w) { return routed(w, QStringLiteral("/alerts")); }, true},
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class PersianReadingWalk : public ::testing::TestWithParam<WalkCase> {
 protected:
  void SetUp() override {
    timers_ = std::make_shared<VirtualTimers>(DateTime::now());
    app_.overrides = [timers = timers_](ServiceRegistry& registry) {
      registry.registerLazySingleton<VisitWrapupTimers>(
          [timers] { return std::make_unique<VisitWrapupTimers>(VisitWrapupTimers{timers}); });
      registry.registerLazySingleton<KioskTimers>(
          [timers] { return std::make_unique<KioskTimers>(KioskTimers{timers}); });
    };
  }
  std::shared_ptr<VirtualTimers> timers_;
  AppHarness app_;
};

TEST_P(PersianReadingWalk, ShowsPersianWordsAtTheReadingEdge) {
  const WalkCase& c = GetParam();
  ASSERT_TRUE(app_.start());
  ASSERT_TRUE(app_.signIn(QString::fromLatin1(c.role))) << app_.location().toStdString();
  ASSERT_TRUE(app_.waitForSplashDone());
  ASSERT_TRUE(app_.setExitCode(kExitCode));
  const QString clinic = app_.demoClinicId();
  runTask(app_.registry().get<AppDatabase>().run([clinic](Connection& db) {
    Seed::write(db, clinic);
    writtenInPersian(db);
    // The visit's provider is one of the clinic's, as the charges it signs name.
    db.insert(ProvidersCompanion::insert(Seed::provider, QStringLiteral("Dr. Reza Ahmadi"), clinic, DateTime::now()));
  }));
  app_.backend().putRow(QStringLiteral("providers"), Json{{"id", Seed::provider.toStdString()},
                                                          {"clinic_id", clinic.toStdString()},
                                                          {"name", "Dr. Reza Ahmadi"},
                                                          {"deleted", false}});
  app_.backend().putRow(QStringLiteral("patients"), Json{{"id", Seed::patient.toStdString()},
                                                         {"clinic_id", clinic.toStdString()},
                                                         {"first_name", "Sara"},
                                                         {"last_name", "Amini"},
                                                         {"deleted", false}});
  app_.backend().scriptWrapupStages(Seed::draft().id, {});
  if (QString::fromLatin1(c.role) == u"dentist")
    runTask(app_.registry().get<VisitWrapupRepository>().createDraftIfAbsent(Seed::draft()));
  // The patient owes for the visit: the end of it offers the payment, the
  // aging report lists the debt. Signing posts it under the visit's provider.
  LedgerEntry charge;
  charge.id = QStringLiteral("walk-charge");
  charge.patientId = Seed::patient;
  charge.providerId = Seed::provider;
  charge.type = QStringLiteral("Charge");
  charge.amount = Money::fromReal(500000);
  charge.date = DateTime::now().truncatedToSeconds();
  charge.description = QStringLiteral("پالپوتومی");
  runTask(app_.registry().get<LedgerRepository>().addLedgerEntry(charge));
  Walk walk(app_, timers_.get());
  walk.followUp = seedFollowUp(app_);
  ASSERT_TRUE(waitForStoreWorkBack(app_.registry().get<AppDatabase>()));
  app_.root()->window()->resize(1280, 800);
  app_.setLook(true, false);

  QPointer<QWidget> screen = c.open(walk);
  ASSERT_TRUE(screen) << c.name << ": not opened, at " << app_.location().toStdString();
  ASSERT_TRUE(app_.waitIdle());
  settleEvents();
  ASSERT_TRUE(screen) << c.name << ": closed before it was read";
  EXPECT_EQ(screen->layoutDirection(), Qt::RightToLeft);
  if (!c.inksOnly) {
    const QStringList texts = everyShownText(screen);
    if (qEnvironmentVariableIsSet("QIV_PRINT_SHOWN"))
      std::cerr << c.name << ": " << texts.join(u'|').toStdString() << '\n';
    EXPECT_FALSE(texts.isEmpty());
    EXPECT_EQ(latinOutsideNames(texts, latinNames(app_)), QStringList()) << c.name;
    QStringList clinics;
    for (const Json& row : app_.backend().rows(QStringLiteral("clinics"))) clinics << jsonString(row, "name");
    EXPECT_EQ(appNameInLatin(texts, clinics), QStringList()) << c.name;
    EXPECT_EQ(latinCommaInPersian(texts), QStringList()) << c.name;
    EXPECT_EQ(outOfOrder(texts), QStringList()) << c.name;
    EXPECT_EQ(latinDigitsInPersian(texts), QStringList()) << c.name;
    EXPECT_EQ(standingAtTheLeft(screen), QStringList()) << c.name;
    EXPECT_EQ(reportTitleAway(screen), QString()) << c.name;
    EXPECT_EQ(valuesApartFromTheirLabels(screen), QStringList()) << c.name;
    EXPECT_EQ(lonelyLastWords(screen), QStringList()) << c.name;
    EXPECT_FALSE(sheetContentAwayFromTheStart(screen)) << c.name;
    EXPECT_EQ(namesBroken(screen, fullNames(app_)), QStringList()) << c.name;
    EXPECT_EQ(iconsTouchingWords(screen), QStringList()) << c.name;
    EXPECT_EQ(caretsOverHints(screen), QStringList()) << c.name;
    EXPECT_EQ(clippedTexts(screen->window()), QStringList()) << c.name;
    EXPECT_EQ(stretchedRows(screen), QStringList()) << c.name;
    EXPECT_EQ(pathsNotIsolated(texts), QStringList()) << c.name;
  }

  const QString dir = testBuildDir() + QStringLiteral("/shots/persian_reading_walk");
  QDir().mkpath(dir);
  const OrvaneColors light = OrvaneThemeX::mc(screen);
  const bool leadsBack = frameLeadsBack(screen->window());
  for (const bool dark : {false, true}) {
    app_.setLook(true, dark);
    settleEvents();
    ASSERT_TRUE(screen) << c.name << ": closed by the change of look";
    if (dark) EXPECT_EQ(inLightInk(screen, light, OrvaneThemeX::mc(screen)), QStringList()) << c.name;
    if (dark) EXPECT_EQ(faintBoxFrames(screen), QStringList()) << c.name;
    EXPECT_EQ(faintTexts(screen), QStringList()) << c.name << (dark ? " dark" : " light");
    EXPECT_EQ(railFaintTexts(screen), QStringList()) << c.name << (dark ? " dark" : " light");
    EXPECT_TRUE(railInitialsRead(screen->window())) << c.name << (dark ? " dark" : " light");
    EXPECT_EQ(frameLeadsBack(screen->window()), leadsBack) << c.name << (dark ? " dark" : " light");
    savePicture(screen->window()->grab(), dir + u'/' + QString::fromLatin1(c.name) +
                                              (dark ? QStringLiteral("_fa_dark.png") : QStringLiteral("_fa.png")));
  }
  // The same screen in English reads as well, in either look.
  for (const bool dark : {false, true}) {
    app_.setLook(false, dark);
    settleEvents();
    ASSERT_TRUE(screen) << c.name << ": closed by the change of language";
    EXPECT_EQ(faintTexts(screen), QStringList()) << c.name << (dark ? " English dark" : " English light");
    EXPECT_EQ(railFaintTexts(screen), QStringList()) << c.name << (dark ? " English dark" : " English light");
    // Persian names and words inside the English screen are drawn in the app's Persian face.
    EXPECT_EQ(persianOutsideItsFace(screen), QStringList()) << c.name << " English";
    savePicture(screen->window()->grab(), dir + u'/' + QString::fromLatin1(c.name) +
                                              (dark ? QStringLiteral("_en_dark.png") : QStringLiteral("_en.png")));
  }
}

INSTANTIATE_TEST_SUITE_P(NewestScreens, PersianReadingWalk, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qiv::test
