/*
 * Turns the output of a prepare run into a tree of suggestions, keeps the doctor's picks on it,
 * and turns those picks into draft problems and clinical rows. `SuggestTree::of` reads the run,
 * `touch` returns a changed list of picks, and `treeRecord` builds problems and rows from what
 * `livePicks` leaves. `treeWrites` and `withTreeProblems` then compare that result with what is
 * already there and give back what has to change. Node, row and problem ids tie these steps
 * together, so the way they are built must stay the same across calls.
 */
#include "domain/wrapup/suggestion_tree.h"

#include "core/utils/json_as_text.h"
#include "domain/wrapup/run_rows.h"
#include "domain/wrapup/visit_digest.h"
#include "domain/wrapup/wrapup_ids.h"

#include <QSet>
#include <cmath>

namespace qiv {

namespace {

// Read in both directions, by `suggestGroupFromCode` and `suggestGroupCode`. The names also end up
// inside "none:" and "other:" pick keys, so renaming one makes picks already stored under it
// unreadable.
constexpr std::pair<SuggestGroup, const char*> kGroups[] = {
    {SuggestGroup::exam, "exam"}, {SuggestGroup::diagnosis, "diagnosis"},
    {SuggestGroup::work, "work"}, {SuggestGroup::prescription, "prescription"},
    {SuggestGroup::next, "next"}, {SuggestGroup::patient, "patient"}};

std::optional<SuggestKind> kindFromCode(const QString& text) {
  if (text == u"check") return SuggestKind::check;
  if (text == u"choice") return SuggestKind::choice;
  if (text == u"value") return SuggestKind::value;
  return std::nullopt;
}

// An absent key and a JSON null both give an empty string, so callers can test with `isEmpty`
// alone.
QString textForm(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() || it->is_null() ? QString() : jsonAsText(*it);
}

// The list under the key, read in place; none when absent or not a list.
const Json* listIn(const Json& output, const char* key) {
  if (!output.is_object()) return nullptr;
  const auto it = output.find(key);
  return it == output.end() || !it->is_array() ? nullptr : &*it;
}

// The pointer leads into the list itself and holds only until the list is next changed.
const QString* pickOf(const SuggestPicks& picks, const QString& key) {
  for (const auto& [k, v] : picks)
    if (k == key) return &v;
  return nullptr;
}

// An existing pick keeps its place in the list and only its value changes; a new one goes to the
// end, so a key set through here is never doubled.
void setPick(SuggestPicks& picks, const QString& key, const QString& value) {
  for (auto& entry : picks)
    if (entry.first == key) {
      entry.second = value;
      return;
    }
  picks.append({key, value});
}

void removePick(SuggestPicks& picks, const QString& key) {
  picks.removeIf([&](const auto& entry) { return entry.first == key; });
}

bool isTopPatient(const SuggestNode& node) { return node.parent.isEmpty() && node.group == SuggestGroup::patient; }

// A node counts as picked when it holds a pick, a value when not blank.
bool isPicked(const SuggestNode& node, const SuggestPicks& picks) {
  const QString* pick = pickOf(picks, node.id);
  return pick && (node.kind != SuggestKind::value || !pick->trimmed().isEmpty());
}

// Climbs from the node to the top and needs every parent on the way to be picked. A top-level node
// is therefore shown at once, while a missing parent or a loop of parents hides the node. Loops
// end because a parent met twice gives false.
bool isShown(const SuggestTree& tree, const SuggestNode& node, const SuggestPicks& picks) {
  const SuggestNode* at = &node;
  QSet<QString> seen;
  while (!at->parent.isEmpty()) {
    const SuggestNode* parent = tree.byId(at->parent);
    if (!parent || seen.contains(parent->id)) return false;
    seen.insert(parent->id);
    // The added answers to a question about the patient are always shown.
    if (!isTopPatient(*parent) && !isPicked(*parent, picks)) return false;
    at = parent;
  }
  return true;
}

// The two prefixes are tried before the node ids, so "other:exam" gives the exam group without any
// such node. An unknown group name after a prefix, or an unknown id, gives none.
std::optional<SuggestGroup> groupOfKey(const SuggestTree& tree, const QString& key) {
  for (const char* prefix : {"none:", "other:"})
    if (key.startsWith(QLatin1String(prefix))) return suggestGroupFromCode(key.mid(qsizetype(strlen(prefix))));
  if (const SuggestNode* node = tree.byId(key)) return node->group;
  return std::nullopt;
}

// An empty list shares nothing, so two entries without teeth do not match here.
bool sharesTooth(const QList<int>& a, const QList<int>& b) {
  return std::any_of(a.begin(), a.end(), [&](int t) { return b.contains(t); });
}

// The "/problem" ending keeps this id's path apart from the one `treeRowId` builds for the same
// node.
QString treeProblemId(const QString& recordId, const QString& runId, const QString& nodeId) {
  return runItemId(recordId, QStringLiteral("tree/") + runId + u'/' + nodeId + QStringLiteral("/problem"));
}

ClinicalSubject toothSubject(const QList<int>& teeth) {
  ClinicalSubject s;
  if (!teeth.isEmpty()) {
    s.type = SubjectType::tooth;
    s.teeth = teeth;
  }
  return s;
}

}  // namespace

std::optional<SuggestGroup> suggestGroupFromCode(const QString& text) {
  for (const auto& [group, name] : kGroups)
    if (text == QLatin1String(name)) return group;
  return std::nullopt;
}

QString suggestGroupCode(SuggestGroup group) {
  for (const auto& [g, name] : kGroups)
    if (g == group) return QString::fromLatin1(name);
  return {};
}

std::optional<SuggestTree> SuggestTree::of(const std::optional<VisitWrapupRun>& run) {
  return of(run ? &*run : nullptr);
}

// Only a usable prepare run with a known contract gives a tree. Malformed brief lines and nodes
// are skipped one by one, so a single bad item does not lose the rest.
std::optional<SuggestTree> SuggestTree::of(const VisitWrapupRun* run) {
  if (!run || run->stage != WrapupStage::prepare || !run->isUsable() || !run->contractKnown()) return std::nullopt;
  SuggestTree tree;
  tree.runId_ = run->id;
  // A shared empty list lets both loops below bind to a reference, without copying the run's
  // output, when the key is absent.
  static const Json kNone = Json::array();
  const Json* brief = listIn(run->output, "brief");
  for (const Json& line : brief ? *brief : kNone) {
    if (!line.is_object()) continue;
    const auto text = line.find("text");
    if (text == line.end() || !text->is_string()) continue;
    BriefLine b;
    b.text = QString::fromStdString(text->get<std::string>()).trimmed();
    if (b.text.isEmpty()) continue;
    b.topic = textForm(line, "topic");
    if (const auto cites = line.find("cites"); cites != line.end() && cites->is_array())
      for (const Json& c : *cites)
        if (c.is_string()) b.cites.append(QString::fromStdString(c.get<std::string>()));
    tree.brief_.append(std::move(b));
  }
  const Json* nodes = listIn(run->output, "nodes");
  for (const Json& n : nodes ? *nodes : kNone) {
    if (!n.is_object()) continue;
    const auto id = n.find("id");
    const std::optional<SuggestGroup> group = suggestGroupFromCode(textForm(n, "group"));
    const std::optional<SuggestKind> kind = kindFromCode(textForm(n, "kind"));
    // A node needs a string id, a known group and a known kind. Label, parent and key may be
    // missing and are then empty, and an empty parent makes the node top-level.
    if (id == n.end() || !id->is_string() || !group || !kind) continue;
    SuggestNode node;
    node.id = QString::fromStdString(id->get<std::string>());
    node.group = *group;
    node.kind = *kind;
    node.label = textForm(n, "label");
    node.parent = textForm(n, "parent");
    node.key = textForm(n, "key");
    // Whole numbers from 0 to 99 are kept; other entries are dropped without dropping the node.
    if (const auto teeth = n.find("teeth"); teeth != n.end() && teeth->is_array())
      for (const Json& t : *teeth)
        if (const std::optional<qint64> tooth = jsonNumberAsInt(t); tooth && *tooth >= 0 && *tooth < 100)
          node.teeth.append(int(*tooth));
    // Only a JSON true counts; an absent key or the text "true" leaves the node not required.
    node.required = n.value("required", Json()) == Json(true);
    tree.nodes_.append(node);
    // Each top-level patient question gets its answers added here, so the run need not send them.
    // A question "q7" gains "q7~ok", "q7~problem" and "q7~skip", plus the text field
    // "q7~problem~what" under the problem answer. `treeRecord` compares these labels and rebuilds
    // the "~what" id, so both places must change together.
    if (isTopPatient(node)) {
      for (const char* label : {"ok", "problem", "skip"})
        tree.nodes_.append({node.id + u'~' + QLatin1String(label),
                            SuggestGroup::patient,
                            SuggestKind::choice,
                            QString::fromLatin1(label),
                            node.id,
                            {},
                            {},
                            false,
                            true});
      tree.nodes_.append({node.id + QStringLiteral("~problem~what"),
                          SuggestGroup::patient,
                          SuggestKind::value,
                          QStringLiteral("what"),
                          node.id + QStringLiteral("~problem"),
                          {},
                          {},
                          false,
                          true});
    }
  }
  // Built once all nodes are in place. It stores positions, not pointers, so growing or copying
  // the list does not break it; when an id occurs twice, the last node is the one found.
  for (qsizetype i = 0; i < tree.nodes_.size(); ++i) tree.byId_.insert(tree.nodes_[i].id, i);
  return tree;
}

// The pointer leads into the tree's own node list, so it must not outlive the tree.
const SuggestNode* SuggestTree::byId(const QString& id) const {
  const auto it = byId_.constFind(id);
  return it == byId_.constEnd() ? nullptr : &nodes_[*it];
}

// The group only narrows the top level, where nodes of all groups share the empty parent. Under a
// named parent it is ignored.
QList<SuggestNode> SuggestTree::childrenOf(const QString& parent, std::optional<SuggestGroup> group) const {
  QList<SuggestNode> out;
  for (const SuggestNode& node : nodes_)
    if (node.parent == parent && (!parent.isEmpty() || !group || node.group == *group)) out.append(node);
  return out;
}

QString noneNodeId(SuggestGroup group) { return QStringLiteral("none:") + suggestGroupCode(group); }
QString otherNodeId(SuggestGroup group) { return QStringLiteral("other:") + suggestGroupCode(group); }

QString treeRowId(const QString& recordId, const QString& runId, const QString& nodeId) {
  return runItemId(recordId, QStringLiteral("tree/") + runId + u'/' + nodeId);
}

// Leaves out picks that no longer count: unknown ids, blank values, and nodes under a parent that
// is not picked. Such picks stay in the caller's list and count again once the parent is picked
// again. Checking against the full list is enough, because `isShown` follows the whole chain of
// parents.
SuggestPicks livePicks(const SuggestTree& tree, const SuggestPicks& picks) {
  SuggestPicks live;
  for (const auto& entry : picks) {
    const QString& key = entry.first;
    if (key.startsWith(u"none:") || key.startsWith(u"other:")) {
      // Group-wide keys have no node to check, so a known group name is enough. A blank "other:"
      // text passes here and is skipped in `treeRecord`.
      if (suggestGroupFromCode(key.mid(key.indexOf(u':') + 1))) live.append(entry);
      continue;
    }
    const SuggestNode* node = tree.byId(key);
    if (node && isPicked(*node, picks) && isShown(tree, *node, picks)) live.append(entry);
  }
  return live;
}

// Applies one tap or one typed text and returns the new picks; the list passed in is untouched,
// and an unknown key gives it back unchanged. The value matters only for value nodes and "other:"
// keys, since checks and choices just toggle.
SuggestPicks touch(const SuggestTree& tree, const SuggestPicks& picks, const QString& key, const QString& value) {
  const std::optional<SuggestGroup> group = groupOfKey(tree, key);
  if (!group) return picks;
  SuggestPicks out = picks;
  const QString none = noneNodeId(*group);
  // "None" excludes everything else in its group: setting it clears the group's nodes and its
  // "other" text, and a second tap only takes it off again.
  if (key == none) {
    if (pickOf(out, none)) {
      removePick(out, none);
      return out;
    }
    removePick(out, otherNodeId(*group));
    for (const SuggestNode& node : tree.nodes())
      if (node.group == *group) removePick(out, node.id);
    setPick(out, none, QString());
    return out;
  }
  // Any other touch in the group lifts "none", even one that ends up removing a pick or typing a
  // blank.
  removePick(out, none);
  const SuggestNode* node = tree.byId(key);
  // Having no node here means an "other:" key, which takes typed text like a value node does.
  // Blank text removes the pick instead of storing it empty.
  if (!node || node->kind == SuggestKind::value) {
    const QString typed = value.trimmed();
    if (typed.isEmpty()) removePick(out, key);
    else setPick(out, key, typed);
    return out;
  }
  // A second tap clears the pick. Picks below the node are left in the list, where `livePicks`
  // hides them.
  if (pickOf(out, key)) {
    removePick(out, key);
    return out;
  }
  // Choices with the same parent exclude each other: with "q7~ok" picked, touching "q7~problem"
  // removes "q7~ok". Checks and values beside them stay.
  if (node->kind == SuggestKind::choice) {
    for (const SuggestNode& sibling : tree.nodes()) {
      if (sibling.kind != SuggestKind::choice || sibling.id == node->id || sibling.parent != node->parent) continue;
      // Top-level nodes all share the empty parent, so without this test a choice in one group
      // would clear the choices of another.
      if (node->parent.isEmpty() && sibling.group != node->group) continue;
      removePick(out, sibling.id);
    }
  }
  setPick(out, key, QString());
  return out;
}

namespace {

// Helpers over one tree and its live picks. Both are held by reference and must outlive the
// struct. `live` has to come from `livePicks`, since `picked` tests only that an entry exists.
struct TreeBuild {
  const SuggestTree& tree;
  const SuggestPicks& live;
  QString separator;

  bool picked(const SuggestNode& node) const { return pickOf(live, node.id) != nullptr; }

  // Nodes with a key, top-level ones and the added answers stand as rows; the
  // rest fold into their parent's text.
  static bool ownRow(const SuggestNode& node) {
    if (node.kind == SuggestKind::value) return false;
    return !node.key.isEmpty() || node.parent.isEmpty() || node.local;
  }

  QList<SuggestNode> pickedChildren(const SuggestNode& node) const {
    QList<SuggestNode> out;
    for (const SuggestNode& child : tree.childrenOf(node.id))
      if (picked(child)) out.append(child);
    return out;
  }

  // Collects the picked texts below a node, depth first, values as "label: value". It stops at a
  // child with its own row, because whatever is under that child folds into the child's row. The
  // recursion ends because `livePicks` drops nodes caught in a loop of parents.
  void foldedTexts(const SuggestNode& node, QStringList& out) const {
    for (const SuggestNode& child : pickedChildren(node)) {
      if (ownRow(child)) continue;
      if (!child.local)
        out.append(child.kind == SuggestKind::value ? child.label + QStringLiteral(": ") + *pickOf(live, child.id)
                                                    : child.label);
      foldedTexts(child, out);
    }
  }

  // A missing parent or a loop ends the climb at the last node reached.
  const SuggestNode& topOf(const SuggestNode& node) const {
    const SuggestNode* at = &node;
    QSet<QString> seen;
    while (!at->parent.isEmpty()) {
      const SuggestNode* parent = tree.byId(at->parent);
      if (!parent || seen.contains(parent->id)) break;
      seen.insert(parent->id);
      at = parent;
    }
    return *at;
  }

  // The nearest node with teeth decides, starting at the node itself, so a child without teeth
  // takes over those of its parent.
  QList<int> teethOf(const SuggestNode& node) const {
    const SuggestNode* at = &node;
    QSet<QString> seen;
    while (at) {
      if (!at->teeth.isEmpty()) return at->teeth;
      if (at->parent.isEmpty() || seen.contains(at->parent)) break;
      seen.insert(at->parent);
      at = tree.byId(at->parent);
    }
    return {};
  }
};

// "proc:abc" gives "abc"; a bare "proc:" gives none, as nothing follows its five characters.
std::optional<QString> procedureCode(const QString& key) {
  if (key.startsWith(u"proc:") && key.size() > 5) return key.mid(5);
  return std::nullopt;
}

}  // namespace

// Works in three passes: problems from the picked top-level diagnoses, then rows from the picked
// nodes, then rows from the "other" texts. Problems come first because `problemFor` looks them up
// for the rows.
TreeRecord treeRecord(bool fa, const QList<ClinicalProblem>& openProblems, const SuggestPicks& picks,
                      const VisitRecord& record, const SuggestTree& tree) {
  const SuggestPicks live = livePicks(tree, picks);
  const TreeBuild build{tree, live, fa ? QStringLiteral("، ") : QStringLiteral(" · ")};
  TreeRecord out;

  QHash<QString, QString> problemOfTop;
  QList<std::pair<QString, QList<int>>> problemTeeth;
  for (const SuggestNode& node : tree.nodes()) {
    if (!node.parent.isEmpty() || node.group != SuggestGroup::diagnosis || !build.picked(node)) continue;
    DraftProblem problem;
    // The first open problem sharing a tooth is taken over with its id and title, so the diagnosis
    // continues that problem instead of opening a second one.
    const ClinicalProblem* reused = nullptr;
    if (!node.teeth.isEmpty())
      for (const ClinicalProblem& open : openProblems)
        if (sharesTooth(open.subject.teeth, node.teeth)) {
          reused = &open;
          break;
        }
    if (reused) {
      problem.id = reused->id;
      problem.match = reused->id;
      problem.title = reused->title;
    } else {
      // With no open problem to continue, the title is the label followed by the teeth, if there
      // are any.
      problem.id = treeProblemId(record.id, tree.runId(), node.id);
      QStringList teeth;
      for (int t : node.teeth) teeth.append(QString::number(t));
      problem.title = teeth.isEmpty() ? node.label : node.label + u' ' + teeth.join(build.separator);
    }
    problem.subject = toothSubject(node.teeth);
    problemOfTop.insert(node.id, problem.id);
    problemTeeth.append({problem.id, node.teeth});
    out.problems.append(std::move(problem));
  }
  // Tries the problem of the row's own top-level diagnosis, then the only problem sharing a tooth,
  // then, for a row without teeth, the only problem there is. With problems on teeth 16 and 26, a
  // row on 16 gets the first, while a row on both, or on none, stays without a problem rather than
  // being tied to an arbitrary one.
  const auto problemFor = [&](const SuggestNode& node, const QList<int>& teeth) -> std::optional<QString> {
    if (const auto it = problemOfTop.constFind(build.topOf(node).id); it != problemOfTop.constEnd()) return *it;
    QList<QString> sharing;
    for (const auto& [id, t] : problemTeeth)
      if (sharesTooth(t, teeth)) sharing.append(id);
    if (sharing.size() == 1) return sharing.first();
    if (teeth.isEmpty() && problemTeeth.size() == 1) return problemTeeth.first().first;
    return std::nullopt;
  };

  const auto newRow = [&](const QString& nodeId) {
    ClinicalEntry row;
    row.id = treeRowId(record.id, tree.runId(), nodeId);
    row.patientId = record.patientId;
    row.recordId = record.id;
    // `treeWrites` finds the rows it may retire by this source together with the run id.
    row.source = EntrySource::doctorAnswer;
    row.runId = tree.runId();
    row.section = EntrySection::entry;
    row.cites = {nodeId};
    row.subject.type = SubjectType::patient;
    // Counts the rows already added, so the first gets 500 and the next 501. A row must be
    // appended before the next one is made, or both get the same position.
    row.ord = 500 + int(out.rows.size());
    row.status = QStringLiteral("confirmed");
    return row;
  };
  const auto placeTeeth = [](ClinicalEntry& row, const QList<int>& teeth, const QString& site) {
    if (!teeth.isEmpty()) {
      row.subject.type = SubjectType::tooth;
      row.subject.teeth = teeth;
    } else if (!site.isEmpty()) {
      row.subject.type = SubjectType::site;
      row.subject.site = site;
    }
  };

  for (const SuggestNode& node : tree.nodes()) {
    if (!build.picked(node) || !TreeBuild::ownRow(node)) continue;
    // A skipped heading loses no text, since its children put its label before their own. If at
    // least one picked child folds, the heading keeps its row to carry that text. A diagnosis
    // heading still has its problem from the first pass.
    if (node.parent.isEmpty() && node.key.isEmpty()) {
      const QList<SuggestNode> children = build.pickedChildren(node);
      // Only a heading when everything picked under it stands as a row.
      if (!children.isEmpty() &&
          std::all_of(children.begin(), children.end(), [](const SuggestNode& c) { return TreeBuild::ownRow(c); }))
        continue;
    }
    if (node.group == SuggestGroup::patient) {
      // Only the added answers make rows; the question itself gives its label, teeth and problem
      // to them. "Skip" leaves no row.
      if (!node.local) continue;
      const SuggestNode* question = tree.byId(node.parent);
      if (!question || node.label == u"skip") continue;
      ClinicalEntry row = newRow(node.id);
      const QList<int> teeth = build.teethOf(*question);
      row.kind = QStringLiteral("finding");
      row.problemId = problemFor(*question, teeth);
      // "Ok" records the question as an absent finding, and "problem" as a present one with the
      // typed detail after a dash when there is some.
      if (node.label == u"ok") {
        row.polarity = QStringLiteral("absent");
        row.text = question->label;
      } else {
        row.polarity = QStringLiteral("present");
        const QString* what = pickOf(live, node.id + QStringLiteral("~what"));
        row.text = what && !what->trimmed().isEmpty() ? question->label + QStringLiteral(" — ") + what->trimmed()
                                                      : question->label;
      }
      placeTeeth(row, teeth, {});
      out.rows.append(std::move(row));
      continue;
    }
    ClinicalEntry row = newRow(node.id);
    const QList<int> teeth = build.teethOf(node);
    row.problemId = problemFor(node, teeth);
    QString text = node.label;
    // A parent without a key may have no row of its own, so its label goes in front here. A parent
    // with a key stands as a row and is not repeated.
    if (const SuggestNode* parent = node.parent.isEmpty() ? nullptr : build.tree.byId(node.parent);
        parent && parent->key.isEmpty())
      text = parent->label + QStringLiteral(": ") + text;
    QStringList folded;
    build.foldedTexts(node, folded);
    // A node "Pocket" with a picked value "depth" of "4" becomes "Pocket — depth: 4".
    if (!folded.isEmpty()) text += QStringLiteral(" — ") + folded.join(build.separator);
    row.text = text;
    QString site;
    const std::optional<FoundRow> found =
        node.group == SuggestGroup::exam || node.group == SuggestGroup::diagnosis ? foundRowOf(node.key) : std::nullopt;
    const std::optional<QString> proc = procedureCode(node.key);
    // What `foundRowOf` makes of the key goes before the group's default kind. It is asked only
    // for exam and diagnosis, so the other groups always go through the switch.
    if (found) {
      row.kind = found->kind;
      row.attrs = found->attrs;
      site = found->site;
    } else {
      switch (node.group) {
        case SuggestGroup::exam: row.kind = QStringLiteral("finding"); break;
        case SuggestGroup::diagnosis: row.kind = QStringLiteral("diagnosis"); break;
        case SuggestGroup::work:
          row.kind = QStringLiteral("procedure");
          row.progress = QStringLiteral("done");
          if (proc) row.links = {QStringLiteral("proc:") + *proc};
          break;
        case SuggestGroup::prescription: row.kind = QStringLiteral("prescription"); break;
        case SuggestGroup::next:
          row.section = EntrySection::steps;
          row.kind = proc ? QStringLiteral("treatment") : QStringLiteral("check");
          if (proc) row.links = {QStringLiteral("proc:") + *proc};
          break;
        case SuggestGroup::patient: break;
      }
    }
    // Teeth win over the site; with neither, the row stays on the patient as `newRow` set it.
    placeTeeth(row, teeth, site);
    out.rows.append(std::move(row));
  }

  // The typed "other" texts come last and carry no teeth and no problem. The patient group is not
  // in the list, so such a text there gives no row.
  for (const SuggestGroup group : {SuggestGroup::exam, SuggestGroup::diagnosis, SuggestGroup::work,
                                   SuggestGroup::prescription, SuggestGroup::next}) {
    const QString* other = pickOf(live, otherNodeId(group));
    if (!other || other->trimmed().isEmpty()) continue;
    ClinicalEntry row = newRow(otherNodeId(group));
    row.text = other->trimmed();
    switch (group) {
      case SuggestGroup::exam: row.kind = QStringLiteral("finding"); break;
      case SuggestGroup::diagnosis: row.kind = QStringLiteral("diagnosis"); break;
      case SuggestGroup::work:
        row.kind = QStringLiteral("procedure");
        row.progress = QStringLiteral("done");
        break;
      case SuggestGroup::prescription: row.kind = QStringLiteral("prescription"); break;
      default:
        row.kind = QStringLiteral("check");
        row.section = EntrySection::steps;
        break;
    }
    out.rows.append(std::move(row));
  }
  return out;
}

// Gives only the rows that need writing: new or changed ones, and earlier ones to retire. A stored
// row that was edited by hand is neither overwritten nor retired.
QList<ClinicalEntry> treeWrites(const QList<ClinicalEntry>& rows, const QString& runId,
                                const QList<ClinicalEntry>& treeRows) {
  QHash<QString, const ClinicalEntry*> current;
  for (const ClinicalEntry& r : rows) current.insert(r.id, &r);
  QSet<QString> treeIds;
  QList<ClinicalEntry> writes;
  for (const ClinicalEntry& row : treeRows) {
    treeIds.insert(row.id);
    const ClinicalEntry* stored = current.value(row.id);
    if (stored && (stored->edited || sameEntry(*stored, row))) continue;
    writes.append(row);
  }
  for (const ClinicalEntry& r : rows) {
    // Retires this run's doctor answers whose pick is gone. Rows of other runs or sources are left
    // alone, and so are rows already deleted.
    if (r.runId != runId || r.source != EntrySource::doctorAnswer || r.edited || r.deleted || treeIds.contains(r.id))
      continue;
    // Retiring writes a copy marked as deleted, so the row keeps its id and content.
    ClinicalEntry retired = r;
    retired.deleted = true;
    writes.append(std::move(retired));
  }
  return writes;
}

// Lists every problem id the tree could propose, whether its diagnosis is picked or not. All open
// problems sharing a tooth are included, though `treeRecord` takes only the first.
QStringList treeProblemCandidates(const QString& recordId, const SuggestTree& tree,
                                  const QList<ClinicalProblem>& openProblems) {
  QStringList out;
  for (const SuggestNode& node : tree.nodes()) {
    if (!node.parent.isEmpty() || node.group != SuggestGroup::diagnosis) continue;
    out.append(treeProblemId(recordId, tree.runId(), node.id));
    for (const ClinicalProblem& open : openProblems)
      if (sharesTooth(open.subject.teeth, node.teeth) && !out.contains(open.id)) out.append(open.id);
  }
  return out;
}

// Merges the tree's problems into the present list and returns none when the set of ids stays the
// same, so a caller can skip the write.
std::optional<QList<DraftProblem>> withTreeProblems(const QStringList& candidates, const QList<DraftProblem>& problems,
                                                    const QList<ClinicalEntry>& liveRows,
                                                    const QList<DraftProblem>& treeProblems) {
  QSet<QString> proposed;
  for (const DraftProblem& p : treeProblems) proposed.insert(p.id);
  QSet<QString> pointed;
  for (const ClinicalEntry& r : liveRows)
    if (r.problemId) pointed.insert(*r.problemId);
  QList<DraftProblem> out;
  QSet<QString> kept;
  for (const DraftProblem& p : problems) {
    // A problem goes only when the tree could have proposed it but no longer does, nobody edited
    // it, and no live row points to it. Problems outside the candidates always stay.
    if (!proposed.contains(p.id) && candidates.contains(p.id) && !p.edited && !pointed.contains(p.id)) continue;
    out.append(p);
    kept.insert(p.id);
  }
  // A problem already in the list keeps its present content; the tree's version is added only for
  // a new id.
  for (const DraftProblem& p : treeProblems)
    if (!kept.contains(p.id)) {
      out.append(p);
      kept.insert(p.id);
    }
  QSet<QString> before;
  for (const DraftProblem& p : problems) before.insert(p.id);
  // The size alone would miss a swap: dropping A and adding C leaves the count equal, but C was
  // not there before.
  const bool same = out.size() == problems.size() &&
                    std::all_of(out.begin(), out.end(), [&](const DraftProblem& p) { return before.contains(p.id); });
  return same ? std::nullopt : std::optional(out);
}

// Only the first cite decides, so "iv:3" followed by "note:1" counts as patient. No cites, or an
// unlisted prefix, falls back to record.
BriefSource briefSourceOf(const QList<QString>& cites) {
  const QString first = cites.isEmpty() ? QString() : cites.first();
  for (const char* p : {"iv:", "flag:", "hyp:"})
    if (first.startsWith(QLatin1String(p))) return BriefSource::patient;
  if (first.startsWith(u"note:")) return BriefSource::written;
  for (const char* p : {"path:", "req:", "dai:"})
    if (first.startsWith(QLatin1String(p))) return BriefSource::assistant;
  if (first.startsWith(u"rec:") || first.startsWith(u"dig:")) return BriefSource::earlier;
  return BriefSource::record;
}

}  // namespace qiv
