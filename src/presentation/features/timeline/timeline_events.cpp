/*
 * Turns one TimelineState into display rows: a Builder goes through the sources one after another,
 * asks the context whether the member may open the page behind a row, and appends a TimelineEvent
 * with title, subtitle, byline and tap. Most records give one row each; radiographs are gathered
 * by day and completed chart work by tooth, condition, day and author. The rows come out source by
 * source, not in time order. The builder only reads the state and context, and timelineEvents()
 * makes a new one for each call.
 */
#include "presentation/features/timeline/timeline_events.h"

#include "core/utils/clinic_clock.h"
#include "core/utils/json.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "data/session/member_roster.h"
#include "domain/charting/dental_constants.h"
#include "domain/entities/status_codes.h"
#include "domain/imaging/film_named_person.h"
#include "domain/ledger/ledger_kind.h"
#include "domain/prescriptions/rx_status.h"
#include "presentation/shared/visits/visit_status_visuals.h"

#include <QLocale>
#include <QMap>

namespace qiv {
namespace {

// Blank text counts as none, so callers can leave out a name or a whole byline instead of showing
// an empty isolated run.
std::optional<QString> isolatedOrNone(const std::optional<QString>& text) {
  if (!text || text->trimmed().isEmpty()) return std::nullopt;
  return isolatedText(text->trimmed());
}

QString timelineCount(int n, bool fa) {
  const QString digits = QLocale(fa ? QLocale::Persian : QLocale::English).toString(n);
  return MoneyContext(fa).localDigits(digits);
}

// Gives the order M, O, D, B, L as 0 to 4, in either letter case. Other codes share rank 5, so a
// stable sort puts them last in the order they were met.
int surfaceRank(const QString& surface) {
  static const QStringList order{QStringLiteral("M"), QStringLiteral("O"), QStringLiteral("D"), QStringLiteral("B"),
                                 QStringLiteral("L")};
  const qsizetype i = order.indexOf(surface.toUpper());
  return i < 0 ? 5 : int(i);
}

QString consentTypeLabel(ConsentType type, bool fa) {
  switch (type) {
    case ConsentType::treatment: return pick(fa, u"Treatment consent", u"رضایت درمان");
    case ConsentType::financial: return pick(fa, u"Financial agreement", u"توافق مالی");
    case ConsentType::privacy: return pick(fa, u"Privacy / data consent", u"رضایت حریم خصوصی");
    // General leaves the switch and shares the final return, which also answers a value outside
    // the enum.
    case ConsentType::general: break;
  }
  return pick(fa, u"General consent", u"رضایت عمومی");
}

QString planStatusLabel(const QString& status, bool fa) {
  const QString s = status.trimmed().toLower();
  if (s == u"proposed") return pick(fa, u"Proposed", u"پیشنهادی");
  if (s == u"accepted") return pick(fa, u"Accepted", u"پذیرفته‌شده");
  // Three spellings of the same stored status are accepted. A status that matches none of the
  // cases is shown exactly as stored.
  if (s == u"in-progress" || s == u"in_progress" || s == u"in progress")
    return pick(fa, u"In progress", u"در حال انجام");
  if (s == u"completed") return pick(fa, u"Completed", u"انجام‌شده");
  if (s == u"declined" || s == u"rejected") return pick(fa, u"Declined", u"ردشده");
  return status;
}

QString interviewKindLabel(const QString& kind, bool fa) {
  if (kind == u"newProblem") return pick(fa, u"New problem", u"مشکل تازه");
  if (kind == u"continuation") return pick(fa, u"Treatment session", u"ادامهٔ درمان");
  if (kind == u"followUp") return pick(fa, u"Post-op follow-up", u"پیگیری پس از اقدام");
  if (kind == u"recall") return pick(fa, u"Check-up", u"معاینهٔ دوره‌ای");
  // An unknown kind gives an empty string, which interviews() turns into none through text().
  return {};
}

QString outcomeLabel(VisitOutcome outcome, bool fa) {
  switch (outcome) {
    case VisitOutcome::done: return pick(fa, u"Done", u"انجام شد");
    case VisitOutcome::partial: return pick(fa, u"Partly done", u"بخشی انجام شد");
    case VisitOutcome::notDone: return pick(fa, u"Not done", u"انجام نشد");
    case VisitOutcome::noClinicalWork: break;
  }
  return pick(fa, u"No clinical work", u"بدون کار بالینی");
}

int medicationCount(const QString& json) {
  // The last argument turns exceptions off, so broken JSON gives a value that is no array and
  // counts as 0, as an object does. A prescription with damaged text still gets its row.
  const Json parsed = Json::parse(json.toStdString(), nullptr, false);
  return parsed.is_array() ? int(parsed.size()) : 0;
}

// Builds the rows with the shared rules: names, author lines, joined texts, guards.
class Builder {
 public:
  Builder(const TimelineState& s, const TimelineContext& c) : s_(s), c_(c), money_(c.fa) {}

  // A context without a may function allows every path.
  bool may(const QString& path) const { return !c_.may || c_.may(path); }
  // Asks whether the member has the right to see a page, apart from whether it can be opened here.
  // Without a permits function it gives the same answer as may(), and then a row that is shown can
  // also be tapped.
  bool permits(const QString& path) const { return c_.permits ? c_.permits(path) : may(path); }
  QString patientPath(const char* suffix) const {
    return QStringLiteral("/patients/") + c_.patientId + QString::fromLatin1(suffix);
  }
  QString join(const QList<std::optional<QString>>& parts) const { return money_.joinParts(parts); }
  std::optional<QString> text(const QString& t) const {
    return t.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(t.trimmed());
  }

  // Looks among the clinic's members first: the name of the linked provider wins, then the
  // member's display name. A member found without either gives none and the roster is not asked.
  // The roster serves only ids missing from membersByUser, and only its actors of kind member with
  // a name that is not blank.
  std::optional<QString> nameOf(const std::optional<QString>& userId) const {
    if (!userId) return std::nullopt;
    if (const auto it = s_.membersByUser.constFind(*userId); it != s_.membersByUser.constEnd()) {
      if (it->providerId) {
        const QString provider = s_.providerNames.value(*it->providerId).trimmed();
        if (!provider.isEmpty()) return provider;
      }
      if (it->displayName && !it->displayName->trimmed().isEmpty()) return it->displayName->trimmed();
      return std::nullopt;
    }
    if (!c_.roster) return std::nullopt;
    const AuditActor actor = c_.roster->actorOf(userId);
    if (actor.kind != AuditActorKind::member || !actor.name || actor.name->trimmed().isEmpty()) return std::nullopt;
    return actor.name->trimmed();
  }
  std::optional<QString> authorLine(const char16_t* en, const char16_t* fa,
                                    const std::optional<QString>& userId) const {
    // Without a name the whole line is dropped, so a row never ends in "Recorded by" with nobody
    // after it.
    const auto name = isolatedOrNone(nameOf(userId));
    if (!name) return std::nullopt;
    // "Authored by Sara" / "ثبت‌کننده: سارا": the name follows its words, no list separator between.
    return pick(c_.fa, en, fa) + (c_.fa ? QStringLiteral(": ") : QStringLiteral(" ")) + *name;
  }
  std::optional<QString> authored(const std::optional<QString>& userId) const {
    return authorLine(u"Authored by", u"ثبت‌کننده", userId);
  }
  std::optional<QString> recorded(const std::optional<QString>& userId) const {
    return authorLine(u"Recorded by", u"ثبت‌کننده", userId);
  }
  TimelineTap go(const QString& path) const { return TimelineTap{TimelineTap::Kind::path, path, {}}; }

  // Appends to out_ without clearing it, so it is meant to run once per builder; a second run
  // would list the rows twice.
  QList<TimelineEvent> build() {
    appointments();
    notes();
    prescriptions();
    radiographs();
    perio();
    chartWork();
    plans();
    consents();
    forms();
    intake();
    interviews();
    wrapups();
    documents();
    ledger();
    messages();
    consults();
    return out_;
  }

 private:
  // Returns a reference into out_ that the next append may invalidate, so each caller finishes its
  // row before it adds another. The source prefix keeps equal ids of different sources apart: note
  // 42 becomes "note:42" and plan 42 becomes "plan:42".
  TimelineEvent& add(const QString& source, const QString& id, const DateTime& at, TimelineGlyph glyph,
                     TimelineCategory category) {
    TimelineEvent e;
    e.key = source + u':' + id;
    e.at = at;
    e.glyph = glyph;
    e.category = category;
    out_.append(e);
    return out_.last();
  }

  void appointments() {
    const bool fa = c_.fa;
    // Unlike most sources, visits are listed even when the schedule may not be opened; only their
    // tap is left out.
    const bool open = may(QStringLiteral("/schedule"));
    for (const Appointment& a : s_.appointments) {
      QString status = VisitStatus::normalize(a.visitStatus);
      // A visit status of scheduled says nothing about how the booking ended, so the appointment's
      // own status decides then. With visitStatus scheduled and status cancelled the row reads as
      // cancelled and is muted.
      if (status == VisitStatus::scheduled) status = VisitStatus::normalize(a.status);
      const bool cancelled = status == VisitStatus::cancelled;
      const bool noShow = status == VisitStatus::noShow;
      auto& e = add(QStringLiteral("appointment"), a.id, a.startTime, TimelineGlyph::visit, TimelineCategory::clinical);
      e.muted = cancelled || noShow;
      // The status is handed on only for cancelled and no-show visits; other rows show it in the
      // title alone.
      if (e.muted) e.visitStatus = status;
      e.title = join({pick(fa, u"Visit", u"ویزیت"), VisitStatusVisuals::label(fa, status)});
      const DateTime wall = ClinicClock::wall(a.startTime);
      const QLocale locale = fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English);
      const QString time = money_.localDigits(locale.toString(QTime(wall.hour(), wall.minute()), QLocale::ShortFormat));
      const QString chair = ClinicConfig::instance().chairLabel(a.operatoryId, fa);
      std::optional<QString> provider;
      // A provider id without a known name looks up an empty string, which isolatedOrNone() makes
      // none.
      if (a.providerId) provider = isolatedOrNone(s_.providerNames.value(*a.providerId));
      e.subtitle = join({time, isolatedOrNone(chair), provider});
      if (const auto name = isolatedOrNone(nameOf(a.createdBy)))
        e.byline = (fa ? QString::fromUtf16(u"نوبت‌دهی توسط ") : QStringLiteral("Booked by ")) + *name;
      // The tap carries the appointment's id only where an appointment screen exists; otherwise it
      // leads to the schedule page.
      if (open)
        e.tap = c_.canOpenAppointments ? TimelineTap{TimelineTap::Kind::appointment, {}, a.id}
                                       : go(QStringLiteral("/schedule"));
    }
  }

  void notes() {
    if (!may(patientPath("/notes"))) return;
    for (const ClinicalNote& n : s_.notes) {
      auto& e = add(QStringLiteral("note"), n.id, n.date, TimelineGlyph::note, TimelineCategory::clinical);
      e.title = pick(c_.fa, u"Clinical note", u"یادداشت بالینی");
      // The first part that is not blank becomes the subtitle, with the assessment before the
      // subjective, objective and plan parts. A note with only a plan shows the plan.
      for (const QString* t : {&n.assessment, &n.subjective, &n.objective, &n.plan}) {
        if (t->trimmed().isEmpty()) continue;
        e.subtitle = t->trimmed();
        break;
      }
      // The subtitle is the note's own words and not a label in the page's language, so it is
      // marked to take its own direction. The other rows with typed text do the same.
      e.ownDirection = true;
      e.byline = authored(n.createdBy);
      e.tap = TimelineTap{TimelineTap::Kind::note, {}, n.id};
    }
  }

  void prescriptions() {
    const QString path = patientPath("/prescriptions");
    if (!may(path)) return;
    const bool fa = c_.fa;
    for (const Prescription& p : s_.prescriptions) {
      // Everything that does not normalize to signed is titled Draft.
      const bool isSigned = RxStatus::normalize(p.status) == u"signed";
      auto& e = add(QStringLiteral("rx"), p.id, p.date, TimelineGlyph::medication, TimelineCategory::clinical);
      e.title = join({pick(fa, u"Prescription", u"نسخه"),
                      isSigned ? pick(fa, u"Signed", u"امضاشده") : pick(fa, u"Draft", u"پیش‌نویس")});
      const int n = medicationCount(p.medicationsJson);
      // English needs the singular for exactly 1, and 0 takes the plural; the Persian wording is
      // the same for every count.
      e.subtitle =
          fa ? timelineCount(n, true) + QString::fromUtf16(u" دارو")
             : (n == 1 ? QStringLiteral("1 medication") : timelineCount(n, false) + QStringLiteral(" medications"));
      // A signed prescription names its doctor. If the doctor's name is blank, or it is still a
      // draft, the byline falls back to whoever created it.
      if (isSigned && !p.doctorName.trimmed().isEmpty())
        e.byline = pick(fa, u"Signed by", u"امضاکننده") + money_.sep() + isolatedText(p.doctorName.trimmed());
      else e.byline = authored(p.createdBy);
      e.tap = go(path);
    }
  }

  void radiographs() {
    // A member who may see the films sees their rows, tapped open once this build has the films page.
    const QString path = patientPath("/radiology");
    if (!permits(path)) return;
    const bool open = may(path);
    const bool fa = c_.fa;
    // Keeps the days in the order the films first mention them, while the map holds the films of
    // each day. Iterating the map alone would put the rows in date order instead.
    QList<DateTime> days;
    QMap<qint64, QList<Radiograph>> byDay;
    for (const Radiograph& r : s_.radiographs) {
      // Films that give the same clinic day share one row.
      const DateTime day = ClinicClock::today(r.captureDate);
      if (!days.contains(day)) days.append(day);
      byDay[day.millisecondsSinceEpoch()].append(r);
    }
    for (const DateTime& day : days) {
      QList<Radiograph> films = byDay.value(day.millisecondsSinceEpoch());
      // Oldest first, so last() is the newest film and dates the row. Films taken at 09:00 and
      // 11:30 on one day give a single row at 11:30 titled "2 radiographs". A day is listed only
      // together with a film, so the list is never empty here.
      std::stable_sort(films.begin(), films.end(),
                       [](const Radiograph& a, const Radiograph& b) { return b.captureDate.isAfter(a.captureDate); });
      // The key comes from the day and not from a film, so it stays the same when another film of
      // that day arrives.
      auto& e = add(QStringLiteral("radiographs"), QString::number(day.millisecondsSinceEpoch()),
                    films.last().captureDate, TimelineGlyph::radiograph, TimelineCategory::clinical);
      const int n = int(films.size());
      e.title = n == 1
                    ? pick(fa, u"Radiograph", u"رادیوگرافی")
                    : timelineCount(n, fa) + (fa ? QString::fromUtf16(u" رادیوگرافی") : QStringLiteral(" radiographs"));
      QList<std::optional<QString>> parts;
      QStringList labels;
      QStringList named;
      bool analysed = false;
      for (const Radiograph& r : films) {
        const QString label = radiographTypeLabel(r.type, fa);
        // Each type is named once however many films have it, in order of capture. The marks for
        // named persons below are not merged, so two such films give two marks.
        if (!labels.contains(label)) labels.append(label);
        // One film with findings that are not blank marks the whole day as analysed.
        analysed = analysed || (r.aiFindings && !r.aiFindings->trimmed().isEmpty());
        // A film filed over another person's name in its file says whose.
        if (const auto person = FilmNamedPerson::decode(r.namedInFile)) named.append(person->markText(fa));
      }
      for (const QString& l : labels) parts.append(l);
      if (analysed) parts.append(pick(fa, u"AI analyzed", u"تحلیل‌شده با هوش مصنوعی"));
      for (const QString& n : named) parts.append(n);
      e.subtitle = join(parts);
      if (open) e.tap = go(path);
    }
  }

  // As with radiographs, permits() decides whether the exams are listed and may() whether a tap
  // opens them.
  void perio() {
    const QString path = patientPath("/perio");
    if (!permits(path)) return;
    const bool open = may(path);
    for (const PerioExam& x : s_.perioExams) {
      auto& e = add(QStringLiteral("perio"), x.id, x.dateRecorded, TimelineGlyph::perio, TimelineCategory::clinical);
      e.title = pick(c_.fa, u"Perio exam", u"معاینهٔ پریو");
      e.byline = authored(x.createdBy);
      if (open) e.tap = go(path);
    }
  }

  void chartWork() {
    const QString path = patientPath("/chart");
    if (!may(path)) return;
    const bool fa = c_.fa;
    for (const CompletedWork& work : groupCompletedWork(s_.chartRecords)) {
      // Groups are never empty and are sorted by time, so first and last are the earliest and
      // latest record. The earliest gives the key, tooth, condition and author; the latest gives
      // the row its time.
      const ClinicalRecord& first = work.records.first();
      auto& e = add(QStringLiteral("chart"), first.id, work.records.last().effectiveAt(), TimelineGlyph::chartWork,
                    TimelineCategory::clinical);
      e.title = conditionLabel(fa, first.conditionCode);
      std::optional<QString> surfaces;
      // A record for the whole tooth covers the single surfaces, so none are listed then. Records
      // without a surface id also leave this part out.
      if (!work.whole()) {
        QStringList names;
        for (const QString& s : work.surfaces()) names.append(surfaceLabel(fa, first.toothNumber, s));
        if (!names.isEmpty()) surfaces = names.join(fa ? QString::fromUtf16(u"، ") : QStringLiteral(", "));
      }
      e.subtitle =
          join({pick(fa, u"Tooth ", u"دندان ") + DentalConstants::toothLabel(first.toothNumber, c_.numbering, fa),
                surfaces, pick(fa, u"Completed", u"انجام‌شده")});
      e.byline = authored(first.createdBy);
      e.tap = go(path);
    }
  }

  void plans() {
    const bool fa = c_.fa;
    for (const TreatmentPlan& p : s_.plans) {
      // The path holds the plan's id, so access is asked plan by plan, and a refusal skips that
      // plan without ending the loop. Interviews, wrap-ups and consults work the same way.
      const QString path = patientPath("/treatment-plans/") + p.id;
      if (!may(path)) continue;
      auto& e = add(QStringLiteral("plan"), p.id, p.planDate, TimelineGlyph::plan, TimelineCategory::clinical);
      e.tint = TimelineTint::accent;
      e.title = join({pick(fa, u"Treatment plan", u"طرح درمان"), planStatusLabel(p.status, fa)});
      // An estimate that is not above a default Money leaves the row without an amount.
      if (p.totalEstimate > Money()) e.subtitle = money_.money(p.totalEstimate, 2);
      e.byline = authored(p.createdBy);
      e.tap = go(path);
    }
  }

  void consents() {
    const QString path = patientPath("/consents");
    if (!may(path)) return;
    const bool fa = c_.fa;
    for (const Consent& c : s_.consents) {
      // A consent stands at its signing time, or at its creation while it has none, so signing
      // moves its row. Forms and intake forms are dated the same way.
      auto& e = add(QStringLiteral("consent"), c.id, c.signedAt.value_or(c.createdAt), TimelineGlyph::consent,
                    TimelineCategory::paperwork);
      e.title = join({consentTypeLabel(c.type, fa), c.status == u"signed" ? pick(fa, u"Signed", u"امضا شده")
                                                                          : pick(fa, u"Draft", u"پیش‌نویس")});
      e.subtitle = c.customTitle().value_or(QString());
      e.ownDirection = true;
      e.byline = recorded(c.createdBy);
      e.tap = go(path);
    }
  }

  void forms() {
    const QString path = patientPath("/forms");
    if (!may(path)) return;
    const bool fa = c_.fa;
    for (const FormSubmission& f : s_.forms) {
      const bool completed = f.status == u"completed";
      auto& e = add(QStringLiteral("form"), f.id, f.signedAt.value_or(f.createdAt), TimelineGlyph::form,
                    TimelineCategory::paperwork);
      e.title = fa ? f.titleFa : f.titleEn;
      e.subtitle = completed ? pick(fa, u"Signed", u"امضاشده") : pick(fa, u"Draft", u"پیش‌نویس");
      e.byline = recorded(f.createdBy);
      // Only a completed form opens in the form screen, and only where there is one; drafts and
      // the rest lead to the patient's forms page.
      e.tap = completed && c_.canOpenForms ? TimelineTap{TimelineTap::Kind::form, {}, f.id} : go(path);
    }
  }

  void intake() {
    const QString path = patientPath("/intake");
    if (!may(path)) return;
    const bool fa = c_.fa;
    for (const IntakeForm& f : s_.intakeForms) {
      auto& e = add(QStringLiteral("intake"), f.id, f.signedAt.value_or(f.createdAt), TimelineGlyph::intake,
                    TimelineCategory::paperwork);
      e.title = pick(fa, u"Intake form", u"فرم پذیرش");
      e.subtitle = join({f.status == u"completed" ? pick(fa, u"Completed", u"انجام‌شده")
                                                  : pick(fa, u"Draft", u"پیش‌نویس"),
                         isolatedOrNone(f.signerName)});
      e.byline = recorded(f.createdBy);
      e.tap = go(path);
    }
  }

  void interviews() {
    for (const TimelineInterview& i : s_.interviews) {
      const QString path = QStringLiteral("/interviews/") + i.id;
      if (!may(path)) continue;
      auto& e =
          add(QStringLiteral("interview"), i.id, i.startedAt, TimelineGlyph::interview, TimelineCategory::clinical);
      // An urgent interview is told apart by its tint alone; the wording of the title stays the
      // same.
      e.tint = i.urgent ? TimelineTint::warning : TimelineTint::brand;
      e.title = pick(c_.fa, u"Pre-visit interview", u"مصاحبهٔ پیش از ویزیت");
      e.subtitle = join({text(interviewKindLabel(i.kind, c_.fa)), text(i.badge)});
      e.tap = go(path);
    }
  }

  void wrapups() {
    const bool fa = c_.fa;
    for (const VisitRecord& r : s_.visitRecords) {
      // Records marked deleted stay in the delivered list and are dropped here, before access is
      // asked.
      if (r.deleted) continue;
      const QString path = patientPath("/wrapup/") + r.id;
      if (!may(path)) continue;
      const bool isSigned = r.status == u"signed";
      auto& e = add(QStringLiteral("wrapup"), r.id, r.occurredAt,
                    isSigned ? TimelineGlyph::wrapupSigned : TimelineGlyph::wrapupDraft, TimelineCategory::clinical);
      e.title = r.kind == VisitRecordKind::between ? pick(fa, u"Between visits", u"بین دو ویزیت")
                                                   : pick(fa, u"Visit wrap-up", u"جمع‌بندی ویزیت");
      // The parts run from state to content. An unsigned late record with a partial outcome gives
      // Draft, Late entry, Partly done and then the summary; a signed one has no Draft.
      QList<std::optional<QString>> parts;
      if (!isSigned) parts.append(pick(fa, u"Draft", u"پیش‌نویس"));
      if (r.late) parts.append(pick(fa, u"Late entry", u"ثبت دیرهنگام"));
      if (r.outcome) parts.append(outcomeLabel(*r.outcome, fa));
      parts.append(text(r.summary));
      e.subtitle = join(parts);
      // Without a summary the subtitle holds only labels in the page's language, so it keeps the
      // page's direction.
      e.ownDirection = !r.summary.trimmed().isEmpty();
      // A signed record names its signer only. If that name cannot be found the byline is left out
      // and does not fall back to the author.
      e.byline = isSigned ? authorLine(u"Signed by", u"امضاکننده", r.signedBy) : authored(r.createdBy);
      e.tap = go(path);
    }
  }

  void documents() {
    const QString path = patientPath("/documents");
    if (!may(path)) return;
    for (const PatientDocument& d : s_.documents) {
      if (d.title == u"__avatar__") continue;  // the patient's photo
      auto& e =
          add(QStringLiteral("document"), d.id, d.createdAt, TimelineGlyph::document, TimelineCategory::paperwork);
      e.tint = TimelineTint::secondaryInk;
      e.title = pick(c_.fa, u"Document", u"سند");
      // Blankness is tested on the trimmed title, but a title that passes is shown as stored.
      e.subtitle = d.title.trimmed().isEmpty() ? d.fileName : d.title;
      e.ownDirection = true;
      e.byline = recorded(d.createdBy);
      e.tap = go(path);
    }
  }

  void ledger() {
    const QString path = patientPath("/ledger");
    if (!may(path)) return;
    const bool fa = c_.fa;
    // A reversal's id is "rev-" followed by the id of the entry it reverses, so "rev-a7" marks
    // "a7". This takes a pass of its own because the reversal may stand before or after its entry
    // in the list. Both keep their rows; the reversed one is muted.
    QSet<QString> reversed;
    for (const LedgerEntry& l : s_.ledger)
      if (l.id.startsWith(u"rev-")) reversed.insert(l.id.mid(4));
    for (const LedgerEntry& l : s_.ledger) {
      const bool isReversed = reversed.contains(l.id);
      const LedgerKind kind = ledgerKindOf(l);
      auto& e = add(QStringLiteral("ledger"), l.id, l.date, TimelineGlyph::ledger, TimelineCategory::billing);
      e.tint = isReversed ? TimelineTint::mutedInk : TimelineTint::accent;
      e.muted = isReversed;
      // Payment requests carry the kind payment, and only the "pr-" at the start of the id tells
      // them from payments received.
      const QString label = kind == LedgerKind::payment && l.id.startsWith(u"pr-")
                                ? pick(fa, u"Payment request", u"درخواست پرداخت")
                                : ledgerKindLabel(kind, fa);
      // The title shows the size without its sign, so -250 reads as 250 and the label has to tell
      // the kind of entry.
      const Money amount = l.amount.isNegative() ? -l.amount : l.amount;
      std::optional<QString> mark;
      if (isReversed) mark = pick(fa, u"Reversed", u"برگشت‌خورده");
      e.title = join({label, money_.money(amount.toReal(), 2), mark});
      e.subtitle = l.description;
      e.ownDirection = true;
      e.byline = recorded(l.createdBy);
      e.tap = go(path);
    }
  }

  void messages() {
    const QString path = patientPath("/communications");
    if (!may(path)) return;
    const bool fa = c_.fa;
    for (const TimelineMessage& m : s_.communications) {
      // Starts as a notification, and this stays for a channel that is none of email, telegram and
      // sms.
      TimelineGlyph glyph = TimelineGlyph::notification;
      QString channel = pick(fa, u"Notification", u"اعلان");
      if (m.channel == u"email") glyph = TimelineGlyph::email, channel = pick(fa, u"Email", u"ایمیل");
      else if (m.channel == u"telegram") glyph = TimelineGlyph::telegram, channel = pick(fa, u"Telegram", u"تلگرام");
      else if (m.channel == u"sms") glyph = TimelineGlyph::sms, channel = pick(fa, u"SMS", u"پیامک");
      // Only the exact status "failed" changes the wording and tint; other statuses read as Sent.
      const bool failed = m.status == u"failed";
      auto& e = add(QStringLiteral("message"), m.id, m.sentAt, glyph, TimelineCategory::messages);
      e.tint = failed ? TimelineTint::warning : TimelineTint::secondaryInk;
      e.title = join({channel, failed ? pick(fa, u"Failed", u"ناموفق") : pick(fa, u"Sent", u"ارسال شد")});
      e.subtitle = m.subject;
      e.ownDirection = true;
      e.byline = recorded(m.createdBy);
      e.tap = go(path);
    }
  }

  void consults() {
    for (const PathologyCase& p : s_.pathologyCases) {
      const QString path = QStringLiteral("/pathology/result/") + p.id;
      if (!may(path)) continue;
      auto& e =
          add(QStringLiteral("pathology"), p.id, p.createdAt, TimelineGlyph::pathology, TimelineCategory::clinical);
      e.title = pick(c_.fa, u"AI pathology consult", u"مشاوره پاتولوژی هوش مصنوعی");
      // The consult's first line of answer stands for its headline.
      const QString answer = p.resultText.value_or(p.reasonForStudy.value_or(QString()));
      // Empty lines at the start are skipped, so an answer that begins with two line breaks still
      // gives its first line of text. Without a result the reason for the study is used.
      e.subtitle = timelineClip(answer.section(u'\n', 0, 0, QString::SectionSkipEmpty));
      e.ownDirection = true;
      e.tap = go(path);
    }
    for (const EtiologyCase& x : s_.etiologyCases) {
      const QString path = QStringLiteral("/etiology/result/") + x.id;
      if (!may(path)) continue;
      auto& e = add(QStringLiteral("etiology"), x.id, x.createdAt, TimelineGlyph::etiology, TimelineCategory::clinical);
      e.title = pick(c_.fa, u"AI etiology consult", u"مشاوره علت‌شناسی هوش مصنوعی");
      e.subtitle = timelineClip(x.presentingComplaint);
      e.ownDirection = true;
      e.tap = go(path);
    }
  }

  // References, so the state and context must outlive the builder.
  const TimelineState& s_;
  const TimelineContext& c_;
  MoneyContext money_;
  QList<TimelineEvent> out_;
};

}  // namespace

// Lists each surface once, ignoring case and keeping the first spelling, then orders them by
// surfaceRank(). Records with "d", "M" and "D" give "M", "d". Blank ids and WHOLE name no single
// surface and are left out.
QStringList CompletedWork::surfaces() const {
  QStringList taken;
  for (const ClinicalRecord& r : records) {
    const QString s = r.surfaceId.trimmed();
    if (s.isEmpty() || s.toUpper() == u"WHOLE") continue;
    if (std::any_of(taken.begin(), taken.end(),
                    [&](const QString& t) { return t.compare(s, Qt::CaseInsensitive) == 0; }))
      continue;
    taken.append(s);
  }
  std::stable_sort(taken.begin(), taken.end(),
                   [](const QString& a, const QString& b) { return surfaceRank(a) < surfaceRank(b); });
  return taken;
}

bool CompletedWork::whole() const {
  return std::any_of(records.begin(), records.end(),
                     [](const ClinicalRecord& r) { return r.surfaceId.trimmed().toUpper() == u"WHOLE"; });
}

// Gathers completed records that share tooth, condition, clinic day and author, so three surfaces
// of one filling charted together become one row. Groups keep the order in which their first
// record came. Records that are not completed, or whose condition is MISSING, are passed over.
QList<CompletedWork> groupCompletedWork(const QList<ClinicalRecord>& records) {
  QList<CompletedWork> groups;
  QList<QString> keys;
  for (const ClinicalRecord& r : records) {
    if (ToothStatus::normalize(r.status) != ToothStatus::completed || r.conditionCode == u"MISSING") continue;
    // The "u" before an author's id keeps a user whose id is "-" apart from a record without an
    // author.
    const QString key = QString::number(r.toothNumber) + u'|' + r.conditionCode + u'|' +
                        QString::number(ClinicClock::today(r.effectiveAt()).millisecondsSinceEpoch()) + u'|' +
                        (r.createdBy ? u'u' + *r.createdBy : QStringLiteral("-"));
    // keys and groups grow together, so an index in one is the index in the other.
    const qsizetype at = keys.indexOf(key);
    if (at < 0) {
      keys.append(key);
      groups.append(CompletedWork{{r}});
    } else {
      groups[at].records.append(r);
    }
  }
  for (CompletedWork& g : groups)
    std::stable_sort(g.records.begin(), g.records.end(), [](const ClinicalRecord& a, const ClinicalRecord& b) {
      const DateTime x = a.effectiveAt(), y = b.effectiveAt();
      // Records of the same moment are ordered by id, so the first record, and with it the row's
      // key, does not depend on the order of delivery.
      if (!x.isAfter(y) && !y.isAfter(x)) return a.id < b.id;
      return y.isAfter(x);
    });
  return groups;
}

QList<TimelineEvent> timelineEvents(const TimelineState& state, const TimelineContext& context) {
  return Builder(state, context).build();
}

QString timelineCategoryLabel(TimelineCategory category, bool fa) {
  switch (category) {
    case TimelineCategory::clinical: return pick(fa, u"Clinical", u"بالینی");
    case TimelineCategory::billing: return pick(fa, u"Billing", u"مالی");
    case TimelineCategory::paperwork: return pick(fa, u"Paperwork", u"مدارک");
    case TimelineCategory::messages: break;
  }
  return pick(fa, u"Messages", u"پیام‌ها");
}

QString timelineClip(const QString& text) {
  // Line breaks become spaces first, so the clip fits on one line and they count toward the limit.
  QString one = QString(text).replace(u'\n', u' ').trimmed();
  if (one.size() <= 90) return one;
  // Trimmed again after the cut so no space stands before the ellipsis. The result has at most 91
  // characters, the ellipsis included.
  return one.left(90).trimmed() + QString::fromUtf16(u"…");
}

}  // namespace qiv
