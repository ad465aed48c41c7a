#include "windows_error.h"

std::string WindowsErrorText(DWORD error, const std::string& subject) {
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
  if (text.empty()) text = "no text for this error";
  return text + " (error " + std::to_string(error) + ")";
}
