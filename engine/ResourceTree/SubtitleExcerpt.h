#pragma once
// A short text from the subtitle streams of a resource: up to the first two non-empty sections
// of each text stream, the first followed by a line feed. Section bytes are turned into text by
// SubtitleTextConverter, which the host installs before the first call (none is installed by
// the engine: a section with content then throws std::bad_function_call).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Resource;

// (encoding name, section bytes, out text) -> success. Process-wide; installed once, before use.
extern std::function<bool(std::string, std::vector<uint8_t>, std::string&)> SubtitleTextConverter;

std::string SubtitleExcerpt(const std::shared_ptr<Resource>& resource);
// The visible text of an ASS event's text field: override blocks "{\...}" dropped, \N and \n
// as line feeds, \h and \r as carriage returns, \{ and \} as braces, tabs as spaces. Null gives "".
std::string CleanAssEventText(const char* text);
