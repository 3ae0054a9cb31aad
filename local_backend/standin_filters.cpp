#include "local_backend/standin_filters.h"

#include "core/utils/date_time.h"

#include <QRegularExpression>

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

// Splits "a,b(c,d),\"e,f\"" at top-level commas, keeping quotes.
QStringList splitTopLevel(const QString& text) {
  QStringList parts;
  QString current;
  int depth = 0;
  bool quoted = false;
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (quoted) {
      current.append(c);
      if (c == u'\\' && i + 1 < text.size()) current.append(text.at(++i));
      else if (c == u'"') quoted = false;
      continue;
    }
    if (c == u'"') quoted = true;
    else if (c == u'(') ++depth;
    else if (c == u')') --depth;
    else if (c == u',' && depth == 0) {
      parts.append(current);
      current.clear();
      continue;
    }
    current.append(c);
  }
  if (quoted || depth != 0) throw StandInFilterError{QStringLiteral("unbalanced quotes or parentheses in ") + text};
  parts.append(current);
  return parts;
}

QString unquote(const QString& text) {
  if (text.size() < 2 || !text.startsWith(u'"') || !text.endsWith(u'"')) return text;
  QString out;
  for (int i = 1; i < text.size() - 1; ++i) {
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

// "op.value" or "not.op.value" for `column`.
StandInCondition parseLeaf(const QString& column, QString operation) {
  StandInCondition c;
  c.column = column;
  if (operation.startsWith(QLatin1String("not."))) {
    c.negate = true;
    operation = operation.mid(4);
  }
  const int dot = operation.indexOf(u'.');
  if (dot < 0) throw StandInFilterError{QStringLiteral("no operator in ") + operation};
  c.op = operation.left(dot);
  if (!kOperators.contains(c.op)) throw StandInFilterError{QStringLiteral("unknown operator ") + c.op};
  const QString raw = operation.mid(dot + 1);
  if (c.op == u"in") {
    if (!raw.startsWith(u'(') || !raw.endsWith(u')')) throw StandInFilterError{QStringLiteral("bad list ") + raw};
    const QString inner = raw.mid(1, raw.size() - 2);
    if (!inner.isEmpty()) {
      for (const QString& item : splitTopLevel(inner)) c.values.append(unquote(item));
    }
  } else {
    c.value = unquote(raw);
    c.valueInstant = instantOfText(c.value);
  }
  return c;
}

StandInCondition parseGroup(const QString& logic, bool negate, const QString& body);

StandInCondition parseItem(const QString& item) {
  for (const char* word : {"and", "or", "not.and", "not.or"}) {
    const QString prefix = QLatin1String(word) + u'(';
    if (item.startsWith(prefix) && item.endsWith(u')')) {
      const bool negate = item.startsWith(QLatin1String("not."));
      return parseGroup(negate ? QString(word).mid(4) : QString(word), negate,
                        item.mid(prefix.size(), item.size() - prefix.size() - 1));
    }
  }
  const int dot = item.indexOf(u'.');
  if (dot <= 0) throw StandInFilterError{QStringLiteral("bad condition ") + item};
  return parseLeaf(item.left(dot), item.mid(dot + 1));
}

StandInCondition parseGroup(const QString& logic, bool negate, const QString& body) {
  StandInCondition c;
  c.logic = logic;
  c.negate = negate;
  for (const QString& item : splitTopLevel(body))
    c.children.append(std::make_shared<StandInCondition>(parseItem(item)));
  return c;
}

bool likeMatch(const QString& value, const QString& pattern, bool caseless) {
  QString regex = QRegularExpression::escape(pattern);
  regex.replace(QStringLiteral("%"), QStringLiteral(".*")).replace(QStringLiteral("\\*"), QStringLiteral(".*"));
  regex.replace(QStringLiteral("_"), QStringLiteral("."));
  QRegularExpression re(u'^' + regex + u'$',
                        caseless ? QRegularExpression::CaseInsensitiveOption : QRegularExpression::NoPatternOption);
  return re.match(value).hasMatch();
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
    if (v == u"null") result = value.is_null();
    else if (v == u"true") result = value.is_boolean() && value.get<bool>();
    else if (v == u"false") result = value.is_boolean() && !value.get<bool>();
    else throw StandInFilterError{QStringLiteral("bad is value ") + this->value};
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
  for (const char* word : {"and", "or", "not.and", "not.or"}) {
    if (key == QLatin1String(word)) {
      if (!value.startsWith(u'(') || !value.endsWith(u')'))
        throw StandInFilterError{QStringLiteral("logic filter without parentheses: ") + value};
      const bool negate = key.startsWith(QLatin1String("not."));
      return parseGroup(negate ? key.mid(4) : key, negate, value.mid(1, value.size() - 2));
    }
  }
  return parseLeaf(key, value);
}

}  // namespace qiv::local_backend
