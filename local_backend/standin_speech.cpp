// The server function "speech-to-text": "transcribe" takes a dictated clip's
// fields, as JSON or as a multipart form with its audio, keeps the audio for
// the job (per clinic) so that a later try may come without it, and answers
// the words of the model service this backend's operator set up; without
// one, "ai_off". "forget" drops a job and its audio. Tests may script a
// job's answers (BackendStandIn::scriptSpeech).

#include "local_backend/standin_speech.h"
#include "core/utils/audio_mime.h"
#include "local_backend/standin_impl.h"
#include "local_backend/standin_model_service.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace qiv::local_backend {

namespace {

// The longest recording the app makes (5 minutes at 64 kbit/s) with room to spare.
constexpr qsizetype kMaxAudioBytes = 3 * 1024 * 1024 + 512 * 1024;
// Bounds each form field other than the audio; one of exactly 4096 bytes still passes. The audio
// has its own limit, checked in serveSpeech.
constexpr qsizetype kMaxFieldBytes = 4096;
// formParts compares before it appends, so a form of 16 parts is read and a 17th part makes the
// whole body unreadable.
constexpr int kMaxParts = 16;

const QString kTranscribePrompt = QStringLiteral(
    "Transcribe this dictation by a dental clinic's staff word for word, in the language it is spoken in. "
    "Answer only the words that were said, with punctuation; answer nothing when no words were said.");

// The flags travel in the answer's body: retryable says whether the same call may be tried again,
// stored whether the job's audio is held here, so that the next try may leave it out.
StandInResponse speechRefusal(int status, const char* code, bool retryable = false, bool stored = false) {
  return jsonResponse(status, Json{{"error", code}, {"retryable", retryable}, {"stored", stored}});
}

struct FormPart {
  QByteArray name;
  QString fileName;
  QByteArray data;
};

// Finds one parameter of a header value and strips its quotes. From form-data; name="audio";
// filename="a.m4a" the key name gives audio; the filename piece does not match, since a piece has
// to start with the key and its equals sign. An absent parameter gives an empty value.
QByteArray headerParameter(const QByteArray& header, const QByteArray& key) {
  for (QByteArray piece : header.split(';')) {
    piece = piece.trimmed();
    if (!piece.startsWith(key + '=')) continue;
    QByteArray value = piece.mid(key.size() + 1);
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) value = value.mid(1, value.size() - 2);
    return value;
  }
  return {};
}

// The parts of a multipart/form-data body; none when it is not one.
std::optional<QList<FormPart>> formParts(const QByteArray& contentType, const QByteArray& body) {
  if (!contentType.trimmed().toLower().startsWith("multipart/form-data")) return std::nullopt;
  // Read from the header as it came, not from the lowered copy above, because a boundary is
  // case-sensitive.
  const QByteArray boundary = headerParameter(contentType, "boundary");
  if (boundary.isEmpty() || boundary.size() > 200) return std::nullopt;
  const QByteArray delimiter = "--" + boundary;
  QList<FormPart> parts;
  // Whatever stands before the first delimiter is skipped.
  qsizetype at = body.indexOf(delimiter);
  if (at < 0) return std::nullopt;
  while (true) {
    // At the top of each round `at` stands on a delimiter. The two bytes after it decide: two
    // dashes end the form, a line break opens another part, anything else makes the body
    // unreadable.
    at += delimiter.size();
    if (body.mid(at, 2) == "--") return parts;  // the closing delimiter
    if (body.mid(at, 2) != "\r\n") return std::nullopt;
    at += 2;
    const qsizetype headEnd = body.indexOf("\r\n\r\n", at);
    if (headEnd < 0) return std::nullopt;
    // The line break before a delimiter belongs to the delimiter, so searching for both together
    // keeps it out of the part's data. A part without a following delimiter is a truncated body
    // and refuses the whole form.
    const qsizetype next = body.indexOf("\r\n" + delimiter, headEnd + 4);
    if (next < 0) return std::nullopt;
    FormPart part;
    for (const QByteArray& line : body.mid(at, headEnd - at).split('\n')) {
      // Splitting at the line feed leaves a carriage return on each line; trimming removes it.
      const QByteArray header = line.trimmed();
      if (!header.toLower().startsWith("content-disposition:")) continue;
      // 20 is the length of "content-disposition:", so only the header's value is searched.
      part.name = headerParameter(header.mid(20), "name");
      part.fileName = QString::fromUtf8(headerParameter(header.mid(20), "filename"));
    }
    part.data = body.mid(headEnd + 4, next - headEnd - 4);
    if (part.name.isEmpty() || parts.size() >= kMaxParts) return std::nullopt;
    parts.append(std::move(part));
    // Steps over the line break only, which puts `at` back on the delimiter as the loop expects.
    at = next + 2;
  }
}

// The call's fields and audio, or the refusal of a body it cannot read.
std::variant<SpeechCall, StandInResponse> callOf(const StandInRequest& request) {
  SpeechCall call;
  // A body that formParts cannot read, whatever its content type, falls through to the JSON branch
  // and is refused there unless it is a JSON object.
  if (auto parts = formParts(request.header("content-type"), request.body)) {
    for (const FormPart& part : *parts) {
      if (part.name == "audio") {
        // A job has one clip, so a second audio part is refused rather than replacing the first.
        if (call.audio) return speechRefusal(400, "bad_audio");
        call.audio = true;
        call.audioBytes = part.data;
        call.audioFileName = part.fileName;
      } else {
        if (part.data.size() > kMaxFieldBytes) return speechRefusal(400, "failed");
        // A field name that is repeated keeps its last value.
        call.fields[part.name.toStdString()] = QString::fromUtf8(part.data).toStdString();
      }
    }
  } else {
    const auto body = readClientJson(request.body);
    if (!body || !body->is_object()) return speechRefusal(400, "failed");
    for (auto it = body->begin(); it != body->end(); ++it) {
      // Form fields are texts by nature; holding JSON to the same rule lets the code after this
      // treat both kinds of call alike. JSON never sets call.audio, so such a call relies on audio
      // kept earlier.
      if (!it->is_string()) return speechRefusal(400, "failed");
      call.fields[it.key()] = *it;
    }
  }
  // The action and the job move into members of their own and leave the map, so `fields` ends up
  // with just the remaining ones, such as the language.
  call.action = jsonString(call.fields, "action");
  call.job = jsonString(call.fields, "job");
  call.fields.erase("action");
  call.fields.erase("job");
  return call;
}

// Turns a scripted step into the answer it describes. Working and words are both sent as status
// 200 and told apart by the status text in the body; a failure leaves the switch and uses the
// step's own HTTP status, code and flags.
StandInResponse answerOfStep(const SpeechScriptStep& step) {
  switch (step.kind) {
    case SpeechScriptStep::Kind::working:
      return jsonResponse(200, Json{{"status", "working"}, {"retry_after", step.retryAfter}});
    case SpeechScriptStep::Kind::words:
      return jsonResponse(200, Json{{"status", "done"}, {"text", step.text.toStdString()}});
    case SpeechScriptStep::Kind::failure: break;
  }
  return jsonResponse(step.status,
                      Json{{"error", step.code.toStdString()}, {"retryable", step.retryable}, {"stored", step.stored}});
}

// The model's outcome as the app reads it; the audio stays with the job, so
// every failure says so.
StandInResponse answerOfModel(const ModelResult& result) {
  using O = ModelResult::Outcome;
  switch (result.outcome) {
    case O::answered: return jsonResponse(200, Json{{"status", "done"}, {"text", result.text.toStdString()}});
    case O::rateLimited: return speechRefusal(429, "rate_limited", true, true);
    // Trying again does not help until the model service's setup changes, hence not retryable,
    // though the audio is still reported as stored.
    case O::keyRefused:
    case O::modelMissing: return speechRefusal(503, "ai_off", false, true);
    case O::blocked:
    case O::rejected: return speechRefusal(422, "bad_audio", false, true);
    case O::cutOff:  // words cut off are not the whole dictation
    case O::timedOut:
    case O::unreachable:
    case O::busy: break;
  }
  return speechRefusal(502, "failed", true, true);
}

}  // namespace

// The audio map and the files in `folder` change together through keep and drop. Clips are keyed
// by clinic and job, so two clinics may use the same job name without sharing audio, whereas
// scripts are keyed by the job alone.
struct SpeechJobs {
  // The file of the audio each job's upload brought, by clinic and job.
  struct Clip {
    QString path;
    qint64 bytes = 0;
    qint64 at = 0;  // seconds, the backend's clock
    qint64 order = 0;
  };
  std::map<std::pair<QString, QString>, Clip> audio;
  // A running number given to each clip as its order. It tells which of two clips is older even
  // when both came within the same second.
  qint64 kept = 0;
  std::map<QString, QList<SpeechScriptStep>> scripts;
  QList<SpeechCall> calls;
  QString folder;

  // Removes the file first, because its path is held in the entry being erased. The iterator is
  // invalid afterwards.
  void drop(std::map<std::pair<QString, QString>, Clip>::iterator it) {
    QFile::remove(it->second.path);
    audio.erase(it);
  }
  void dropAll() {
    while (!audio.empty()) drop(audio.begin());
  }
  // Clips past their age go, then the clinic's oldest past its count or bytes.
  void prune(const QString& clinic, qint64 now) {
    // The age rule covers the clips of all clinics, not just the given one. A clip exactly 21600
    // seconds old stays; one second more and it goes. The iterator moves on before drop erases its
    // entry.
    for (auto it = audio.begin(); it != audio.end();)
      if (now - it->second.at > kSpeechClipSeconds) drop(it++);
      else ++it;
    // Recounts after each removal until both limits hold. With clips of the full 3.5 MiB the bytes
    // decide first: 13 make 45.5 MiB and fit, a 14th makes 49 MiB and the oldest goes, well before
    // the count of 16 is reached.
    while (true) {
      int count = 0;
      qint64 bytes = 0;
      auto oldest = audio.end();
      for (auto it = audio.begin(); it != audio.end(); ++it) {
        if (it->first.first != clinic) continue;
        ++count;
        bytes += it->second.bytes;
        if (oldest == audio.end() || it->second.order < oldest->second.order) oldest = it;
      }
      if (oldest == audio.end() || (count <= kSpeechClipsPerClinic && bytes <= kSpeechBytesPerClinic)) return;
      drop(oldest);
    }
  }
  bool keep(const std::pair<QString, QString>& key, const QByteArray& bytes, qint64 now) {
    // A new upload replaces the job's clip. The old one is dropped before the write, so after a
    // failed write the job has no audio at all and needs a fresh upload.
    if (const auto held = audio.find(key); held != audio.end()) drop(held);
    // The file name is a hash in hex, so the job's text, which comes from the caller, never
    // becomes part of a path.
    const QString path =
        folder + u'/' +
        QString::fromLatin1(
            QCryptographicHash::hash((key.first + u'\n' + key.second).toUtf8(), QCryptographicHash::Sha256).toHex());
    QFile file(path);
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size())
      return false;
    audio[key] = Clip{path, bytes.size(), now, ++kept};
    // The clip just stored has the highest order and is within the byte limit by itself, so
    // pruning removes others before it.
    prune(key.first, now);
    return true;
  }
  // Gives nothing both for an unknown job and for a file that cannot be opened; serveSpeech
  // answers either with "no_audio".
  std::optional<QByteArray> read(const std::pair<QString, QString>& key) {
    const auto held = audio.find(key);
    if (held == audio.end()) return std::nullopt;
    QFile file(held->second.path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
  }
  // Takes the call by value: the size and hash are worked out and the bytes cleared on this copy,
  // while the caller's still holds the audio it has to keep.
  void record(SpeechCall call) {
    constexpr int kKeptCalls = 200;
    call.audioSize = call.audioBytes.size();
    if (call.audio) call.audioSha256 = QCryptographicHash::hash(call.audioBytes, QCryptographicHash::Sha256).toHex();
    call.audioBytes.clear();
    calls.append(std::move(call));
    if (calls.size() > kKeptCalls) calls.removeFirst();
  }
};

std::shared_ptr<SpeechJobs> speechJobsIn(const QString& dataDir) {
  auto jobs = std::make_shared<SpeechJobs>();
  // Only the path is set here; keep creates the folder when the first clip is written.
  jobs->folder = dataDir + QStringLiteral("/speech");
  // Clips of an earlier run belong to jobs nobody holds any more.
  QDir(jobs->folder).removeRecursively();
  return jobs;
}

// Checks the caller, reads the body, stores any audio and only then looks for an answer. Because
// of that order a scripted failure or a model error leaves the clip in place for a try without
// audio. Each path replies once.
void BackendStandIn::Impl::serveSpeech(const StandInRequest& request, std::function<void(StandInResponse)> reply) {
  if (request.method != "POST") return reply(speechRefusal(405, "failed"));
  StandInCaller caller;
  try {
    caller = callerOf(request);
  } catch (const StandInRefusal&) {
    return reply(speechRefusal(401, "session_expired"));
  }
  if (caller.anon) return reply(speechRefusal(401, "session_expired"));
  if (caller.clinicId.isEmpty() || caller.deviceHeld || caller.lab) return reply(speechRefusal(403, "not_allowed"));
  auto read = callOf(request);
  if (auto* refused = std::get_if<StandInResponse>(&read)) return reply(std::move(*refused));
  SpeechCall call = std::get<SpeechCall>(std::move(read));
  if (!speech) speech = speechJobsIn(q->dataDir_);
  // Recorded before the job and action are checked, so calls refused for those appear in
  // speechCalls too. Calls refused for their caller or an unreadable body do not.
  speech->record(call);
  if (call.job.isEmpty() || call.job.size() > 100) return reply(speechRefusal(400, "failed"));
  const std::pair<QString, QString> key{caller.clinicId, call.job};

  if (call.action == u"forget") {
    // Forgetting a job that holds nothing also answers ok, so the call can be repeated.
    if (const auto held = speech->audio.find(key); held != speech->audio.end()) speech->drop(held);
    speech->scripts.erase(call.job);
    return reply(jsonResponse(200, Json{{"ok", true}}));
  }
  if (call.action != u"transcribe") return reply(speechRefusal(400, "failed"));

  if (call.audio) {
    if (call.audioBytes.isEmpty()) return reply(speechRefusal(400, "bad_audio"));
    if (call.audioBytes.size() > kMaxAudioBytes) return reply(speechRefusal(413, "too_large"));
    // Sound is told by its bytes, not by the form's word for them: a picture
    // or a document sent as a clip is never kept nor handed to the model.
    if (!audioMimeOfSignature(call.audioBytes)) return reply(speechRefusal(400, "bad_audio"));
    if (!speech->keep(key, call.audioBytes, nowSeconds())) return reply(speechRefusal(503, "failed", true));
  } else {
    // Without an upload nothing else would apply the age limit, and a clip past its six hours
    // could still be transcribed.
    speech->prune(caller.clinicId, nowSeconds());
  }
  const std::optional<QByteArray> held = speech->read(key);
  if (!held) return reply(speechRefusal(409, "no_audio", true));

  // A script step is used up only once audio is held, so a call answered "no_audio" does not
  // consume one. An empty script falls through to the model service.
  if (auto script = speech->scripts.find(call.job); script != speech->scripts.end() && !script->second.isEmpty())
    return reply(answerOfStep(script->second.takeFirst()));

  if (!models) return reply(speechRefusal(503, "ai_off", false, true));
  ModelRequest asked;
  asked.prompt = kTranscribePrompt;
  const QString language = jsonString(call.fields, "language");
  if (language == u"fa") asked.prompt += QStringLiteral(" The speaker speaks Persian.");
  else if (language == u"en") asked.prompt += QStringLiteral(" The speaker speaks English.");
  // The audio goes in the request's `images` list with its MIME type. The signature was already
  // recognised at upload, so the fallback type matters only if the bytes read back no longer show
  // one.
  asked.images.append({*held, audioMimeOfSignature(*held).value_or(QStringLiteral("audio/mp4"))});
  asked.temperature = 0;
  // Taken last, after every refusal that needs no model, so those calls do not use up a slot.
  auto slot = modelCallSlot(caller);
  if (!slot) return reply(speechRefusal(429, "rate_limited", true, true));
  models->generate(asked, [reply = std::move(reply), keep = models, slot = std::move(slot)](ModelResult result) {
    Q_UNUSED(keep);
    // Given back before the reply goes out, so a caller that asks again at once does not find its
    // own finished call still counted.
    slot->release();
    reply(answerOfModel(result));
  });
}

// Replaces whatever steps the job still had. It may run before the first call: the speech state is
// then created here, and serveSpeech uses it as it is instead of emptying the folder again.
void BackendStandIn::scriptSpeech(const QString& job, QList<SpeechScriptStep> steps) {
  if (!d_->speech) d_->speech = speechJobsIn(dataDir_);
  d_->speech->scripts[job] = std::move(steps);
}

QList<SpeechCall> BackendStandIn::speechCalls() const { return d_->speech ? d_->speech->calls : QList<SpeechCall>{}; }

// Drops the clips of every clinic but keeps scripts and recorded calls. A later transcribe without
// audio is then answered 409 "no_audio".
void BackendStandIn::dropSpeechAudio() {
  if (d_->speech) d_->speech->dropAll();
}

// Asks the map, not the disk, and does not prune, so a clip past its age still counts until the
// next call that prunes.
bool BackendStandIn::holdsSpeechAudio(const QString& clinicId, const QString& job) const {
  return d_->speech && d_->speech->audio.count({clinicId, job}) > 0;
}

}  // namespace qiv::local_backend
