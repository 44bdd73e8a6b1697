#pragma once
// Name order and path text of the resource library. Free functions on their arguments only
// (any thread).

#include <string>

// Natural order of two NUL-terminated byte texts: white space is skipped, runs of decimal
// numerals compare by value (b9 before b10; a run starting with "0" compares digit by digit,
// so x01 before x1), other bytes as signed 8-bit numbers, case counting. -1, 0 or 1.
int NaturalCompare(const char* a, const char* b);
// The same with the C library's upper-case folding applied before bytes are compared.
int NaturalCompareNoCase(const char* a, const char* b);

// A less-than for sorting texts with NaturalCompareNoCase.
struct NaturalLessNoCase {
  bool operator()(const std::string& a, const std::string& b) const {
    return NaturalCompareNoCase(a.c_str(), b.c_str()) < 0;
  }
};
// The qsort form: a and b point at elements of type const char*.
int NaturalCompareNoCaseIndirect(const void* a, const void* b);

// Every run of backslashes becomes one "/", except a run that ends the text, which is dropped.
void FixBackslashes(std::string& text);
