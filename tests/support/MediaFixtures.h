#pragma once
// Tiny media files made on first use with the ffmpeg tool. CTest runs every test case in a process
// of its own, so the files are kept in the build tree (ZENTIQ_TEST_MEDIA_DIR) and made once for
// all of them: each under a folder named after a digest of its recipe, written under a temporary
// name and renamed into place, so parallel test processes never see half a file and a changed
// recipe makes a new file.
//
//   std::string path = MediaFixture("h264.mp4");
//
// Every name of kFixtures can be asked for; an unknown name or a failed ffmpeg run fails the
// calling test (the path is then empty).

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

#ifndef ZENTIQ_TEST_MEDIA_DIR
#error "ZENTIQ_TEST_MEDIA_DIR names the folder that keeps the made media fixtures"
#endif

namespace media_fixtures {

struct Fixture {
  const char* name;
  // ffmpeg arguments between the common head and the output path. "@SRT@" is replaced by a
  // subtitle file written beside the output, "@FIXTURE:name@" by the path of another fixture.
  // "@HEAD:name:percent@" alone is no ffmpeg run: the first percent of the bytes of another fixture.
  const char* args;
};

// 64x48 (or as named), 1 to 12 s, fixed seeds; B-frames where the codec makes them.
inline const Fixture kFixtures[] = {
    {"h264.mp4", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=2 -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 "
                 "-c:v libx264 -preset ultrafast -bf 2 -g 12 -pix_fmt yuv420p -c:a aac -b:a 64k -shortest"},
    // 5 s: long enough that an export can be stopped with whole groups of frames written.
    {"h264-5s.mp4", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=5 -f lavfi -i sine=frequency=440:sample_rate=44100:duration=5 "
                    "-c:v libx264 -preset ultrafast -bf 2 -g 12 -pix_fmt yuv420p -c:a aac -b:a 64k -shortest"},
    // 12 s: an export stopped inside it has committed its first 5 s (the segment cache commits
    // at the video encoder's restart points, 5 s apart).
    {"h264-12s.mp4", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=12 -f lavfi -i sine=frequency=440:sample_rate=44100:duration=12 "
                     "-c:v libx264 -preset ultrafast -bf 2 -g 12 -pix_fmt yuv420p -c:a aac -b:a 64k -shortest"},
    {"h264-video.mp4", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=2 -c:v libx264 -preset ultrafast -bf 2 -g 12 -pix_fmt yuv420p"},
    // 2 s at the broadcast rates a rate conversion starts from.
    {"h264-video-2997.mp4", "-f lavfi -i testsrc2=size=64x48:rate=30000/1001:duration=2 -c:v libx264 -preset ultrafast -bf 2 -g 12 -pix_fmt yuv420p"},
    {"h264-video-23976.mp4", "-f lavfi -i testsrc2=size=64x48:rate=24000/1001:duration=2 -c:v libx264 -preset ultrafast -bf 2 -g 12 -pix_fmt yuv420p"},
    {"h264-video-30.mp4", "-f lavfi -i testsrc2=size=64x48:rate=30:duration=2 -c:v libx264 -preset ultrafast -bf 2 -g 12 -pix_fmt yuv420p"},
    {"h264-video-5994.mp4", "-f lavfi -i testsrc2=size=64x48:rate=60000/1001:duration=2 -c:v libx264 -preset ultrafast -bf 2 -g 12 -pix_fmt yuv420p"},
    {"h264-video-4k.mp4", "-f lavfi -i testsrc2=size=3840x2160:rate=25:duration=0.12 -c:v libx264 -preset ultrafast -pix_fmt yuv420p"},
    // 3 MB of lossless noise beside a second of tone: nearly all bytes are the video's.
    {"noise-tone.mp4", "-f lavfi -i nullsrc=size=320x240:rate=25:duration=1,geq=lum='random(1)*255':cb=128:cr=128 "
                       "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 "
                       "-c:v libx264 -preset ultrafast -qp 0 -g 12 -pix_fmt yuv420p -c:a aac -b:a 64k -shortest"},
    // 4160x32, over 4096 wide: a red left half and a blue right half.
    {"wide-halves.mp4", "-f lavfi -i color=red:size=2080x32:rate=25:duration=1 -f lavfi -i color=blue:size=2080x32:rate=25:duration=1 "
                        "-filter_complex hstack -c:v libx264 -preset ultrafast -g 12 -pix_fmt yuv420p"},
    {"h264.mkv", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=2 -f lavfi -i sine=frequency=440:duration=2 "
                 "-c:v libx264 -preset ultrafast -bf 2 -g 12 -pix_fmt yuv420p -c:a aac -b:a 64k -shortest"},
    {"h264.mov", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=2 -f lavfi -i sine=frequency=440:duration=2 "
                 "-c:v libx264 -preset ultrafast -bf 2 -g 12 -pix_fmt yuv420p -c:a aac -b:a 64k -shortest"},
    {"h264.ts", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=2 -f lavfi -i sine=frequency=440:duration=2 "
                "-c:v libx264 -preset ultrafast -bf 2 -g 12 -pix_fmt yuv420p -c:a aac -b:a 64k -shortest"},
    {"fragmented.mp4", "-i @FIXTURE:h264-video.mp4@ -c copy -movflags frag_keyframe+empty_moov"},
    {"hevc.mp4", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -c:v libx265 -preset ultrafast "
                 "-x265-params log-level=error:bframes=2:keyint=12 -pix_fmt yuv420p -tag:v hvc1"},
    {"hevc-pq10.mkv", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -c:v libx265 -preset ultrafast "
                      "-x265-params log-level=error -pix_fmt yuv420p10le -color_primaries bt2020 "
                      "-color_trc smpte2084 -colorspace bt2020nc -color_range tv"},
    {"vp9.webm", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -g 12"},
    {"cover.mp3", "-f lavfi -i sine=frequency=440:duration=2 -f lavfi -i color=c=red:size=64x48:duration=1 "
                  "-map 0:a -map 1:v -c:a libmp3lame -b:a 64k -c:v mjpeg -frames:v 1 -disposition:v attached_pic "
                  "-id3v2_version 3"},
    {"tone.aac", "-f lavfi -i sine=frequency=440:duration=2 -c:a aac -b:a 64k -f adts"},
    // AC-3's encoder delay of 256 samples is less than a frame: MP4 says to skip part of the first.
    {"ac3.mp4", "-f lavfi -i sine=frequency=440:duration=2:sample_rate=48000 -c:a ac3"},
    {"still.png", "-f lavfi -i testsrc2=size=64x48:duration=1 -frames:v 1"},
    {"still.jpg", "-f lavfi -i testsrc2=size=64x48:duration=1 -frames:v 1"},
    // The rotation tag is written only when streams are copied.
    {"rotate90.mp4", "-i @FIXTURE:h264-video.mp4@ -c copy -metadata:s:v:0 rotate=90"},
    {"sar16x15.mp4", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -vf setsar=16/15 -c:v libx264 "
                     "-preset ultrafast -pix_fmt yuv420p"},
    {"interlaced.mkv", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -vf setfield=tff -c:v libx264 "
                       "-preset ultrafast -flags +ildct+ilme -pix_fmt yuv420p"},
    {"subtitle.srt", "-i @SRT@ -c:s srt"},
    {"subtitle.ass", "-i @SRT@ -c:s ass"},
    // Written as it is: ffmpeg would convert it to UTF-8.
    {"subtitle-cp1251.srt", nullptr},
    {"movtext.mp4", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=3 -i @SRT@ -map 0:v -map 1:s "
                    "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:s mov_text"},
    {"srt.mkv", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=3 -i @SRT@ -map 0:v -map 1:s "
                "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:s srt"},
    // Full-range 4:4:4 and 4:2:2, and limited-range 10-bit 4:2:0, all tagged BT.709.
    {"yuvj444p.mkv", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -c:v libx264 -preset ultrafast "
                     "-pix_fmt yuvj444p -colorspace bt709 -color_primaries bt709 -color_trc bt709"},
    {"yuvj422p.mkv", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -c:v libx264 -preset ultrafast "
                     "-pix_fmt yuvj422p -colorspace bt709 -color_primaries bt709 -color_trc bt709"},
    {"yuv420p10.mkv", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -c:v libx264 -preset ultrafast "
                      "-pix_fmt yuv420p10le -colorspace bt709 -color_primaries bt709 -color_trc bt709"},
    {"mpeg4.mp4", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -c:v mpeg4 -bf 2 -g 12"},
    {"vp9.mp4", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -g 12"},
    {"keyframes300.mp4", "-f lavfi -i testsrc2=size=64x48:rate=100:duration=3 -c:v libx264 -preset ultrafast -g 1 -pix_fmt yuv420p"},
    {"keyframes300.mkv", "-i @FIXTURE:keyframes300.mp4@ -c copy"},
    {"stereo.wav", "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 -ac 2 -c:a pcm_s16le"},
    {"h264.avi", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=2 -c:v libx264 -preset ultrafast -bf 2 -g 12 -pix_fmt yuv420p"},
    // Key frames 6 s apart (0 and 6 s): seeks between them land too early or too late.
    {"sparse-gop.mp4", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=8 -c:v libx264 -preset ultrafast -g 150 "
                       "-keyint_min 150 -sc_threshold 0 -pix_fmt yuv420p"},
    // A minute of 30 fps video, for playback sync over a long run.
    {"minute-30fps.mp4", "-f lavfi -i testsrc2=size=64x48:rate=30:duration=60 -c:v libx264 -preset ultrafast -g 30 "
                         "-pix_fmt yuv420p"},
    // Files cut short, as a crash or a stopped download leaves them: the header still declares the
    // whole duration. The first has a single key frame, so its surviving part holds only that one.
    {"one-key.mkv", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=6 -f lavfi -i sine=frequency=440:sample_rate=44100:duration=6 "
                    "-c:v libx264 -preset ultrafast -g 250 -pix_fmt yuv420p -c:a aac -b:a 64k"},
    {"one-key-cut.mkv", "@HEAD:one-key.mkv:40@"},
    {"video-7600ms.mkv", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=7.6 -c:v libx264 -preset ultrafast -g 25 "
                         "-pix_fmt yuv420p"},
    {"video-7600ms-cut.mkv", "@HEAD:video-7600ms.mkv:40@"},
    // Written as through a pipe: no duration in the header nor in the streams.
    {"no-duration.mkv", "-i @FIXTURE:h264-video.mp4@ -c copy -seekable 0"},
};

// Plain text SRT, three cues.
inline const char kSrtText[] =
    "1\n00:00:00,500 --> 00:00:01,000\nFirst line\n\n"
    "2\n00:00:01,200 --> 00:00:01,800\n<i>Second</i> line\nwith a break\n\n"
    "3\n00:00:02,000 --> 00:00:02,500\nThird\n\n";

// "Привет мир" (hello world) in Windows-1251, the way old Russian SRT files come.
inline const char kSrt1251Text[] =
    "1\n00:00:00,500 --> 00:00:01,500\n\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0\n\n"
    "2\n00:00:01,600 --> 00:00:02,400\n\xC4\xEE \xF1\xE2\xE8\xE4\xE0\xED\xE8\xFF\n\n";

class Store {
 public:
  static Store& Instance() {
    static Store store;
    return store;
  }

  std::string Get(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto found = made_.find(name);
    if (found != made_.end()) return found->second;
    std::string path = Make(name);
    if (!path.empty()) made_[name] = path;
    return path;
  }

 private:
  std::string Make(const std::string& name) {
    const Fixture* fixture = nullptr;
    for (const Fixture& f : kFixtures)
      if (name == f.name) fixture = &f;
    if (!fixture) {
      ADD_FAILURE() << "no media fixture named " << name;
      return {};
    }
    std::string recipe = fixture->args ? fixture->args : kSrt1251Text;
    namespace fs = std::filesystem;
    fs::path folder = fs::path(ZENTIQ_TEST_MEDIA_DIR) / std::to_string(std::hash<std::string>{}(recipe));
    fs::path out = folder / name;
    std::error_code ec;
    if (fs::exists(out, ec)) return out.string();
    fs::create_directories(folder, ec);
    // Same extension as the final name, so that ffmpeg picks the same muxer.
    fs::path part = folder / ("part-" + std::to_string(::getpid()) + "-" + name);
    if (!fixture->args) {
      std::ofstream(part, std::ios::binary) << kSrt1251Text;
    } else if (recipe.rfind("@HEAD:", 0) == 0) {
      const std::size_t colon = recipe.find(':', 6);
      const std::string source = Get(recipe.substr(6, colon - 6));
      if (source.empty()) return {};
      std::ifstream in(source, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      bytes.resize(bytes.size() * std::atoi(recipe.c_str() + colon + 1) / 100);
      std::ofstream(part, std::ios::binary) << bytes;
    } else {
      std::string args = fixture->args;
      Replace(args, "@SRT@", WriteText(folder / "source.srt", kSrtText));
      for (std::size_t at; (at = args.find("@FIXTURE:")) != std::string::npos;) {
        std::size_t end = args.find('@', at + 1);
        std::string source = Get(args.substr(at + 9, end - at - 9));
        if (source.empty()) return {};
        args.replace(at, end - at + 1, source);
      }
      std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + args +
                            " -fflags +bitexact -flags:v +bitexact \"" + part.string() + "\" 2>&1";
      if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "ffmpeg could not make " << name << ": " << command;
        fs::remove(part, ec);
        return {};
      }
    }
    fs::rename(part, out, ec);
    if (ec) {
      ADD_FAILURE() << "could not keep " << out << ": " << ec.message();
      return {};
    }
    return out.string();
  }

  // Written once per process under its own name, then renamed, like the fixtures.
  static std::string WriteText(const std::filesystem::path& path, const char* text) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
      std::filesystem::path part = path.string() + "." + std::to_string(::getpid());
      std::ofstream(part, std::ios::binary) << text;
      std::filesystem::rename(part, path, ec);
    }
    return path.string();
  }

  static void Replace(std::string& text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
      text.replace(at, what.size(), with);
  }

  // Recursive: a recipe may name another fixture, made first.
  std::recursive_mutex mutex_;
  std::map<std::string, std::string> made_;
};

}  // namespace media_fixtures

// The path of the named fixture, made on first use.
inline std::string MediaFixture(const std::string& name) { return media_fixtures::Store::Instance().Get(name); }
