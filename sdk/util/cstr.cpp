#include "cstr.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// One shared empty text, so that a CStr needs no allocation until it holds something and data()
// is never null. It is never written to and never freed.
char emptyText[1] = {'\0'};

// A heap copy of `length` bytes of `text` plus the terminator, or null when memory runs out.
char* CopyText(const char* text, size_t length) {
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

void FreeText(char* text) {
  if (text != emptyText) std::free(text);
}

}  // namespace

CStr::CStr() : text_(emptyText) {}

CStr::CStr(const char* text) : text_(emptyText) { *this = text; }

CStr::CStr(const CStr& other) : text_(emptyText) { *this = other.text_; }

CStr::~CStr() { FreeText(text_); }

CStr& CStr::operator=(const CStr& other) { return *this = other.text_; }

CStr& CStr::operator=(const char* text) {
  if (text == text_) return *this;
  // The copy is made before the old text goes, since `text` may point into it.
  char* copy = (text == nullptr || *text == '\0') ? emptyText : CopyText(text, std::strlen(text));
  // Out of memory: the string becomes empty rather than keeping a stale text or crashing.
  if (copy == nullptr) copy = emptyText;
  FreeText(text_);
  text_ = copy;
  return *this;
}

CStr& CStr::operator+=(const char* text) {
  if (text == nullptr || *text == '\0') return *this;
  size_t oldLength = std::strlen(text_);
  size_t addLength = std::strlen(text);
  char* joined = static_cast<char*>(std::malloc(oldLength + addLength + 1));
  if (joined == nullptr) return *this;  // out of memory: the text stays as it was
  std::memcpy(joined, text_, oldLength);
  // `text` may be part of text_ itself, which is still alive here.
  std::memcpy(joined + oldLength, text, addLength);
  joined[oldLength + addLength] = '\0';
  FreeText(text_);
  text_ = joined;
  return *this;
}

const char* CStr::data() const { return text_; }

int CStr::Length() const { return static_cast<int>(std::strlen(text_)); }

bool CStr::operator==(const char* text) const {
  return std::strcmp(text_, text == nullptr ? "" : text) == 0;
}

void CStr::printf(const char* format, ...) {
  if (format == nullptr) {
    *this = "";
    return;
  }
  // The arguments may include this string's own text, so the result is built in a new buffer
  // and the old text is freed only afterwards.
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  char* formatted = emptyText;
  if (length > 0) {
    formatted = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (formatted == nullptr) {
      formatted = emptyText;  // out of memory: empty, as with assignment
    } else {
      std::vsnprintf(formatted, static_cast<size_t>(length) + 1, format, args);
    }
  }
  va_end(args);
  FreeText(text_);
  text_ = formatted;
}
