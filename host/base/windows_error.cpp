#include "windows_error.h"

#include <cstdio>

namespace {

std::string ErrorNumber(DWORD error) {
  // Status-like codes (exceptions, HRESULTs) are known by their hex form.
  if (error < 0x10000) return std::to_string(error);
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(error));
  return text;
}

}  // namespace

std::string WindowsErrorText(DWORD error, const std::string& subject) {
  std::string suffix = " (error " + ErrorNumber(error) + ")";
  // The system gives this one when a failure's status has no Windows error of its own; its own
  // text is about a missing message ("Message 0x%1 not found in file %2"), not the failure.
  if (error == ERROR_MR_MID_NOT_FOUND) return "the system names no reason" + suffix;
  char* buffer = nullptr;
  // IGNORE_INSERTS: texts such as "%1 is not a valid application" would otherwise read arguments
  // that are not there; %1 is filled in below instead.
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text = length > 0 && buffer != nullptr ? std::string(buffer, length) : std::string();
  if (buffer != nullptr) LocalFree(buffer);
  // The system's texts end with a full stop and a line break, which would sit badly mid-sentence.
  while (!text.empty() &&
         (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  for (size_t at = text.find("%1"); at != std::string::npos; at = text.find("%1", at)) {
    text.replace(at, 2, subject);
    at += subject.size();
  }
  // A text with inserts that the host has nothing for would show them raw.
  for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 1)) {
    if (at + 1 < text.size() && text[at + 1] >= '2' && text[at + 1] <= '9') text.clear();
  }
  if (text.empty()) text = "no text for this error";
  return text + suffix;
}
