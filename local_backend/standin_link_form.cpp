// The base health form on the patient's phone: the same form, planned from
// the same catalog and the interview's own context snapshot, that the clinic's
// kiosk runs for the interview (domain/interview/base_form_session.h). The
// form's state is the interview's log: each page shown is a page turn and
// each page sent an answers turn, as the kiosk writes them, so a reload, a
// second look with the code and the clinic's own devices all see one run.
// A page that raises the urgency records it on the interview at once (its
// "urgency" event, the interview's tier, and at an emergency its end), which
// the clinic's devices take as the kiosk's own emergency.

#include "domain/interview/base_form_session.h"
#include "local_backend/interview_engine_rules.h"
#include "local_backend/standin_impl.h"

#include <QDateTime>
#include <QFile>

namespace qiv::local_backend {

namespace {

std::optional<QString> resourceText(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return QString::fromUtf8(f.readAll());
}

// The catalog the app ships, read once: the server plans with the same book.
const std::optional<InterviewCatalog>& shippedCatalog() {
  static const std::optional<InterviewCatalog> catalog = []() -> std::optional<InterviewCatalog> {
    std::map<QString, QString> raw;
    for (const char* id : InterviewCatalog::kCoreFiles) {
      const auto text = resourceText(
          QStringLiteral(":/assets/%1/%2.json").arg(QLatin1String(InterviewCatalog::kCoreFolder), QLatin1String(id)));
      if (!text) return std::nullopt;
      raw[QString::fromLatin1(id)] = *text;
    }
    const auto page = [](const char* id) {
      return resourceText(
          QStringLiteral(":/assets/%1/%2.json").arg(QLatin1String(InterviewCatalog::kPagesFolder), QLatin1String(id)));
    };
    try {
      return InterviewCatalog::parse(raw, page("next_checks"), page("since_last"));
    } catch (const InterviewCatalogError&) {
      return std::nullopt;
    }
  }();
  return catalog;
}

DateTime instantOf(const Json& row, const char* key) {
  const QDateTime at = QDateTime::fromString(jsonString(row, key), Qt::ISODateWithMs);
  return at.isValid() ? DateTime::fromQDateTime(at) : DateTime();
}

// What the form's plan reads of the interview row.
Interview interviewOf(const Json& row) {
  Interview i;
  i.id = jsonString(row, "id");
  i.patientId = jsonString(row, "patient_id");
  i.kind = fromCode<InterviewKind>(jsonString(row, "kind"));
  i.baseMode = fromCode<BaseMode>(jsonString(row, "base_mode"));
  i.channel = fromCode<InterviewChannel>(jsonString(row, "channel"));
  i.startedAt = instantOf(row, "started_at");
  i.contextSnapshot = readStoredMap(jsonString(row, "context_snapshot_json"));
  i.flags.clear();
  for (const QString& f : readStoredTextList(jsonString(row, "flags_json"))) i.flags.insert(f);
  return i;
}

// The answers of one answers turn, a later answer to a question replacing an
// earlier one; unreadable answers are left out.
AnswerMap answersOf(const Json& list) {
  AnswerMap out;
  if (!list.is_array()) return out;
  for (const Json& element : list) {
    if (!element.is_object()) continue;
    try {
      InterviewAnswer a = InterviewAnswer::fromJson(element);
      out.put(a.q, a);
    } catch (const std::exception&) {
    }
  }
  return out;
}

Json answerList(const AnswerMap& answers) {
  Json out = Json::array();
  for (const auto& [q, a] : answers.entries()) out.push_back(a.toJson());
  return out;
}

}  // namespace

StandInResponse BackendStandIn::Impl::linkForm(const QString& clinicId, const Json& interviewRow, const Json& body) {
  const auto& catalog = shippedCatalog();
  if (!catalog) return jsonResponse(503, Json{{"error", "form_unavailable"}});
  const QString interviewId = jsonString(interviewRow, "id");
  const Interview interview = interviewOf(interviewRow);
  const bool fa = interview.inPersian();

  struct Logged {
    qint64 seq;
    QString kind;
    Json payload;
  };
  std::vector<Logged> log;
  eachRow(QStringLiteral("interview_turns"), clinicId, [&](const QString&, const Json& row) {
    if (jsonString(row, "interview_id") == interviewId && !jsonBool(row, "deleted"))
      log.push_back({jsonInt(row, "seq"), jsonString(row, "kind"), readStoredMap(jsonString(row, "payload_json"))});
    return true;
  });
  std::stable_sort(log.begin(), log.end(), [](const Logged& a, const Logged& b) { return a.seq < b.seq; });
  std::vector<BaseTurn> submitted;
  for (const Logged& turn : log)
    if (turn.kind == u"answers" && !turn.payload.contains("round"))
      submitted.push_back({answersOf(turn.payload.value("answers", Json())), jsonString(turn.payload, "page")});

  // The intake on file when the interview started, as the kiosk picks it.
  std::optional<IntakeForm> intake;
  const Json snapshot = interview.contextSnapshot.value_or(Json::object());
  if (const auto intakeId = jsonOptString(snapshot, "intakeId")) {
    QList<IntakeForm> forms;
    std::optional<IntakeForm> named;
    eachRow(QStringLiteral("intake_forms"), clinicId, [&](const QString&, const Json& row) {
      if (jsonString(row, "patient_id") != interview.patientId || jsonBool(row, "deleted")) return true;
      try {
        IntakeForm form = IntakeForm::fromRemoteJson(row, std::nullopt);
        if (form.id == *intakeId) named = form;
        forms.append(std::move(form));
      } catch (const std::exception&) {
      }
      return true;
    });
    intake = BaseFormInputRules::intakeAtStart(interview, forms, named);
  }

  std::optional<BaseFormSession> session;
  try {
    session.emplace(
        BaseFormSession::replay(*catalog, BaseFormInputRules::baseFormInputsFor(interview, intake), submitted));
  } catch (const JsonShapeError&) {
    return jsonResponse(503, Json{{"error", "form_unavailable"}});
  }

  const QString now = nowIso();
  Json row = interviewRow;
  bool rowChanged = false;
  std::vector<EngineTurnWrite> turns;
  const QString action = jsonString(body, "action");
  if (action == u"answers") {
    const InterviewPage* page = session->current();
    if (!page || jsonString(body, "page") != page->id) return jsonResponse(409, Json{{"error", "unknown_page"}});
    const AnswerMap given = answersOf(body.value("answers", Json()));
    if (!AnswerRules::pageComplete(*page, given) || !AnswerRules::pageFits(*page, given))
      return jsonResponse(400, Json{{"error", "incomplete"}});
    const bool again =
        std::any_of(submitted.begin(), submitted.end(), [&](const BaseTurn& t) { return t.page == page->id; });
    const AnswerMap previous = session->answersOn(*page);
    const BaseSubmitOutcome outcome = session->submit(given);
    turns.push_back({QStringLiteral("answers"), QStringLiteral("patient"),
                     Json{{"page", page->id}, {"answers", answerList(outcome.answers)}}});
    // An answer that raised the tier, taken back: the tier stays, and staff are told.
    if (again) {
      Json back = Json::array();
      for (const QString& rule : answerRulesTakenBack(*catalog, previous, outcome.answers)) back.push_back(rule);
      if (!back.empty())
        turns.push_back({QStringLiteral("event"), QStringLiteral("system"),
                         Json{{"event", "urgency_taken_back"}, {"rules", back}}});
    }
    if (!again) {
      row["pages_used"] = jsonInt(row, "pages_used") + 1;
      rowChanged = true;
    }
    if (outcome.raisedTo) {
      Json rules = Json::array();
      for (const TrapHit& hit : outcome.hits) rules.push_back(hit.rule.id);
      turns.push_back({QStringLiteral("event"), QStringLiteral("system"),
                       Json{{"event", "urgency"}, {"tier", code(*outcome.raisedTo)}, {"rules", rules}, {"round", 0}}});
      // Another road (the tablet, the desk) may have set a higher tier: none is lowered here.
      if (int(*outcome.raisedTo) > int(fromCode<UrgencyTier>(jsonString(row, "urgency")))) {
        row["urgency"] = code(*outcome.raisedTo);
        rowChanged = true;
      }
    }
    if (outcome.step != BaseStep::page) {
      row["ended_at"] = now;
      row["end_reason"] = outcome.step == BaseStep::emergency ? "urgency" : "covered";
      if (outcome.step == BaseStep::done) {
        std::set<QString> flags = interview.flags;
        flags.insert(QStringLiteral("form_only"));
        row["flags_json"] = writeStoredTextList(std::vector<QString>(flags.begin(), flags.end()));
      }
      rowChanged = true;
    }
  } else if (action != u"current") {
    return jsonResponse(400, Json{{"error", "invalid_action"}});
  }

  Json reply;
  const UrgencyTier tier = fromCode<UrgencyTier>(jsonString(row, "urgency"));
  if (session->stopped()) {
    reply = Json{{"step", "emergency"},
                 {"title", catalog->phoneText(QStringLiteral("urgent.emergency"), fa)},
                 {"firstAid", session->firstAid() ? catalog->phoneText(*session->firstAid(), fa) : QString()}};
  } else if (const InterviewPage* page = session->current(); page && row.value("ended_at", Json()).is_null()) {
    // Each page shown is logged once before its answers, as the kiosk logs it.
    const auto lastPage = std::find_if(log.rbegin(), log.rend(), [](const Logged& t) { return t.kind == u"page"; });
    const bool answeredSince = lastPage != log.rend() && std::any_of(log.rbegin(), lastPage, [](const Logged& t) {
                                 return t.kind == u"answers";
                               });
    if (lastPage == log.rend() || jsonString(lastPage->payload, "id") != page->id || answeredSince)
      turns.push_back({QStringLiteral("page"), QStringLiteral("system"), page->toJson()});
    reply = Json{{"step", "page"},
                 {"page", page->toJson()},
                 {"index", qint64(session->index())},
                 {"count", qint64(session->pages().size())}};
  } else {
    reply = Json{{"step", "thanks"}, {"title", catalog->text(QStringLiteral("thanks.title"), fa)}};
    if (tier == UrgencyTier::today) reply["urgentToday"] = catalog->phoneText(QStringLiteral("urgent.today"), fa);
  }

  StandInCaller writer;
  writer.anon = false;
  writer.clinicId = clinicId;
  writeEngineTurns(writer, interviewRow, turns);
  if (rowChanged) {
    row["updated_at"] = now;
    writeRow(QStringLiteral("interviews"), row, QStringLiteral("UPDATE"), interviewRow);
  }
  reply["urgency"] = code(tier);
  return jsonResponse(200, Json{{"reply", reply}});
}

}  // namespace qiv::local_backend
