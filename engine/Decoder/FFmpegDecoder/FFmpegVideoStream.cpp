/*
 * Describes a video stream in up to three stages: from the container's stream, from a packet and
 * from a decoded frame. Each stage has a flag and takes effect once; the later ones refine the
 * rotation, colours and HDR state that the first one set. Serialization stores the flags with the
 * codec values, so a restored stream does not repeat stages it has already been through.
 */
#include "Decoder/FFmpegDecoder/FFmpegVideoStream.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <vector>

#include "Base/BVException.h"
#include "Decoder/FFmpegDecoder/FFmpegColorParameter.h"
#include "Decoder/FFmpegDecoder/VideoMetadata.h"

namespace {

// Null when there are no colours yet or they are of another kind; the packet and frame stages then
// leave the colours and hdr_ alone.
FFmpegColorParameter* FFmpegColors(const std::unique_ptr<ColorParameter>& color) {
  return dynamic_cast<FFmpegColorParameter*>(color.get());
}

}  // namespace

FFmpegVideoStream::FFmpegVideoStream() = default;
FFmpegVideoStream::~FFmpegVideoStream() = default;

bool FFmpegVideoStream::InitFromStream(AVFormatContext* container, AVStream* stream) {
  if (container == nullptr || stream == nullptr) return false;
  const AVCodecParameters* parameters = stream->codecpar;
  if (parameters->codec_id == AV_CODEC_ID_ANSI) return false;
  if (parameters->width == 0 || parameters->height == 0) return false;
  // The checks above come before the flag is set, so a rejected stream stays uninitialised. A
  // repeated call succeeds without touching anything.
  if (streamInited) return true;
  streamInited = true;

  coverArt_ = (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
  index_ = stream->index;
  duration_ = StreamDurationMs(container, stream);
  // A rotation found for the stream replaces one found for the container.
  ReadDisplayRotation(container->metadata, nullptr, 0, rotation_);
  ReadDisplayRotation(stream->metadata, stream->side_data, stream->nb_side_data, rotation_);
  vflip_ = true;
  framerate_ = GuessVideoFrameRate(container, stream);
  // A value outside the known range is stored as 0, which is AV_FIELD_UNKNOWN.
  fieldOrder_ = (parameters->field_order >= AV_FIELD_PROGRESSIVE && parameters->field_order <= AV_FIELD_BT)
                    ? static_cast<int>(parameters->field_order)
                    : 0;
  const ValueKey frames = duration_ / 1000 * framerate_.ToValueKey();
  // Duration in seconds times frame rate estimates the frame count: 40 ms at 25 fps is 1 frame, a
  // still; 80 ms is 2, a video. The limit of 1.1 keeps a single frame a still when the product
  // lands slightly above 1. A duration of 0 also counts as a still.
  static_ = coverArt_ || frames < 1.1;

  // The coded size is kept apart, because width_ may be stretched below to the display aspect;
  // height_ is not changed.
  codecWidth_ = parameters->width;
  codecHeight_ = parameters->height;
  width_ = parameters->width;
  height_ = parameters->height;
  if (!static_) {
    const AVRational sar = av_guess_sample_aspect_ratio(container, stream, nullptr);
    if (sar.den != 0) {
      int dn = 0;
      int dd = 0;
      // Reduces the display aspect: 720x576 with pixels of 64:45 gives 46080:25920 = 16:9, so
      // width_ becomes 576 * 16 / 9 = 1024. The products are 64-bit to avoid overflow.
      av_reduce(&dn, &dd, static_cast<int64_t>(width_) * sar.num, static_cast<int64_t>(height_) * sar.den, 0x100000);
      // An unknown aspect of 0 gives dn = 0 and is skipped. Square pixels make both products
      // equal, so the width is not recomputed.
      if (dn != 0 && dd != 0 && static_cast<int64_t>(width_) * dd != static_cast<int64_t>(height_) * dn) {
        width_ = static_cast<int>(static_cast<double>(height_) * dn / dd);
        // Keeps a recomputed width even: 480 * 16 / 9 is cut to 853 and becomes 854.
        if (width_ % 2 != 0) ++width_;
      }
    }
  }
  timeBase_ = Rational(stream->time_base.num, stream->time_base.den);

  auto color = std::make_unique<FFmpegColorParameter>();
  if (!static_) color->SetImage(false);
  FillColorParameterFromStream(*color, stream);
  // Has to be read before the move on the next line, which leaves color null.
  hdr_ = color->IsHDR();
  colorParams_ = std::move(color);
  // Cover art is left out, since the URL there names the file that contains the picture, not the
  // picture itself.
  if (static_ && !coverArt_ && container->url != nullptr) {
    const std::vector<uint8_t> profile = ReadStillImageIccProfile(container->url);
    if (!profile.empty()) colorParams_->ParseICC(profile.data(), profile.size());
  }

  codecId_ = parameters->codec_id;
  codecTag_ = parameters->codec_tag;
  pixelFormat_ = parameters->format;
  if (const AVDictionaryEntry* language = av_dict_get(stream->metadata, "language", nullptr, AV_DICT_IGNORE_SUFFIX)) {
    if (language->value != nullptr) language_ = language->value;
  }
  // Depends on pixelFormat_, assigned just above.
  alpha_ = PixelFormatHasAlpha(pixelFormat_);
  return true;
}

bool FFmpegVideoStream::InitFromPacket(const AVPacket* packet) {
  if (packetInited) return true;
  // Set before the null check, so a call without a packet uses up this stage too. The same holds
  // for InitFromFrame.
  packetInited = true;
  if (packet == nullptr) return true;
  ReadDisplayRotation(nullptr, packet->side_data, packet->side_data_elems, rotation_);
  if (FFmpegColorParameter* color = FFmpegColors(colorParams_)) {
    FillColorParameterFromPacket(*color, packet);
    hdr_ = color->IsHDR();
  }
  return true;
}

bool FFmpegVideoStream::InitFromFrame(const AVFrame* frame) {
  if (frameInited) return true;
  frameInited = true;
  if (frame == nullptr) return true;
  // The frame's own metadata comes first. Only if it has no rotation is the side data searched,
  // and the search ends at the first entry whose metadata has one or at the first display matrix.
  if (!ReadDisplayRotation(frame->metadata, nullptr, 0, rotation_)) {
    for (int i = 0; i < frame->nb_side_data; ++i) {
      const AVFrameSideData* entry = frame->side_data[i];
      if (entry == nullptr || entry->size == 0) continue;
      if (entry->metadata != nullptr && ReadDisplayRotation(entry->metadata, nullptr, 0, rotation_)) break;
      if (entry->type == AV_FRAME_DATA_DISPLAYMATRIX) {
        // Presents the frame's matrix as packet side data, the form ReadDisplayRotation takes. The
        // bytes are borrowed from the frame and must not be freed here.
        AVPacketSideData matrix{};
        matrix.data = entry->data;
        matrix.size = entry->size;
        matrix.type = AV_PKT_DATA_DISPLAYMATRIX;
        ReadDisplayRotation(nullptr, &matrix, 1, rotation_);
        break;
      }
    }
  }
  if (FFmpegColorParameter* color = FFmpegColors(colorParams_)) {
    FillColorParameterFromFrame(*color, frame);
    // Taken again because the frame may have changed the colour description.
    hdr_ = color->IsHDR();
  }
  return true;
}

rapidjson::Value FFmpegVideoStream::Serialize(rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  rapidjson::Value object = VideoStream::Serialize(doc);
  object.AddMember("streamInited", streamInited, allocator);
  object.AddMember("packetInited", packetInited, allocator);
  object.AddMember("frameInited", frameInited, allocator);
  object.AddMember("CodecID", codecId_, allocator);
  object.AddMember("CodecTag", codecTag_, allocator);
  object.AddMember("PixelFormat", pixelFormat_, allocator);
  return object;
}

// Reads the base part first, then checks every own member before assigning any. On a missing or
// mistyped member it throws with the own fields untouched, though the base has already been read.
void FFmpegVideoStream::Unserialize(const rapidjson::Value& value) {
  // Made first so that the base reads the saved colours into this kind.
  if (value.IsObject() && value.HasMember("sColorParams") && value["sColorParams"].IsObject() && !colorParams_) {
    colorParams_ = std::make_unique<FFmpegColorParameter>();
  }
  VideoStream::Unserialize(value);
  // For a value that is no object, end is a mere placeholder: the test below stops at IsObject
  // before the lambda can use it.
  const auto end = value.IsObject() ? value.MemberEnd() : rapidjson::Value::ConstMemberIterator();
  auto is = [&value, &end](const char* key, bool (rapidjson::Value::*test)() const) {
    auto it = value.FindMember(key);
    return it != end && (it->value.*test)();
  };
  if (!value.IsObject() || !is("streamInited", &rapidjson::Value::IsBool) ||
      !is("packetInited", &rapidjson::Value::IsBool) || !is("frameInited", &rapidjson::Value::IsBool) ||
      !is("CodecID", &rapidjson::Value::IsInt) || !is("CodecTag", &rapidjson::Value::IsUint) ||
      !is("PixelFormat", &rapidjson::Value::IsInt)) {
    throw SerializationException("error unserialize ffmpeg video stream object", "Unserialize", __FILE__, __LINE__);
  }
  // With a flag restored as true, the matching Init call returns at once and keeps the loaded
  // values.
  streamInited = value["streamInited"].GetBool();
  packetInited = value["packetInited"].GetBool();
  frameInited = value["frameInited"].GetBool();
  codecId_ = value["CodecID"].GetInt();
  codecTag_ = value["CodecTag"].GetUint();
  pixelFormat_ = value["PixelFormat"].GetInt();
}
