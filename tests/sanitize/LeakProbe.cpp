// Uses fontconfig, PulseAudio and ONNX Runtime as the program does, which leaves their own kept
// allocations behind, and leaks one object of each that it asked for itself; leak-probe.sh checks
// that LeakSanitizer, with the sanitized tests' suppressions, reports the first two, and that what
// ONNX Runtime's whole-library line hid fails the check of leak-ceiling.sh.
//
// Everything runs on a thread that has ended before the check: a pointer left in a dead frame of
// the main thread's stack would make an object reachable.

#include <fontconfig/fontconfig.h>
#include <pulse/mainloop.h>

#include <RtAudio.h>
#include <onnxruntime_cxx_api.h>

#include <cstdio>
#include <thread>

namespace {

void Say(const char* what, const void* object) {
  std::printf("leaked %s %p\n", what, object);
  std::fflush(stdout);
}

void UseFontconfig() {
  // The text engine's font list.
  FcConfig* config = FcInitLoadConfigAndFonts();
  FcPattern* query = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_STYLE, FC_CHARSET, nullptr);
  FcFontSet* set = FcFontList(config, query, objects);
  if (set != nullptr) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(query);
  FcConfigDestroy(config);

  // An empty pattern: fontconfig holds a pattern's elements by their offset from it, so those
  // of a pattern with elements would be reported on their own too.
  Say("FcPattern", FcPatternCreate());
}

void UsePulseAudio() {
  // The audio output's device listing.
  {
    RtAudio audio(RtAudio::LINUX_PULSE);
    audio.showWarnings(false);
    const unsigned int count = audio.getDeviceCount();
    if (count > 0) audio.getDeviceInfo(audio.getDefaultOutputDevice());
  }
  Say("pa_mainloop", pa_mainloop_new());
}

void UseOnnxRuntime() {
  // An environment as the inference back-end makes one, which leaves the library's own 14 bytes.
  { Ort::Env environment(ORT_LOGGING_LEVEL_WARNING, "leak-probe"); }
  OrtSessionOptions* options = nullptr;
  Ort::ThrowOnError(Ort::GetApi().CreateSessionOptions(&options));
  // Hidden by the library's line: reported by leak-ceiling.sh, not as a direct leak.
  std::printf("hidden OrtSessionOptions %p\n", static_cast<void*>(options));
  std::fflush(stdout);
}

}  // namespace

int main() {
  std::thread([] {
    UseFontconfig();
    UsePulseAudio();
    UseOnnxRuntime();
  }).join();
  return 0;
}
