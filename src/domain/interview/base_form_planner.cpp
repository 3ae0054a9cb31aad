/*
 * Turns the JSON catalog and one visit's inputs into the ordered pages of an offline interview
 * form. A Planner is built per call: it filters catalog specs by mode, eligibility and procedure
 * class, localizes them, fills in their options and yields typed questions. planBaseForm gathers
 * topic pages, a review of known facts, the remaining core questions, the gap since the last visit
 * and the next asks, then merges them into one page with sections; urgentPlan builds a short page
 * from the same core specs. Order matters in planBaseForm, since core questions are added only
 * after the attrs already covered are known. answerIn works the other way, rereading a stored
 * answer in another language through the catalog.
 */
#include "domain/interview/base_form_planner.h"

#include "domain/forms/intake_constants.h"

#include <algorithm>
#include <map>
#include <optional>

namespace qiv {
namespace {

QString specTextOrNull(const Json& object, const char* key) { return jsonTextForm(object, key); }

// Unlike specTextOrNull, this settles the missing cases itself: a non-object, an absent key and a
// JSON null all read as an empty string, so optional wording can be left out of the catalog.
QString specText(const Json& object, const char* key) {
  const auto found = object.is_object() ? object.find(key) : object.end();
  if (found == object.end() || found->is_null()) return {};
  return jsonTextForm(&*found);
}

// The result is a reference into `object` or to the shared static empty array, so callers can loop
// without a null check. It must not outlive `object`; passing a temporary would leave it dangling.
const Json& specList(const Json& object, const char* key) {
  static const Json empty = Json::array();
  const Json* list = object.is_object() ? shapeArray(object, key) : nullptr;
  return list ? *list : empty;
}

const Json& specObject(const Json& v) {
  if (!v.is_object()) throw JsonShapeError();
  return v;
}

// Any block name other than "medical" or "closing" falls to problem. That matters most for
// "closing", which planBaseForm takes out of the merged page.
PageBlock specBlock(const Json& spec) {
  const auto b = shapeText(spec, "block");
  if (b == QStringLiteral("medical")) return PageBlock::medical;
  if (b == QStringLiteral("closing")) return PageBlock::closing;
  return PageBlock::problem;
}

// Holds the filters, lookups and page builders for one plan. It stores references to the catalog
// and inputs, so both must outlive it, and it caches two derived values, so neither should change
// while it is in use.
class Planner {
 public:
  Planner(const InterviewCatalog& catalog, const BaseFormInputs& inputs) : catalog_(catalog), in_(inputs) {}

  Json localize(const Json& v) const { return localizeCatalogJson(v, in_.fa); }

  // Without a "modes" list a spec passes in every mode. The only eligibility rule handled is
  // "pregnancy"; another value there does not restrict the spec.
  bool allowed(const Json& spec) const {
    if (const Json* modes = shapeArray(spec, "modes")) {
      const QString mode = code(in_.mode);
      if (std::none_of(modes->begin(), modes->end(), [&](const Json& m) { return jsonTextForm(&m) == mode; }))
        return false;
    }
    if (spec.contains("eligibility") && spec["eligibility"] == Json("pregnancy"))
      return BaseFormPlanner::pregnancyEligible(catalog_, in_.age, in_.sex);
    return true;
  }

  // With `ignoreClasses` both the class test and the mode list are dropped, while eligibility
  // still counts; urgentPlan uses this to reach core questions outside the current mode.
  bool coreApplies(const Json& spec, bool ignoreClasses) const {
    if (ignoreClasses) {
      Json copy = spec;
      copy.erase("modes");
      return allowed(copy);
    }
    if (!allowed(spec)) return false;
    // One shared class is enough. Codes that match no ProcedureClass are skipped, and a spec with
    // no "classes" ends at false, so outside the urgent plan a core question must name a class to
    // appear.
    for (const Json& c : specList(spec, "classes"))
      if (const auto cls = tryFromCode<ProcedureClass>(jsonTextForm(&c));
          cls && std::find(in_.classes.begin(), in_.classes.end(), *cls) != in_.classes.end())
        return true;
    return false;
  }

  const Json& coreSpecs() const { return specList(catalog_.safetyCore, "questions"); }

  // The attrs of the core questions that apply to this visit, computed once. It goes through
  // coreApplies and not question(), because question() calls resolveOptions, which needs this set.
  const std::set<QString>& coreAttrs() {
    if (!coreAttrs_) {
      coreAttrs_.emplace();
      for (const Json& spec : coreSpecs())
        if (coreApplies(specObject(spec), false)) coreAttrs_->insert(specTextOrNull(spec, "attr"));
    }
    return *coreAttrs_;
  }

  std::vector<InterviewQuestion> coreQuestions(bool ignoreClasses) {
    std::vector<InterviewQuestion> out;
    for (const Json& spec : coreSpecs())
      if (coreApplies(specObject(spec), ignoreClasses)) out.push_back(question(spec));
    return out;
  }

  // Expects an already localized copy, which it edits in place. A string under "options" names a
  // shared option set and is replaced by that set's entries first, since the filter below works
  // only on an array.
  void resolveOptions(Json& spec) {
    if (!spec.is_object()) throw JsonShapeError();
    if (spec.contains("options") && spec["options"].is_string()) {
      Json list = Json::array();
      for (Json& o : catalog_.optionSet(QString::fromStdString(spec["options"].get<std::string>()), in_.fa))
        list.push_back(std::move(o));
      spec["options"] = std::move(list);
    }
    // Drops choices that the core asks as questions of their own. For a multi question with attr
    // "cond", option "new" gives the key "cond.new"; if that attr is in coreAttrs(), the option
    // goes, so the same fact is not asked twice. Other question types keep all their options.
    if (spec.value("type", Json()) == Json("multi") && spec.contains("options") && spec["options"].is_array()) {
      const QString attr = specTextOrNull(spec, "attr");
      Json kept = Json::array();
      for (const Json& o : spec["options"])
        if (!coreAttrs().count(attr + u'.' + specTextOrNull(o, "id"))) kept.push_back(o);
      spec["options"] = std::move(kept);
    }
  }

  // Finds a question by id, looking through base-form pages before the core; the first match wins,
  // and a question ranks ahead of its own follow-ups. Mode, class and eligibility are not checked,
  // so a question stays findable even where it would not be planned.
  std::optional<InterviewQuestion> byId(const QString& id) {
    const Json* found = nullptr;
    // `found` points into the catalog itself, which is why the match is copied through localize
    // before anything is erased from it.
    const auto look = [&](const Json& spec) {
      if (found || !spec.is_object()) return;
      if (specTextOrNull(spec, "id") == id) found = &spec;
      for (const Json& f : specList(spec, "follow_ups"))
        if (!found && f.is_object() && f.contains("question") && specTextOrNull(f["question"], "id") == id)
          found = &f["question"];
    };
    for (const Json& page : specList(catalog_.baseForm, "pages"))
      for (const Json& q : specList(page, "questions")) look(q);
    for (const Json& q : coreSpecs()) look(q);
    if (!found) return std::nullopt;
    Json copy = localize(*found);
    copy.erase("follow_ups");
    // Resolves the option set without the multi filter of resolveOptions. That filter depends on
    // the visit's mode and classes, and here a choice it would have removed must still find its
    // label.
    if (copy.contains("options") && copy["options"].is_string()) {
      Json list = Json::array();
      for (Json& o : catalog_.optionSet(QString::fromStdString(copy["options"].get<std::string>()), in_.fa))
        list.push_back(std::move(o));
      copy["options"] = std::move(list);
    }
    return InterviewQuestion::fromJson(copy);
  }

  // Follow-up questions get the same option handling as their parent, one level deep. A null
  // "follow_ups" is left alone; any other non-array, or an entry that is no object, throws
  // JsonShapeError.
  InterviewQuestion question(const Json& spec) {
    Json copy = localize(specObject(spec));
    resolveOptions(copy);
    if (copy.contains("follow_ups") && !copy["follow_ups"].is_null()) {
      if (!copy["follow_ups"].is_array()) throw JsonShapeError();
      for (Json& f : copy["follow_ups"]) {
        if (!f.is_object()) throw JsonShapeError();
        if (f.contains("question")) resolveOptions(f["question"]);
      }
    }
    return InterviewQuestion::fromJson(copy);
  }

  // The questions are taken out before the head is localized, because question() localizes each
  // one from the untouched spec. Those beyond kQuestionsPerPage are not even built, so the order
  // in the catalog decides which ones survive.
  InterviewPage page(const Json& spec) {
    Json head = specObject(spec);
    head.erase("questions");
    head = localize(head);
    InterviewPage p;
    p.id = specTextOrNull(head, "id");
    p.block = specBlock(head);
    p.title = specText(head, "title");
    p.intro = shapeText(head, "intro");
    for (const Json& q : specList(spec, "questions")) {
      if (int(p.questions.size()) == BaseFormPlanner::kQuestionsPerPage) break;
      p.questions.push_back(question(q));
    }
    return p;
  }

  // Localized on first use and then kept, so the returned reference stays valid as long as the
  // planner. A catalog without "confirm" yields an empty object, whose lists and texts read as
  // empty.
  const Json& confirm() {
    if (!confirm_)
      confirm_ = localize(catalog_.baseForm.contains("confirm") ? catalog_.baseForm["confirm"] : Json::object());
    return *confirm_;
  }

  QString label(const char* key) { return specText(confirm().value("labels", Json::object()), key); }

  // Builds a row that shows a known value and offers the catalog's confirm choices, with the full
  // question as the follow-up under "changed". The id gets the "confirm." prefix, but attr stays
  // that of the fact; planBaseForm relies on this to see the fact as already asked.
  InterviewQuestion fileRow(const QString& attr, const QString& text, const QString& current,
                            const InterviewQuestion& changed) {
    InterviewQuestion q;
    q.id = QStringLiteral("confirm.") + attr;
    q.attr = attr;
    q.type = QuestionType::single;
    q.text = text;
    for (const Json& o : specList(confirm(), "choices")) q.options.push_back(InterviewOption::fromJson(o));
    q.followUps.push_back(QuestionFollowUp{QStringLiteral("changed"), {changed}, {}});
    q.required = true;
    q.current = current;
    return q;
  }

  // Blank text and an unknown `from` both give the `empty` wording. Smoking has three states:
  // unset reads as `empty`, not as a non-smoker.
  QString currentValue(const IntakeForm& form, const QString& from, const QString& empty, const QString& nonSmoker,
                       const QString& smoker) const {
    const auto orEmpty = [&](const QString& t) { return t.trimmed().isEmpty() ? empty : t.trimmed(); };
    if (from == u"conditions") {
      QStringList labels;
      for (const QString& c : form.conditions) labels << IntakeConstants::label(c, in_.fa);
      return orEmpty(labels.join(QStringLiteral("، ")));
    }
    if (from == u"medications") return orEmpty(form.medications);
    if (from == u"allergies") return orEmpty(form.allergies);
    if (from == u"smoker") return !form.isSmoker ? empty : *form.isSmoker ? smoker : nonSmoker;
    return empty;
  }

  // Splits the confirm items in two by their "ask" flag: false collects the rows for the review
  // page, true those that planBaseForm puts at the head of the safety page. A missing flag counts
  // as false. Without an intake form, or in full mode, there is nothing to confirm.
  std::vector<InterviewQuestion> fileItems(bool ask) {
    std::vector<InterviewQuestion> out;
    if (!catalog_.baseForm.contains("confirm") || !in_.intake || in_.mode == BaseMode::full) return out;
    const Json& labels = confirm().value("labels", Json::object());
    const QString empty = specText(labels, "empty"), smoker = specText(labels, "smoker"),
                  nonSmoker = specText(labels, "nonSmoker");
    for (const Json& item : specList(catalog_.baseForm["confirm"], "items")) {
      specObject(item);
      if ((item.value("ask", Json()) == Json(true)) != ask) continue;
      const auto changed = item.find("changed");
      if (changed == item.end() || !changed->is_object()) throw JsonShapeError();
      const QString attr = specTextOrNull(item, "attr");
      const Json localizedText = localize(item.value("text", Json()));
      const QString text = jsonTextForm(&localizedText);
      const QString current = currentValue(*in_.intake, specTextOrNull(item, "from"), empty, nonSmoker, smoker);
      out.push_back(fileRow(attr, text, current, question(*changed)));
    }
    return out;
  }

  // Makes a confirm row from what was settled earlier, but only if the spec has a "settled"
  // object, an answer exists for its attr and the question applies to this visit.
  std::optional<InterviewQuestion> settledRow(const Json& spec) {
    const auto settled = spec.find("settled");
    if (settled == spec.end() || !settled->is_object()) return std::nullopt;
    const QString attr = specTextOrNull(spec, "attr");
    const auto answer = in_.settled.find(attr);
    if (answer == in_.settled.end() || !coreApplies(spec, false)) return std::nullopt;
    QString current;
    // Repeated texts are shown once, in first-seen order: "Aspirin", " Aspirin " and "Ibuprofen"
    // become "Aspirin · Ibuprofen" outside Persian. A present fact with no usable text falls back
    // to the "had" label, an absent one to "hadNot".
    if (answer->second.present) {
      QStringList texts;
      for (const Json& row : answer->second.rows) {
        const QString t = specText(row, "text").trimmed();
        if (!t.isEmpty() && !texts.contains(t)) texts << t;
      }
      current = texts.isEmpty() ? label("had") : texts.join(in_.fa ? QStringLiteral("، ") : QStringLiteral(" · "));
    } else {
      current = label("hadNot");
    }
    const Json localizedLabel = localize(settled->value("label", Json()));
    const QString text = jsonTextForm(&localizedLabel);
    return fileRow(attr, text, current, question(spec));
  }

  std::optional<InterviewPage> reviewPage() {
    std::vector<InterviewQuestion> rows = fileItems(false);
    for (const Json& spec : coreSpecs())
      if (auto row = settledRow(specObject(spec))) rows.push_back(std::move(*row));
    if (rows.empty()) return std::nullopt;
    InterviewPage p;
    p.id = specTextOrNull(confirm(), "id");
    p.block = specBlock(confirm());
    p.title = specText(confirm(), "title");
    p.intro = shapeText(confirm(), "intro");
    // File rows come first, so settled rows are the first to be cut. A settled row cut here is not
    // lost: its attr never reaches the asked set, so safetyPage asks the full question instead.
    if (int(rows.size()) > BaseFormPlanner::kReviewRows) rows.resize(BaseFormPlanner::kReviewRows);
    p.questions = std::move(rows);
    return p;
  }

  // Shared by the ordinary and the urgent plan, which differ only in page id and questions. No
  // questions means no page, so an empty heading is not shown.
  std::optional<InterviewPage> safety(const QString& id, std::vector<InterviewQuestion> questions) {
    if (questions.empty()) return std::nullopt;
    const Json head = localize(catalog_.safetyCore.contains("page") ? catalog_.safetyCore["page"] : Json::object());
    InterviewPage p;
    p.id = id;
    p.block = PageBlock::medical;
    p.title = specText(head, "title");
    p.intro = shapeText(head, "intro");
    p.questions = std::move(questions);
    return p;
  }

  // Rows passed in keep their place ahead of the core questions. `asked` must already contain
  // their attrs, or a core question on the same fact would follow as a duplicate.
  std::optional<InterviewPage> safetyPage(std::vector<InterviewQuestion> askRows, const std::set<QString>& asked) {
    for (InterviewQuestion& q : coreQuestions(false))
      if (!asked.count(q.attr)) askRows.push_back(std::move(q));
    return safety(QStringLiteral("safety"), std::move(askRows));
  }

  // Asks about visits with no record. Needs both such visits and the sinceLast wording; lacking
  // either, the page is left out.
  std::optional<InterviewPage> sinceLastPage() const {
    if (in_.unrecorded.empty() || !catalog_.sinceLast) return std::nullopt;
    const PageBook& book = *catalog_.sinceLast;
    const auto t = [&](const char* id) { return book.text(QString::fromLatin1(id), in_.fa); };
    const auto& visits = in_.unrecorded;
    QStringList named;
    // Names only the tail of the list and sums up the rest as a number. With 5 visits and a limit
    // of 3, `from` is 2: the last three are named and "{n}" becomes 2. At or under the limit it is
    // 0 and no "more" text is added.
    const size_t from =
        visits.size() > size_t(BaseFormPlanner::kVisitsNamed) ? visits.size() - BaseFormPlanner::kVisitsNamed : 0;
    for (size_t i = from; i < visits.size(); ++i) named << visits[i].label;
    if (from > 0) named << QString(t("since.more")).replace(QStringLiteral("{n}"), QString::number(from));
    // Procedures planned for several visits are offered once, in first-seen order. A linear search
    // keeps that order, which a set would not.
    std::vector<QString> planned;
    for (const UnrecordedVisit& v : visits)
      for (const QString& p : v.planned)
        if (std::find(planned.begin(), planned.end(), p) == planned.end()) planned.push_back(p);
    InterviewQuestion done{.id = QStringLiteral("since.done"),
                           .attr = QStringLiteral("since.done"),
                           .type = QuestionType::multi,
                           .text = t("since.done")};
    // Option ids come from the position ("line1", "line2"), not from the procedure, so an id has
    // meaning only together with this list's labels. Procedures past the limit are left to
    // "other".
    for (size_t i = 0; i < planned.size() && i < size_t(BaseFormPlanner::kProceduresOffered); ++i)
      done.options.push_back({QStringLiteral("line%1").arg(i + 1), planned[i], false});
    done.options.push_back({QStringLiteral("other"), t("since.done.other"), false});
    const bool one = visits.size() == 1;
    // A single visit gets its own wording and a set flag; with several, the wording speaks of some
    // visits and the flag is clear, since missing one does not rule out work done at another.
    done.options.push_back({QStringLiteral("absent"), t(one ? "since.done.absent" : "since.done.absent_some"), one});
    InterviewQuestion course{.id = QStringLiteral("since.course"),
                             .attr = QStringLiteral("since.course"),
                             .type = QuestionType::single,
                             .text = t("since.course")};
    for (const char* o : {"better", "same", "worse"})
      course.options.push_back({QString::fromLatin1(o), book.text(QStringLiteral("since.course.") + o, in_.fa), false});
    InterviewQuestion note{.id = QStringLiteral("since.note"),
                           .attr = QStringLiteral("since.note"),
                           .type = QuestionType::text,
                           .text = t("since.note")};
    InterviewPage p;
    p.id = QStringLiteral("since_last");
    p.block = PageBlock::problem;
    p.title = t("since.title");
    p.intro =
        QString(t("since.intro"))
            .replace(QStringLiteral("{visits}"), named.join(in_.fa ? QStringLiteral("، ") : QStringLiteral(", ")));
    p.questions = {done, course, note};
    return p;
  }

  // Each ask starts as a free-text question and becomes a single choice once it has options. Only
  // the first kAsks are used, so their order is their priority.
  std::optional<InterviewPage> nextAsksPage() const {
    if (in_.asks.empty()) return std::nullopt;
    InterviewPage p;
    p.id = QStringLiteral("next_asks");
    p.block = PageBlock::problem;
    p.title = catalog_.text(QStringLiteral("asks.title"), in_.fa);
    if (const QString intro = catalog_.text(QStringLiteral("asks.intro"), in_.fa); !intro.isEmpty()) p.intro = intro;
    for (size_t i = 0; i < in_.asks.size() && i < size_t(BaseFormPlanner::kAsks); ++i) {
      const NextAsk& ask = in_.asks[i];
      const QString id = QStringLiteral("next.ask.") + ask.id;
      InterviewQuestion q{.id = id, .attr = id, .type = QuestionType::text, .text = ask.text};
      if (!ask.options.empty()) {
        q.type = QuestionType::single;
        q.options = ask.options;
        // The extra text question depends on any option but the first: options a, b, c give the
        // condition list b, c. With fewer than two options that list would be empty, hence the
        // size check.
        if (!ask.more.isEmpty() && ask.options.size() >= 2) {
          std::vector<QString> rest;
          for (size_t o = 1; o < ask.options.size(); ++o) rest.push_back(ask.options[o].id);
          const QString moreId = QStringLiteral("next.ask_more.") + ask.id;
          q.followUps.push_back(QuestionFollowUp{
              QStringLiteral("@if"),
              {InterviewQuestion{.id = moreId, .attr = moreId, .type = QuestionType::text, .text = ask.more}},
              {{FollowUpCondition{id, rest}}}});
        }
      }
      p.questions.push_back(std::move(q));
    }
    return p;
  }

 private:
  const InterviewCatalog& catalog_;
  const BaseFormInputs& in_;
  // Both caches are filled on first use and not refreshed; an empty optional means not yet
  // computed, which differs from a computed but empty result.
  std::optional<std::set<QString>> coreAttrs_;
  std::optional<Json> confirm_;
};

// `topics` must not be empty, as the heading is taken from its first page. Questions are laid end
// to end in one list, and each section keeps its topic's heading plus the ids of its questions, so
// the grouping survives the merge.
InterviewPage mergedBasePage(const std::vector<InterviewPage>& topics) {
  InterviewPage base;
  base.id = QStringLiteral("base");
  base.block = topics.front().block;
  base.title = topics.front().title;
  base.intro = topics.front().intro;
  for (const InterviewPage& p : topics) {
    PageSection section{p.id, p.block, p.title, p.intro, {}};
    for (const InterviewQuestion& q : p.questions) {
      base.questions.push_back(q);
      section.questions.push_back(q.id);
    }
    base.sections.push_back(std::move(section));
  }
  return base;
}

}  // namespace

// Only the language is set in the inputs, which is enough because byId does not filter by visit.
// The planner's reference to the local `inputs` ends with this call, and the question is returned
// by value.
std::optional<InterviewQuestion> BaseFormPlanner::catalogQuestion(const InterviewCatalog& catalog, const QString& id,
                                                                  bool fa) {
  BaseFormInputs inputs;
  inputs.fa = fa;
  return Planner(catalog, inputs).byId(id);
}

namespace {

// The labels of the chosen options of `q`, joined as the interview joins
// them; empty when one is not among its options.
QString chosenLabels(const InterviewQuestion& q, const QStringList& chosen, bool fa) {
  // One unknown id empties the whole result rather than leaving a partial list, so answerIn does
  // not replace an answer with fewer choices than were given.
  QStringList out;
  for (const QString& id : chosen) {
    const auto o =
        std::find_if(q.options.begin(), q.options.end(), [&](const InterviewOption& x) { return x.id == id; });
    if (o == q.options.end()) return {};
    out << o->label;
  }
  return out.join(fa ? QStringLiteral("، ") : QStringLiteral(" · "));
}

}  // namespace

BaseFormPlanner::AnswerIn BaseFormPlanner::answerIn(const InterviewCatalog& catalog, const InterviewItem& item,
                                                    bool fa) {
  const QString questionId = jsonTextForm(item.sourceRef, "question");
  const QString asked = jsonTextForm(item.sourceRef, "asked").trimmed();
  if (questionId.isEmpty() || asked.isEmpty()) return {};
  // The language of the original interview is read from the direction of the stored question text,
  // so the catalog can be opened in that same language for comparison.
  const bool askedFa = asked.isRightToLeft();
  try {
    const std::optional<InterviewQuestion> was = catalogQuestion(catalog, questionId, askedFa);
    const std::optional<InterviewQuestion> now = catalogQuestion(catalog, questionId, fa);
    // If the catalog wording no longer equals what was asked, the question may have changed
    // meaning, so nothing is translated and the empty result is returned.
    if (!was || !now || was->text.trimmed() != asked) return {};
    AnswerIn out{.question = now->text.trimmed(), .words = std::nullopt};
    QStringList chosen;
    const Json choice = item.value.is_object() ? item.value.value("choice", Json()) : Json();
    if (choice.is_string()) chosen << jsonTextForm(&choice);
    else if (choice.is_array())
      for (const Json& c : choice) chosen << jsonTextForm(&c);
    const QString words = chosen.isEmpty() ? QString() : chosenLabels(*was, chosen, askedFa);
    const QString nowWords = chosen.isEmpty() ? QString() : chosenLabels(*now, chosen, fa);
    const QString text = item.text.trimmed();
    // Swaps only the leading labels and keeps whatever follows as it was typed. With labels "Yes"
    // and text "Yes, daily", mid(3) keeps ", daily" behind the new label. If the text does not
    // begin with the labels, `words` stays unset and just the question is translated.
    if (!words.isEmpty() && !nowWords.isEmpty() && text.startsWith(words))
      out.words = nowWords + text.mid(words.size());
    return out;
  } catch (const std::exception&) {
    // A catalog question of the wrong shape: the answer reads as it was given.
    return {};
  }
}

// Only "male" rules a person out by sex; an unset or other value goes on to the age test.
bool BaseFormPlanner::pregnancyEligible(const InterviewCatalog& catalog, std::optional<qint64> age,
                                        const std::optional<QString>& sex) {
  if (sex == QStringLiteral("male")) return false;
  const Json range = catalog.safetyCore.value("pregnancyAge", Json::object());
  // A missing or non-numeric bound uses its fallback, each one separately, so a catalog may set
  // just one end of the range.
  const auto bound = [&](const char* key, qint64 fallback) {
    const auto v = range.is_object() ? range.find(key) : range.end();
    if (v == range.end() || !v->is_number()) return fallback;
    return jsonNumberAsInt(*v).value_or(fallback);
  };
  // An unknown age counts as eligible, so the question is asked rather than skipped. Both bounds
  // are inclusive: with the fallbacks, 12 and 55 pass while 11 and 56 do not.
  if (!age) return true;
  return bound("min", 12) <= *age && *age <= bound("max", 55);
}

// Yields at most two pages: the merged base page and a closing page. The closing page is held
// apart from the topics so that it stays last, and it is left out when an assistant takes part.
std::vector<InterviewPage> BaseFormPlanner::planBaseForm(const InterviewCatalog& catalog,
                                                         const BaseFormInputs& inputs) {
  Planner planner(catalog, inputs);
  std::vector<InterviewPage> topics;
  std::optional<InterviewPage> closing;
  for (const Json& spec : specList(catalog.baseForm, "pages")) {
    if (!planner.allowed(specObject(spec))) continue;
    InterviewPage p = planner.page(spec);
    if (p.block == PageBlock::closing) closing = std::move(p);
    else topics.push_back(std::move(p));
  }
  if (auto review = planner.reviewPage()) {
    // The review follows the complaint when that page opens the form, and otherwise comes first.
    const bool afterComplaint = !topics.empty() && topics.front().id == u"complaint";
    topics.insert(topics.begin() + (afterComplaint ? 1 : 0), std::move(*review));
  }
  // The asked set is built after the review page is inserted, so facts confirmed there are not
  // asked again. The ask rows are counted too, before they are moved into safetyPage.
  std::vector<InterviewQuestion> askRows = planner.fileItems(true);
  std::set<QString> asked;
  for (const InterviewPage& p : topics)
    for (const InterviewQuestion& q : p.allQuestions()) asked.insert(q.attr);
  for (const InterviewQuestion& q : askRows) asked.insert(q.attr);
  // A question on current medication already covers what is new since last time, so the narrower
  // core question is dropped.
  if (asked.count(QStringLiteral("med.current"))) asked.insert(QStringLiteral("med.new_since_last"));
  if (auto s = planner.safetyPage(std::move(askRows), asked)) topics.push_back(std::move(*s));
  if (auto s = planner.sinceLastPage()) topics.push_back(std::move(*s));
  if (auto s = planner.nextAsksPage()) topics.push_back(std::move(*s));
  std::vector<InterviewPage> plan;
  if (!topics.empty()) plan.push_back(mergedBasePage(topics));
  if (closing && !inputs.withAssistant) plan.push_back(std::move(*closing));
  return plan;
}

// Follows the order of the catalog's "urgentSet", not that of the core questions. An attr without
// a matching core question is passed over, and if nothing remains the plan is empty.
std::vector<InterviewPage> BaseFormPlanner::urgentPlan(const InterviewCatalog& catalog, const BaseFormInputs& inputs,
                                                       const std::set<QString>& answered) {
  Planner planner(catalog, inputs);
  const bool eligible = pregnancyEligible(catalog, inputs.age, inputs.sex);
  std::vector<QString> attrs;
  for (const Json& a : specList(catalog.safetyCore, "urgentSet")) {
    // The limit counts attrs before answered ones are removed, so an answered question uses up its
    // place. With a limit of 3, a set a, b, c, d and b answered, the page asks a and c; d is not
    // pulled in.
    if (int(attrs.size()) == kUrgentQuestions) break;
    const QString attr = jsonTextForm(&a);
    // These two attrs exclude each other: "preg.status" is kept for those eligible, "cond.new" for
    // the rest. The skipped one takes no place in the limit.
    if ((attr == u"preg.status" && !eligible) || (attr == u"cond.new" && eligible)) continue;
    attrs.push_back(attr);
  }
  std::map<QString, InterviewQuestion> candidates;
  for (InterviewQuestion& q : planner.coreQuestions(true)) candidates[q.attr] = std::move(q);
  std::vector<InterviewQuestion> questions;
  for (const QString& attr : attrs)
    if (const auto c = candidates.find(attr); c != candidates.end() && !answered.count(attr))
      questions.push_back(c->second);
  std::vector<InterviewPage> out;
  if (auto page = planner.safety(QStringLiteral("urgent"), std::move(questions))) out.push_back(std::move(*page));
  return out;
}

}  // namespace qiv
