#include "local_backend/standin_filters.h"

#include "core/utils/date_time.h"

#include <QHash>
#include <vector>

namespace qiv::local_backend {
namespace {

// "dddd-dd-dd[T ]dd:dd" at the start, checked by hand: every row of a
// filtered read passes here, most of them with no instant at all.
bool hasInstantShape(const QString& text) {
  static constexpr char kShape[] = "dddd-dd-ddTdd:dd";
  if (text.size() < 16) return false;
  for (int i = 0; i < 16; ++i) {
    const QChar c = text.at(i);
    const char want = kShape[i];
    if (want == 'd' ? !(c >= u'0' && c <= u'9') : want == 'T' ? (c != u'T' && c != u' ') : c != QLatin1Char(want))
      return false;
  }
  return true;
}

std::optional<qint64> instantOfText(const QString& text) {
  if (!hasInstantShape(text)) return std::nullopt;
  QString normal = text;
  if (normal.size() > 10 && normal.at(10) == u' ') normal[10] = u'T';
  auto parsed = DateTime::tryParse(normal);
  if (!parsed) return std::nullopt;
  return parsed->microsecondsSinceEpoch();
}

// Budgets of one filter: a hosted service answers a deeper or longer one with
// 400 before it reads a row, and so does this one.
constexpr int kMaxLogicDepth = 16;
constexpr qsizetype kMaxFilterLength = 32 * 1024;

[[noreturn]] void refuseFilter(const QString& message) { throw StandInFilterError{message}; }

// Splits "a,b(c,d),\"e,f\"" at top-level commas, keeping quotes.
QStringList splitTopLevel(QStringView text) {
  QStringList parts;
  qsizetype from = 0;
  int depth = 0;
  bool quoted = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (quoted) {
      if (c == u'\\') ++i;
      else if (c == u'"') quoted = false;
      continue;
    }
    if (c == u'"') quoted = true;
    else if (c == u'(') ++depth;
    else if (c == u')') --depth;
    else if (c == u',' && depth == 0) {
      parts.append(text.mid(from, i - from).toString());
      from = i + 1;
    }
  }
  if (quoted || depth != 0) refuseFilter(QStringLiteral("unbalanced quotes or parentheses in ") + text.toString());
  parts.append(text.mid(from).toString());
  return parts;
}

QString unquote(QStringView text) {
  if (text.size() < 2 || !text.startsWith(u'"') || !text.endsWith(u'"')) return text.toString();
  QString out;
  out.reserve(text.size() - 2);
  for (qsizetype i = 1; i < text.size() - 1; ++i) {
    QChar c = text.at(i);
    if (c == u'\\' && i + 1 < text.size() - 1) c = text.at(++i);
    out.append(c);
  }
  return out;
}

const QStringList kOperators = {QStringLiteral("eq"),   QStringLiteral("neq"),   QStringLiteral("gt"),
                                QStringLiteral("gte"),  QStringLiteral("lt"),    QStringLiteral("lte"),
                                QStringLiteral("like"), QStringLiteral("ilike"), QStringLiteral("is"),
                                QStringLiteral("in")};

// The values "is" takes; anything else is refused while parsing, so that
// matching never meets a value it cannot read.
const QStringList kIsValues = {QStringLiteral("null"), QStringLiteral("true"), QStringLiteral("false"),
                               QStringLiteral("unknown")};

// "op.value" or "not.op.value" for `column`.
StandInCondition parseLeaf(QStringView column, QStringView operation) {
  StandInCondition c;
  c.column = column.toString();
  if (operation.startsWith(QLatin1String("not."))) {
    c.negate = true;
    operation = operation.mid(4);
  }
  const qsizetype dot = operation.indexOf(u'.');
  if (dot < 0) refuseFilter(QStringLiteral("no operator in ") + operation.toString());
  c.op = operation.left(dot).toString();
  if (!kOperators.contains(c.op)) refuseFilter(QStringLiteral("unknown operator ") + c.op);
  const QStringView raw = operation.mid(dot + 1);
  if (c.op == u"in") {
    if (!raw.startsWith(u'(') || !raw.endsWith(u')')) refuseFilter(QStringLiteral("bad list ") + raw.toString());
    const QStringView inner = raw.mid(1, raw.size() - 2);
    if (!inner.isEmpty()) {
      for (const QString& item : splitTopLevel(inner)) c.values.append(unquote(item));
    }
  } else {
    c.value = unquote(raw);
    if (c.op == u"is" && !kIsValues.contains(c.value.toLower()))
      refuseFilter(QStringLiteral("unexpected \"%1\" expecting null, true, false or unknown").arg(c.value));
    c.valueInstant = instantOfText(c.value);
  }
  return c;
}

// Reads the inside of a logic filter ("a.eq.1,or(b.is.null,c.gt.2)") in one
// pass: a group's children are read where they stand, never copied out first.
class LogicReader {
 public:
  explicit LogicReader(QStringView text) : text_(text) {}

  // The children of a group whose '(' is just behind, up to its ')'.
  void readChildren(StandInCondition& group, int depth) {
    if (depth > kMaxLogicDepth) refuseFilter(QStringLiteral("logic filters nested deeper than %1").arg(kMaxLogicDepth));
    for (;;) {
      group.children.append(std::make_shared<StandInCondition>(readItem(depth)));
      if (at_ >= text_.size()) refuseFilter(QStringLiteral("unbalanced parentheses in logic filter"));
      const QChar c = text_.at(at_++);
      if (c == u')') return;
      if (c != u',') refuseFilter(QStringLiteral("unexpected \"%1\" in logic filter").arg(c));
    }
  }
  bool atEnd() const { return at_ >= text_.size(); }

 private:
  StandInCondition readItem(int depth) {
    for (const char* word : {"not.and(", "not.or(", "and(", "or("}) {
      const QLatin1String prefix(word);
      if (!text_.mid(at_).startsWith(prefix)) continue;
      at_ += prefix.size();
      StandInCondition group;
      group.negate = prefix.startsWith(QLatin1String("not."));
      group.logic = QLatin1String(word + (group.negate ? 4 : 0), prefix.size() - (group.negate ? 5 : 1));
      readChildren(group, depth + 1);
      return group;
    }
    // A condition runs to the next ',' or ')' of this level; an "in" list's
    // parentheses and quoted values are its own.
    const qsizetype from = at_;
    int parens = 0;
    bool quoted = false;
    for (; at_ < text_.size(); ++at_) {
      const QChar c = text_.at(at_);
      if (quoted) {
        if (c == u'\\') ++at_;
        else if (c == u'"') quoted = false;
      } else if (c == u'"') {
        quoted = true;
      } else if (c == u'(') {
        ++parens;
      } else if (c == u')') {
        if (parens == 0) break;
        --parens;
      } else if (c == u',' && parens == 0) {
        break;
      }
    }
    if (quoted || at_ > text_.size()) refuseFilter(QStringLiteral("unbalanced quotes in logic filter"));
    const QStringView item = text_.mid(from, at_ - from);
    const qsizetype dot = item.indexOf(u'.');
    if (dot <= 0) refuseFilter(QStringLiteral("bad condition ") + item.toString());
    return parseLeaf(item.left(dot), item.mid(dot + 1));
  }

  QStringView text_;
  qsizetype at_ = 0;
};

bool isRun(QChar c) { return c == u'%' || c == u'*'; }

// Characters compared as the operator compares them.
QString likeComparable(QStringView text, bool caseless) {
  QString out = text.toString();
  if (caseless)
    for (QChar& c : out) c = c.toCaseFolded();
  return out;
}

bool pieceAt(QStringView value, qsizetype at, QStringView piece) {
  if (at < 0 || at + piece.size() > value.size()) return false;
  for (qsizetype i = 0; i < piece.size(); ++i)
    if (piece[i] != u'_' && piece[i] != value[at + i]) return false;
  return true;
}

// Where `piece` first occurs in value[from, to), or -1.
qsizetype findPiece(QStringView value, qsizetype from, qsizetype to, QStringView piece) {
  const qsizetype m = piece.size();
  if (m == 0) return from;
  if (to - from < m) return -1;
  const qsizetype words = (m + 63) / 64;
  // The positions of the piece each character may stand at ('_' at any).
  std::vector<quint64> any(size_t(words), 0);
  for (qsizetype i = 0; i < m; ++i)
    if (piece[i] == u'_') any[size_t(i / 64)] |= quint64(1) << (i % 64);
  QHash<char16_t, std::vector<quint64>> at;
  for (qsizetype i = 0; i < m; ++i) {
    if (piece[i] == u'_') continue;
    auto it = at.find(piece[i].unicode());
    if (it == at.end()) it = at.insert(piece[i].unicode(), any);
    (*it)[size_t(i / 64)] |= quint64(1) << (i % 64);
  }
  // Bit i of `state`: the piece's first i+1 characters end at the character read.
  std::vector<quint64> state(size_t(words), 0);
  const size_t last = size_t((m - 1) / 64);
  const quint64 done = quint64(1) << ((m - 1) % 64);
  for (qsizetype v = from; v < to; ++v) {
    const auto found = at.constFind(value[v].unicode());
    const std::vector<quint64>& mask = found == at.constEnd() ? any : *found;
    quint64 carry = 1;
    for (size_t w = 0; w < size_t(words); ++w) {
      const quint64 next = state[w] >> 63;
      state[w] = ((state[w] << 1) | carry) & mask[w];
      carry = next;
    }
    if (state[last] & done) return v - m + 1;
  }
  return -1;
}

// LIKE with '%' (or '*') for any run and '_' for one character. The runs
// split the pattern into pieces; the first and the last are held to the
// value's two ends, and each piece between is taken where it first occurs
// after the one before (a later occurrence only leaves less room for the
// rest). A piece is looked for with the bit-parallel shift-and search, which
// reads each character of the value once at a 64th of the piece's length of
// work: a long pattern over a long value costs their product over 64, never
// the product itself or a regex's backtracking.
bool likeMatch(QStringView valueText, QStringView patternText, bool caseless) {
  const QString value = likeComparable(valueText, caseless);
  const QString pattern = likeComparable(patternText, caseless);
  QList<QStringView> pieces;
  qsizetype start = 0;
  for (qsizetype i = 0; i <= pattern.size(); ++i) {
    if (i < pattern.size() && !isRun(pattern[i])) continue;
    pieces.append(QStringView(pattern).mid(start, i - start));
    start = i + 1;
  }
  const QStringView whole(value);
  if (pieces.size() == 1) return value.size() == pattern.size() && pieceAt(whole, 0, pattern);
  const QStringView first = pieces.first(), final = pieces.last();
  if (first.size() + final.size() > value.size()) return false;
  if (!pieceAt(whole, 0, first) || !pieceAt(whole, value.size() - final.size(), final)) return false;
  qsizetype from = first.size();
  const qsizetype to = value.size() - final.size();
  for (qsizetype i = 1; i + 1 < pieces.size(); ++i) {
    const qsizetype found = findPiece(whole, from, to, pieces[i]);
    if (found < 0) return false;
    from = found + pieces[i].size();
  }
  return true;
}

}  // namespace

QString jsonText(const Json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return QString::fromStdString(value.dump());
}

std::optional<qint64> instantMicros(const QString& text) { return instantOfText(text); }

std::optional<QString> postgresTimestamp(const QString& text) {
  auto us = instantOfText(text);
  if (!us) return std::nullopt;
  const QDateTime t = QDateTime::fromMSecsSinceEpoch(*us / 1000, Qt::UTC);
  return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
         QStringLiteral(".%1+00:00").arg(((*us % 1000000) + 1000000) % 1000000, 6, 10, QChar(u'0'));
}

int compareToText(const Json& value, const QString& text) {
  if (value.is_number()) {
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (ok) {
      const double v = value.get<double>();
      return v < d ? -1 : (v > d ? 1 : 0);
    }
  }
  if (value.is_boolean()) {
    const QString mine = value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return mine.compare(text.toLower());
  }
  const QString mine = jsonText(value);
  const auto a = instantOfText(mine);
  const auto b = instantOfText(text);
  if (a && b) return *a < *b ? -1 : (*a > *b ? 1 : 0);
  return mine.compare(text);
}

int compareJson(const Json& a, const Json& b) {
  if (a.is_null() || b.is_null()) return a.is_null() == b.is_null() ? 0 : (a.is_null() ? 1 : -1);
  return compareToText(a, jsonText(b));
}

bool StandInCondition::matches(const Json& row) const {
  bool result = false;
  if (!logic.isEmpty()) {
    if (logic == u"and") {
      result = true;
      for (const auto& child : children) result = result && child->matches(row);
    } else {
      for (const auto& child : children) result = result || child->matches(row);
    }
    return negate ? !result : result;
  }
  const std::string key = column.toStdString();
  const Json value = row.is_object() && row.contains(key) ? row.at(key) : Json();
  if (op == u"is") {
    const QString v = this->value.toLower();
    if (v == u"true") result = value.is_boolean() && value.get<bool>();
    else if (v == u"false") result = value.is_boolean() && !value.get<bool>();
    else result = value.is_null();  // "null" and "unknown", the only others the parser lets through
  } else if (value.is_null()) {
    result = false;  // comparisons with null are never true
  } else if (op == u"in") {
    for (const QString& v : values) result = result || compareToText(value, v) == 0;
  } else if (op == u"like" || op == u"ilike") {
    result = likeMatch(jsonText(value), this->value, op == u"ilike");
  } else {
    int c = 0;
    if (valueInstant && value.is_string()) {
      // As compareToText: instants as instants, anything else as text.
      const QString mine = QString::fromStdString(value.get<std::string>());
      const auto at = instantOfText(mine);
      c = at ? (*at < *valueInstant ? -1 : (*at > *valueInstant ? 1 : 0)) : mine.compare(this->value);
    } else {
      c = compareToText(value, this->value);
    }
    if (op == u"eq") result = c == 0;
    else if (op == u"neq") result = c != 0;
    else if (op == u"gt") result = c > 0;
    else if (op == u"gte") result = c >= 0;
    else if (op == u"lt") result = c < 0;
    else if (op == u"lte") result = c <= 0;
  }
  return negate ? !result : result;
}

std::optional<StandInCondition> parseFilter(const QString& key, const QString& value) {
  static const QStringList notFilters = {QStringLiteral("select"),  QStringLiteral("order"),
                                         QStringLiteral("limit"),   QStringLiteral("offset"),
                                         QStringLiteral("columns"), QStringLiteral("on_conflict")};
  if (notFilters.contains(key)) return std::nullopt;
  if (key.size() + value.size() > kMaxFilterLength)
    refuseFilter(QStringLiteral("filter longer than %1 characters").arg(kMaxFilterLength));
  for (const char* word : {"and", "or", "not.and", "not.or"}) {
    if (key == QLatin1String(word)) {
      if (!value.startsWith(u'(') || !value.endsWith(u')'))
        refuseFilter(QStringLiteral("logic filter without parentheses: ") + value);
      StandInCondition group;
      group.negate = key.startsWith(QLatin1String("not."));
      group.logic = group.negate ? key.mid(4) : key;
      LogicReader reader(QStringView(value).mid(1));
      reader.readChildren(group, 1);
      if (!reader.atEnd()) refuseFilter(QStringLiteral("unexpected text after logic filter: ") + value);
      return group;
    }
  }
  return parseLeaf(key, value);
}

}  // namespace qiv::local_backend
