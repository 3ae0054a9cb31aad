#include "data/local/sql_value.h"

namespace qiv {

qint64 SqlValue::toInteger() const {
  if (auto i = std::get_if<qint64>(&v_)) return *i;
  if (auto d = std::get_if<double>(&v_)) return qint64(*d);
  if (auto s = std::get_if<QString>(&v_)) return s->trimmed().toLongLong();
  if (auto b = std::get_if<QByteArray>(&v_)) return b->trimmed().toLongLong();
  return 0;
}

double SqlValue::toReal() const {
  if (auto i = std::get_if<qint64>(&v_)) return double(*i);
  if (auto d = std::get_if<double>(&v_)) return *d;
  if (auto s = std::get_if<QString>(&v_)) return s->trimmed().toDouble();
  if (auto b = std::get_if<QByteArray>(&v_)) return b->trimmed().toDouble();
  return 0;
}

QString SqlValue::toText() const {
  if (auto i = std::get_if<qint64>(&v_)) return QString::number(*i);
  if (auto d = std::get_if<double>(&v_)) return QString::number(*d, 'g', 17);
  if (auto s = std::get_if<QString>(&v_)) return *s;
  if (auto b = std::get_if<QByteArray>(&v_)) return QString::fromUtf8(*b);
  return {};
}

QByteArray SqlValue::toBytes() const {
  if (auto b = std::get_if<QByteArray>(&v_)) return *b;
  return toText().toUtf8();
}

}  // namespace qiv
