/*
 * Decides which film goes into which place of a mount, either for all empty slots at once or one
 * slot at a time during capture. Both ways start from liveSlots, so a slot whose film is gone
 * counts as empty again. autoFillMount ranks slot and film pairs by shared teeth, then gives
 * leftover films to slots without teeth. nextEmptySlot drives CaptureSequence, whose skipped set
 * grows with each skipCurrent.
 */
#include "domain/imaging/mount_filling.h"

#include "domain/imaging/tooth_list.h"

#include <algorithm>
#include <bitset>

namespace qiv {

QMap<int, QString> liveSlots(const QMap<int, QString>& slots, const std::optional<QSet<QString>>& liveIds) {
  // An absent set means existence is unknown and keeps every placement; an empty set means no film
  // exists and drops them all.
  if (!liveIds) return slots;
  QMap<int, QString> live;
  for (auto it = slots.begin(); it != slots.end(); ++it)
    if (liveIds->contains(it.value())) live.insert(it.key(), it.value());
  return live;
}

namespace {

// Newest first: capture date descending, then id ascending.
bool newerFilm(const Radiograph& a, const Radiograph& b) {
  if (a.captureDate != b.captureDate) return a.captureDate > b.captureDate;
  // The id breaks ties, so films with equal capture dates sort the same way on each run.
  return a.id < b.id;
}

}  // namespace

QList<QPair<int, QString>> autoFillMount(const MountTemplate& t, const QMap<int, QString>& slots,
                                         const QList<Radiograph>& films) {
  QSet<QString> liveIds;
  for (const Radiograph& f : films) liveIds.insert(f.id);
  const QMap<int, QString> live = liveSlots(slots, liveIds);
  // Films already in the mount are left out of the candidates, so none is placed twice.
  const QSet<QString> used(live.begin(), live.end());
  QList<Radiograph> candidates;
  for (const Radiograph& f : films)
    if (!used.contains(f.id)) candidates.append(f);
  std::sort(candidates.begin(), candidates.end(), newerFilm);

  // The pointers refer into t.slotList, which stays unchanged for the whole call.
  QList<const MountSlot*> empty;
  for (const MountSlot& s : t.slotList)
    if (!live.contains(s.index)) empty.append(&s);

  struct Pair {
    const MountSlot* slot;
    int film;  // index into candidates, which are newest first
    double score;
    bool full;
    int shared;
  };
  // Each film's tooth list is read once; teeth are FDI numbers under 100,
  // so a slot's teeth are a bit set and a film's share is counted by look-up.
  QList<QList<int>> filmTeeth;
  filmTeeth.reserve(candidates.size());
  for (const Radiograph& f : candidates) filmTeeth.append(parseToothList(f.toothNumbers));
  QList<Pair> pairs;
  for (const MountSlot* s : empty) {
    if (s->teeth.isEmpty()) continue;
    std::bitset<100> slotTeeth;
    int slotCount = 0;
    for (int tooth : s->teeth) {
      // The bit test skips a repeated tooth, so slotCount is the number of distinct teeth and the
      // union below comes out right.
      if (tooth >= 0 && tooth < 100 && !slotTeeth[std::size_t(tooth)]) {
        slotTeeth.set(std::size_t(tooth));
        ++slotCount;
      }
    }
    for (int i = 0; i < candidates.size(); ++i) {
      if (candidates[i].type != s->type) continue;
      const QList<int>& teeth = filmTeeth[i];
      if (teeth.isEmpty()) continue;
      int shared = 0;
      for (int tooth : teeth) shared += tooth >= 0 && tooth < 100 && slotTeeth[std::size_t(tooth)];
      if (shared == 0) continue;
      // The film's teeth are distinct: the union is both counts less the shared.
      const int both = slotCount + int(teeth.size()) - shared;
      // The score is shared teeth over the union. Slot 15,14 and a film of 14,13 share 1 of 2 + 2
      // - 1 = 3, scoring 1/3; a film of 14 alone scores 1/2 and is `full`, as all its teeth lie in
      // the slot.
      pairs.append({s, i, double(shared) / double(both), shared == int(teeth.size()), shared});
    }
  }
  // Best score first, then films wholly inside the slot, then more shared teeth, then the newer
  // film, then the lower slot index. The last two keys make the order fixed for equal matches.
  std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.full != b.full) return a.full;
    if (a.shared != b.shared) return a.shared > b.shared;
    if (a.film != b.film) return a.film < b.film;
    return a.slot->index < b.slot->index;
  });

  QList<QPair<int, QString>> placed;
  QSet<int> filledSlots;
  QSet<int> placedFilms;
  for (const Pair& p : pairs) {
    // Taking pairs from the best down, a pair is passed over once its slot or its film is used, so
    // each gets at most one partner.
    if (filledSlots.contains(p.slot->index) || placedFilms.contains(p.film)) continue;
    filledSlots.insert(p.slot->index);
    placedFilms.insert(p.film);
    placed.append({p.slot->index, candidates[p.film].id});
  }
  QList<const MountSlot*> toothless;
  for (const MountSlot* s : empty)
    if (s->teeth.isEmpty()) toothless.append(s);
  std::sort(toothless.begin(), toothless.end(),
            [](const MountSlot* a, const MountSlot* b) { return a->index < b->index; });
  // Runs after the tooth matches so that slots without teeth take only what those left over.
  // Candidates are newest first, so the first fit is the newest.
  for (const MountSlot* s : toothless) {
    for (int i = 0; i < candidates.size(); ++i) {
      if (placedFilms.contains(i)) continue;
      // A slot of type `other` accepts a film of any type.
      if (s->type != RadiographType::other && candidates[i].type != s->type) continue;
      placedFilms.insert(i);
      placed.append({s->index, candidates[i].id});
      break;
    }
  }
  return placed;
}

const MountSlot* nextEmptySlot(const MountTemplate& t, const QMap<int, QString>& slots,
                               const std::optional<QSet<QString>>& liveIds, const QSet<int>& skipped) {
  const QMap<int, QString> live = liveSlots(slots, liveIds);
  const MountSlot* best = nullptr;
  for (const MountSlot& s : t.slotList) {
    if (live.contains(s.index) || skipped.contains(s.index)) continue;
    // Compares indexes, so the order of slotList doesn't matter. The result points into `t` and is
    // valid only as long as that template is.
    if (!best || s.index < best->index) best = &s;
  }
  return best;
}

CaptureSequence CaptureSequence::skipCurrent() const {
  const MountSlot* slot = next();
  // With no slot left to skip, the sequence comes back unchanged.
  if (!slot) return *this;
  CaptureSequence copy = *this;
  copy.skipped.insert(slot->index);
  return copy;
}

}  // namespace qiv
