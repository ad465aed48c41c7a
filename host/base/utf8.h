// The host keeps text in UTF-8; Windows takes and gives paths in UTF-16. These convert at the
// edges, so that a path with accents, CJK or emoji means the same file on both sides.
#pragma once

#include <string>

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);
