/*
 * Ends the reading thread before this class's destruction goes further.
 */
#include "Decoder/FFmpegDecoder/Demuxer/FFmpegDemuxer.h"

FFmpegDemuxer::~FFmpegDemuxer() { Shutdown(); }
