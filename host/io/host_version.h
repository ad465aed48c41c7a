// The host program's name and version, as files it writes record them.
#pragma once

constexpr char kHostName[] = "Orvanti host";
constexpr char kHostVersion[] = "1.0";
