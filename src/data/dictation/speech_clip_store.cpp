/*
 * Keeps dictated clips as rows of one local table and converts between the row and the clip on the
 * way in and out. Writes take the owner from the clip itself, while reads and deletes filter by
 * the session's clinic and member. That scope is copied before the database work is queued, so a
 * later change of session does not shift a request already made.
 */
#include "data/dictation/speech_clip_store.h"

#include "core/utils/code_enum.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/speech_clips_table.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_session.h"

namespace qiv {

namespace {

const QString kClipsTable = QStringLiteral("speech_clips");
// The placeholders are positional: each query that uses this text must bind the clinic first and
// the user second, in step with its other conditions.
const QString kScope = QStringLiteral("clinic_id = ? AND user_id = ?");

// Must stay the mirror of clipOf(): a field missing from either one is lost when a clip is saved
// and read back. The enums travel as their text codes.
SpeechClipsCompanion rowOf(const SpeechClip& clip) {
  SpeechClipsCompanion c;
  c.id = clip.id;
  c.clinicId = clip.clinicId;
  c.userId = clip.userId;
  c.target = clip.target;
  c.purpose = code(clip.purpose);
  c.language = clip.language;
  c.patientId = clip.patientId;
  c.format = clip.format;
  c.seconds = clip.seconds;
  c.audio = clip.audio;
  c.state = code(clip.state);
  c.words = clip.words;
  c.error = clip.error;
  c.attempts = qint64(clip.attempts);
  c.serverHasAudio = clip.serverHasAudio;
  c.createdAt = clip.createdAt;
  c.updatedAt = clip.updatedAt;
  return c;
}

SpeechClip clipOf(const SpeechClipRow& row) {
  SpeechClip clip;
  clip.id = row.id;
  clip.clinicId = row.clinicId;
  clip.userId = row.userId;
  clip.target = row.target;
  clip.purpose = fromCode<SpeechPurpose>(row.purpose);
  clip.language = row.language;
  clip.patientId = row.patientId;
  clip.format = row.format;
  clip.seconds = row.seconds;
  clip.audio = row.audio;
  clip.state = fromCode<SpeechClipState>(row.state);
  clip.words = row.words;
  clip.error = row.error;
  clip.attempts = int(row.attempts);
  clip.serverHasAudio = row.serverHasAudio;
  clip.createdAt = row.createdAt;
  clip.updatedAt = row.updatedAt;
  return clip;
}

QList<SpeechClip> clipsOf(const std::vector<SpeechClipRow>& rows) {
  QList<SpeechClip> out;
  out.reserve(qsizetype(rows.size()));
  for (const SpeechClipRow& row : rows) out.append(clipOf(row));
  return out;
}

}  // namespace

SpeechClipStore::SpeechClipStore(Database& db, ClinicSession& session) : db_(db), session_(session) {}

SpeechClipStore::Scope SpeechClipStore::scope() const {
  // With nobody signed in the user id becomes empty text; the user condition stays in the query
  // rather than being dropped.
  return {session_.clinicId, session_.userId.value_or(QString())};
}

QCoro::Task<> SpeechClipStore::save(SpeechClip clip) {
  // The row is built before the work is handed to the database, so the callback owns its data and
  // needs nothing from the caller.
  co_await db_.run([row = rowOf(clip)](Connection& c) { c.insertOrUpdate(row); });
}

// The lookup goes by id alone, not by the session, so a try that ends after the member has changed
// can still store its outcome. Using save() here would bring back a clip that was discarded during
// the try.
QCoro::Task<bool> SpeechClipStore::update(SpeechClip clip) {
  co_return co_await db_.run([row = rowOf(clip)](Connection& c) {
    // The row's presence decides, not whether a column changed.
    if (!c.selectOne<SpeechClipsTable>(QStringLiteral("WHERE id = ?"), {*row.id.value()})) return false;
    c.update(row);
    return true;
  });
}

QCoro::Task<bool> SpeechClipStore::remove(QString id) {
  const Scope s = scope();
  co_return co_await db_.run([id, s](Connection& c) {
    // The count of deleted rows gives the answer, so of two removals of one clip only the first
    // returns true.
    return c.execute(QStringLiteral("DELETE FROM speech_clips WHERE id = ? AND ") + kScope,
                     {id, s.clinicId, s.userId}) > 0;
  });
}

QCoro::Task<std::optional<SpeechClip>> SpeechClipStore::get(QString id) {
  const Scope s = scope();
  co_return co_await db_.run([id, s](Connection& c) -> std::optional<SpeechClip> {
    const auto row =
        c.selectOne<SpeechClipsTable>(QStringLiteral("WHERE id = ? AND ") + kScope, {id, s.clinicId, s.userId});
    if (!row) return std::nullopt;
    return clipOf(*row);
  });
}

QCoro::Task<QList<SpeechClip>> SpeechClipStore::pending() {
  const Scope s = scope();
  co_return co_await db_.run([s](Connection& c) {
    return clipsOf(c.selectRows<SpeechClipsTable>(
        QStringLiteral("WHERE ") + kScope +
            QStringLiteral(" AND state IN ('queued', 'sending') ORDER BY created_at, id"),
        {s.clinicId, s.userId}));
  });
}

// The scope is fixed when the watch is made: reruns keep to that clinic and member, so a new
// session needs a new watch. The table name tells the query which changes concern it.
std::unique_ptr<ValueWatch<QList<SpeechClip>>> SpeechClipStore::watch(QString target) {
  const Scope s = scope();
  return std::make_unique<WatchedQuery<QList<SpeechClip>>>(db_, QSet<QString>{kClipsTable}, [target, s](Connection& c) {
    return clipsOf(c.selectRows<SpeechClipsTable>(
        QStringLiteral("WHERE ") + kScope + QStringLiteral(" AND target = ? ORDER BY created_at, id"),
        {s.clinicId, s.userId, target}));
  });
}

}  // namespace qiv
