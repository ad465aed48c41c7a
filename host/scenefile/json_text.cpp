#include "json_text.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace {

// Where one value lies in the text, and where its members or items lie.
struct Span {
  char kind = 0;  // '{', '[', or 0 for a plain value
  size_t begin = 0, end = 0;
  std::vector<Span> items;  // an array's items, an object's values
  std::vector<std::string> keys;  // an object's keys, and where each begins
  std::vector<size_t> keyBegins;
};

// Reads the spans of text that the JSON library has already read, so it need not check.
class SpanReader {
 public:
  // A byte order mark before the text, which the JSON library passes over too, is kept as is.
  explicit SpanReader(const std::string& text)
      : text_(text), at_(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0) {}

  Span Value() {
    Blanks();
    Span span;
    span.begin = at_;
    char c = Peek();
    if (c == '{') {
      span.kind = '{';
      ++at_;
      while (Blanks(), Peek() != '}' && at_ < text_.size()) {
        size_t keyBegin = at_;
        size_t keyEnd = String();
        span.keys.push_back(
            Json::parse(text_.substr(keyBegin, keyEnd - keyBegin)).get<std::string>());
        span.keyBegins.push_back(keyBegin);
        Blanks();
        ++at_;  // ':'
        span.items.push_back(Value());
        Blanks();
        if (Peek() == ',') ++at_;
      }
      ++at_;
    } else if (c == '[') {
      span.kind = '[';
      ++at_;
      while (Blanks(), Peek() != ']' && at_ < text_.size()) {
        span.items.push_back(Value());
        Blanks();
        if (Peek() == ',') ++at_;
      }
      ++at_;
    } else if (c == '"') {
      String();
    } else {
      while (at_ < text_.size() && !std::strchr(" \t\r\n,]}", text_[at_])) ++at_;
    }
    span.end = at_;
    return span;
  }

 private:
  char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  void Blanks() {
    while (at_ < text_.size() && std::strchr(" \t\r\n", text_[at_]) && text_[at_]) ++at_;
  }
  // Past the string that starts here; its end.
  size_t String() {
    for (++at_; at_ < text_.size() && text_[at_] != '"'; ++at_)
      if (text_[at_] == '\\') ++at_;
    return ++at_;
  }

  const std::string& text_;
  size_t at_;
};

std::string InlineText(const Json& value) {
  if (value.is_array()) {
    std::string text = "[";
    for (size_t i = 0; i < value.size(); ++i) text += (i ? ", " : "") + InlineText(value[i]);
    return text + "]";
  }
  if (value.is_object()) {
    std::string text = "{";
    bool first = true;
    for (const auto& item : value.items()) {
      text += (first ? "" : ", ") + Json(item.key()).dump() + ": " + InlineText(item.value());
      first = false;
    }
    return text + "}";
  }
  return value.dump();
}

struct Edit {
  size_t begin, end;
  std::string text;
};

class Editor {
 public:
  explicit Editor(const std::string& text) : text_(text) {}

  void Change(const Span& span, const Json& before, const Json& after) {
    if (before == after) return;
    if (span.kind == '{' && before.is_object() && after.is_object() &&
        ChangeMembers(span, before, after))
      return;
    if (span.kind == '[' && before.is_array() && after.is_array() &&
        span.items.size() == before.size() && before.size() == after.size()) {
      for (size_t i = 0; i < span.items.size(); ++i) Change(span.items[i], before[i], after[i]);
      return;
    }
    edits_.push_back({span.begin, span.end, InlineText(after)});
  }

  // The text with the edits in place, in one pass: edits apart never overlap, and several
  // insertions at one place stay in the order they were made.
  std::string Result() {
    std::stable_sort(edits_.begin(), edits_.end(),
                     [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    std::string text;
    size_t at = 0;
    for (const Edit& e : edits_) {
      text.append(text_, at, e.begin - at);
      text += e.text;
      at = e.end;
    }
    text.append(text_, at, std::string::npos);
    return text;
  }

 private:
  // The members of an object by key: an object's own lookup goes through its keys one by one,
  // and a scene's textures may be thousands.
  static std::map<std::string, const Json*> Members(const Json& object) {
    std::map<std::string, const Json*> members;
    for (const auto& item : object.items()) members[item.key()] = &item.value();
    return members;
  }

  static const Json* Find(const std::map<std::string, const Json*>& members,
                          const std::string& key) {
    auto found = members.find(key);
    return found == members.end() ? nullptr : found->second;
  }

  // False when the object must be written anew: a key it had is gone.
  bool ChangeMembers(const Span& span, const Json& before, const Json& after) {
    const std::map<std::string, const Json*> was = Members(before), is = Members(after);
    for (const std::string& key : span.keys)
      if (Find(was, key) && !Find(is, key)) return false;
    for (size_t i = 0; i < span.keys.size(); ++i) {
      const Json* now = Find(is, span.keys[i]);
      if (!now) continue;
      if (const Json* then = Find(was, span.keys[i]))
        Change(span.items[i], *then, *now);
      else
        edits_.push_back({span.items[i].begin, span.items[i].end, InlineText(*now)});
    }
    const std::set<std::string> inText(span.keys.begin(), span.keys.end());
    std::string added;
    std::string separator = Separator(span);
    for (const auto& item : after.items()) {
      const Json* then = Find(was, item.key());
      if (inText.count(item.key()) || (then && *then == item.value())) continue;
      bool first = span.keys.empty() && added.empty();
      added += (first ? "" : separator) + Json(item.key()).dump() + ": " + InlineText(item.value());
    }
    if (!added.empty()) {
      size_t at = span.keys.empty() ? span.begin + 1 : span.items.back().end;
      edits_.push_back({at, at, added});
    }
    return true;
  }

  // ", " between members on one line; otherwise a new line, as the file ends its lines, and the
  // last member's indent.
  std::string Separator(const Span& span) const {
    if (span.keys.empty()) return ", ";
    size_t key = span.keyBegins.back();
    size_t lineStart = text_.rfind('\n', key);
    if (lineStart == std::string::npos || lineStart < span.begin) return ", ";
    bool crlf = lineStart > 0 && text_[lineStart - 1] == '\r';
    return (crlf ? ",\r\n" : ",\n") + text_.substr(lineStart + 1, key - lineStart - 1);
  }

  const std::string& text_;
  std::vector<Edit> edits_;
};

}  // namespace

std::string EditJsonText(const std::string& text, const Json& before, const Json& after) {
  Span root = SpanReader(text).Value();
  Editor editor(text);
  editor.Change(root, before, after);
  return editor.Result();
}

std::string JsonFileText(const Json& value) {
  if (!value.is_object()) return InlineText(value) + "\n";
  std::string text = "{\n";
  size_t n = 0;
  for (const auto& item : value.items()) {
    text += "  " + Json(item.key()).dump() + ": ";
    const Json& v = item.value();
    bool open = (v.is_object() || v.is_array()) && !v.empty() &&
                (v.is_array() ? v.front().is_object() : v.front().is_object());
    if (!open) {
      text += InlineText(v);
    } else {
      text += v.is_array() ? "[\n" : "{\n";
      size_t i = 0;
      for (const auto& inner : v.items()) {
        text += "    ";
        if (v.is_object()) text += Json(inner.key()).dump() + ": ";
        text += InlineText(inner.value()) + (++i < v.size() ? ",\n" : "\n");
      }
      text += v.is_array() ? "  ]" : "  }";
    }
    text += ++n < value.size() ? ",\n" : "\n";
  }
  return text + "}\n";
}
