/*
 * Turns answered base-form questions into InterviewItem facts with an attribute, polarity, weight
 * and red flag. rowsFromBaseTurns replays the stored turns, lays corrections over each page's
 * answers and passes its questions one at a time to itemsForPage. That sends each to ItemBuilder's
 * reviewRule or questionRule, and both end in add. An item's id is the interview's id and the
 * attribute, so when two questions yield the same attribute, rowsFromBaseTurns keeps the later
 * fact in the earlier one's place.
 */
#include "domain/interview/base_form_items.h"

#include <QHash>
#include <algorithm>

namespace qiv {

namespace {

// The answers a clinician must not miss; the safety questions whose answer
// raises the interview's tier by itself ("urgent" in the catalog) are among them.
const char* const kSafetyAttrs[] = {"med.anticoag",       "med.antiresorptive",          "rt.head_neck",
                                    "cardiac.premed",     "cond.anesthetic_reaction",    "allergy.current",
                                    "preg.status",        "sedation.last_meal",          "features.swelling",
                                    "features.breathing", "features.swelling_spreading", "features.bleeding"};
// Option ids under "cond". They are matched both as the chosen id in questionRule, for the red
// flag, and as the part after "cond." in weightOf, for weight 3.
const char* const kSeriousConditions[] = {
    "anticoagulants", "bleeding",           "osteoporosis", "head_neck_radiotherapy", "prosthetic_valve_or_joint",
    "latex_allergy",  "anesthetic_reaction"};

bool isSerious(const QString& id) {
  return std::any_of(std::begin(kSeriousConditions), std::end(kSeriousConditions),
                     [&](const char* s) { return id == QLatin1String(s); });
}

// A yes to one of these is marked as new in questionRule.
bool isSinceLast(const QString& attr) { return attr == u"med.new_since_last" || attr == u"cond.new"; }

// None of these is present or absent, so a general answer never settles a safety question for a
// later interview: settledAnswers passes over such rows.
Polarity polarityOfGeneral(GeneralAnswer g) {
  switch (g) {
    case GeneralAnswer::dontKnow: return Polarity::unknown;
    case GeneralAnswer::inPerson: return Polarity::inPerson;
    case GeneralAnswer::preferNot: return Polarity::declined;
  }
  return Polarity::unknown;
}

bool contains(const std::vector<QString>& list, const char16_t* id) {
  return std::find(list.begin(), list.end(), QString::fromUtf16(id)) != list.end();
}

// A number as text: whole numbers bare, fractional ones always with a point.
QString numberText(const AnswerNumber& n) {
  // A double goes through the JSON writer to keep its point: 7.0 gives "7.0", while a qint64 7
  // gives "7".
  if (const auto* whole = std::get_if<qint64>(&n)) return QString::number(*whole);
  return QString::fromStdString(Json(std::get<double>(n)).dump());
}

using FollowUpPairs = std::vector<std::pair<InterviewQuestion, InterviewAnswer>>;

// Collects the facts of one itemsForPage call in the order they are added. It keeps a reference to
// the interview, which must outlive it.
class ItemBuilder {
 public:
  ItemBuilder(const Interview& interview, QString turnId, DateTime at)
      : interview_(interview), turnId_(std::move(turnId)), at_(at) {
    // The separator becomes part of the stored text, so a fact keeps the punctuation of its
    // interview's language. Any language but "en" gets the "، " form.
    const bool english = interview.language() == QStringLiteral("en");
    separator_ = english ? QStringLiteral(" · ") : QStringLiteral("، ");
  }

  // What a rule decides about one fact; add fills in the rest. Calls use designated initialisers,
  // which must follow this field order, so moving a field breaks them. An unset value or weight
  // makes add derive it, and `quote` carries a follow-up question's id, not its words.
  struct Add {
    Polarity polarity = Polarity::present;
    std::optional<Json> value;
    QString text;
    AttrKind attrKind = AttrKind::state;
    std::optional<int> weight;
    bool redFlag = false;
    std::optional<QString> novelty;
    std::optional<QString> quote;
  };

  void add(const InterviewQuestion& q, const QString& attr, const InterviewAnswer& answer, Add a) {
    InterviewItem item;
    // The same attribute always gives the same id within an interview, which is what lets
    // rowsFromBaseTurns replace a fact.
    item.id = interview_.id + u':' + attr;
    item.interviewId = interview_.id;
    item.patientId = interview_.patientId;
    item.kind = InterviewItemKind::fact;
    item.attr = attr;
    item.category = BaseFormItems::categoryOf(attr);
    item.attrKind = a.attrKind;
    // A given value stands alone; the code of a general answer is written only when the rule
    // passes no value.
    if (a.value) {
      item.value = *a.value;
    } else {
      item.value = Json::object();
      if (answer.general) item.value["general"] = code(*answer.general);
    }
    item.text = a.text;
    item.polarity = a.polarity;
    item.redFlag = a.redFlag;
    item.novelty = a.novelty;
    item.weight = a.weight.value_or(BaseFormItems::weightOf(attr));
    // Staff entry is tested first, so a form that staff fill in with a companion counts as
    // staffForPatient.
    item.source = interview_.recordedVia == RecordedVia::staffForPatient ? ItemSource::staffForPatient
                  : interview_.respondent == Respondent::companion       ? ItemSource::companion
                                                                         : ItemSource::patientForm;
    // The wording is stored with the ids, so the fact still shows what was asked if the question's
    // text changes later.
    item.sourceRef = Json{{"turn", turnId_}, {"question", q.id}, {"asked", q.text}};
    if (a.quote) item.sourceRef["follow_up"] = *a.quote;
    // emplace sets observedAt and returns it, so both get the same time. It comes from the turn
    // and not from the clock, so replaying the same turns gives the same dates.
    item.recordedAt = item.observedAt.emplace(at_);
    item.createdAt = item.updatedAt = at_;
    items_.push_back(std::move(item));
  }

  QString labels(const InterviewQuestion& q, const std::vector<QString>& ids) const {
    QStringList out;
    for (const QString& id : ids) {
      // An id with no matching option is shown as it is, so the choice is not lost from the text.
      const auto o = std::find_if(q.options.begin(), q.options.end(), [&](const auto& x) { return x.id == id; });
      out << (o == q.options.end() ? id : o->label);
    }
    return out.join(separator_);
  }
  QString join(const QStringList& parts) const { return parts.join(separator_); }

  const std::map<QString, SettledAnswer>& settled() {
    // Decoded on first use and then kept, as only review questions need it.
    if (!settled_) {
      const Json* snapshot = interview_.contextSnapshot ? &*interview_.contextSnapshot : nullptr;
      // The default iterator stands only where there is no object to search; the condition below
      // checks that again before comparing, since it must not be compared with end().
      const auto it = snapshot && snapshot->is_object() ? snapshot->find("settled") : Json::const_iterator();
      settled_ = (snapshot && snapshot->is_object() && it != snapshot->end()) ? SettledAnswer::decode(*it)
                                                                              : std::map<QString, SettledAnswer>{};
    }
    return *settled_;
  }

  // Moves the facts out and so belongs last, after every rule has run.
  std::vector<InterviewItem> take() { return std::move(items_); }

  void questionRule(const InterviewQuestion& q, const InterviewAnswer& x, const FollowUpPairs& pairs,
                    const std::optional<QString>& novelty);
  void reviewRule(const InterviewQuestion& q, const InterviewAnswer& x, const FollowUpPairs& pairs);

 private:
  // Files the patient's own words under the question's attribute itself, not under a choice below
  // it. On a safety attribute it is red whatever the words say: a write-in for "allergy.current"
  // gets weight 3 and the flag.
  void writeIn(const InterviewQuestion& q, const InterviewAnswer& x, const std::optional<QString>& novelty) {
    add(q, q.attr, x,
        {.value = Json{{"write_in", true}},
         .text = x.writeIn().value_or(QString()),
         .weight = BaseFormItems::weightOf(q.attr),
         .redFlag = BaseFormItems::isSafetyAttr(q.attr),
         .novelty = novelty});
  }
  QStringList quotes(const FollowUpPairs& pairs) const {
    QStringList out;
    // Only typed text is quoted; a follow-up answered by a choice or a number adds nothing here.
    for (const auto& [fq, fa] : pairs)
      if (fa.text && !fa.text->trimmed().isEmpty()) out << fa.text->trimmed();
    return out;
  }

  const Interview& interview_;
  QString turnId_;
  DateTime at_;
  QString separator_;
  std::vector<InterviewItem> items_;
  // None means not decoded yet, which differs from decoded and empty.
  std::optional<std::map<QString, SettledAnswer>> settled_;
};

// Writes the facts of one answer by question type. `pairs` are the follow-ups to quote within the
// fact, and a `novelty` given by the caller goes onto each fact written.
void ItemBuilder::questionRule(const InterviewQuestion& q, const InterviewAnswer& x, const FollowUpPairs& pairs,
                               const std::optional<QString>& novelty) {
  const QString& attr = q.attr;
  // Comes before the switch because a general answer replaces the typed one, whatever the type of
  // question.
  if (x.general) {
    add(q, attr, x, {.polarity = polarityOfGeneral(*x.general), .novelty = novelty});
    return;
  }
  switch (q.type) {
    case QuestionType::multi: {
      // One exclusive choice decides the whole question: it becomes a single absent fact under the
      // plain attribute, and other selections survive only in its text.
      const bool exclusive = std::any_of(x.selected.begin(), x.selected.end(), [&](const QString& id) {
        return std::any_of(q.options.begin(), q.options.end(),
                           [&](const InterviewOption& o) { return o.id == id && o.exclusive; });
      });
      if (exclusive) {
        add(q, attr, x,
            {.polarity = Polarity::absent,
             .value = Json{{"none", true}},
             .text = labels(q, x.selected),
             .novelty = novelty});
        return;
      }
      // Each choice is a fact of its own: "bleeding" under "cond" becomes "cond.bleeding" with
      // weight 3 and a red flag, while an id outside kSeriousConditions gets weight 2 and none.
      for (const QString& c : x.selected) {
        if (c == u"write_in") {
          // A ticked write-in without text yields no fact.
          if (x.writeIn()) writeIn(q, x, novelty);
          continue;
        }
        const QString sub = attr + u'.' + c;
        const bool red = (attr == u"cond" && isSerious(c)) || (attr == u"cardiac.premed" && c != u"none");
        add(q, sub, x,
            {.value = Json{{"choice", c}},
             .text = labels(q, {c}),
             .weight = BaseFormItems::weightOf(sub),
             .redFlag = red,
             .novelty = novelty});
      }
      return;
    }
    case QuestionType::yesno: {
      const QStringList said = quotes(pairs);
      const bool yes = x.isYes();
      Json value{{"answer", yes ? "yes" : "no"}};
      if (!said.isEmpty()) value["text"] = join(said);
      std::optional<QString> n = novelty;
      // Only fills a gap, so the "changed" that reviewRule passes is kept.
      if (!n && isSinceLast(attr) && yes) n = QStringLiteral("new");
      // `quote` takes the first follow-up's id even if that one has no text; add stores it as
      // "follow_up" in sourceRef.
      add(q, attr, x,
          {.polarity = yes ? Polarity::present : Polarity::absent,
           .value = value,
           .text = join(said),
           .redFlag = yes && BaseFormItems::isSafetyAttr(attr),
           .novelty = n,
           .quote = pairs.empty() ? std::nullopt : std::optional(pairs.front().first.id)});
      return;
    }
    case QuestionType::single: {
      // Written text takes precedence over any selected option.
      if (x.writeIn()) {
        writeIn(q, x, novelty);
        return;
      }
      const QString first = x.selected.empty() ? QString() : x.selected.front();
      // These three ids make the fact absent and keep it from being red, whatever the attribute.
      const bool negative = first == u"neither" || first == u"none" || first == u"no";
      const QStringList said = quotes(pairs);
      Json value{{"choice", first}};
      if (!said.isEmpty()) value["text"] = join(said);
      QStringList text{labels(q, x.selected)};
      text << said;
      bool red = false;
      // For most safety attributes any choice that is not negative is red. "preg.status" has
      // further harmless answers, so only "pregnant" and "maybe" raise it.
      if (!negative && BaseFormItems::isSafetyAttr(attr))
        red = attr == u"preg.status" ? (first == u"pregnant" || first == u"maybe") : true;
      add(q, attr, x,
          {.polarity = negative ? Polarity::absent : Polarity::present,
           .value = value,
           .text = join(text),
           .redFlag = red,
           .novelty = novelty});
      return;
    }
    case QuestionType::scale:
    case QuestionType::number: {
      Json value = Json::object();
      // The key is there even without a number, so readers find null and not a missing field.
      // std::visit keeps whole and fractional numbers apart in the JSON.
      value["n"] = nullptr;
      if (x.number) std::visit([&](auto n) { value["n"] = n; }, *x.number);
      add(q, attr, x,
          {.value = value,
           .text = x.number ? numberText(*x.number) : QString(),
           .attrKind = AttrKind::measure,
           .novelty = novelty});
      return;
    }
    case QuestionType::text:
    case QuestionType::date:
    case QuestionType::tooth:
    case QuestionType::location: {
      // Typed text wins over option labels. The ids go under "choice" as a list, unlike the single
      // question, which stores one string there.
      const QString t = (x.text ? *x.text : labels(q, x.selected)).trimmed();
      Json value{{"text", t}};
      if (!x.selected.empty()) {
        Json chosen = Json::array();
        for (const QString& s : x.selected) chosen.push_back(s);
        value["choice"] = std::move(chosen);
      }
      add(q, attr, x, {.value = value, .text = t, .novelty = novelty});
      return;
    }
  }
}

// Handles a "confirm." question, which asks whether what is on file still holds. Changed details
// become facts from the follow-ups; otherwise the settled rows are written again for this
// interview, and if there are none, the question's `current` text stands in.
void ItemBuilder::reviewRule(const InterviewQuestion& q, const InterviewAnswer& x, const FollowUpPairs& pairs) {
  if (contains(x.selected, u"changed") && !pairs.empty()) {
    // The review question writes no fact of its own here; each follow-up is recorded under its own
    // attribute, with no further follow-ups to quote.
    for (const auto& [fq, fa] : pairs) questionRule(fq, fa, {}, QStringLiteral("changed"));
    return;
  }
  // A general answer such as "don't know" confirms nothing, so it skips the settled rows and is
  // recorded below with its own polarity and no novelty.
  if (!x.general) {
    const auto& settledMap = settled();
    if (const auto it = settledMap.find(q.attr); it != settledMap.end()) {
      // A row may be narrower than the question: confirming "cond" can restate "cond.bleeding".
      // Its value {"choice": "bleeding"} becomes {"choice": "bleeding", "same": true}, with the
      // polarity of the whole entry. An entry without rows writes nothing.
      for (const Json& row : it->second.rows) {
        const auto attr = row.find("attr");
        const auto value = row.find("value");
        const auto text = row.find("text");
        Json v = Json::object();
        if (value != row.end() && !value->is_null()) {
          if (!value->is_object()) throw JsonShapeError{};
          v = *value;
        }
        v["same"] = true;
        add(q, attr != row.end() ? jsonTextForm(&*attr) : q.attr, x,
            {.polarity = it->second.present ? Polarity::present : Polarity::absent,
             .value = v,
             .text = text != row.end() ? jsonTextForm(&*text) : QString(),
             .novelty = QStringLiteral("unchanged")});
      }
      return;
    }
  }
  add(q, q.attr, x,
      {.polarity = x.general ? polarityOfGeneral(*x.general) : Polarity::present,
       .value = Json{{"same", true}, {"current", q.current.value_or(QString())}},
       .text = q.current.value_or(QString()),
       .novelty = x.general ? std::nullopt : std::optional(QStringLiteral("unchanged"))});
}

// Page and answers turns with a round are read by AssistantTurnRules::assistantAnswersOf, whose
// carriesRound makes the same test. The two must stay alike, or a turn would be read twice or not
// at all.
bool hasRound(const Json& payload) { return payload.is_object() && payload.contains("round"); }

}  // namespace

// Reads what toJson writes. Anything that is no object, as a whole or as an entry, is passed over,
// so damaged entries leave their question unsettled.
std::map<QString, SettledAnswer> SettledAnswer::decode(const Json& value) {
  std::map<QString, SettledAnswer> out;
  if (!value.is_object()) return out;
  for (const auto& [key, entry] : value.items()) {
    if (!entry.is_object()) continue;
    SettledAnswer s;
    // Only the exact text "present" counts; a missing or different "p" reads as absent.
    s.present = entry.contains("p") && entry["p"].is_string() && entry["p"].get<std::string>() == "present";
    if (const Json* rows = shapeArray(entry, "rows"))
      for (const Json& r : *rows)
        if (r.is_object()) s.rows.push_back(r);
    out[QString::fromStdString(key)] = std::move(s);
  }
  return out;
}

Json SettledAnswer::toJson() const {
  Json rowsJson = Json::array();
  for (const Json& r : rows) rowsJson.push_back(r);
  return Json{{"p", present ? "present" : "absent"}, {"rows", std::move(rowsJson)}};
}

QString BaseFormItems::categoryOf(const QString& attr) {
  static const QHash<QString, QString> categories = {{QStringLiteral("cond"), QStringLiteral("medical")},
                                                     {QStringLiteral("rt"), QStringLiteral("medical")},
                                                     {QStringLiteral("cardiac"), QStringLiteral("medical")},
                                                     {QStringLiteral("sedation"), QStringLiteral("medical")},
                                                     {QStringLiteral("med"), QStringLiteral("medication")},
                                                     {QStringLiteral("allergy"), QStringLiteral("allergy")},
                                                     {QStringLiteral("habit"), QStringLiteral("habit")},
                                                     {QStringLiteral("preg"), QStringLiteral("pregnancy")},
                                                     {QStringLiteral("complaint"), QStringLiteral("complaint")},
                                                     {QStringLiteral("pt"), QStringLiteral("patient")},
                                                     {QStringLiteral("next"), QStringLiteral("dentist_asks")},
                                                     {QStringLiteral("since"), QStringLiteral("since_last")}};
  // Looks up the part before the first dot: "med.anticoag" gives "medication", while
  // "features.swelling" has no entry and gives "other".
  return categories.value(attr.section(u'.', 0, 0), QStringLiteral("other"));
}

bool BaseFormItems::isSafetyAttr(const QString& attr) {
  return std::any_of(std::begin(kSafetyAttrs), std::end(kSafetyAttrs), [&](const char* s) {
    const QLatin1String safety(s);
    // Accepts the attribute itself or one below it: "allergy.current.latex" counts,
    // "allergy.currently" does not. The size is checked before the character after the prefix is
    // read.
    return attr == safety || (attr.startsWith(safety) && attr.size() > safety.size() && attr[safety.size()] == u'.');
  });
}

// The safety test must come first, since "med.anticoag" would otherwise stop at the 2 of other
// "med." attributes. "cond.bleeding" is no safety attribute but gets 3 as a serious condition,
// "cond.new" gets 2 and "pt.age" gets 1.
int BaseFormItems::weightOf(const QString& attr) {
  if (isSafetyAttr(attr)) return 3;
  if (attr.startsWith(QStringLiteral("cond."))) return isSerious(attr.mid(5)) ? 3 : 2;
  if (attr == u"cond") return 2;
  if (attr.startsWith(QStringLiteral("med.")) || attr.startsWith(QStringLiteral("habit."))) return 2;
  if (attr == u"complaint.main") return 2;
  return 1;
}

std::vector<InterviewItem> BaseFormItems::itemsForPage(const AnswerMap& answers, const Interview& interview,
                                                       const DateTime& at, const InterviewPage& page,
                                                       const QString& turnId) {
  ItemBuilder builder(interview, turnId, at);
  for (const InterviewQuestion& q : page.questions) {
    const InterviewAnswer* x = answers.find(q.id);
    if (!x || x->isEmpty()) continue;
    FollowUpPairs pairs;
    // Only open follow-ups are read, so an answer left over from a follow-up that has since closed
    // makes no fact.
    for (const InterviewQuestion& f : AnswerRules::openFollowUps(q, answers))
      if (const InterviewAnswer* fa = answers.find(f.id)) pairs.emplace_back(f, *fa);
    // The id prefix alone selects the review rule, which gets all follow-ups undivided.
    if (q.id.startsWith(QStringLiteral("confirm."))) {
      builder.reviewRule(q, *x, pairs);
      continue;
    }
    // A follow-up about a topic of its own (the pain's score under "Do you
    // have pain?") is a fact of its own; one about the same topic, or about
    // none it names, is quoted in its question's fact.
    FollowUpPairs quoted, own;
    for (auto& pair : pairs) (pair.first.attr == u"free" || pair.first.attr == q.attr ? quoted : own).push_back(pair);
    builder.questionRule(q, *x, quoted, std::nullopt);
    for (const auto& [fq, fa] : own)
      if (!fa.isEmpty()) builder.questionRule(fq, fa, {}, std::nullopt);
  }
  return builder.take();
}

std::vector<InterviewItem> BaseFormItems::rowsFromBaseTurns(const Interview& interview,
                                                            const std::vector<InterviewTurn>& turns) {
  std::vector<const InterviewTurn*> sorted;
  for (const InterviewTurn& t : turns) sorted.push_back(&t);
  std::stable_sort(sorted.begin(), sorted.end(), [](const InterviewTurn* a, const InterviewTurn* b) {
    if (a->seq != b->seq) return a->seq < b->seq;
    return a->createdAt < b->createdAt;
  });
  // A vector, because the order in which pages first appear sets the order of the facts. A
  // repeated page id keeps the first version.
  std::vector<std::pair<QString, InterviewPage>> pages;
  std::map<QString, const InterviewTurn*> answersTurns;
  std::map<QString, std::pair<const InterviewTurn*, InterviewAnswer>> corrections;
  const auto pageKept = [&](const QString& id) {
    return std::any_of(pages.begin(), pages.end(), [&](const auto& p) { return p.first == id; });
  };
  for (const InterviewTurn* t : sorted) {
    if (t->kind == TurnKind::page && !hasRound(t->payload)) {
      InterviewPage page = InterviewPage::fromJson(t->payload);
      if (!pageKept(page.id)) pages.emplace_back(page.id, std::move(page));
    } else if (t->kind == TurnKind::answers && !hasRound(t->payload)) {
      const QString pageId = jsonTextForm(t->payload, "page");
      // The page must already have appeared in sequence; answers before it are ignored. A later
      // answers turn replaces the earlier one whole.
      if (pageKept(pageId)) answersTurns[pageId] = t;
    } else if (t->kind == TurnKind::correction) {
      const auto answer = t->payload.is_object() ? t->payload.find("answer") : t->payload.end();
      if (!t->payload.is_object() || answer == t->payload.end() || !answer->is_object()) continue;
      InterviewAnswer a = InterviewAnswer::fromJson(*answer);
      const auto q = t->payload.find("q");
      // The correction names its question in "q", or else through the answer's own q. The last one
      // for a question wins.
      const QString qid = (q == t->payload.end() || q->is_null()) ? a.q : jsonTextForm(&*q);
      corrections[qid] = {t, std::move(a)};
    }
  }

  std::vector<InterviewItem> out;
  std::map<QString, size_t> placeOf;
  for (const auto& [pageId, page] : pages) {
    const auto at = answersTurns.find(pageId);
    const InterviewTurn* answersTurn = at == answersTurns.end() ? nullptr : at->second;
    AnswerMap answers;
    if (answersTurn) {
      if (const Json* list = answersTurn->payload.contains("answers") ? &answersTurn->payload["answers"] : nullptr;
          list && list->is_array())
        for (const Json& e : *list)
          if (e.is_object()) answers.put(jsonTextForm(e, "q"), InterviewAnswer::fromJson(e));
    }
    // Corrections are laid over the answers whatever their sequence number, and can also answer a
    // question that the answers turn left out.
    for (const InterviewQuestion& q : page.allQuestions())
      if (const auto c = corrections.find(q.id); c != corrections.end()) answers.put(q.id, c->second.second);

    for (const InterviewQuestion& q : page.questions) {
      const InterviewTurn* deciding = nullptr;
      std::vector<QString> ids{q.id};
      for (const QuestionFollowUp& f : q.followUps)
        if (!f.question.empty()) ids.push_back(f.followUpQuestion().id);
      // The newest correction to the question or one of its follow-ups dates its facts. With
      // answers at 10:00 and a follow-up corrected at 10:05, this question's facts carry 10:05 and
      // the rest of the page 10:00.
      for (const QString& id : ids)
        if (const auto c = corrections.find(id); c != corrections.end())
          if (!deciding || deciding->createdAt < c->second.first->createdAt) deciding = c->second.first;
      if (!deciding) deciding = answersTurn;
      if (!deciding) continue;
      // A page of this one question lets itemsForPage run with the question's own time, while
      // `answers` still holds the whole page.
      InterviewPage single{page.id, page.block, page.title, std::nullopt, {q}, {}};
      // The source stays the answers turn even when a correction sets the date; the correction's
      // id is used only if the page has no answers turn.
      const QString turnId = answersTurn ? answersTurn->id : deciding->id;
      for (InterviewItem& item : itemsForPage(answers, interview, deciding->createdAt, single, turnId)) {
        if (const auto p = placeOf.find(item.id); p != placeOf.end()) {
          out[p->second] = std::move(item);
        } else {
          // The place is noted before the push, while size() is still the new index and the item's
          // id has not been moved away.
          placeOf[item.id] = out.size();
          out.push_back(std::move(item));
        }
      }
    }
  }
  return out;
}

}  // namespace qiv
