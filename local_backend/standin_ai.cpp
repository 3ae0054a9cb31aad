// The model-backed server functions: "zuvu-ai-proxy" forwards a member's
// prompt and images to the model service this backend's operator set up
// (standin_model_service.h) and answers the model's text. With no service
// set up, the default and the demo, it refuses with "ai_off".

#include "core/utils/image_mime.h"
#include "local_backend/standin_impl.h"
#include "local_backend/standin_model_service.h"

namespace qiv::local_backend {

namespace {

// Counted in QString's UTF-16 units once the prompt is decoded, not in bytes: the bound is 262,144
// units, and a character outside the basic plane, such as most emoji, takes two of them.
constexpr qsizetype kPromptChars = 256 * 1024;
constexpr int kMaxImages = 8;

StandInResponse aiRefusal(int status, const char* code) { return jsonResponse(status, Json{{"error", code}}); }

// The match is exact and case-sensitive, so "image/jpg" or "IMAGE/PNG" is not accepted. Both the
// type a caller declares and the type read from the bytes are held to this one list.
bool imageTypeAccepted(const QString& type) {
  static const QStringList accepted{QStringLiteral("image/jpeg"), QStringLiteral("image/png"),
                                    QStringLiteral("image/webp"), QStringLiteral("image/heic"),
                                    QStringLiteral("image/heif")};
  return accepted.contains(type);
}

// The request as the model service is asked it, or the refusal of what the proxy does not take.
std::variant<ModelRequest, StandInResponse> modelRequestOf(const Json& body, const ModelServiceConfig& config) {
  // An unknown field refuses the whole request instead of being dropped, so a misspelt
  // "temprature" is not silently ignored. A field read further down must be listed here too, or no
  // request carrying it gets that far.
  static const QStringList fields{QStringLiteral("prompt"),           QStringLiteral("images"),
                                  QStringLiteral("image_types"),      QStringLiteral("model"),
                                  QStringLiteral("temperature"),      QStringLiteral("response_mime_type"),
                                  QStringLiteral("max_output_tokens")};
  // The body must already be known to be an object, since an array's iterator has no key;
  // serveModelCall checks that before it calls.
  for (auto it = body.begin(); it != body.end(); ++it)
    if (!fields.contains(QString::fromStdString(it.key()))) return aiRefusal(400, "request field not accepted");
  ModelRequest request;
  const auto prompt = body.find("prompt");
  if (prompt == body.end() || !prompt->is_string()) return aiRefusal(400, "missing_prompt");
  request.prompt = QString::fromStdString(prompt->get<std::string>());
  // Trimming serves this test alone: the prompt goes on with its blanks as sent.
  if (request.prompt.trimmed().isEmpty()) return aiRefusal(400, "missing_prompt");
  if (request.prompt.size() > kPromptChars) return aiRefusal(413, "prompt_too_long");

  const Json images = body.value("images", Json::array());
  // Types left out and types given as null are alike here: none declared. An explicit null for
  // "images" is different, as it is not an array and is refused below.
  const Json types = body.value("image_types", Json());
  if (!images.is_array()) return aiRefusal(400, "only image parts are accepted");
  if (images.size() > size_t(kMaxImages)) return aiRefusal(400, "too_many_images");
  // Types are paired with images by position, so three images need exactly three types when a list
  // is given at all.
  if (!types.is_null() && (!types.is_array() || types.size() != images.size()))
    return aiRefusal(400, "request field not accepted");
  for (size_t i = 0; i < images.size(); ++i) {
    if (!images[i].is_string()) return aiRefusal(400, "only image parts are accepted");
    // One character outside Base64 refuses the image; a lenient decode would skip it and pass on
    // altered bytes. An empty string decodes without error, hence the separate test for no bytes.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(images[i].get<std::string>()),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) return aiRefusal(400, "only image parts are accepted");
    // An image is what its bytes say it is: a declared type may be any of
    // the accepted ones, and the bytes' own signature is what goes on.
    const QString declared = types.is_null()        ? QString()
                             : types[i].is_string() ? QString::fromStdString(types[i].get<std::string>())
                                                    : QStringLiteral("-");
    // JPEG bytes declared as "image/png" pass and go on as "image/jpeg"; bytes of no known
    // signature are refused whatever is declared. A declared value that is not a string has become
    // "-", which is on no list and so is refused, while an empty string counts as nothing
    // declared.
    const std::optional<QString> type = imageMimeOfSignature(decoded.decoded);
    if (!type || !imageTypeAccepted(*type) || (!declared.isEmpty() && !imageTypeAccepted(declared)))
      return aiRefusal(400, "only image parts are accepted");
    request.images.append({decoded.decoded, *type});
  }

  // As with the optional fields below, leaving the field out keeps ModelRequest's own initial
  // value, but an explicit null is present and fails the type check.
  if (const auto model = body.find("model"); model != body.end()) {
    if (!model->is_string() || !config.allowsModel(QString::fromStdString(model->get<std::string>())))
      return aiRefusal(400, "unsupported model");
    request.model = QString::fromStdString(model->get<std::string>());
  }
  if (const auto t = body.find("temperature"); t != body.end()) {
    if (!t->is_number() || t->get<double>() < 0 || t->get<double>() > 2)
      return aiRefusal(400, "request field not accepted");
    request.temperature = t->get<double>();
  }
  if (const auto m = body.find("response_mime_type"); m != body.end()) {
    // A value that is not a string becomes an empty one, which matches neither accepted type.
    const QString type = m->is_string() ? QString::fromStdString(m->get<std::string>()) : QString();
    if (type != u"application/json" && type != u"text/plain") return aiRefusal(400, "request field not accepted");
    request.responseMimeType = type;
  }
  if (const auto n = body.find("max_output_tokens"); n != body.end()) {
    // The test is for a JSON integer, so 1024 passes and 1024.0 does not. The range is checked on
    // 64 bits before the cast to int, which therefore cuts nothing off.
    if (!n->is_number_integer() || n->get<qint64>() < 1 || n->get<qint64>() > 65536)
      return aiRefusal(400, "request field not accepted");
    request.maxOutputTokens = int(n->get<qint64>());
  }
  return request;
}

StandInResponse answerOf(const ModelResult& result) {
  using O = ModelResult::Outcome;
  // A refused key and a missing model both answer "ai_off", as when no service is set up, and the
  // added "reason" tells them apart. A busy service leaves the switch for the general 502 at the
  // end.
  switch (result.outcome) {
    case O::answered:
      return jsonResponse(200,
                          Json{{"text", result.text.toStdString()}, {"finish_reason", "stop"}, {"truncated", false}});
    case O::cutOff:
      // Said plainly, so that no caller takes the part that came for the whole.
      return jsonResponse(200,
                          Json{{"text", result.text.toStdString()}, {"finish_reason", "length"}, {"truncated", true}});
    case O::blocked: return aiRefusal(422, "ai_blocked");
    case O::rejected: return aiRefusal(422, "ai_rejected");
    case O::rateLimited: return aiRefusal(429, "rate_limited");
    case O::timedOut: return aiRefusal(504, "ai_upstream_timeout");
    case O::unreachable: return aiRefusal(502, "ai_unreachable");
    case O::keyRefused: return jsonResponse(503, Json{{"error", "ai_off"}, {"reason", "key_refused"}});
    case O::modelMissing: return jsonResponse(503, Json{{"error", "ai_off"}, {"reason", "model_not_found"}});
    case O::busy: break;
  }
  return aiRefusal(502, "ai_upstream_error");
}

}  // namespace

BackendStandIn::Impl::ModelCallSlot::ModelCallSlot(std::shared_ptr<ModelCallCounts> counts, QString member,
                                                   QString clinic)
    : counts_(std::move(counts)), member_(std::move(member)), clinic_(std::move(clinic)) {
  // The fields serve as keys here because the parameters they were moved from no longer hold the
  // names.
  ++counts_->ofMember[member_];
  ++counts_->ofClinic[clinic_];
}

void BackendStandIn::Impl::ModelCallSlot::release() {
  // Letting go of the counts marks the place as given back, so a second release does nothing
  // instead of freeing another call's place.
  if (!counts_) return;
  const auto giveBack = [](QHash<QString, int>& of, const QString& key) {
    // An entry that reaches zero is removed, so the tables name only members and clinics with
    // calls under way.
    if (--of[key] <= 0) of.remove(key);
  };
  giveBack(counts_->ofMember, member_);
  giveBack(counts_->ofClinic, clinic_);
  counts_.reset();
}

std::shared_ptr<BackendStandIn::Impl::ModelCallSlot> BackendStandIn::Impl::modelCallSlot(const StandInCaller& caller) {
  // Either bound alone refuses: a member with no call running still gets null when colleagues fill
  // the clinic's share. The place is counted as soon as the slot is built.
  if (modelCalls->ofMember.value(caller.userId) >= kModelCallsPerMember ||
      modelCalls->ofClinic.value(caller.clinicId) >= kModelCallsPerClinic)
    return nullptr;
  return std::make_shared<ModelCallSlot>(modelCalls, caller.userId, caller.clinicId);
}

// serveChecked asks this before it serves a request. A path added here needs its own branch in
// serveModelCall, or it would be handled there as a model prompt.
bool BackendStandIn::Impl::answersLater(const StandInRequest& request) const {
  return request.path == u"/functions/v1/zuvu-ai-proxy" || request.path == u"/functions/v1/speech-to-text" ||
         request.path == u"/functions/v1/visit-wrapup";
}

void BackendStandIn::Impl::serveLater(const StandInRequest& request, std::function<void(StandInResponse)> reply) {
  QString who;
  try {
    const StandInCaller caller = callerOf(request);
    who = caller.anon ? QStringLiteral("anon") : caller.userId;
  } catch (const StandInRefusal&) {
    return serveModelCall(request, std::move(reply));  // refused there as it stands
  }
  onceAnswers.answerLater(who, request.path, request.header("idempotency-key"), std::move(reply),
                          [this, request](OnceAnswers::Reply done) { serveModelCall(request, std::move(done)); });
}

void BackendStandIn::Impl::serveModelCall(const StandInRequest& request, std::function<void(StandInResponse)> reply) {
  // These two routes leave before the checks below, so none of those checks covers them.
  if (request.path == u"/functions/v1/speech-to-text") return serveSpeech(request, std::move(reply));
  if (request.path == u"/functions/v1/visit-wrapup") return serveWrapup(request, std::move(reply));
  if (request.method != "POST") return reply(aiRefusal(405, "method_not_allowed"));
  StandInCaller caller;
  // The refusal has to be caught here: serveChecked turns refusals into answers only for routes
  // served at once, not for those that answer later.
  try {
    caller = callerOf(request);
  } catch (const StandInRefusal&) {
    return reply(aiRefusal(401, "session_expired"));
  }
  // Under a member's session only: the public key reaches no model.
  if (caller.anon) return reply(aiRefusal(401, "session_expired"));
  if (caller.clinicId.isEmpty()) return reply(aiRefusal(403, "no clinic for this user"));
  if (caller.deviceHeld) return reply(aiRefusal(403, "no access to this clinic"));
  if (caller.lab) return reply(aiRefusal(403, "feature not enabled"));
  // Asked after the session checks, so a signed-out caller gets 401 whether or not a service is
  // set up.
  if (!models) return reply(aiRefusal(503, "ai_off"));
  const auto body = readClientJson(request.body);
  if (!body || !body->is_object()) return reply(aiRefusal(400, "request body is not a JSON object"));
  auto asked = modelRequestOf(*body, models->config());
  if (auto* refused = std::get_if<StandInResponse>(&asked)) return reply(std::move(*refused));
  // Taken last, once the request has passed every other check, so a refused request uses up no
  // place.
  auto slot = modelCallSlot(caller);
  if (!slot) return reply(aiRefusal(429, "rate_limited"));
  // The service a call went to stays until the call ends, even if another is set up meanwhile.
  models->generate(std::get<ModelRequest>(asked),
                   [reply = std::move(reply), keep = models, slot = std::move(slot)](ModelResult result) {
                     Q_UNUSED(keep);
                     // The place is free before the answer leaves, so a caller that asks again on
                     // receiving it is not refused on account of the call just ended.
                     slot->release();
                     reply(answerOf(result));
                   });
}

void BackendStandIn::setModelService(const ModelServiceConfig& config) {
  // The counts of running calls belong to the backend, not to the service, so calls still under
  // way at the former service count against the same bounds.
  d_->models = std::make_shared<ModelService>(config);
}

void BackendStandIn::clearModelService() { d_->models.reset(); }

bool BackendStandIn::hasModelService() const { return d_->models != nullptr; }

}  // namespace qiv::local_backend
