// Checks that the sources of a batched target (the libraries, the test
// programs), which compile in batches (several .cpp files of one group
// included into one unit), define no name twice at file level.
//   qiv_unity_name_check [--list] [--no-using-directives] [--group NAME] <source.cpp>...
//
// A group is a folder, or the build's fold of several small folders under one
// parent (see cmake/qiv_targets.cmake): `--group NAME` puts the files after it
// in that group; a file before any --group is in its folder's.
//
// Alone, two files may each keep a helper `at(int)` and `at(QTime)` in an
// anonymous namespace. In one unit they become overloads of each other, and a
// call meant for one may quietly take the other; nothing warns. Which files
// share a batch changes whenever a file joins the group, so any two files of
// one group are held to distinct names (files of different groups never
// share a batch). Every name a file defines outside classes and functions
// counts (types, functions, variables, aliases and unscoped enumerators,
// whatever their namespace or linkage), and so does a macro the file leaves
// defined that another file of its group spells. Not counted: declarations
// without a definition, qualified names (members defined out of their class),
// specialisations, operators, Qt's qHash and GoogleTest's PrintTo (all chosen
// by their argument types), macro invocations (TEST, TEST_F...), and an alias
// two files write word for word (a second alias names the same type). A
// variable, function or type written word for word in two files counts: in one
// namespace of one unit the compiler refuses the second, so the two compile
// only while they sit in different batches; one helper serves both, or one of
// them takes another name.
//
// --no-using-directives: a `using namespace` outside functions stays in force
// in the files after it in its batch and could change which function their
// calls pick; it is refused unless every file of its group has the same one
// (or it names a literals namespace, such as std::chrono_literals).
//
// A reader of tokens, not a compiler: it follows braces, brackets and angle
// brackets well enough for the way this project writes its sources.

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Token {
  std::string text;
  int line = 0;
  bool identifier = false;
};

struct Macro {
  std::string name;
  int line = 0;
};

struct Lexed {
  std::vector<Token> tokens;
  std::vector<Macro> leftDefined;  // #define without a later #undef
};

bool identStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

Lexed lex(const std::string& s) {
  Lexed out;
  std::map<std::string, int> defined;
  int line = 1;
  bool lineStart = true;
  size_t i = 0;
  const size_t n = s.size();
  auto skipQuoted = [&](char quote) {  // i at the opening quote
    ++i;
    while (i < n && s[i] != quote) {
      if (s[i] == '\\' && i + 1 < n) ++i;
      if (s[i] == '\n') ++line;
      ++i;
    }
    ++i;
  };
  while (i < n) {
    const char c = s[i];
    if (c == '\n') {
      ++line;
      lineStart = true;
      ++i;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '/') {
      while (i < n && s[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      i += 2;
      while (i + 1 < n && !(s[i] == '*' && s[i + 1] == '/')) {
        if (s[i] == '\n') ++line;
        ++i;
      }
      i += 2;
      continue;
    }
    if (c == '#' && lineStart) {
      // A directive, with its continuation lines.
      std::string directive;
      const int at = line;
      while (i < n && s[i] != '\n') {
        if (s[i] == '\\' && i + 1 < n && s[i + 1] == '\n') {
          ++line;
          i += 2;
          continue;
        }
        directive += s[i++];
      }
      std::istringstream words(directive.substr(1));
      std::string word, name;
      words >> word >> name;
      name = name.substr(0, name.find('('));
      if (word == "define") defined[name] = at;
      if (word == "undef") defined.erase(name);
      continue;
    }
    lineStart = false;
    if (identStart(c)) {
      size_t j = i;
      while (j < n && identChar(s[j])) ++j;
      const std::string word = s.substr(i, j - i);
      if (j < n && s[j] == '"' && (word == "R" || word == "u8R" || word == "uR" || word == "UR" || word == "LR")) {
        // R"delimiter( ... )delimiter"
        const size_t open = s.find('(', j);
        const std::string close = ")" + s.substr(j + 1, open - j - 1) + "\"";
        const size_t end = s.find(close, open);
        for (size_t k = j; k < end && k < n; ++k)
          if (s[k] == '\n') ++line;
        i = end == std::string::npos ? n : end + close.size();
        continue;
      }
      if (j < n && (s[j] == '"' || s[j] == '\'') && (word == "u8" || word == "u" || word == "U" || word == "L")) {
        i = j;
        skipQuoted(s[j]);
        continue;
      }
      out.tokens.push_back({word, line, true});
      i = j;
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      // A number, digit separators and exponents included.
      ++i;
      while (i < n && (identChar(s[i]) || s[i] == '.' || s[i] == '\'' ||
                       ((s[i] == '+' || s[i] == '-') &&
                        (s[i - 1] == 'e' || s[i - 1] == 'E' || s[i - 1] == 'p' || s[i - 1] == 'P'))))
        ++i;
      out.tokens.push_back({"0", line, false});
      continue;
    }
    if (c == '"' || c == '\'') {
      skipQuoted(c);
      out.tokens.push_back({"\"\"", line, false});
      continue;
    }
    if (c == ':' && i + 1 < n && s[i + 1] == ':') {
      out.tokens.push_back({"::", line, false});
      i += 2;
      continue;
    }
    if (c == '-' && i + 1 < n && s[i + 1] == '>') {
      out.tokens.push_back({"->", line, false});
      i += 2;
      continue;
    }
    out.tokens.push_back({std::string(1, c), line, false});
    ++i;
  }
  for (const auto& [name, at] : defined) out.leftDefined.push_back({name, at});
  return out;
}

const std::set<std::string>& keywords() {
  static const std::set<std::string> words = {
      "alignas", "alignof",  "asm",          "auto",      "bool",      "char",      "char16_t", "char32_t",
      "char8_t", "class",    "const",        "consteval", "constexpr", "constinit", "decltype", "double",
      "enum",    "explicit", "extern",       "float",     "friend",    "inline",    "int",      "long",
      "mutable", "noexcept", "operator",     "short",     "signed",    "sizeof",    "static",   "static_assert",
      "struct",  "template", "thread_local", "typedef",   "typename",  "union",     "unsigned", "using",
      "virtual", "void",     "volatile",     "wchar_t",   "namespace", "return",    "requires", "concept"};
  return words;
}

bool macroLike(const std::string& word) {
  if (word.size() < 2) return false;
  for (char c : word)
    if (!(std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_'))
      return false;
  return true;
}

struct Definition {
  std::string name;
  int line = 0;
  std::string text;  // the whole statement that defines it, token by token
};

struct Directive {
  std::string nameSpace;  // as written: "a::b"
  int line = 0;
};

// Reads the names a file defines at namespace level.
class Reader {
 public:
  explicit Reader(const std::vector<Token>& tokens) : t_(tokens) {}

  std::vector<Definition> run() {
    while (i_ < t_.size()) namespaceLevel();
    return found_;
  }

  // The `using namespace` directives met outside functions (after run()).
  const std::vector<Directive>& directives() const { return directives_; }

 private:
  const Token& at(size_t k) const {
    static const Token end{"", 0, false};
    return k < t_.size() ? t_[k] : end;
  }

  // Skips a balanced group starting at i_ (an opening bracket); returns past it.
  void skipGroup(const std::string& open, const std::string& close) {
    int depth = 0;
    do {
      if (at(i_).text == open) ++depth;
      if (at(i_).text == close) --depth;
      ++i_;
    } while (i_ < t_.size() && depth > 0);
  }

  // One construct at namespace level, starting at i_.
  void namespaceLevel() {
    const Token& first = at(i_);
    if (first.text == "}" || first.text == ";") {
      ++i_;
      return;
    }
    if (first.text == "namespace") {
      // namespace [a::b] { ... }   or   namespace a = b;
      size_t k = i_ + 1;
      while (at(k).identifier || at(k).text == "::") ++k;
      if (at(k).text == "=") {
        add(at(i_ + 1));
        i_ = k;
        skipTo(";");
        return;
      }
      i_ = k + 1;  // past '{': its contents are namespace level too
      return;
    }
    if (first.text == "extern" && at(i_ + 1).text == "\"\"" && at(i_ + 2).text == "{") {
      i_ += 3;
      return;
    }
    if (first.identifier && macroLike(first.text) && at(i_ + 1).text == "(") {
      // TEST(...) { ... }, Q_DECLARE_METATYPE(...), INSTANTIATE_TEST_SUITE_P(...);
      ++i_;
      skipGroup("(", ")");
      if (at(i_).text == "{") skipGroup("{", "}");
      return;
    }
    const size_t from = i_;
    const size_t firstFound = found_.size();
    statement();
    std::string text;
    for (size_t k = from; k < i_ && k < t_.size(); ++k) text += t_[k].text + " ";
    for (size_t d = firstFound; d < found_.size(); ++d) found_[d].text = text;
  }

  void skipTo(const std::string& end) {
    while (i_ < t_.size() && at(i_).text != end) {
      if (at(i_).text == "{") {
        skipGroup("{", "}");
        continue;
      }
      if (at(i_).text == "(") {
        skipGroup("(", ")");
        continue;
      }
      ++i_;
    }
    ++i_;
  }

  void add(const Token& name) {
    if (!name.identifier || keywords().count(name.text) || name.text == "PrintTo" || name.text == "qHash" ||
        name.text == "main")
      return;
    found_.push_back({name.text, name.line, {}});
  }

  // A declaration or definition, up to its ';' or the end of a function body.
  void statement() {
    size_t k = i_;
    bool specialisation = false;
    // Attributes and template heads.
    while (true) {
      if (at(k).text == "[" && at(k + 1).text == "[") {
        int depth = 0;
        do {
          if (at(k).text == "[") ++depth;
          if (at(k).text == "]") --depth;
          ++k;
        } while (k < t_.size() && depth > 0);
        continue;
      }
      if (at(k).text == "template") {
        ++k;
        if (at(k).text == "<" && at(k + 1).text == ">") specialisation = true;
        k = pastAngles(k);
        continue;
      }
      break;
    }
    const std::string& head = at(k).text;
    if (head == "using" && at(k + 1).text == "namespace") {
      Directive d{"", at(k).line};
      for (size_t m = k + 2; at(m).identifier || at(m).text == "::"; ++m) d.nameSpace += at(m).text;
      directives_.push_back(d);
      i_ = k;
      skipTo(";");
      return;
    }
    if (head == "using") {
      // using Name = ...;   or   using a::Name;   (which brings Name into this namespace)
      if (at(k + 1).identifier && at(k + 2).text == "=" && !specialisation) add(at(k + 1));
      size_t last = k + 1;
      while (at(last).identifier && at(last + 1).text == "::" && at(last + 2).identifier) last += 2;
      if (last > k + 1 && at(last + 1).text == ";") add(at(last));
      i_ = k;
      skipTo(";");
      return;
    }
    if (head == "static_assert" || head == "friend") {
      i_ = k;
      skipTo(";");
      return;
    }
    if (head == "typedef") {
      i_ = k;
      size_t last = k;
      while (i_ < t_.size() && at(i_).text != ";") {
        if (at(i_).identifier) last = i_;
        ++i_;
      }
      add(at(last));
      ++i_;
      return;
    }
    if (head == "class" || head == "struct" || head == "union" || head == "enum") {
      typeDefinition(k, specialisation);
      return;
    }
    declaration(k, specialisation);
  }

  // k at '<': returns past the matching '>'.
  size_t pastAngles(size_t k) const {
    int depth = 0;
    do {
      const std::string& x = at(k).text;
      if (x == "<") ++depth;
      if (x == ">") --depth;
      if (x == "(") {
        int p = 0;
        do {
          if (at(k).text == "(") ++p;
          if (at(k).text == ")") --p;
          ++k;
        } while (k < t_.size() && p > 0);
        continue;
      }
      ++k;
    } while (k < t_.size() && depth > 0);
    return k;
  }

  void typeDefinition(size_t k, bool specialisation) {
    const bool isEnum = at(k).text == "enum";
    ++k;
    bool scoped = false;
    if (isEnum && (at(k).text == "class" || at(k).text == "struct")) {
      scoped = true;
      ++k;
    }
    while (at(k).text == "[" && at(k + 1).text == "[") {
      while (k < t_.size() && at(k).text != "]") ++k;
      k += 2;
    }
    size_t name = t_.size();
    if (at(k).identifier && at(k + 1).text != "::") {
      name = k;
      ++k;
    } else {
      while (at(k).identifier || at(k).text == "::") ++k;  // a qualified name
    }
    if (at(k).text == "<") specialisation = true;
    // Up to the body or the end of a forward declaration.
    size_t body = k;
    while (body < t_.size() && at(body).text != "{" && at(body).text != ";") {
      if (at(body).text == "<") {
        body = pastAngles(body);
        continue;
      }
      ++body;
    }
    if (at(body).text == "{") {
      if (name < t_.size() && !specialisation) add(at(name));
      i_ = body;
      if (isEnum && !scoped) {
        // Unscoped enumerators are names of the enclosing namespace.
        bool expectName = true;
        int depth = 0;
        for (++i_; i_ < t_.size(); ++i_) {
          const std::string& x = at(i_).text;
          if (x == "}" && depth == 0) break;
          if (x == "(" || x == "{" || x == "[") ++depth;
          if (x == ")" || x == "}" || x == "]") --depth;
          if (depth == 0 && x == ",") {
            expectName = true;
            continue;
          }
          if (expectName && at(i_).identifier) add(at(i_));
          expectName = false;
        }
        ++i_;
      } else {
        skipGroup("{", "}");
      }
    } else {
      i_ = body;
    }
    // What follows a body: '};' or a variable of the type, `} name;`.
    if (at(i_ - 1).text == "}" && at(i_).identifier) add(at(i_));
    skipTo(";");
  }

  void declaration(size_t k, bool specialisation) {
    // The declarator's name: the identifier before the first '(', '=', '{',
    // ';', '[' or ',' outside brackets.
    size_t end = k;
    while (end < t_.size()) {
      const std::string& x = at(end).text;
      if (x == "operator") {
        // operator==(...), operator()(...): up to its parameters.
        end += at(end + 1).text == "(" ? 3 : 1;
        while (end < t_.size() && at(end).text != "(") ++end;
        break;
      }
      if (x == "(" || x == "=" || x == "{" || x == ";" || x == "[" || x == ",") break;
      if (x == "<") {
        end = pastAngles(end);
        continue;
      }
      ++end;
    }
    const bool qualified = end >= 2 && at(end - 2).text == "::";
    bool isOperator = false;
    for (size_t m = k; m < end; ++m)
      if (at(m).text == "operator") isOperator = true;
    bool isExtern = false;
    for (size_t m = k; m < end; ++m)
      if (at(m).text == "extern") isExtern = true;
    const size_t name = end - 1;
    if (at(end).text == "(") {
      // A function: defined only when a body follows its parameters.
      i_ = end;
      skipGroup("(", ")");
      while (i_ < t_.size() && at(i_).text != "{" && at(i_).text != ";" && at(i_).text != "=") {
        if (at(i_).text == ":") {
          // A constructor's initialisers, whose braces are not its body.
          ++i_;
          while (i_ < t_.size()) {
            while (at(i_).identifier || at(i_).text == "::") ++i_;
            if (at(i_).text == "<") i_ = pastAngles(i_);
            if (at(i_).text == "(") skipGroup("(", ")");
            else if (at(i_).text == "{") skipGroup("{", "}");
            if (at(i_).text != ",") break;
            ++i_;
          }
          continue;
        }
        if (at(i_).text == "(") {
          skipGroup("(", ")");
          continue;
        }
        if (at(i_).text == "<") {
          i_ = pastAngles(i_);
          continue;
        }
        ++i_;
      }
      if (at(i_).text == "{") {
        if (!qualified && !isOperator && !specialisation && name >= k) add(at(name));
        skipGroup("{", "}");
        return;
      }
      // A declaration, or a variable initialised by parentheses: `T name(args);`
      if (at(i_).text == ";" && !isExtern && !qualified && !specialisation && name >= k && at(name).identifier &&
          name > k)
        addIfVariableLooking(name);
      skipTo(";");
      return;
    }
    if (!qualified && !isOperator && !isExtern && !specialisation && name >= k && name > k) add(at(name));
    i_ = end;
    skipTo(";");
  }

  // `Type name(args);` at namespace level is a variable, unless it declares a
  // function defined elsewhere: told apart by a first argument that cannot be
  // a parameter (a literal or a call).
  void addIfVariableLooking(size_t name) {
    const Token& firstArg = at(name + 2);
    if (firstArg.text == "\"\"" || firstArg.text == "0" ||
        (firstArg.identifier && !keywords().count(firstArg.text) && at(name + 3).text == "("))
      add(at(name));
  }

  const std::vector<Token>& t_;
  size_t i_ = 0;
  std::vector<Definition> found_;
  std::vector<Directive> directives_;
};

struct Source {
  std::string path;
  Lexed lexed;
  std::vector<Definition> names;
  std::vector<Directive> directives;
  std::set<std::string> spelled;
  std::string group;  // files of one group may share a batch
};

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Whether a definition's text (its tokens, each followed by a space) is an
// alias: `using A = B;`, `typedef B A;`, `namespace a = b;` or an alias template.
bool isAlias(const std::string& text) {
  const auto startsWith = [&](const char* head) { return text.rfind(head, 0) == 0; };
  if (startsWith("using ") || startsWith("typedef ") || startsWith("namespace ")) return true;
  return startsWith("template ") && text.find("> using ") != std::string::npos;
}

bool literalsNamespace(const std::string& name) {
  const std::string suffix = "literals";
  return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // --list: print every name found, file by file, instead of checking.
  bool list = false;
  bool noUsingDirectives = false;
  int a = 1;
  for (; a < argc; ++a) {
    const std::string option = argv[a];
    if (option == "--list") list = true;
    else if (option == "--no-using-directives") noUsingDirectives = true;
    else break;
  }
  std::vector<Source> sources;
  std::string group;
  bool grouped = false;
  for (; a < argc; ++a) {
    if (std::string(argv[a]) == "--group" && a + 1 < argc) {
      group = argv[++a];
      grouped = true;
      continue;
    }
    std::ifstream in(argv[a], std::ios::binary);
    if (!in) {
      std::cerr << argv[a] << ": error: cannot be read\n";
      return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    Source s;
    s.path = argv[a];
    s.lexed = lex(text.str());
    Reader reader(s.lexed.tokens);
    s.names = reader.run();
    s.directives = reader.directives();
    s.group = grouped ? group : folderOf(s.path);
    for (const Token& t : s.lexed.tokens)
      if (t.identifier) s.spelled.insert(t.text);
    sources.push_back(std::move(s));
  }

  if (list) {
    for (const Source& s : sources) {
      for (const Definition& d : s.names) std::cout << s.path << ":" << d.line << ": " << d.name << "\n";
      for (const Macro& m : s.lexed.leftDefined) std::cout << s.path << ":" << m.line << ": #define " << m.name << "\n";
      for (const Directive& d : s.directives)
        std::cout << s.path << ":" << d.line << ": using namespace " << d.nameSpace << "\n";
    }
    return 0;
  }

  // Each name's definitions in a group, file by file.
  std::map<std::pair<std::string, std::string>, std::vector<std::pair<const Source*, const Definition*>>> owners;
  for (const Source& s : sources)
    for (const Definition& d : s.names) owners[{s.group, d.name}].push_back({&s, &d});
  int clashes = 0;
  for (const auto& [key, where] : owners) {
    const std::string& name = key.second;
    std::set<const Source*> reported;
    for (size_t k = 1; k < where.size(); ++k) {
      for (size_t j = 0; j < k; ++j) {
        const auto& [file, def] = where[k];
        const auto& [firstFile, firstDef] = where[j];
        if (file == firstFile || (def->text == firstDef->text && isAlias(def->text)) || !reported.insert(file).second)
          continue;
        std::cerr << file->path << ":" << def->line << ": error: '" << name << "' is also defined at file level in "
                  << firstFile->path << ":" << firstDef->line
                  << "; files of one group compile together in batches: give one of them another name\n";
        ++clashes;
      }
    }
  }
  for (const Source& s : sources) {
    for (const Macro& m : s.lexed.leftDefined) {
      for (const Source& other : sources) {
        if (&other == &s || other.group != s.group || !other.spelled.count(m.name)) continue;
        std::cerr << s.path << ":" << m.line << ": error: macro '" << m.name << "' stays defined after this file, and "
                  << other.path
                  << " spells that name; files of one group compile together in batches: #undef it at the end of "
                     "the file or rename it\n";
        ++clashes;
      }
    }
  }
  if (noUsingDirectives) {
    for (const Source& s : sources) {
      for (const Directive& d : s.directives) {
        if (literalsNamespace(d.nameSpace)) continue;
        const Source* without = nullptr;
        for (const Source& other : sources) {
          if (other.group != s.group) continue;
          bool has = false;
          for (const Directive& o : other.directives) has = has || o.nameSpace == d.nameSpace;
          if (!has) without = &other;
        }
        if (!without) continue;
        std::cerr << s.path << ":" << d.line << ": error: 'using namespace " << d.nameSpace
                  << "' outside a function stays in force in the files compiled after this one in its batch, and "
                  << without->path
                  << " does not have it: qualify the names, or put the directive inside the functions that use them\n";
        ++clashes;
      }
    }
  }
  return clashes == 0 ? 0 : 1;
}
