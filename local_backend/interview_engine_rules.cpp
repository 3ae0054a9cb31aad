/*
 * Runs a patient's interview before a dental visit by fixed rules, as a state machine whose whole
 * memory is one JSON object. `runEngineAction` takes the kept state and one request, lets a `Run`
 * work on a copy, and returns the reply, the new state and the turns to record. Pages from a fixed
 * catalog are served one per round; the answers choose the later pages and can raise the urgency,
 * and a read-back and a report close the interview. Each reply is also kept in the state, so a
 * repeated request can be answered again without moving on. `engineFacts` and `formAnsweredAttrs`
 * work outside that flow, on recorded pages and answers.
 */
#include "local_backend/interview_engine_rules.h"

#include "core/utils/digits.h"

#include <algorithm>
#include <map>
#include <set>

namespace qiv::local_backend {

namespace {

// ---- the catalog ----

struct Words {
  const char16_t* en;
  const char16_t* fa;
  // The parameter hides the member of the same name, so the Persian text has to be reached through
  // this->.
  QString in(bool fa) const { return QString::fromUtf16(fa ? this->fa : en); }
};

// The id is what answers carry and what the rules compare with; the label is only shown.
struct OptionDef {
  const char* id;
  Words label;
};

// The entries below are filled by position, so a question that needs only `coveredBy` must still
// spell out the options, the null follow-up id and the empty follow-up text before it.
struct QuestionDef {
  const char* id;
  const char* attr;
  const char* type;
  Words text;
  // Left empty for the types that offer no list: text, scale and yesno.
  std::vector<OptionDef> options;
  // A follow-up asked when the answer is "yes": its id and text.
  const char* followUpId = nullptr;
  // Read only when `followUpId` is set. The follow-up is a text question and is filed under the
  // same attr as its parent.
  Words followUp{u"", u""};
  // The topic of the clinic's own form that, answered there, answers this
  // one too: the engine does not ask it again.
  const char* coveredBy = nullptr;
};

// `pageWanted` and `servePage` compare the page ids as plain strings, so renaming a page here
// means changing them too.
struct PageDef {
  const char* id;
  const char* block;
  Words title;
  std::vector<QuestionDef> questions;
};

// Built once and kept for the life of the program. The order is part of the rules: "own" must come
// first because a start serves the first page, and the blocks must run problem, medical, closing
// for the progress chips to be right. Question and option ids such as "own.reason" and "swelling"
// are repeated as strings in the urgency and report rules.
const std::vector<PageDef>& pageDefs() {
  static const std::vector<PageDef> defs = {
      {"own",
       "problem",
       {u"In your own words", u"به زبان خودتان"},
       {{"own.reason",
         "problem.reason",
         "multi",
         {u"What brings you in?", u"برای چه آمده‌اید؟"},
         {{"pain", {u"Pain or toothache", u"درد یا دندان‌درد"}},
          {"broken", {u"A broken tooth or filling", u"دندان یا پرکردگی شکسته"}},
          {"swelling", {u"Swelling", u"ورم"}},
          {"gums", {u"Bleeding or sore gums", u"خون‌ریزی یا درد لثه"}},
          {"looks", {u"How my teeth look", u"ظاهر دندان‌ها"}},
          {"checkup", {u"A check-up or cleaning", u"معاینه یا جرم‌گیری"}}}},
        // The patient's own words are the visit's reason, unless the
        // clinic's form took it already.
        {"own.words",
         "complaint.main",
         "text",
         {u"Tell us in your own words what brings you in.",
          u"با زبان خودتان بگویید چه چیزی شما را به اینجا آورده است."},
         {},
         nullptr,
         {u"", u""},
         "complaint.main"}}},
      {"pain",
       "problem",
       {u"About the pain", u"دربارهٔ درد"},
       {{"pain.where",
         "pain.site",
         "single",
         {u"Where is it?", u"کجاست؟"},
         {{"upper", {u"Upper teeth", u"دندان‌های بالا"}},
          {"lower", {u"Lower teeth", u"دندان‌های پایین"}},
          {"unsure", {u"I can't tell", u"نمی‌توانم بگویم"}}}},
        {"pain.level",
         "pain.severity",
         "scale",
         {u"How strong is it now, from 0 to 10?", u"الان از ۰ تا ۱۰ چقدر شدید است؟"},
         {},
         nullptr,
         {u"", u""},
         "features.pain_scale"},
        {"pain.since",
         "pain.onset",
         "single",
         {u"Since when?", u"از چه زمانی؟"},
         {{"today", {u"Since today", u"از امروز"}},
          {"days", {u"A few days", u"چند روز"}},
          {"weeks", {u"A few weeks or more", u"چند هفته یا بیشتر"}}},
         nullptr,
         {u"", u""},
         "features.onset"},
        {"pain.swelling",
         "pain.airway",
         "yesno",
         {u"Is your face swollen so that swallowing or breathing is hard?",
          u"آیا صورتتان طوری ورم کرده که قورت دادن یا نفس کشیدن سخت شده است؟"},
         {},
         nullptr,
         {u"", u""},
         "features.breathing"}}},
      {"gums",
       "problem",
       {u"About your gums", u"دربارهٔ لثه‌ها"},
       {{"gums.bleed",
         "gums.bleeding",
         "single",
         {u"When do they bleed?", u"چه وقت خون می‌آید؟"},
         {{"brushing", {u"When I brush", u"هنگام مسواک زدن"}}, {"alone", {u"On their own", u"خودبه‌خود"}}}}}},
      {"looks",
       "problem",
       {u"About how your teeth look", u"دربارهٔ ظاهر دندان‌ها"},
       {{"looks.what",
         "looks.wish",
         "text",
         {u"What would you like to change?", u"دوست دارید چه چیزی تغییر کند؟"},
         {}}}},
      {"medical",
       "medical",
       {u"Your health", u"سلامت شما"},
       {{"med.list",
         "med.current",
         "yesno",
         {u"Do you take any medicines regularly?",
          u"آیا به‌طور مرتب دارویی مصرف می‌کنید؟"},
         {},
         "med.list.which",
         {u"Which ones?", u"کدام داروها؟"},
         "med.current"},
        {"med.anticoag",
         "med.anticoag",
         "yesno",
         {u"Do you take a blood thinner, such as warfarin or aspirin?",
          u"آیا داروی رقیق‌کنندهٔ خون مثل وارفارین یا آسپرین مصرف می‌کنید؟"},
         {}},
        {"allergy.any",
         "allergy.current",
         "yesno",
         {u"Are you allergic to any medicine?", u"آیا به دارویی حساسیت دارید؟"},
         {},
         "allergy.any.which",
         {u"To which medicine?", u"به کدام دارو؟"},
         "allergy.current"}}},
      {"closing",
       "closing",
       {u"Before your visit", u"پیش از مراجعه"},
       {{"closing.worry",
         "closing.concern",
         "text",
         {u"Is there anything that worries you about the visit?",
          u"آیا چیزی دربارهٔ این مراجعه نگرانتان می‌کند؟"},
         {}}}},
  };
  return defs;
}

// Builds one page in one language as the JSON that InterviewPage reads. With "complaint.main"
// among the answered topics, the "own" page keeps only "own.reason"; with "med.current" answered,
// "med.list" goes together with its follow-up.
Json pageJson(const PageDef& def, bool fa, const std::set<QString>& answered) {
  Json questions = Json::array();
  for (const QuestionDef& q : def.questions) {
    // Only questions with a `coveredBy` can drop out. "own.reason" has none, so the first page
    // keeps at least that question, which the start relies on.
    if (q.coveredBy && answered.count(QString::fromLatin1(q.coveredBy))) continue;
    Json question = {{"id", q.id}, {"attr", q.attr}, {"type", q.type}, {"text", q.text.in(fa)}};
    // The key is left out altogether when there is nothing to choose from.
    if (!q.options.empty()) {
      Json options = Json::array();
      for (const OptionDef& o : q.options) options.push_back(Json{{"id", o.id}, {"label", o.label.in(fa)}});
      question["options"] = std::move(options);
    }
    if (q.followUpId)
      question["follow_ups"] = Json::array({Json{
          {"when", "yes"},
          {"question", Json{{"id", q.followUpId}, {"attr", q.attr}, {"type", "text"}, {"text", q.followUp.in(fa)}}}}});
    questions.push_back(std::move(question));
  }
  return Json{{"id", def.id}, {"block", def.block}, {"title", def.title.in(fa)}, {"questions", std::move(questions)}};
}

// English comes first in the arguments although a true flag picks the last one.
QString tr(bool fa, const char16_t* en, const char16_t* persian) { return QString::fromUtf16(fa ? persian : en); }

// ---- the kept state ----

// The answers taken so far by question id (a later one wins), in the order first given.
struct Taken {
  // The ids in order of first answer. Each id here needs its entry in `byQuestion`, because
  // `keepAnswers` looks every one up with at().
  std::vector<QString> order;
  std::map<QString, InterviewAnswer> byQuestion;
  void put(const InterviewAnswer& a) {
    // Checked before the insert, otherwise a new question would look known and lose its place in
    // the order. Answering A, B and then A again keeps the order A, B with A's newer answer.
    if (!byQuestion.count(a.q)) order.push_back(a.q);
    byQuestion.insert_or_assign(a.q, a);
  }
  // The pointer leads into the map and holds until that entry is erased or the Taken is gone.
  const InterviewAnswer* find(const QString& q) const {
    const auto it = byQuestion.find(q);
    return it == byQuestion.end() ? nullptr : &it->second;
  }
  bool chose(const QString& q, const char* option) const {
    const InterviewAnswer* a = find(q);
    if (!a || a->general) return false;
    const auto ids = a->chosen();
    return std::find(ids.begin(), ids.end(), QString::fromLatin1(option)) != ids.end();
  }
  bool yes(const QString& q) const {
    const InterviewAnswer* a = find(q);
    return a && !a->general && a->isYes();
  }
};

// Rebuilt from the state whenever it is needed; changes to the copy last only if `keepAnswers`
// writes them back. A state without an answer list gives an empty Taken.
Taken takenOf(const Json& state) {
  Taken t;
  const auto it = state.find("answers");
  if (it == state.end() || !it->is_array()) return t;
  for (const Json& a : *it) t.put(InterviewAnswer::fromJson(a));
  return t;
}

void keepAnswers(Json& state, const Taken& taken) {
  Json answers = Json::array();
  for (const QString& q : taken.order) answers.push_back(taken.byQuestion.at(q).toJson());
  state["answers"] = std::move(answers);
}

// Page ids in the order shown, so the last one is the page of the current round. Entries that are
// not strings are passed over.
std::vector<QString> servedOf(const Json& state) {
  std::vector<QString> out;
  const auto it = state.find("served");
  if (it != state.end() && it->is_array())
    for (const Json& id : *it)
      if (id.is_string()) out.push_back(QString::fromStdString(id.get<std::string>()));
  return out;
}

// Null when the id is not in this catalog, which callers have to check. The pointer is good as
// long as the catalog is not changed.
const InterviewPage* pageById(const std::vector<InterviewPage>& catalog, const QString& id) {
  for (const InterviewPage& p : catalog)
    if (p.id == id) return &p;
  return nullptr;
}

// Whether a page of the catalog is for this patient, by the answers so far.
bool pageWanted(const QString& id, const Taken& taken) {
  // A broken tooth or a swelling also leads to the pain page, because the questions about strength
  // and breathing matter there too. Choosing only "checkup" leaves just the medical and closing
  // pages, which everybody gets. "own" is refused because the start serves it directly.
  const QString reason = QStringLiteral("own.reason");
  if (id == u"pain")
    return taken.chose(reason, "pain") || taken.chose(reason, "broken") || taken.chose(reason, "swelling");
  if (id == u"gums") return taken.chose(reason, "gums");
  if (id == u"looks") return taken.chose(reason, "looks");
  return id != u"own";
}

// The pages still planned, in the catalog's order.
std::vector<const InterviewPage*> plannedPages(const std::vector<InterviewPage>& catalog, const Json& state,
                                               const Taken& taken) {
  // Worked out afresh from the answers each time, so a corrected reason changes which pages
  // follow, while pages already served are not planned again.
  const std::vector<QString> served = servedOf(state);
  std::vector<const InterviewPage*> out;
  for (const InterviewPage& p : catalog)
    if (pageWanted(p.id, taken) && std::find(served.begin(), served.end(), p.id) == served.end()) out.push_back(&p);
  return out;
}

// Orders the tiers so they can be compared: emergency above today above everything else, unknown
// text included.
int tierRank(const QString& tier) { return tier == u"emergency" ? 2 : tier == u"today" ? 1 : 0; }

QString stateText(const Json& state, const char* key, const char* fallback = "") {
  return jsonString(state, key, QString::fromLatin1(fallback));
}

// The tier is read from the state, so it must be stored there before the reply is built.
Json withUrgency(Json reply, const Json& state) {
  reply["urgency"] = stateText(state, "urgency", "none");
  return reply;
}

// ---- the outcome ----

struct Run {
  // Only a reference: the interview row has to outlive the Run.
  const Json& row;
  bool fa;
  // Declared after `fa` and filled in the constructor body, as its texts depend on the language.
  std::vector<InterviewPage> catalog;
  EngineOutcome out;

  Run(const Json& interviewRow, const Json& state, const std::set<QString>& answered)
      : row(interviewRow), fa(engineInPersian(interviewRow)) {
    catalog = engineCatalog(fa, answered);
    // Anything but an object is kept as null, which is how `runEngineAction` tells an interview
    // that has not started.
    out.state = state.is_object() ? state : Json();
  }

  // Builds a fresh outcome with the state but without the turns gathered so far, so a refusal
  // records nothing.
  EngineOutcome refuse(int status, const char* code) {
    EngineOutcome refused;
    refused.status = status;
    refused.answer = Json{{"error", code}};
    refused.state = out.state;
    return refused;
  }
  EngineOutcome answer(Json reply) {
    // The urgency goes in before the reply is kept, so that a repeat by `last` carries it as well.
    reply = withUrgency(std::move(reply), out.state);
    out.state["last"] = reply;
    out.answer = Json{{"reply", std::move(reply)}};
    // Hands the outcome over by move. The Run is spent after this, so turns and state changes must
    // come before the call.
    return std::move(out);
  }
  // Repeats the kept reply, adding no turn and changing no state. With no reply kept, the answer
  // holds an empty object.
  EngineOutcome last() {
    const Json* kept = out.state.is_object() && out.state.contains("last") ? &out.state["last"] : nullptr;
    out.answer = Json{{"reply", kept ? *kept : Json::object()}};
    return std::move(out);
  }
  void event(Json payload) {
    out.turns.push_back({QStringLiteral("event"), QStringLiteral("system"), std::move(payload)});
  }

  // Records the page as served, makes it the current round and answers with it. `take` later finds
  // the page to check against as the last entry of "served", so the two must be set together.
  EngineOutcome servePage(const InterviewPage& page, qint64 round) {
    Json served = out.state.value("served", Json::array());
    served.push_back(page.id);
    out.state["served"] = std::move(served);
    out.state["round"] = round;
    out.state["phase"] = "page";
    const bool own = page.id == u"own";
    Json payload = page.toJson();
    // The round in the payload also marks the page as the engine's own: `formAnsweredAttrs` skips
    // any turn that has one.
    payload["round"] = round;
    payload["origin"] = own ? "own" : "ai";
    out.turns.push_back({QStringLiteral("page"), QStringLiteral("assistant"), std::move(payload)});
    // The catalog goes problem, medical, closing: a block is done once a page of a later one is shown.
    const Json chips = {{"problem", page.block != PageBlock::problem},
                        {"medical", page.block == PageBlock::closing},
                        {"closing", false}};
    return answer(
        Json{{"step", "page"}, {"round", round}, {"page", page.toJson()}, {"chips", chips}, {"fallback", false}});
  }

  // The read-back of what was taken, or the report when there is nothing to read back.
  EngineOutcome readBack() {
    const Taken taken = takenOf(out.state);
    Json lines = Json::array();
    Json shown = Json::array();
    for (const QString& id : servedOf(out.state)) {
      const InterviewPage* page = pageById(catalog, id);
      if (!page) continue;
      for (const InterviewQuestion& q : page->allQuestions()) {
        const InterviewAnswer* a = taken.find(q.id);
        const QString words = a ? engineAnswerInWords(q, *a, fa) : QString();
        // Unanswered questions and answers without words get no line.
        if (words.isEmpty()) continue;
        const QString text = labelBefore(q.text) + words;
        lines.push_back(Json{{"q", q.id}, {"text", text}});
        shown.push_back(Json{{"text", text}, {"confirmed", false}});
      }
    }
    // With nothing to confirm there would be no index to send back, so the interview goes straight
    // to its report.
    if (lines.empty()) return report(Json::array(), {}, {});
    // Pages wanted by the answers but not shown, as after an early finish or a used-up allowance,
    // are named in the recorded turn.
    Json owed = Json::array();
    for (const InterviewPage* p : plannedPages(catalog, out.state, taken))
      owed.push_back(Json{{"attr", p->id}, {"text", p->title}});
    // Replaces any earlier read-back. After a correction the positions refer to this newer list.
    out.state["readback"] = lines;
    out.state["phase"] = "readback";
    out.turns.push_back({QStringLiteral("readback"), QStringLiteral("assistant"),
                         Json{{"phase", "shown"}, {"lines", shown}, {"owed_left", std::move(owed)}}});
    return answer(
        Json{{"step", "readback"},
             {"lines", std::move(shown)},
             {"intro", tr(fa, u"Here is what we understood. Please check each line.",
                          u"این چیزی است که ما فهمیدیم. لطفاً هر خط را بررسی کنید.")},
             {"askMore", tr(fa, u"Is there anything else you would like the dentist to know?",
                            u"چیز دیگری هست که دوست دارید دندان‌پزشک بداند؟")}});
  }

  // The patient's report from the answers, less the read-back lines the patient removed.
  EngineOutcome report(const Json& results, const QString& extra, const QString& add) {
    // Turns the positions the patient marked as removed back into question ids. Positions outside
    // the stored read-back are ignored.
    std::set<QString> removed;
    const Json readback = out.state.value("readback", Json::array());
    for (const Json& r : results) {
      const qint64 index = jsonInt(r, "index", -1);
      if (jsonBool(r, "removed") && index >= 0 && index < qint64(readback.size()))
        removed.insert(jsonString(readback[size_t(index)], "q"));
    }
    Taken taken = takenOf(out.state);
    // Only the map loses the entry, while `order` keeps the id. This copy must therefore not go to
    // `keepAnswers`, whose at() would throw; the answers in the state stay as they were.
    for (const QString& q : removed) taken.byQuestion.erase(q);
    const QString reason = QStringLiteral("own.reason");
    // Each rule below looks at the answers that are left, so removing the line of "own.reason"
    // also drops the advice that hangs on it.
    Json prep = Json::array(), advice = Json::array(), questions = Json::array();
    if (taken.yes(QStringLiteral("med.list")))
      prep.push_back(tr(
          fa, u"Bring a list of the medicines you take, with their doses.",
          u"فهرست داروهایی را که مصرف می‌کنید، با مقدارشان، همراه بیاورید."));
    if (taken.yes(QStringLiteral("med.anticoag")))
      prep.push_back(tr(
          fa, u"Do not stop your blood thinner on your own; bring its name and dose.",
          u"داروی رقیق‌کنندهٔ خون را خودتان قطع نکنید؛ نام و مقدار آن را همراه بیاورید."));
    if (taken.yes(QStringLiteral("allergy.any")))
      prep.push_back(tr(
          fa, u"Remind the dentist of your allergy before any medicine is given.",
          u"پیش از دادن هر دارو، حساسیتتان را به دندان‌پزشک یادآوری کنید."));
    if (taken.chose(reason, "pain") || taken.chose(reason, "broken"))
      advice.push_back(tr(fa, u"Until your visit, chew on the other side and avoid very hot, cold or sweet food.",
                          u"تا زمان مراجعه با سمت دیگر بجوید و از غذای خیلی داغ، سرد یا شیرین پرهیز کنید."));
    if (taken.chose(reason, "gums"))
      advice.push_back(tr(
          fa, u"Keep brushing gently twice a day, even where your gums bleed.",
          u"روزی دو بار به‌آرامی مسواک بزنید، حتی جایی که لثه خون می‌آید."));
    // Taken from the remaining answers, so a worry removed at the read-back is not listed again
    // here.
    if (const InterviewAnswer* worry = taken.find(QStringLiteral("closing.worry")); worry && worry->text)
      if (!worry->text->trimmed().isEmpty()) questions.push_back(worry->text->trimmed());
    // A worry said again at the read-back is one worry.
    for (const QString& words : {extra.trimmed(), add.trimmed()})
      if (!words.isEmpty() && std::find(questions.begin(), questions.end(), Json(words)) == questions.end())
        questions.push_back(words);
    // Comes from the state, not from the remaining answers: removing a line does not lower an
    // urgency already raised.
    const int tier = tierRank(stateText(out.state, "urgency", "none"));
    const Json report = {
        {"urgentToday",
         tier > 0
             ? Json(tr(
                   fa, u"Please tell the front desk as soon as you arrive: your answers mean you should be seen today.",
                   u"لطفاً به محض رسیدن به پذیرش بگویید: پاسخ‌هایتان نشان می‌دهد که باید امروز دیده شوید."))
             : Json()},
        {"prep", std::move(prep)},
        {"advice", std::move(advice)},
        {"questions", std::move(questions)},
        {"calm",
         tr(fa, u"Thank you. The dentist will read your answers before you are seen.",
            u"سپاس. دندان‌پزشک پیش از دیدن شما پاسخ‌هایتان را می‌خواند.")}};
    out.state["phase"] = "report";
    out.state["report"] = report;
    out.patientReport = report;
    // "ending" is set only when the page allowance ran out; in the other cases the reason is
    // "covered".
    out.endReason = stateText(out.state, "ending", "covered");
    out.turns.push_back({QStringLiteral("patient_report"), QStringLiteral("assistant"), report});
    return answer(Json{{"step", "report"}, {"report", report}});
  }

  // Raises the urgency by the answers; an emergency stops the questions.
  std::optional<EngineOutcome> urgencyOf() {
    // The strongest sign is tested first and the first match decides. Trouble swallowing or
    // breathing is an emergency whatever the pain; pain of 8 gives "today", while 7 gives nothing
    // unless swelling was the reason for coming. A scale without a number counts as 0.
    const Taken taken = takenOf(out.state);
    QString tier = QStringLiteral("none");
    QString why;
    const InterviewAnswer* level = taken.find(QStringLiteral("pain.level"));
    if (taken.yes(QStringLiteral("pain.swelling"))) {
      tier = QStringLiteral("emergency");
      why = QStringLiteral("swelling with trouble swallowing or breathing");
    } else if (level && !level->general && level->numberValue().value_or(0) >= 8) {
      tier = QStringLiteral("today");
      why = QStringLiteral("pain of 8 or more out of 10");
    } else if (taken.chose(QStringLiteral("own.reason"), "swelling")) {
      tier = QStringLiteral("today");
      why = QStringLiteral("swelling");
    }
    // The tier can only rise. After "today", another answer worth "today" returns nothing and
    // records no second event, while an emergency still gets through.
    if (tierRank(tier) <= tierRank(stateText(out.state, "urgency", "none"))) return std::nullopt;
    out.state["urgency"] = tier;
    event(Json{{"event", "urgency"}, {"by", "model"}, {"tier", tier}, {"why", why}});
    // "today" is only noted and the questions go on; the caller gets a reply to return just for an
    // emergency.
    if (tier != u"emergency") return std::nullopt;
    out.state["phase"] = "emergency";
    return answer(Json{
        {"step", "emergency"},
        {"firstAid",
         tr(fa, u"Please tell the front desk now. If swallowing or breathing gets harder, call 115.",
            u"لطفاً همین حالا به پذیرش بگویید. اگر قورت دادن یا نفس کشیدن سخت‌تر شد، با ۱۱۵ تماس بگیرید.")}});
  }

  // Takes the answers of the page shown in `round`; false when they are of
  // another page than the one shown (the caller says what then).
  bool take(qint64 round, const Json& answers) {
    // Each round is taken once. With round 2 shown and round 1 taken, only 2 is accepted; it then
    // becomes "taken", so sending it again gives false and changes nothing.
    if (round != jsonInt(out.state, "round") || jsonInt(out.state, "taken") >= round) return false;
    const std::vector<QString> served = servedOf(out.state);
    // The page just shown is the last one served. If the catalog does not have it, no question
    // matches and the answers are dropped.
    const InterviewPage* page = served.empty() ? nullptr : pageById(catalog, served.back());
    std::set<QString> onPage;
    if (page)
      for (const InterviewQuestion& q : page->allQuestions()) onPage.insert(q.id);
    Taken taken = takenOf(out.state);
    // The answers must have passed `answersOfBody`, since a malformed one would throw here.
    // Answers to questions that are not on this page are left out silently.
    for (const Json& a : answers) {
      const InterviewAnswer read = InterviewAnswer::fromJson(a);
      if (onPage.count(read.q)) taken.put(read);
    }
    keepAnswers(out.state, taken);
    // Marked even when no answer was kept, so an empty page still counts as done.
    out.state["taken"] = round;
    return true;
  }

  EngineOutcome next() {
    // Urgency comes first, because an emergency has to stop the interview before another page is
    // chosen.
    if (auto urgent = urgencyOf()) return std::move(*urgent);
    const qint64 round = jsonInt(out.state, "round");
    const auto planned = plannedPages(catalog, out.state, takenOf(out.state));
    if (planned.empty()) return readBack();
    // The round counts pages shown so far, the first one included. With an allowance of 4 and both
    // pain and gums chosen, the rounds are own, pain, gums and medical; then 4 < 4 fails, closing
    // is left over and the interview ends on "budget". With pain alone, closing is the fourth page
    // and nothing is left over.
    if (round < engineBudget(row)) return servePage(*planned.front(), round + 1);
    // Pages were left unasked: the interview ends on its allowance.
    out.state["ending"] = "budget";
    return readBack();
  }
};

// The request's answers: an array of answer objects, or none (a malformed request).
std::optional<Json> answersOfBody(const Json& body) {
  // Every answer is parsed once here just to see whether it can be, so that one bad answer refuses
  // the request before any state is touched.
  const auto it = body.find("answers");
  if (it == body.end() || !it->is_array()) return std::nullopt;
  for (const Json& a : *it) {
    if (!a.is_object()) return std::nullopt;
    try {
      InterviewAnswer::fromJson(a);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return *it;
}

// Takes whole JSON numbers only: a text such as "2" counts as malformed.
std::optional<qint64> roundOfBody(const Json& body) {
  const auto it = body.find("round");
  if (it == body.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<qint64>();
}

// The read-back answer's lines, checked against the lines shown; none when malformed.
std::optional<Json> lineResults(const Json& body, size_t shown) {
  // Each line needs an index from 0 to shown - 1 and a true or false "ok"; "correction" and
  // "removed" may be missing but must have the right type. The caller indexes the stored read-back
  // with these numbers unchecked, so the range test has to stay.
  const auto it = body.find("lines");
  if (it == body.end() || !it->is_array()) return std::nullopt;
  for (const Json& line : *it) {
    if (!line.is_object()) return std::nullopt;
    const auto index = line.find("index");
    const auto ok = line.find("ok");
    if (index == line.end() || !index->is_number_integer() || index->get<qint64>() < 0 ||
        index->get<qint64>() >= qint64(shown))
      return std::nullopt;
    if (ok == line.end() || !ok->is_boolean()) return std::nullopt;
    if (const auto c = line.find("correction"); c != line.end() && !c->is_string()) return std::nullopt;
    if (const auto r = line.find("removed"); r != line.end() && !r->is_boolean()) return std::nullopt;
  }
  return *it;
}

}  // namespace

// The pages of one interview in one language, less what the clinic's form has answered. Its order
// is the order in which pages are served.
std::vector<InterviewPage> engineCatalog(bool fa, const std::set<QString>& answered) {
  std::vector<InterviewPage> pages;
  for (const PageDef& def : pageDefs()) {
    InterviewPage page = InterviewPage::fromJson(pageJson(def, fa, answered));
    // A page whose every question the form answered is not served.
    if (!page.questions.empty()) pages.push_back(std::move(page));
  }
  return pages;
}

int engineBudget(const Json& interviewRow) {
  // The budget is JSON kept as text inside the row. Without a usable "maxPages" the allowance is
  // 4, and the result is held between 1 and 4: 0 becomes 1 and 10 becomes 4.
  const Json budget = jsonObjectOrEmpty(jsonString(interviewRow, "budget_json"));
  const auto max = budget.find("maxPages");
  const std::optional<qint64> pages = max == budget.end() ? std::nullopt : jsonNumberAsInt(*max);
  return int(std::clamp<qint64>(pages.value_or(4), 1, 4));
}

bool engineInPersian(const Json& interviewRow) {
  const Json snapshot = jsonObjectOrEmpty(jsonString(interviewRow, "context_snapshot_json"));
  // Persian is the default: only "en" in the snapshot switches to English.
  return jsonString(snapshot, "lang") != u"en";
}

// Puts an answer into the patient's language, its parts joined by that language's comma. An empty
// result means there is nothing to say, and both the read-back and the facts skip such answers.
QString engineAnswerInWords(const InterviewQuestion& question, const InterviewAnswer& answer, bool fa) {
  // A general answer stands for the whole question, so it is given alone without looking at
  // options or numbers.
  if (answer.general) {
    switch (*answer.general) {
      case GeneralAnswer::dontKnow: return tr(fa, u"I don't know", u"نمی‌دانم");
      case GeneralAnswer::inPerson:
        return tr(fa, u"I'll tell the dentist in person", u"حضوری به دندان‌پزشک می‌گویم");
      case GeneralAnswer::preferNot: return tr(fa, u"I'd rather not say", u"ترجیح می‌دهم نگویم");
    }
  }
  QStringList parts;
  if (question.type == QuestionType::yesno) {
    if (answer.isYes()) parts << tr(fa, u"Yes", u"بله");
    else if (answer.isNo()) parts << tr(fa, u"No", u"خیر");
  } else {
    for (const QString& id : answer.chosen()) {
      // The written words themselves are added further down, so the marker id must not show up as
      // text.
      if (id == u"write_in") continue;
      const auto option = std::find_if(question.options.begin(), question.options.end(),
                                       [&id](const InterviewOption& o) { return o.id == id; });
      // An id without a matching option is shown as it is rather than lost.
      parts << (option == question.options.end() ? id : option->label);
    }
  }
  // In Persian the digits are changed too, so a pain level of 7 reads ۷.
  if (answer.number) {
    const QString n = std::visit([](auto v) { return QString::number(v); }, *answer.number);
    parts << (fa ? faDigits(n) : n);
  }
  // The written-in option goes before free text; only one of the two is added.
  if (const auto writeIn = answer.writeIn()) parts << *writeIn;
  else if (answer.text && !answer.text->trimmed().isEmpty()) parts << answer.text->trimmed();
  return parts.join(tr(fa, u", ", u"، "));
}

// Makes one fact for each answered question on the shown pages. Unlike the interview itself it
// passes over malformed pages and answers one by one, so a single bad record does not cost the
// others.
std::vector<Json> engineFacts(const std::vector<Json>& pages, const std::vector<Json>& answers, bool fa) {
  Taken taken;
  for (const Json& a : answers) {
    try {
      taken.put(InterviewAnswer::fromJson(a));
    } catch (const std::exception&) {
    }
  }
  std::vector<Json> facts;
  // A question that appears on more than one page is filed once, with the text and turn of the
  // first page that yields a fact.
  std::set<QString> filed;
  for (const Json& shown : pages) {
    InterviewPage page;
    try {
      page = InterviewPage::fromJson(shown.value("page", Json::object()));
    } catch (const std::exception&) {
      continue;
    }
    for (const InterviewQuestion& q : page.allQuestions()) {
      const InterviewAnswer* a = taken.find(q.id);
      if (!a || filed.count(q.id)) continue;
      const QString words = engineAnswerInWords(q, *a, fa);
      if (words.isEmpty()) continue;
      filed.insert(q.id);
      const char* polarity = a->general == GeneralAnswer::dontKnow          ? "unknown"
                             : (q.type == QuestionType::yesno && a->isNo()) ? "absent"
                                                                            : "present";
      // Rules restate nothing: the fact is the answer as the patient gave
      // it, its question kept beside it.
      facts.push_back(Json{{"q", q.id},
                           {"attr", q.attr},
                           {"value", a->toJson()},
                           {"text", words},
                           {"asked", q.text},
                           {"polarity", polarity},
                           {"redFlag", q.attr == u"pain.airway" && a->isYes()},
                           {"turn", shown.value("turn", Json(""))}});
    }
  }
  return facts;
}

std::set<QString> formAnsweredAttrs(const std::vector<Json>& turnRows) {
  // Answers carry only question ids, so the pages are needed to turn them into attrs. Both are
  // gathered first and joined afterwards, which makes the order of the rows unimportant.
  std::map<QString, QString> attrOf;
  std::vector<Json> given;
  for (const Json& row : turnRows) {
    if (jsonBool(row, "deleted")) continue;
    const QString kind = jsonString(row, "kind");
    const Json payload = jsonObjectOrEmpty(jsonString(row, "payload_json"));
    if (payload.contains("round")) continue;  // the engine's own pages and their answers
    if (kind == u"page") {
      try {
        for (const InterviewQuestion& q : InterviewPage::fromJson(payload).allQuestions()) attrOf[q.id] = q.attr;
      } catch (const std::exception&) {
      }
    } else if (kind == u"answers") {
      for (const Json& a : payload.value("answers", Json::array())) given.push_back(a);
    }
  }
  std::set<QString> out;
  for (const Json& a : given) {
    try {
      const InterviewAnswer answer = InterviewAnswer::fromJson(a);
      // An answer counts only if its question was on a form page and it is not empty, so a
      // question left blank on the form is still asked by the engine.
      const auto attr = attrOf.find(answer.q);
      if (attr != attrOf.end() && !answer.isEmpty()) out.insert(attr->second);
    } catch (const std::exception&) {
    }
  }
  return out;
}

// The order of the checks is part of the behaviour: reading and rating come first and still work
// after the end, then unknown actions, then ended interviews, then those not started.
EngineOutcome runEngineAction(const Json& interviewRow, const Json& state, const Json& body,
                              const std::set<QString>& formAnswered) {
  Run run(interviewRow, state, formAnswered);
  const QString action = jsonString(body, "action");
  const bool started = run.out.state.is_object();
  const QString phase = started ? stateText(run.out.state, "phase") : QString();
  // The interview can be ended by its row as well as by its own state; either one closes it.
  const bool rowEnded = !interviewRow.value("ended_at", Json()).is_null();

  if (action == u"current") {
    if (!started) return run.refuse(409, "not_started");
    return run.last();
  }
  if (action == u"rate") {
    const auto rating = body.find("rating");
    if (rating == body.end() || !rating->is_number_integer() || rating->get<qint64>() < 1 || rating->get<qint64>() > 5)
      return run.refuse(400, "invalid_input");
    if (!started) return run.refuse(409, "not_started");
    // Changes the state without going through `answer`, so the kept reply stays what it was.
    run.out.state["rating"] = rating->get<qint64>();
    run.out.answer = Json{{"ok", true}};
    return std::move(run.out);
  }
  static const QStringList known{
      QStringLiteral("start"), QStringLiteral("answers"), QStringLiteral("correct"), QStringLiteral("finish_readback"),
      QStringLiteral("staff"), QStringLiteral("stop"),    QStringLiteral("finish")};
  if (!known.contains(action)) return run.refuse(400, "invalid_action");
  if (rowEnded || phase == u"ended") return run.refuse(409, "interview_ended");

  if (action == u"start") {
    // A second start repeats the last reply instead of wiping the answers.
    if (started) return run.last();
    // Round and taken both start at 0, and serving the first page makes the round 1, so that page
    // is open for answers.
    run.out.state = Json{{"round", 0},      {"taken", 0},       {"served", Json::array()}, {"answers", Json::array()},
                         {"phase", "page"}, {"urgency", "none"}};
    // Recorded before the page, so that the turns read in the order things happened.
    run.event(Json{{"event", "ai_start"}});
    return run.servePage(run.catalog.front(), 1);
  }
  if (!started) return run.refuse(409, "not_started");

  // Placed before the test for a report or an emergency, so an interview can still be closed from
  // those phases. From then on only "current" and "rate" are accepted.
  if (action == u"stop" || (action == u"staff" && jsonString(body, "op") == u"end_now")) {
    const bool staff = action == u"staff";
    run.event(Json{{"event", staff ? "staff_end" : "patient_stop"}});
    run.out.state["phase"] = "ended";
    run.out.endReason = staff ? QStringLiteral("staff") : QStringLiteral("patient");
    return run.answer(Json{{"step", "ended"}, {"reason", staff ? "staff" : "patient"}});
  }
  if (action == u"staff") {
    if (jsonString(body, "op") != u"wrap_up") return run.refuse(400, "invalid_input");
    // Wrapping up makes sense only while pages are being shown; in another phase the last reply is
    // repeated.
    if (phase != u"page") return run.last();
    run.event(Json{{"event", "staff_wrap_up"}});
    return run.readBack();
  }
  // A report or an emergency ends the questions: what is asked of them now is answered as before.
  if (phase == u"report" || phase == u"emergency") return run.last();

  if (action == u"answers" || action == u"finish") {
    const auto round = roundOfBody(body);
    const auto answers = answersOfBody(body);
    if (!round || !answers) return run.refuse(400, "invalid_input");
    // Answers are taken only in the page phase. After a wrap-up the round number still matches,
    // but the page is closed.
    const bool taken = phase == u"page" && run.take(*round, *answers);
    if (!taken) {
      // A resend of answers already taken is answered as before; a round never shown is not known.
      if (*round >= 1 && *round <= jsonInt(run.out.state, "taken")) {
        // A finish that names an older round still ends the questions: with round 1 taken and page
        // 2 on screen, it leads to the read-back without answers from page 2.
        if (action == u"finish" && phase == u"page") return run.readBack();
        return run.last();
      }
      // A finish for the current round passes even when its answers were not taken, as happens
      // when the read-back is already showing; it then gets the read-back again.
      if (action == u"answers" || *round != jsonInt(run.out.state, "round")) return run.refuse(409, "unknown_round");
    }
    if (action == u"finish") {
      // Unlike "answers", a finish serves no further page, but the answers just taken can still
      // turn out to be an emergency.
      if (auto urgent = run.urgencyOf()) return std::move(*urgent);
      return run.readBack();
    }
    return run.next();
  }
  if (action == u"correct") {
    const auto answer = body.find("answer");
    if (answer == body.end() || !answer->is_object()) return run.refuse(400, "invalid_input");
    // Parsed in full before the state is touched, so a malformed correction changes nothing.
    InterviewAnswer corrected;
    try {
      corrected = InterviewAnswer::fromJson(*answer);
    } catch (const std::exception&) {
      return run.refuse(400, "invalid_input");
    }
    Taken taken = takenOf(run.out.state);
    bool shown = false;
    // Only questions on pages already served can be corrected, including earlier rounds, which
    // `take` no longer accepts.
    for (const QString& id : servedOf(run.out.state))
      if (const InterviewPage* page = pageById(run.catalog, id))
        for (const InterviewQuestion& q : page->allQuestions()) shown = shown || q.id == corrected.q;
    if (!shown) return run.refuse(400, "unknown_question");
    taken.put(corrected);
    keepAnswers(run.out.state, taken);
    // The read-back has to be built anew because its lines show the old answer. During the
    // questions the page on screen stays, and the change takes effect when the next page is
    // chosen.
    if (phase == u"readback") return run.readBack();
    return run.last();
  }
  // finish_readback
  if (phase != u"readback") return run.refuse(409, "unknown_round");
  // Checked against the read-back as stored, so the positions match what the patient was last
  // shown.
  const auto results = lineResults(body, run.out.state.value("readback", Json::array()).size());
  const auto extra = body.find("extra");
  const auto add = body.find("add");
  if (!results || (extra != body.end() && !extra->is_string()) || (add != body.end() && !add->is_string()))
    return run.refuse(400, "invalid_input");
  const QString extraText = extra == body.end() ? QString() : QString::fromStdString(extra->get<std::string>());
  const QString addText = add == body.end() ? QString() : QString::fromStdString(add->get<std::string>());
  Json lines = Json::array();
  const Json readback = run.out.state.value("readback", Json::array());
  for (const Json& r : *results) {
    // The wording comes from the stored read-back, not from the request, so the record shows what
    // was really put to the patient.
    Json line = {{"text", readback[size_t(r["index"].get<qint64>())].value("text", Json(""))}, {"ok", r["ok"]}};
    if (r.contains("correction")) line["correction"] = r["correction"];
    if (jsonBool(r, "removed")) line["removed"] = true;
    lines.push_back(std::move(line));
  }
  // "extra" is recorded even when empty, while "add" appears only if it has words.
  Json answered = {{"phase", "answered"}, {"lines", std::move(lines)}, {"extra", extraText.trimmed()}};
  if (!addText.trimmed().isEmpty()) answered["add"] = addText.trimmed();
  // Must come before the report, which adds its own turn and hands the outcome over.
  run.out.turns.push_back({QStringLiteral("readback"), QStringLiteral("patient"), std::move(answered)});
  return run.report(*results, extraText, addText);
}

}  // namespace qiv::local_backend
