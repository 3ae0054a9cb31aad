/*
 * Reads one film by asking the model the same question kPasses times and voting on the answers.
 * analyze builds the prompt once and readPasses starts the passes; each runs analyzeOnce, which
 * sends the film through the proxy with retries under one time limit and hands the reply to
 * parseFindings. mergeConsensus then joins the lists into one, sorted by tooth, provided enough
 * passes succeeded for a quorum; otherwise the last failure is thrown.
 */
#include "data/ai/radiograph_ai_reader.h"

#include "core/utils/app_logger.h"
#include "core/utils/completer.h"
#include "core/utils/detached_task.h"
#include "core/utils/image_mime.h"
#include "core/utils/text_helpers.h"
#include "data/ai/ai_proxy_client.h"
#include "data/sync/sync_timers.h"
#include "domain/ai/model_answer.h"
#include "domain/charting/dental_constants.h"

#include <QElapsedTimer>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <variant>

namespace qiv {
namespace {

const QString kReaderTag = QStringLiteral("RadiographAI");

AiAnalysisException unreadableReply() {
  return AiAnalysisException(AiErrorKind::unknown, QStringLiteral("The AI reply could not be read."));
}

// A number, or a text that reads as one once trimmed.
std::optional<double> numberOf(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (!value.is_string()) return std::nullopt;
  bool ok = false;
  // Text such as "16" or " 0.8 " passes, "16a" does not. "nan" and "inf" also convert, so each
  // caller deals with them itself.
  const double n = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
  return ok ? std::optional<double>(n) : std::nullopt;
}

// All four parts must be finite numbers, or there is no box at all. The size is tested before
// clamping; x -0.1, y 0.2, w 0.3, h 1.4 becomes 0, 0.2, 0.3, 1.
std::optional<AiBox> boxOf(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  double parts[4];
  const char* keys[] = {"x", "y", "w", "h"};
  for (int i = 0; i < 4; ++i) {
    const std::optional<double> n = numberOf(value.value(keys[i], Json()));
    if (!n || !std::isfinite(*n)) return std::nullopt;
    parts[i] = *n;
  }
  if (parts[2] <= 0 || parts[3] <= 0) return std::nullopt;
  const auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
  return AiBox{unit(parts[0]), unit(parts[1]), unit(parts[2]), unit(parts[3])};
}

AiAnalysisException truncatedReply() {
  return AiAnalysisException(AiErrorKind::unknown, QStringLiteral("The AI answer was cut off. Please try again."));
}

// The highest tooth number of the chart's lists is two digits.
constexpr double kToothNumberLimit = 100;

bool isCaries(const AiFinding& f) { return f.condition == u"CARIES"; }

// Caries on one tooth is one finding whatever its surface.
QString voteKey(const AiFinding& f) {
  // A CARIES on 16 with surface M and another with D both give "16|CARIES" and pool their votes,
  // while COMPOSITE on M and on O of one tooth are counted apart.
  if (isCaries(f)) return QString::number(f.tooth) + QStringLiteral("|CARIES");
  return QString::number(f.tooth) + u'|' + f.condition + u'|' + f.surface;
}

// A finding without confidence ranks below even one of 0, as parsed confidences lie between 0 and
// 1.
double rankOf(const AiFinding& f) { return f.confidence.value_or(-1); }

struct PassTimedOut {};

}  // namespace

ProxyRadiographAiService::ProxyRadiographAiService(AiProxyClient& proxy, std::shared_ptr<SyncTimers> timers,
                                                   AiPause pause)
    : proxy_(proxy), timers_(std::move(timers)), pause_(std::move(pause)) {
  if (!timers_) timers_ = std::make_shared<QtSyncTimers>();
}

// The reply shape spelled out here is what parseFindings reads: a key, surface letter or severity
// word changed in the text must be changed there too, or its values are lost. Condition codes must
// likewise be known to DentalConstants. The text is built on the first call, and the reference
// stays valid for the life of the program.
const QString& ProxyRadiographAiService::instruction() {
  static const QString text = QString::fromUtf8(
      u8R"qiv(You are an expert dental radiologist AI. Analyze this dental radiograph and
identify visible findings PER TOOTH. Pay particular attention to detecting and
reporting these three pathologies:
  • CARIES — a RADIOLUCENCY (darker than the surrounding tooth) that interrupts
    the normal outline. Search all four places it hides, in this order:
      1. each proximal CONTACT area — the classic notch/triangle just below the
         contact point, apex pointing toward the pulp;
      2. beneath the enamel on an OCCLUSAL surface;
      3. at or below the CEJ on an exposed ROOT surface or in an open furcation
         (root/cervical caries) — this is NOT on a crown surface;
      4. at the MARGIN of an existing restoration (secondary/recurrent caries).
    Give the surface + a depth severity for a crown lesion.
  • BONE_LOSS — alveolar/periodontal bone loss around a tooth (grade the extent:
    mild ≈ up to ~15% / early crestal, moderate ≈ 15–30%, severe ≈ >30% of root
    length). Report it on the most affected tooth.
  • PERIAPICAL — periapical radiolucency / apical lesion at a root apex (grade by
    lesion size: mild = small/early, moderate, severe = large). A periapical
    lesion has a CAUSE — the pulp died of something. Whenever you report one on a
    tooth that is NOT root-treated, examine that same tooth for caries, a deep or
    failing restoration, or a fracture, and report what you find.
Also report visible restorations/conditions: COMPOSITE, AMALGAM, CROWN, RCT,
IMPLANT, MISSING, BRIDGE, FRACTURE.

For EACH finding also give a normalized bounding box ("box") locating it on the
image so it can be highlighted: x,y = the top-left corner, w,h = width,height,
each a fraction 0..1 of the image's width/height. Use null only if you truly
cannot localize it.

Respond ONLY with JSON of this exact shape:
{"findings":[{"tooth":<FDI tooth number, integer 11-48 (permanent) or 51-85 (primary)>,
"condition":<one of "CARIES","BONE_LOSS","PERIAPICAL","COMPOSITE","AMALGAM","CROWN","RCT","IMPLANT","MISSING","BRIDGE","FRACTURE">,
"surface":<one of "M","D","O","B","L" or null (use null for BONE_LOSS/PERIAPICAL/whole-tooth, AND for root/cervical caries — those are not on a crown surface, so say "root caries" in "note" rather than forcing a letter)>,
"severity":<one of "mild","moderate","severe" for CARIES/BONE_LOSS/PERIAPICAL, else null>,
"confidence":<number 0..1>,
"box":<{"x":0..1,"y":0..1,"w":0..1,"h":0..1} normalized to the image, or null>,
"note":<short string>}]}
FIELD OF VIEW — respect what the film actually shows (use the image type given in
the patient context if present; otherwise infer it from the image first):
  • A PERIAPICAL or BITEWING shows only a few adjacent teeth — report ONLY teeth
    clearly visible on the film and never invent teeth outside it.
  • A PANORAMIC (OPG) shows the whole dentition (both arches).

ACCURACY OVER COMPLETENESS — here a false finding is worse than a missed one:
  • Report a finding ONLY when you can actually see it on THIS image. Do not
    assume a tooth is restored, carious, or diseased because it is common; most
    teeth on a typical film have NO finding. Returning few or zero findings is
    correct and expected for a healthy or unremarkable film.
  • Do NOT label a tooth COMPOSITE / AMALGAM / CROWN / RCT unless a restoration
    is actually visible on it.
  • The patient context (if present) gives only the film type, the teeth in
    view and demographics — it is NEVER a list of expected findings. Report
    only what THIS image shows.
  • Still don't miss real pathology: when a tooth IS root-treated, crowned or
    heavily restored, check its apex for PERIAPICAL and its crest for BONE_LOSS.

KNOWN TRAPS — these are the three mistakes THIS system measurably makes on
healthy films (each was the majority of its false positives on a ground-truth
control set), so check yourself against them before reporting:
  • LOWER ANTERIOR BONE LOSS ON A PANORAMIC. On a panoramic the anterior
    mandible (31/41/32/42) is crossed by the cervical-spine shadow and sits at
    the edge of the focal trough, so the crest there routinely LOOKS reduced on
    a perfectly normal film. Report BONE_LOSS there on a panoramic only when the
    defect is unmistakable AND clearly worse than the neighbouring teeth. On a
    periapical of the same region, judge it normally — the artifact is specific
    to panoramics.
  • IMPACTED THIRD MOLAR ⇒ CARIES ON THE SECOND MOLAR. A mesioangular or
    horizontally impacted 8 is strongly associated with distal caries on the
    adjacent 7 in teaching, and that association — not the image — is what
    drives this system's SINGLE MOST COMMON false positive: a phantom distal
    caries on a 37/47 whose only real basis is the impacted 8 beside it. It is
    at its STRONGEST on a periapical/IOPA framed on the impacted 8, where the 8's
    crown superimposes on exactly the distal-cervical zone of the 7. Two
    artifacts imitate a cavity there and neither is caries: the SUPERIMPOSITION
    of the 8's crown on the 7 (two structures on one 2-D projection read as a
    dark zone) and CERVICAL BURNOUT at the neck. ONE discriminator settles it —
    the border. The mimic has no wall of its own: superimposition darkness TRACKS
    the 8's crown outline (trace that outline across the 7 — the "lesion" edge
    follows it), and burnout fades smoothly into sound tooth. TRUE caries breaks
    the 7's own enamel/dentin surface with a defined cavity wall that stays
    visible INDEPENDENT of the 8's crossing outline. So: report CARIES on the 7
    ONLY when you can point to that independent, tooth-breaking cavity wall on
    THIS film — an impacted 8 beside it is never on its own sufficient, and a
    diffuse contour-following shadow with the 7's outline intact through it is
    not a lesion. When that independent wall IS present, a genuine lesion here is
    usually cervical (at or just below the CEJ), so do not then dismiss it for
    sitting below the crown.
  • CARIES MIMICS. Cervical burnout (the dark band at the neck of a tooth
    between the enamel edge and the alveolar crest) and the radiolucent halo
    beside an existing restoration both imitate caries. Weigh them against the
    tooth's own anatomy and the restoration's outline before calling CARIES.

Use FDI tooth numbering. Do not invent findings that are not actually visible.
If you truly see nothing notable, return {"findings":[]}.
)qiv");
  return text;
}

// A blank context or language adds nothing, not even its heading. The language line covers the
// notes alone, since parseFindings matches condition, surface and severity against fixed codes.
QString ProxyRadiographAiService::promptFor(const QString& context, const std::optional<QString>& language) {
  QString prompt = instruction();
  const QString shown = context.trimmed();
  if (!shown.isEmpty())
    prompt += QStringLiteral("\n\nPatient context (for reasoning, not to be charted blindly):\n") + shown;
  const QString notes = language.value_or(QString()).trimmed();
  if (!notes.isEmpty())
    prompt += QStringLiteral("\nWrite each finding's \"note\" string in ") + notes +
              QStringLiteral(" (keep every other field exactly as specified, in English).");
  return prompt;
}

// Bad input is handled at two levels. A missing findings array, an unclosed reply or an impossible
// tooth number throws and costs the pass its votes; an item without a usable tooth or condition is
// only skipped, and a bad surface, severity, confidence or box leaves just that field unset. An
// empty array is a valid reply and gives an empty list.
QList<AiFinding> ProxyRadiographAiService::parseFindings(const QString& reply) {
  const std::optional<ModelAnswerObject> read = modelAnswerObject(reply);
  if (!read) throw unreadableReply();
  const Json& object = read->object;
  if (!object.contains("findings") || !object["findings"].is_array()) throw unreadableReply();
  // A cut-off answer's last findings may be missing: none of it is taken.
  if (!read->closedInText) throw truncatedReply();
  QList<AiFinding> out;
  for (const Json& item : object["findings"]) {
    if (!item.is_object()) continue;
    const std::optional<double> tooth = numberOf(item.value("tooth", Json()));
    const std::optional<QString> condition = jsonOptString(item, "condition");
    if (!tooth || !condition) continue;
    // A number no chart holds is no finding of a sound answer.
    if (!std::isfinite(*tooth) || std::abs(*tooth) >= kToothNumberLimit) throw unreadableReply();
    AiFinding f;
    // The limit tested above also keeps this conversion defined, as a double outside int's range
    // has no defined result. 16.7 becomes 16; 120 has already failed the whole reply, while 99
    // only loses its item in the FDI test below.
    f.tooth = int(std::trunc(*tooth));
    f.condition = condition->trimmed().toUpper();
    if (!DentalConstants::isValidFdi(f.tooth) || !DentalConstants::conditionByCode(f.condition)) continue;
    const QString surface = jsonOptString(item, "surface").value_or(QString()).trimmed().toUpper();
    // The size test is needed besides contains, which would also accept the empty string and runs
    // such as "DO".
    if (surface.size() == 1 && QStringLiteral("MDOBL").contains(surface)) f.surface = surface;
    const QString severity = jsonOptString(item, "severity").value_or(QString()).toLower().trimmed();
    if (severity == u"mild" || severity == u"moderate" || severity == u"severe") f.severity = severity;
    // Clamping leaves NaN as it is, and a NaN would break the ordering mergeConsensus sorts by.
    // 1.2 becomes 1; without a number the confidence stays unset.
    if (const std::optional<double> c = numberOf(item.value("confidence", Json())); c && !std::isnan(*c))
      f.confidence = std::clamp(*c, 0.0, 1.0);
    f.note = jsonOptString(item, "note").value_or(QString());
    f.box = boxOf(item.value("box", Json()));
    out.append(std::move(f));
  }
  return out;
}

int ProxyRadiographAiService::quorum(int passCount) { return aiReadQuorum(passCount); }

// `passCount` is the number of passes asked for, not of lists given, so a failed pass counts as a
// vote not cast. With 3 passes, a CROWN on 26 seen in two is kept and a BONE_LOSS on 31 seen once
// is dropped, but a CARIES on 16 seen once stays.
QList<AiFinding> ProxyRadiographAiService::mergeConsensus(const QList<QList<AiFinding>>& passes, int passCount) {
  // QHash has no dependable iteration order; this list keeps the order of first sight, which makes
  // the result repeatable.
  QStringList order;
  QHash<QString, int> votes;
  QHash<QString, AiFinding> kept;
  for (const QList<AiFinding>& pass : passes) {
    // One pass gives a key one vote however often it repeats it: CARIES on 16 M and 16 D in the
    // same pass is one vote, though the more confident of the two is still the one kept.
    QSet<QString> voted;
    for (const AiFinding& f : pass) {
      const QString key = voteKey(f);
      if (!voted.contains(key)) {
        voted.insert(key);
        ++votes[key];
      }
      auto it = kept.find(key);
      // The most confident finding stands for the key. On equal confidence a later one replaces it
      // only by having a box where the kept one has none, so the place to highlight is not lost.
      if (it == kept.end()) {
        kept.insert(key, f);
        order.append(key);
      } else if (rankOf(f) > rankOf(*it) || (rankOf(f) == rankOf(*it) && !it->box && f.box)) {
        *it = f;
      }
    }
  }
  const int needed = quorum(passCount);
  QList<AiFinding> out;
  for (const QString& key : order) {
    AiFinding f = kept.value(key);
    if (votes.value(key) < (isCaries(f) ? 1 : needed)) continue;
    // Votes are set against the passes asked for: two votes from two successful passes still read
    // as 2 of 3.
    f.votes = votes.value(key);
    f.passes = passCount;
    out.append(std::move(f));
  }
  std::stable_sort(out.begin(), out.end(), [](const AiFinding& a, const AiFinding& b) {
    if (a.tooth != b.tooth) return a.tooth < b.tooth;
    return rankOf(a) > rankOf(b);
  });
  return out;
}

QCoro::Task<QList<AiFinding>> ProxyRadiographAiService::analyze(QByteArray imageBytes, QString context,
                                                                std::optional<QString> language) {
  AppLogger::info(kReaderTag, QStringLiteral("Analyzing radiograph (%1-pass consensus)").arg(kPasses));
  // Built once for all passes: the votes are comparable only if each pass was asked the same.
  const QString prompt = promptFor(context, language);
  // One user action: every pass carries its id, so the log ties them together.
  co_return co_await AiActionScope::run<QList<AiFinding>>(
      std::nullopt, QStringLiteral("radiograph"),
      [this, imageBytes, prompt](AiActionContext action) { return readPasses(imageBytes, prompt, std::move(action)); });
}

QCoro::Task<QList<AiFinding>> ProxyRadiographAiService::readPasses(QByteArray imageBytes, QString prompt,
                                                                   AiActionContext action) {
  // Started together, awaited one after another: a failing pass stops none of the others.
  std::vector<QCoro::Task<QList<AiFinding>>> running;
  // QCoro tasks start running when they are created, not when awaited, so this loop puts the calls
  // under way before the first await.
  for (int pass = 0; pass < kPasses; ++pass)
    running.push_back(
        AiActionScope::pass<QList<AiFinding>>(action, pass, [this, imageBytes, prompt](AiActionContext scope) {
          return analyzeOnce(imageBytes, prompt, std::move(scope));
        }));
  QList<QList<AiFinding>> succeeded;
  std::exception_ptr lastFailure;
  for (QCoro::Task<QList<AiFinding>>& task : running) {
    // Each await has its own try; an exception leaving this loop would throw away the results of
    // passes that did succeed.
    try {
      succeeded.append(co_await std::move(task));
    } catch (...) {
      // Overwritten by each failure, so the one reported is that of the highest-numbered failing
      // pass, whichever failed first in time.
      lastFailure = std::current_exception();
    }
  }
  // With 3 passes two must succeed. An empty list is a success, so two passes that find nothing
  // give an empty result and no error.
  if (succeeded.size() >= quorum(kPasses)) co_return mergeConsensus(succeeded, kPasses);
  if (!lastFailure) throw AiAnalysisException::from(std::runtime_error("radiograph analysis failed"));
  try {
    std::rethrow_exception(lastFailure);
  } catch (const AiAnalysisException&) {
    throw;
  } catch (const std::exception& e) {
    throw AiAnalysisException::from(e);
  }
}

QCoro::Task<QList<AiFinding>> ProxyRadiographAiService::analyzeOnce(QByteArray imageBytes, QString prompt,
                                                                    AiActionContext scope) {
  QElapsedTimer watch;
  watch.start();
  const int pass = scope.pass.value_or(0);
  AppLogger::info(kReaderTag, QStringLiteral("Analyzing radiograph (pass %1 of %2)").arg(pass).arg(scope.actionId));
  AiProxyRequest request;
  request.prompt = std::move(prompt);
  request.images = {AiProxyImage{imageBytes, imageMimeFor(imageBytes)}};
  request.model = kModel;
  request.temperature = kTemperature;
  request.jsonAnswer = true;
  using Outcome = std::variant<QString, std::exception_ptr, PassTimedOut>;
  // Settled by the answer, an exception or the limit, whichever comes first. The limit is 60 s
  // against the proxy client's default 75 s, so with that default a single hanging call ends here
  // as a pass that timed out.
  Completer<Outcome> settled;
  // The pass has its minute, retries included; a later answer is dropped.
  const std::unique_ptr<SyncTimer> limit =
      timers_->start(kPassLimit, false, [settled] { settled.complete(Outcome(PassTimedOut{})); });
  // The arguments belong to the detached coroutine, which may go on after this pass has given up.
  // It reaches the proxy by a plain pointer, so the proxy must outlive such work too.
  startDetached(
      [](AiProxyClient* proxy, AiProxyRequest request, AiPause pause, Completer<Outcome> done) -> QCoro::Task<> {
        try {
          // The request is captured by copy and handed to generate anew on each try, so a retry
          // sends the same film and prompt in full.
          done.complete(Outcome(co_await withAiRetry<QString>(
              [proxy, request]() -> QCoro::Task<QString> { co_return co_await proxy->generate(request); }, pause)));
        } catch (...) {
          done.complete(Outcome(std::current_exception()));
        }
      }(&proxy_, std::move(request), pause_, settled),
      kReaderTag, QStringLiteral("reading pass"));
  const std::optional<Outcome> outcome = co_await std::move(settled).future();
  limit->cancel();
  try {
    if (!outcome || std::holds_alternative<PassTimedOut>(*outcome))
      throw AiAnalysisException(AiErrorKind::timedOut, QStringLiteral("The AI took too long to answer. Try again."));
    if (const auto* error = std::get_if<std::exception_ptr>(&*outcome)) std::rethrow_exception(*error);
    // Logged before parsing, so a reply parseFindings refuses is still on record, followed by the
    // failure entry below. Parsing lies outside the retries: an unreadable reply fails the pass
    // without asking again.
    AiTranscript::log(watch.elapsed(), std::get<QString>(*outcome));
    // The proxy has already refused a blank or cut-off answer.
    co_return parseFindings(std::get<QString>(*outcome));
  } catch (const std::exception& e) {
    // The cast lets an AiAnalysisException from the proxy or the parser keep its kind and message;
    // other exceptions go through the general mapping.
    const AiAnalysisException mapped = dynamic_cast<const AiAnalysisException*>(&e)
                                           ? *dynamic_cast<const AiAnalysisException*>(&e)
                                           : AiAnalysisException::from(e);
    AppLogger::failure(kReaderTag,
                       QStringLiteral("analyze failed (") + aiErrorKindName(mapped.kind()) +
                           QStringLiteral(") in pass %1 after %2 ms").arg(pass).arg(watch.elapsed()),
                       mapped, {}, &e);
    AiTranscript::log(watch.elapsed(), QStringLiteral("failed: ") + aiErrorKindName(mapped.kind()));
    throw mapped;
  }
}

}  // namespace qiv
