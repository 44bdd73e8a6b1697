#pragma once
// What a video stream's description reads from FFmpeg's container, packets and frames: frame
// rate, duration, rotation, colour, the ICC profile of still images and whether the pixel
// format carries alpha.
//
// Threads: free functions without shared state, except the one-time Exiv2 initialisation
// behind ReadStillImageIccProfile, which guards itself.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Base/Rational.h"
#include "Base/TimeKey.h"

extern "C" {
#include <libavutil/rational.h>
}

class FFmpegColorParameter;
struct AVDictionary;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVPacketSideData;
struct AVStream;

// The stream's own duration in ms when it has one, else the container's from the stream's first
// time stamp on, else 0.
TimeKey StreamDurationMs(const AVFormatContext* container, const AVStream* stream);
// The container's duration in ms less the time by which the stream starts after the container
// (a Matroska remux of an MP4 starts its video some ms after its audio); 0 when the container
// has none.
TimeKey ContainerDurationFromStreamStartMs(const AVFormatContext* container, const AVStream* stream);

// The frame rate of a video stream: the average rate checked against FFmpeg's guess and the
// stream's base rate, 25/1 when nothing usable is known, snapped to a standard rate when the
// container's frame-count and duration tags point at one.
Rational GuessVideoFrameRate(AVFormatContext* container, AVStream* stream);
// The first three steps of GuessVideoFrameRate on the three candidates.
Rational ChooseVideoFrameRate(AVRational average, AVRational realBase, AVRational guessed);
// Frames per second from the "NUMBER_OF_FRAMES" and "DURATION" tags (or the stream's frame
// count and durations); nothing when they give no positive rate.
std::optional<double> FrameRateFromTags(const AVFormatContext* container, const AVStream* stream);
// "H:MM:SS.fraction" in seconds; nothing for any other form.
std::optional<double> ParseTagDuration(const char* text);
// The entry of the standard rate table nearest to the rate, when its relative error is below
// the bound; the earlier entry on equal errors.
std::optional<Rational> SnapToStandardFrameRate(double rate, double bound = 0.0001);
// How far a guessed rate may lie from a standard one, relative: the time base times the rate,
// kept within 0.02 and 0.25.
double FrameRateTolerance(const AVStream* stream, double standardRate);

// Clockwise degrees from a "rotate" or Exif "Orientation" entry of the dictionary, else from
// the first display matrix of the side data. Leaves rotation as it is and answers false when
// nothing is found; a degenerate matrix (no angle) counts as nothing found.
bool ReadDisplayRotation(const AVDictionary* dictionary, const AVPacketSideData* sideData, int count,
                         int& rotation);
// Clockwise degrees for a display matrix's counter-clockwise angle: -angle for a negative angle,
// else 360 - angle (so 0 gives 360). Nothing for an angle that is not a number.
std::optional<int> RotationFromDisplayAngle(double angle);

void FillColorParameterFromStream(FFmpegColorParameter& color, const AVStream* stream);
void FillColorParameterFromPacket(FFmpegColorParameter& color, const AVPacket* packet);
void FillColorParameterFromFrame(FFmpegColorParameter& color, const AVFrame* frame);

// The ICC profile embedded in a still image file; empty when there is none or the file cannot
// be read as an image (logged). Exceptions of reading a file that did open are passed on.
std::vector<uint8_t> ReadStillImageIccProfile(const std::string& path);

bool PixelFormatHasAlpha(int pixelFormat);
