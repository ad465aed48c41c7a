// The files a model names (glTF buffers and images, OBJ material libraries and pictures) are
// read only from the model file's own folder tree: a name is relative, without a scheme, a drive
// or a ".." step, so that a model handed on by someone else reads nothing else on the machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// `name` (already percent-decoded) joined to `folder` in *path; false with *why for a name that
// is empty, absolute, carries a scheme or a drive ("file:", "C:"), or steps out with "..".
bool ModelRelativePath(const std::string& folder, const std::string& name, std::string* path,
                       std::string* why);

// A URI's %XX escapes decoded, as glTF's URIs are before they name a file.
std::string PercentDecoded(const std::string& uri);

// The size of a file that exists and is not a folder; false with *why ("not found", the
// system's error) otherwise.
bool ModelFileSize(const std::string& path, uint64_t* size, std::string* why);

// The whole file into *bytes; false with *why.
bool ReadModelFile(const std::string& path, std::vector<unsigned char>* bytes, std::string* why);
