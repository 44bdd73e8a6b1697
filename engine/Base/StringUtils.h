#pragma once
// String helpers used all over the engine. Narrow strings hold UTF-8, std::u16string UTF-16 and
// std::wstring one code point per element. Conversions throw std::range_error on text that is
// not valid in its source encoding. Every function works only on its arguments (any thread).

#include <map>
#include <string>
#include <vector>

std::string Utf16ToUtf8(const std::u16string& text);
std::string Utf16ToUtf8(const char16_t* text, size_t length);
std::string Utf16ToUtf8(char16_t unit);  // exactly one code unit
std::u16string Utf8ToUtf16(const std::string& text);
std::u16string Utf8ToUtf16(const char* text, int length);
std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);
std::wstring Utf8ToWide(const char* text, size_t length);

// Appends the pieces of text between separators ("a_b_" at "_" gives a, b and ""). An empty
// text or separator appends nothing.
void SplitString(const std::string& text, const std::string& separator, std::vector<std::string>& pieces);

// Byte-wise C-locale case mapping; bytes of multi-byte sequences are left as they are.
std::string ToLower(std::string text);
std::string ToUpper(std::string text);

// Replaces every occurrence, scanning on behind each inserted text. An empty search changes nothing.
void ReplaceAll(const std::string& search, const std::string& replacement, std::string& text);
void ReplaceAll(const std::wstring& search, const std::wstring& replacement, std::wstring& text);
// One ReplaceAll per entry, in key order, each on the previous result.
void ReplaceAll(const std::map<std::string, std::string>& replacements, std::string& text);
void ReplaceChar(char search, char replacement, std::string& text);
void ReplaceChar(wchar_t search, wchar_t replacement, std::wstring& text);

// A new random UUID in its 36-character upper-case form, without braces.
std::string GenerateUUID();

// A zero-filled malloc copy for C interfaces; the caller frees it. Null when malloc fails.
char* DuplicateCString(const char* text);

// base + "/" + relative with backslashes turned into "/", one trailing "/" of base and one leading
// and one trailing "/" of relative dropped; then every "/" becomes separator.
std::string JoinPath(const std::string& base, const std::string& relative, const std::string& separator);
