// CStr: the host's text type, a heap string owned by util.dll so that it can
// be built in one module and released in another.
#pragma once

#include "sdk_export.h"

class UTIL_API CStr {
 public:
  CStr();
  CStr(const char* text);  // null gives the empty string
  CStr(const CStr& other);
  ~CStr();

  CStr& operator=(const CStr& other);
  CStr& operator=(const char* text);
  CStr& operator+=(const char* text);

  const char* data() const;  // never null
  operator const char*() const { return data(); }
  int Length() const;
  bool operator==(const char* text) const;
  bool operator!=(const char* text) const { return !(*this == text); }

  // Replaces the text by a printf-style format.
  void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  char* text_;
};
