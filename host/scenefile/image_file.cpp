#include "image_file.h"

#include "file_system.h"
#include "stb_image.h"
#include "windows_error.h"

std::string ImageFileProblem(const std::string& path) {
  std::string named = "the image \"" + path + "\"";
  if (PathAttributes(path) == INVALID_FILE_ATTRIBUTES) return named + " does not exist";
  std::string bytes;
  DWORD code = 0;
  if (!ReadWholeFile(path, &bytes, &code)) return named + " cannot be read: " + WindowsErrorText(code);
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                             static_cast<int>(bytes.size()), &width, &height, &channels))
    return named + " cannot be read: " + stbi_failure_reason() + "; expected a PNG or JPEG image";
  return std::string();
}
