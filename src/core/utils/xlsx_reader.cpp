/*
 * Reads one worksheet of an xlsx package into rows of text. readXlsx opens the zip as a Package,
 * follows the relationships to the workbook and picks a sheet, then loads the shared strings and
 * cell formats, which must be complete before SheetReader turns cells into text. The XML parts
 * pass through scanPart, which feeds chunks from Package::read to an XML reader and hands tokens
 * to a callback. Budgets on entries, bytes, strings and cells are checked while reading, and
 * failures leave as XlsxReadException.
 */
#include "core/utils/xlsx_reader.h"

#include "core/utils/xlsx_cell_formats.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <QBuffer>
#include <QHash>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <map>

namespace qiv {
namespace {

constexpr qint64 kChunkBytes = 64 * 1024;

[[noreturn]] void failRead(XlsxProblem problem, QString detail = {}) {
  throw XlsxReadException(problem, std::move(detail));
}

// Tells a missing attribute from an empty one, which xlsxAttribute returns alike.
bool hasAttribute(const QXmlStreamAttributes& attributes, QStringView name) {
  for (const QXmlStreamAttribute& a : attributes)
    if (xlsxLocalName(a.qualifiedName()) == name) return true;
  return false;
}

// A whole number in the int range (a row past 2^31 - 1 is none).
std::optional<int> wholeNumber(QStringView text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  return ok ? std::optional(n) : std::nullopt;
}

// Lookups ignore case and accept either slash, so a relationship target still finds an entry
// stored with different case or with backslashes.
QString partKey(QStringView path) { return path.toString().toLower().replace(u'\\', u'/'); }

// The zip package: its file entries listed once, each part streamed in
// chunks under the part and read budgets.
class Package {
 public:
  explicit Package(const QByteArray& bytes) : data_(bytes), buffer_(&data_), zip_(&buffer_) {
    if (!zip_.open(QuaZip::mdUnzip)) failRead(XlsxProblem::unreadable, zipError("open"));
    // The count the archive declares is tested first, and the loop below counts the entries it
    // really walks, folders included.
    if (zip_.getEntriesCount() > XlsxBudgets::entries)
      failRead(XlsxProblem::unreadable, QStringLiteral("too many entries"));
    int listed = 0;
    for (bool more = zip_.goToFirstFile(); more; more = zip_.goToNextFile()) {
      if (++listed > XlsxBudgets::entries) failRead(XlsxProblem::unreadable, QStringLiteral("too many entries"));
      QuaZipFileInfo64 info;
      if (!zip_.getCurrentFileInfo(&info)) failRead(XlsxProblem::unreadable, zipError("list"));
      if (info.name.endsWith(u'/') || info.name.endsWith(u'\\')) continue;
      // When two names differ just in case or slashes, the later entry replaces the earlier one.
      entries_.insert(partKey(info.name), {info.name, info.uncompressedSize, info.isEncrypted()});
    }
    // The loop stops on false, which can mean the end of the list or a damaged directory; the
    // error code tells them apart.
    if (zip_.getZipError() != UNZ_OK) failRead(XlsxProblem::unreadable, zipError("list"));
  }

  bool has(const QString& path) const { return entries_.contains(partKey(path)); }
  bool isEmpty() const { return entries_.isEmpty(); }
  // Keys are lower case with forward slashes, so the folder must be given that way too.
  bool anyUnder(QStringView folder) const {
    for (auto it = entries_.keyBegin(); it != entries_.keyEnd(); ++it)
      if (it->startsWith(folder)) return true;
    return false;
  }

  // Hands the part's bytes to `sink` chunk by chunk; false when there is no such part.
  template <typename Sink>
  bool read(const QString& path, Sink&& sink) {
    const auto entry = entries_.constFind(partKey(path));
    if (entry == entries_.constEnd()) return false;
    // Turns down an oversized part by its declared size before inflating anything. That size is
    // just a claim, so the loop below counts the real bytes as well.
    if (qint64(entry->declaredSize) > XlsxBudgets::partBytes) failRead(XlsxProblem::tooLarge, path);
    if (entry->encrypted) failRead(XlsxProblem::unreadable, QStringLiteral("encrypted ") + path);
    // The zip is searched by the name as stored, since the key has been lowered and would not
    // match case-sensitively.
    if (!zip_.setCurrentFile(entry->storedName, QuaZip::csSensitive))
      failRead(XlsxProblem::unreadable, zipError("find") + u' ' + path);
    QuaZipFile file(&zip_);
    if (!file.open(QIODevice::ReadOnly)) failRead(XlsxProblem::unreadable, zipError("open") + u' ' + path);
    qint64 size = 0;
    QByteArray chunk(kChunkBytes, Qt::Uninitialized);
    for (;;) {
      const qint64 n = file.read(chunk.data(), kChunkBytes);
      if (n < 0) failRead(XlsxProblem::unreadable, QStringLiteral("inflate ") + path);
      if (n == 0) break;
      size += n;
      inflated_ += n;
      // Tested before the sink sees the chunk, so a sink that collects bytes cannot grow past the
      // budget.
      if (size > XlsxBudgets::partBytes || inflated_ > XlsxBudgets::readBytes) failRead(XlsxProblem::tooLarge, path);
      // The view points into a buffer that the next read overwrites; a sink has to copy what it
      // keeps.
      sink(QByteArrayView(chunk.constData(), n));
    }
    // The CRC is compared on closing, so the error code is asked for afterwards. The sink has had
    // all the bytes by then, and its result counts only once read returns true.
    file.close();
    // Encryption, an unknown method or a damaged stream show at the end as a CRC error.
    if (file.getZipError() != UNZ_OK) failRead(XlsxProblem::unreadable, zipError("close") + u' ' + path);
    if (size == 0) failRead(XlsxProblem::unreadable, QStringLiteral("no data in ") + path);
    return true;
  }

 private:
  struct Entry {
    QString storedName;
    quint64 declaredSize = 0;
    bool encrypted = false;
  };
  QString zipError(const char* step) const {
    return QStringLiteral("zip %1 error %2").arg(QLatin1String(step)).arg(zip_.getZipError());
  }

  // The order of these three members matters: the buffer points at the data and the zip at the
  // buffer, so they must be built in this order and destroyed in reverse.
  QByteArray data_;
  QBuffer buffer_;
  QuaZip zip_;
  QHash<QString, Entry> entries_;
  // Bytes inflated over the life of the package. It is not reset between parts, and a part read
  // twice counts twice.
  qint64 inflated_ = 0;
};

// Streams one part through the XML reader: each token goes to `onToken` as
// the chunks arrive, so no part is held whole. Malformed XML or a DTD is
// unreadable, but only once the part was read to its end within its budget.
template <typename OnToken>
bool scanPart(Package& package, const QString& path, OnToken&& onToken) {
  QXmlStreamReader xml;
  // Names are compared by their local part, so a prefix without a declaration need not be an
  // error.
  xml.setNamespaceProcessing(false);
  // Stays empty until the first flush, when the leading bytes are there to choose the encoding.
  std::optional<QStringDecoder> decoder;
  // The first XML failure is kept here and not thrown at once, so that a part which is also too
  // large or damaged is reported as that instead. An exception from onToken does pass straight
  // through.
  QString failure;
  bool ended = false;
  qint64 tokens = 0;
  const auto pump = [&] {
    while (failure.isEmpty() && !ended) {
      const auto token = xml.readNext();
      if (token == QXmlStreamReader::Invalid) {
        // A premature end just means the data so far is used up; the reader carries on after the
        // next addData.
        if (xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
          failure = QStringLiteral("XML error %1 at line %2, column %3")
                        .arg(int(xml.error()))
                        .arg(xml.lineNumber())
                        .arg(xml.columnNumber());
        return;
      }
      if (token == QXmlStreamReader::DTD) {
        failure = QStringLiteral("a DTD at line %1").arg(xml.lineNumber());
        return;
      }
      // Counted so that flush can see whether the last feed completed a token.
      ++tokens;
      if (token == QXmlStreamReader::EndDocument) ended = true;
      else onToken(token, xml);
    }
  };
  // The reader scans a token that is cut by the end of the data again from
  // its start at the next feed: a feed that completes no token doubles the
  // next, so that one huge text or comment costs a few scans, not thousands.
  QByteArray pending;
  qsizetype feed = kChunkBytes;
  const auto flush = [&] {
    QByteArrayView bytes(pending);
    if (!decoder) {
      // The first flush holds a full chunk or the whole part, so a byte order mark is not split.
      // Without a UTF-16 mark the part is decoded as UTF-8.
      const bool le = bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE;
      const bool be = bytes.size() >= 2 && uchar(bytes[0]) == 0xFE && uchar(bytes[1]) == 0xFF;
      decoder.emplace(le ? QStringConverter::Utf16LE : be ? QStringConverter::Utf16BE : QStringConverter::Utf8);
      if (le || be) bytes = bytes.sliced(2);
    }
    // One decoder serves the whole part because it remembers a character cut in two by the end of
    // a feed.
    xml.addData(decoder->decode(bytes));
    pending.clear();
    const qint64 before = tokens;
    pump();
    // While a long text completes no token, the feed goes from 64 KiB to 128, 256 and so on up to
    // the part budget; the next completed token brings it back to 64 KiB.
    feed = tokens == before ? std::min<qsizetype>(feed * 2, XlsxBudgets::partBytes) : kChunkBytes;
  };
  const bool present = package.read(path, [&](QByteArrayView chunk) {
    // After a failure or the end of the document the chunks are dropped, but Package::read goes on
    // counting them and checks the CRC.
    if (!failure.isEmpty() || ended) return;
    pending += chunk;
    if (pending.size() >= feed) flush();
  });
  if (!present) return false;
  // Feeds the tail that was too short to reach the feed size.
  if (failure.isEmpty() && !ended && !pending.isEmpty()) flush();
  if (failure.isEmpty() && !ended) failure = QStringLiteral("XML ends early at line %1").arg(xml.lineNumber());
  if (!failure.isEmpty()) failRead(XlsxProblem::unreadable, path + QStringLiteral(": ") + failure);
  return true;
}

// A relationship's type URI and its target, already resolved to a path from the package root.
struct Rel {
  QString type;
  QString target;
};

// Gives a path without a leading slash, as the entries are named. With base "xl/",
// "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml" and "../a.xml" becomes "a.xml". A
// leading slash starts from the root, and ".." at the root is ignored.
QString resolvePath(const QString& baseDir, QStringView target) {
  const QString joined = target.startsWith(u'/') ? target.mid(1).toString() : baseDir + target.toString();
  QStringList kept;
  for (const QString& segment : joined.split(u'/')) {
    if (segment.isEmpty() || segment == u".") continue;
    if (segment == u"..") {
      if (!kept.isEmpty()) kept.removeLast();
      continue;
    }
    kept << segment;
  }
  return kept.join(u'/');
}

// The relationships of a part, in first-insertion order of their ids.
QList<std::pair<QString, Rel>> relationships(Package& package, const QString& path, const QString& baseDir) {
  QList<std::pair<QString, Rel>> out;
  QHash<QString, qsizetype> at;
  scanPart(package, path, [&](QXmlStreamReader::TokenType token, QXmlStreamReader& xml) {
    if (token != QXmlStreamReader::StartElement || xlsxLocalName(xml.qualifiedName()) != u"Relationship") return;
    const QXmlStreamAttributes a = xml.attributes();
    // An external target lies outside the package, so there is no part to read.
    if (xlsxAttribute(a, u"TargetMode") == u"External") return;
    if (!hasAttribute(a, u"Id") || !hasAttribute(a, u"Target")) return;
    const QString id = xlsxAttribute(a, u"Id").toString();
    Rel rel{xlsxAttribute(a, u"Type").toString(), resolvePath(baseDir, xlsxAttribute(a, u"Target"))};
    // A repeated id takes the later target but keeps its first position, which matters to
    // lastOfType.
    if (const auto found = at.constFind(id); found != at.constEnd()) {
      out[*found].second = std::move(rel);
    } else {
      at.insert(id, out.size());
      out.append({id, std::move(rel)});
    }
  });
  return out;
}

// The last relationship of a type, or the fallback.
QString lastOfType(const QList<std::pair<QString, Rel>>& rels, QStringView typeEnd, const QString& fallback) {
  // Compares the end of the type because the URI before it differs between the strict and
  // transitional forms of the format.
  QString out = fallback;
  for (const auto& [id, rel] : rels)
    if (rel.type.endsWith(typeEnd)) out = rel.target;
  return out;
}

// Decodes _xHHHH_ escapes to one UTF-16 unit each: "_x0041_" gives "A". An escaped underscore
// protects what follows, so "_x005F_x0041_" gives the text "_x0041_", because decoding resumes
// after the first escape and does not look at its output again.
QString unescapeOoxml(QString text) {
  if (!text.contains(u"_x")) return text;
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
      bool ok = false;
      const ushort code = QStringView(text).mid(i + 2, 4).toUShort(&ok, 16);
      // Demands four hex digits, since the number parser may also accept a sign or a base prefix.
      const bool hex = std::all_of(text.begin() + i + 2, text.begin() + i + 6, [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
      });
      if (ok && hex) {
        out += QChar(code);
        // Skips six characters, and the loop's own step makes it the seven of the escape.
        i += 6;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// The 0-based column of a cell reference ("AA7" gives 26), or none.
std::optional<int> columnOf(QStringView reference) {
  int value = 0;
  int letters = 0;
  for (const QChar c : reference) {
    const char16_t u = c.unicode();
    const bool upper = u >= u'A' && u <= u'Z';
    if (!upper && !(u >= u'a' && u <= u'z')) break;
    // Stops at the fourth letter, which also keeps value far from overflowing.
    if (++letters > 3) return std::nullopt;
    // Base 26 with digits from 1 to 26: "AA" gives 1, then 1 * 26 + 1 = 27, and the return takes
    // off one for column 26.
    value = value * 26 + (upper ? u - u'A' : u - u'a') + 1;
  }
  if (letters == 0 || value > XlsxBudgets::columns) return std::nullopt;
  return value - 1;
}

// What chooseSheet found. sheetPath is empty when the workbook lists no worksheet it can resolve;
// the other two paths may name parts the package does not have.
struct SheetChoice {
  std::optional<QString> sheetPath;
  QString sharedStringsPath;
  QString stylesPath;
  bool date1904 = false;
};

// An entry under "xl/", or content types that name the spreadsheet format.
bool spreadsheetSigns(Package& package) {
  // Decides whether a failure is reported as a broken workbook or as another kind of file. The
  // entry names are tried first because that needs no inflating.
  if (package.anyUnder(u"xl/")) return true;
  if (!package.has(QStringLiteral("[Content_Types].xml"))) return false;
  QByteArray types;
  package.read(QStringLiteral("[Content_Types].xml"), [&types](QByteArrayView chunk) { types += chunk; });
  return types.contains("spreadsheetml");
}

SheetChoice chooseSheet(Package& package) {
  QString workbook = QStringLiteral("xl/workbook.xml");
  if (package.has(QStringLiteral("_rels/.rels")))
    workbook =
        lastOfType(relationships(package, QStringLiteral("_rels/.rels"), QString()), u"/officeDocument", workbook);
  // An empty package counts as unreadable, not as another kind of file.
  if (!package.has(workbook))
    failRead(package.isEmpty() || spreadsheetSigns(package) ? XlsxProblem::unreadable : XlsxProblem::notAWorkbook);
  // "xl/workbook.xml" gives the folder "xl/" and the relationships part
  // "xl/_rels/workbook.xml.rels". Without a slash the index is -1, so the folder is empty and the
  // whole path is the name.
  const qsizetype slash = workbook.lastIndexOf(u'/');
  const QString dir = workbook.left(slash + 1);
  const QString relsPath = dir + QStringLiteral("_rels/") + workbook.mid(slash + 1) + QStringLiteral(".rels");
  QList<std::pair<QString, Rel>> rels;
  if (package.has(relsPath)) rels = relationships(package, relsPath, dir);

  SheetChoice choice;
  struct Sheet {
    QString id;
    bool visible = true;
  };
  QList<Sheet> sheets;
  QString root;
  scanPart(package, workbook, [&](QXmlStreamReader::TokenType token, QXmlStreamReader& xml) {
    if (token != QXmlStreamReader::StartElement) return;
    const QStringView name = xlsxLocalName(xml.qualifiedName());
    // Records the first element, which is the root; it is checked after the scan.
    if (root.isNull()) root = name.toString();
    if (name == u"workbookPr") {
      const QStringView d = xlsxAttribute(xml.attributes(), u"date1904");
      if (d == u"1" || d == u"true") choice.date1904 = true;
    } else if (name == u"sheet") {
      const QXmlStreamAttributes a = xml.attributes();
      const QStringView state = xlsxAttribute(a, u"state");
      // The id is the relationship id, usually written r:id; the separate sheetId attribute has
      // another local name and does not match.
      sheets.append({xlsxAttribute(a, u"id").toString(), state != u"hidden" && state != u"veryHidden"});
    }
  });
  // The package's main document is another kind (a word-processor document renamed .xlsx).
  if (root != u"workbook") failRead(spreadsheetSigns(package) ? XlsxProblem::unreadable : XlsxProblem::notAWorkbook);
  std::optional<QString> first;
  for (const Sheet& sheet : sheets) {
    const auto rel = std::find_if(rels.begin(), rels.end(), [&](const auto& r) { return r.first == sheet.id; });
    // Passes over sheets whose relationship is missing or is no worksheet, such as chart sheets.
    if (rel == rels.end() || !rel->second.type.endsWith(u"/worksheet")) continue;
    // Remembers the first worksheet even if hidden, to use when none is visible.
    if (!first) first = rel->second.target;
    if (sheet.visible) {
      choice.sheetPath = rel->second.target;
      break;
    }
  }
  if (!choice.sheetPath) choice.sheetPath = first;
  // The usual file names in the workbook's folder stand in when no relationship names these parts.
  choice.sharedStringsPath = lastOfType(rels, u"/sharedStrings", dir + QStringLiteral("sharedStrings.xml"));
  choice.stylesPath = lastOfType(rels, u"/styles", dir + QStringLiteral("styles.xml"));
  return choice;
}

QList<QString> sharedStrings(Package& package, const QString& path) {
  QList<QString> out;
  bool inSi = false;
  bool inT = false;
  int phonetic = 0;
  QString current;
  scanPart(package, path, [&](QXmlStreamReader::TokenType token, QXmlStreamReader& xml) {
    if (token == QXmlStreamReader::Characters) {
      // Joins the runs of a rich text into one string and leaves out phonetic hints, which would
      // repeat the text in another script.
      if (inSi && inT && phonetic == 0) current += xml.text();
      return;
    }
    if (token != QXmlStreamReader::StartElement && token != QXmlStreamReader::EndElement) return;
    const bool start = token == QXmlStreamReader::StartElement;
    const QStringView name = xlsxLocalName(xml.qualifiedName());
    if (name == u"si") {
      if (start) {
        inSi = true;
        current.clear();
      } else {
        if (out.size() >= XlsxBudgets::sharedStrings)
          failRead(XlsxProblem::tooLarge, QStringLiteral("shared strings in ") + path);
        // Cells refer to strings by position, so an empty si is appended too. Escapes are decoded
        // once the text is joined, because one may be split between tokens.
        out.append(unescapeOoxml(current));
        inSi = false;
      }
    } else if (name == u"rPh") {
      phonetic = std::max(0, phonetic + (start ? 1 : -1));
    } else if (name == u"t") {
      inT = start;
    }
  });
  return out;
}

// Streams the styles part into the builder. Only an xf inside cellXfs is a cell style; one from
// another list would shift the indexes that cells use.
QList<XlsxCellFormat> cellFormats(Package& package, const QString& path) {
  XlsxCellFormatsBuilder builder;
  int inList = 0;
  scanPart(package, path, [&](QXmlStreamReader::TokenType token, QXmlStreamReader& xml) {
    if (token == QXmlStreamReader::StartElement) {
      const QStringView name = xlsxLocalName(xml.qualifiedName());
      if (name == u"numFmt") {
        const QXmlStreamAttributes a = xml.attributes();
        builder.customFormat(xlsxAttribute(a, u"numFmtId"), xlsxAttribute(a, u"formatCode"));
      } else if (name == u"cellXfs") {
        ++inList;
      } else if (name == u"xf" && inList > 0) {
        builder.cellStyle(xlsxAttribute(xml.attributes(), u"numFmtId"));
      }
    } else if (token == QXmlStreamReader::EndElement && xlsxLocalName(xml.qualifiedName()) == u"cellXfs") {
      inList = std::max(0, inList - 1);
    }
  });
  return builder.formats();
}

// Checks the shape dddd-dd-dd of the first ten characters, not whether the date exists.
bool isoDateStart(QStringView s) {
  if (s.size() < 10) return false;
  for (int i = 0; i < 10; ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? s[i] != u'-' : (s[i] < u'0' || s[i] > u'9')) return false;
  }
  return true;
}

// Builds the rows from the token stream. A start tag resets or opens state, characters add to the
// open value, the end of a cell turns it into text and the end of a row pads and stores the row.
// It keeps references to the path, strings and formats, which must outlive it.
class SheetReader {
 public:
  SheetReader(const QString& path, bool date1904, const QList<QString>& shared, const QList<XlsxCellFormat>& formats)
      : path_(path), date1904_(date1904), shared_(shared), formats_(formats) {}

  void token(QXmlStreamReader::TokenType token, QXmlStreamReader& xml) {
    if (token == QXmlStreamReader::Characters) {
      // Text may arrive in several tokens, so it is appended, not assigned.
      if (valueOpen_) value_ += xml.text();
      else if (inlineText_) inline_ += xml.text();
      return;
    }
    if (token != QXmlStreamReader::StartElement && token != QXmlStreamReader::EndElement) return;
    const bool start = token == QXmlStreamReader::StartElement;
    const QStringView name = xlsxLocalName(xml.qualifiedName());
    if (name == u"c") {
      if (start) startCell(xml.attributes());
      else endCell();
    } else if (name == u"v") {
      valueOpen_ = start;
    } else if (name == u"is") {
      inInline_ = start;
      if (!start) inlineText_ = false;
    } else if (name == u"rPh") {
      phonetic_ = std::max(0, phonetic_ + (start ? 1 : -1));
    } else if (name == u"t") {
      // A t counts just inside an is element and outside phonetic hints.
      inlineText_ = start && inInline_ && phonetic_ == 0;
    } else if (name == u"row") {
      if (start) startRow(xml.attributes());
      else endRow();
    }
  }

  XlsxSheet sheet;

 private:
  void startRow(const QXmlStreamAttributes& a) {
    const auto r = wholeNumber(xlsxAttribute(a, u"r"));
    // A row without a usable number follows the one before it.
    row_ = r ? qint64(*r) : row_ + 1;
    cells_.clear();
    nextColumn_ = 0;
  }
  void startCell(const QXmlStreamAttributes& a) {
    // A cell with a missing or unusable reference goes in the column after the previous cell.
    const auto column = hasAttribute(a, u"r") ? columnOf(xlsxAttribute(a, u"r")) : std::nullopt;
    column_ = column.value_or(nextColumn_);
    type_ = xlsxAttribute(a, u"t").toString();
    style_ = wholeNumber(xlsxAttribute(a, u"s")).value_or(0);
    value_.clear();
    inline_.clear();
    nextColumn_ = column_ + 1;
  }
  void endCell() {
    valueOpen_ = false;
    QString text = cellText();
    // Cells without text are not stored, so they use no budget and do not widen the row.
    if (text.isEmpty()) return;
    // The row as padded must fit in what is left of the cell budget, checked as it grows.
    if (paddedCells_ + qint64(column_) + 1 > XlsxBudgets::paddedCells)
      failRead(XlsxProblem::tooLarge, QStringLiteral("cells in ") + path_);
    // A shared string counts again for each cell that shows it, since few stored strings can fill
    // very many cells.
    textUnits_ += text.size();
    if (textUnits_ > XlsxBudgets::cellTextUnits)
      failRead(XlsxProblem::tooLarge, QStringLiteral("cell text in ") + path_);
    // A second cell in the same column replaces the text of the first.
    cells_[column_] = std::move(text);
  }
  void endRow() {
    // Rows without any text are left out; rowNumbers keeps the sheet's own numbering for the rest.
    if (cells_.empty()) return;
    // The map is ordered, so its last key is the rightmost column: text in columns 0 and 3 gives a
    // width of 4, with 1 and 2 left empty.
    const int width = cells_.rbegin()->first + 1;
    paddedCells_ += width;
    if (paddedCells_ > XlsxBudgets::paddedCells) failRead(XlsxProblem::tooLarge, QStringLiteral("cells in ") + path_);
    QStringList row(width);
    for (auto& [column, text] : cells_) row[column] = std::move(text);
    sheet.rows.append(std::move(row));
    sheet.rowNumbers.append(int(std::clamp<qint64>(row_, 0, std::numeric_limits<int>::max())));
    cells_.clear();
  }
  QString cellText() const {
    const QStringView value = QStringView(value_).trimmed();
    if (type_ == u"s") {
      const auto index = wholeNumber(value);
      // An index that is no number or lies outside the table gives an empty cell, not a failure.
      return index && *index >= 0 && *index < shared_.size() ? shared_[*index] : QString();
    }
    // Inline text falls back to the v element when the is element gave none.
    if (type_ == u"inlineStr") return unescapeOoxml(inline_.isEmpty() ? value_ : inline_);
    // Takes the untrimmed value, as spaces belong to the text of a string.
    if (type_ == u"str") return unescapeOoxml(value_);
    if (type_ == u"b") {
      if (value.isEmpty()) return {};
      return value == u"1" || value == u"true" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    }
    if (type_ == u"e") return {};
    // A value that starts with an ISO date keeps those ten characters and loses its time; other
    // text stays whole.
    if (type_ == u"d") return isoDateStart(value) ? value.left(10).toString() : value.toString();
    const XlsxCellFormat plain;
    // A style index outside the list reads as a plain number.
    const XlsxCellFormat& format = style_ >= 0 && style_ < formats_.size() ? formats_[style_] : plain;
    return xlsxNumberText(value, format, date1904_);
  }

  const QString& path_;
  const bool date1904_;
  const QList<QString>& shared_;
  const QList<XlsxCellFormat>& formats_;
  // Wider than int, so counting on from the largest row number cannot overflow; endRow clamps it
  // for the result.
  qint64 row_ = 0;
  std::map<int, QString> cells_;
  int nextColumn_ = 0;
  int column_ = 0;
  QString type_;
  int style_ = 0;
  QString value_;
  QString inline_;
  bool valueOpen_ = false;
  bool inInline_ = false;
  bool inlineText_ = false;
  int phonetic_ = 0;
  // The widths of the finished rows added up, blanks included, because padding is what costs
  // memory in a sparse sheet.
  qint64 paddedCells_ = 0;
  qint64 textUnits_ = 0;
};

}  // namespace

QString xlsxProblemName(XlsxProblem problem) {
  switch (problem) {
    case XlsxProblem::unreadable: return QStringLiteral("unreadable");
    case XlsxProblem::notAWorkbook: return QStringLiteral("notAWorkbook");
    case XlsxProblem::tooLarge: return QStringLiteral("tooLarge");
  }
  return {};
}

// The base class is initialised before the members, so detail is still whole when the message is
// built and is moved afterwards.
XlsxReadException::XlsxReadException(XlsxProblem problem, QString detail)
    : AppException(QStringLiteral("XlsxReadException(XlsxProblem.") + xlsxProblemName(problem) +
                   (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail) + u')'),
      problem_(problem),
      detail_(std::move(detail)) {}

XlsxSheet readXlsx(const QByteArray& bytes) {
  try {
    Package package(bytes);
    const SheetChoice choice = chooseSheet(package);
    // A workbook without a usable worksheet gives an empty sheet, not a failure.
    if (!choice.sheetPath) return {};
    QList<QString> shared;
    // Workbooks may lack shared strings or styles; the lists then stay empty, and cells read as
    // empty text or plain numbers. The chosen sheet itself has to exist.
    if (package.has(choice.sharedStringsPath)) shared = sharedStrings(package, choice.sharedStringsPath);
    QList<XlsxCellFormat> formats;
    if (package.has(choice.stylesPath)) formats = cellFormats(package, choice.stylesPath);
    if (!package.has(*choice.sheetPath))
      failRead(XlsxProblem::unreadable, QStringLiteral("missing ") + *choice.sheetPath);
    SheetReader reader(*choice.sheetPath, choice.date1904, shared, formats);
    scanPart(package, *choice.sheetPath,
             [&reader](QXmlStreamReader::TokenType token, QXmlStreamReader& xml) { reader.token(token, xml); });
    return std::move(reader.sheet);
  } catch (const XlsxReadException&) {
    // Rethrown first, or the handler for std::exception below would turn each problem into
    // unreadable.
    throw;
  } catch (const std::bad_alloc&) {
    // Running out of memory says nothing about the file, so it is not reported as an unreadable
    // workbook.
    throw;
  } catch (const std::exception& e) {
    failRead(XlsxProblem::unreadable, errorTypeName(e));
  }
}

}  // namespace qiv
