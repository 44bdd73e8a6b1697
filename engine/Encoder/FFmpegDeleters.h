#pragma once
// Unique-pointer deleters of the FFmpeg contexts that encoders, audio readers and the audio
// node graph own. An empty holder does nothing.

struct AVFormatContext;
struct AVCodecContext;

// Closes an opened demuxer context (avformat_close_input).
struct AVFormatContextDeleter {
  void operator()(AVFormatContext* context) const;
};

// Frees a codec context (avcodec_free_context).
struct AVCodecContextDeleter {
  void operator()(AVCodecContext* context) const;
};
