/*
 * Reads a TWAIN source's description from JSON and joins the parts that are known into one label.
 */
#include "domain/capture/twain_source.h"

namespace qiv {

TwainSourceDetail TwainSourceDetail::fromJson(const Json& object) {
  // An array, a text or null yields three empty texts.
  if (!object.is_object()) return {};
  return {jsonString(object, "name"), jsonString(object, "version"), jsonString(object, "manufacturer")};
}

QString TwainSourceDetail::label() const {
  QStringList parts;
  if (!manufacturer.isEmpty()) parts << manufacturer;
  parts << name;
  if (!version.isEmpty()) parts << u'v' + version;
  return parts.join(u' ');
}

}  // namespace qiv
