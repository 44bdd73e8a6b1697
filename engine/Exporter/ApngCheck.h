#pragma once
// Animated PNG checks for the output writer. FFmpeg's muxer can leave later frames in IDAT or a
// gap in the fcTL/fdAT sequence; players then show one frame or stop. ApngRepair rewrites such a
// file in place (through "<path>.apngfix") and leaves any other file untouched; ApngSelfCheck
// says whether a file is a well-formed animation. Chunk lengths are checked against the file
// size before anything is read.
//
// Threads: any; they use nothing but the file at path.

#include <string>

bool ApngSelfCheck(const std::string& path);
void ApngRepair(const std::string& path);
