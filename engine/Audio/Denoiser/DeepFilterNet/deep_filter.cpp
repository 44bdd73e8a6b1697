/*
 * Wraps a denoiser runtime in C functions that turn exceptions from building and processing into
 * null, silence or a fixed SNR value, with the reason on standard error. A state is created first,
 * fed frames one by one and freed last; the other calls taking a state pass it through one null
 * check that aborts. Logging runs beside this: a process-wide sink pushes records into a queue
 * that it shares with the state, and the caller polls that queue for text. Either end may go away
 * first, so the queue tracks both its senders and its receiver.
 */
#include "deep_filter.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "DenoiserException.h"
#include "DenoiserLog.h"
#include "DenoiserModel.h"
#include "DenoiserRuntime.h"

namespace {

// Owns copies of its strings, because the record is read later, possibly on another thread, after
// the logging call has returned.
struct QueuedRecord {
  DenoiserLogLevel level;
  std::string message;
  std::optional<std::string> modulePath;
  std::optional<uint32_t> line;
};

// Unbounded queue, any number of senders, one receiver. The receiver sees it disconnected once it
// is empty and every sender is gone; a sender sees it closed once the receiver is gone.
class LogQueue {
 public:
  enum class Take { Record, Empty, Disconnected };

  explicit LogQueue(int senders) : senders_(senders) {}

  // Returns false once the receiver is gone; the record is then discarded and the caller has to
  // deal with the message itself.
  bool Send(QueuedRecord record) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!receiverAlive_) return false;
    records_.push_back(std::move(record));
    return true;
  }
  void DropSender() {
    std::lock_guard<std::mutex> lock(mutex_);
    --senders_;
  }
  // Clearing matters because the installed logger shares ownership of the queue and can keep it
  // alive long after the state is gone.
  void DropReceiver() {
    std::lock_guard<std::mutex> lock(mutex_);
    receiverAlive_ = false;
    records_.clear();
  }
  Take TryTake(QueuedRecord& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Records are checked before the sender count, so whatever was queued before the last sender
    // left is still delivered; Disconnected appears only after that.
    if (!records_.empty()) {
      out = std::move(records_.front());
      records_.pop_front();
      return Take::Record;
    }
    return senders_ > 0 ? Take::Empty : Take::Disconnected;
  }

 private:
  // Guards everything below; nothing else is taken while holding it.
  std::mutex mutex_;
  std::deque<QueuedRecord> records_;
  int senders_;
  bool receiverAlive_ = true;
};

// The library's process-wide sink: accepts "df:" records up to its verbosity and queues them.
class DenoiserLogger : public DenoiserLogSink {
 public:
  DenoiserLogger(std::shared_ptr<LogQueue> queue, DenoiserLogLevel verbosity)
      : queue_(std::move(queue)), verbosity_(verbosity) {}
  ~DenoiserLogger() override { queue_->DropSender(); }

  DenoiserLogLevel Verbosity() const { return verbosity_; }

  bool Enabled(DenoiserLogLevel level, std::string_view target) const override {
    // Off is tested separately, so a record carrying that level is refused even if it compares
    // below the verbosity. A target shorter than three characters simply fails the comparison,
    // since substr from 0 clamps the length.
    return level != DenoiserLogLevel::Off && level <= verbosity_ && target.substr(0, 3) == "df:";
  }

  void Log(const DenoiserLogRecord& record) override {
    QueuedRecord queued{record.level, record.message, std::nullopt, record.line};
    if (record.modulePath) {
      std::string path(*record.modulePath);
      static const std::string kRemoved = "::reexport_dataset_modules:";
      // Searches again from the start after each erase until no match is left. For example
      // "df::reexport_dataset_modules::loader" becomes "df:loader".
      for (size_t at; (at = path.find(kRemoved)) != std::string::npos;) path.erase(at, kRemoved.size());
      queued.modulePath = std::move(path);
    }
    // With no receiver left the record goes to standard output instead of being lost.
    if (!queue_->Send(queued)) {
      std::printf("DfDataloader | %s | %s\n", DenoiserLogLevelName(record.level), record.message.c_str());
      std::fflush(stdout);
    }
  }

 private:
  std::shared_ptr<LogQueue> queue_;
  DenoiserLogLevel verbosity_;
};

// Ignores case by raising the text first: "debug" matches as "DEBUG". Off is not in the list, so
// it gives nullopt like an unknown word. The unsigned char parameter keeps bytes above 127 from
// reaching toupper as negative values, which is undefined.
std::optional<DenoiserLogLevel> ParseLevel(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  for (DenoiserLogLevel level : {DenoiserLogLevel::Error, DenoiserLogLevel::Warn, DenoiserLogLevel::Info,
                                 DenoiserLogLevel::Debug, DenoiserLogLevel::Trace})
    if (text == DenoiserLogLevelName(level)) return level;
  return std::nullopt;
}

void ReportFailure(const std::string& message, const std::string& cause = std::string()) {
  std::fprintf(stderr, "%s\n", message.c_str());
  if (!cause.empty()) std::fprintf(stderr, "  caused by: %s\n", cause.c_str());
}

DenoiserState* Checked(DenoiserState* st) {
  if (st == nullptr) {
    std::fprintf(stderr, "Invalid pointer\n");
    std::abort();
  }
  return st;
}

}  // namespace

struct DenoiserState {
  std::unique_ptr<DenoiserRuntime> runtime;
  std::shared_ptr<LogQueue> logs;  // receiving end; null without a log level
  size_t failedFrames = 0;

  // This body runs before the members are destroyed, so a record logged while the runtime is being
  // torn down is already refused by the queue.
  ~DenoiserState() {
    if (logs) logs->DropReceiver();
  }
};

extern "C" {

DenoiserState* df_create(const char* path, float atten_lim, const char* log_level) {
  if (path == nullptr || !IsValidUtf8(path)) {
    ReportFailure("Could not parse model path: not valid UTF-8");
    return nullptr;
  }
  std::shared_ptr<LogQueue> logs;
  if (log_level != nullptr) {
    // Text that is not UTF-8 only costs the caller its logging and creation goes on, whereas a
    // readable but unknown level below makes creation fail.
    if (!IsValidUtf8(log_level)) {
      std::fprintf(stderr, "Could not parse log_level invalid utf-8 sequence\n");
    } else {
      const std::optional<DenoiserLogLevel> level = ParseLevel(log_level);
      if (!level) {
        ReportFailure("Could not parse log level");
        return nullptr;
      }
      logs = std::make_shared<LogQueue>(1);
      // The logger is the queue's single sender and is set up before the model loads, so records
      // from loading can be queued too.
      auto logger = std::make_unique<DenoiserLogger>(logs, *level);
      // The first offer in the process installs the logger; later ones drop theirs, leaving their
      // queue without a sender.
      static std::once_flag installOnce;
      bool refused = false;
      std::call_once(installOnce, [&] {
        // Only the first logger's level becomes the process-wide maximum; a level passed to a
        // later call is checked but does not change it.
        if (DenoiserLog::InstallSink(std::move(logger))) DenoiserLog::SetMaxLevel(*level);
        else refused = true;
      });
      // Does nothing if the logger was moved into the sink. Otherwise it destroys the logger,
      // whose destructor drops the sender, so this state's queue reports Disconnected.
      logger.reset();
      if (refused) {
        ReportFailure("Could not set logger");
        return nullptr;
      }
    }
  }
  DenoiserModel model;
  try {
    model = LoadDenoiserModel(path);
  } catch (const BVException& e) {
    ReportFailure("Could not load model from path", e.Message());
    return nullptr;
  }
  DenoiserRuntimeParams params;
  // Must agree with the channel count of 1 that df_process_frame passes on.
  params.channels = 1;
  params.beta = 0.0f;
  params.post_filter_enabled = false;
  params.attenuation_db = atten_lim;
  params.lsnr_min_db = -15.0f;
  params.lsnr_max_erb_db = 35.0f;
  params.lsnr_max_df_db = 35.0f;
  params.mask_reduction = MaskReduction::Max;
  auto state = std::make_unique<DenoiserState>();
  try {
    state->runtime = DenoiserRuntime::Create(std::move(model), params);
  } catch (const BVException& e) {
    ReportFailure("Could not initialize DeepFilter runtime.", e.Message());
    return nullptr;
  } catch (const std::exception& e) {
    ReportFailure("Could not initialize DeepFilter runtime.", e.what());
    return nullptr;
  }
  state->logs = std::move(logs);
  // Ownership passes to the caller until df_free; on the earlier returns the unique_ptr frees a
  // partly built state.
  return state.release();
}

uint64_t df_get_frame_length(DenoiserState* st) { return Checked(st)->runtime->hop_size; }

char* df_next_log_msg(DenoiserState* st) {
  Checked(st);
  if (!st->logs) return nullptr;
  QueuedRecord record;
  switch (st->logs->TryTake(record)) {
    case LogQueue::Take::Empty:
      return nullptr;
    case LogQueue::Take::Disconnected:
      std::fprintf(stderr, "DF logger disconnected unexpectetly!\n");
      return nullptr;
    case LogQueue::Take::Record:
      break;
  }
  std::string line = std::string(DenoiserLogLevelName(record.level)) + " | " + record.message;
  std::string prefix;
  if (record.modulePath) {
    prefix = *record.modulePath;
    if (record.line) prefix += ":" + std::to_string(*record.line);
  }
  if (!prefix.empty()) line = prefix + " | " + line;
  // An embedded zero byte would cut the text short for a C caller. The record has already left the
  // queue, so it is dropped here.
  if (line.find('\0') != std::string::npos) {
    std::fprintf(stderr, "Failed to convert log message to CString\n");
    return nullptr;
  }
  // Allocated with malloc because df_free_log_msg releases it with free.
  char* text = static_cast<char*>(std::malloc(line.size() + 1));
  if (text == nullptr) return nullptr;
  std::memcpy(text, line.c_str(), line.size() + 1);
  return text;
}

void df_free_log_msg(char* ptr) {
  if (ptr == nullptr) {
    std::fprintf(stderr, "Invalid pointer\n");
    std::abort();
  }
  ptr[0] = '\0';
  std::free(ptr);
}

void df_set_atten_lim(DenoiserState* st, float lim_db) { Checked(st)->runtime->SetAttenuationLimit(lim_db); }

void df_set_post_filter_beta(DenoiserState* st, float beta) { Checked(st)->runtime->SetPostFilterBeta(beta); }

float df_process_frame(DenoiserState* st, float* input, float* output) {
  DenoiserRuntime& runtime = *Checked(st)->runtime;
  try {
    return runtime.ProcessFrame(input, output, 1);
  } catch (const std::exception& e) {
    // A frame the runtime fails on comes out silent; the first failure and then every
    // thousandth are reported, so a broken model does not flood standard error at 100 Hz.
    std::fill_n(output, runtime.hop_size, 0.0f);
    // The count is tested before it is raised, so failures 1, 1001, 2001 and so on are reported.
    if (st->failedFrames++ % 1000 == 0) {
      const auto* bv = dynamic_cast<const BVException*>(&e);
      ReportFailure("Failed to process DF frame", bv ? bv->Message() : e.what());
    }
    // The same value as lsnr_min_db in df_create.
    return -15.0f;
  }
}

// The caller's pointers are themselves overwritten with null when an output is absent, so they
// must be set to the arrays again before each call, and the caller needs its own copy of the
// addresses.
float df_process_frame_raw(DenoiserState* st, float* input, float** out_gains_p, float** out_coefs_p) {
  DenoiserRuntime& runtime = *Checked(st)->runtime;
  try {
    // Two floats per bin: 481 bins need 962 floats at input.
    runtime.SetSpectrumBuffer(std::span<const float>(input, runtime.freq_bins * 2));
  } catch (const BVException& e) {
    ReportFailure("Failed to set input spectrum", e.Message());
    *out_gains_p = *out_coefs_p = nullptr;
    return -15.0f;
  }
  DenoiserRuntime::SpectrumResult result;
  try {
    result = runtime.ProcessSpectrum();
  } catch (const std::exception& e) {
    const auto* bv = dynamic_cast<const BVException*>(&e);
    ReportFailure("Failed to process DF spectral frame", bv ? bv->Message() : e.what());
    *out_gains_p = *out_coefs_p = nullptr;
    return -15.0f;
  }
  if (result.gains) std::copy_n(result.gains->begin(), runtime.nb_erb, *out_gains_p);
  else *out_gains_p = nullptr;
  if (result.coefs) {
    // [bin][order] from the decoder becomes order-major for the caller.
    float* out = *out_coefs_p;
    for (size_t k = 0; k < runtime.df_order; ++k)
      for (size_t f = 0; f < runtime.nb_df; ++f) {
        // With df_order 5 and nb_df 96, bin 2 of order 1 is read from index 2 * 5 + 1 = 11 and
        // written to floats (96 + 2) * 2 = 196 and 197.
        const std::complex<float> c = (*result.coefs)[f * runtime.df_order + k];
        out[(k * runtime.nb_df + f) * 2] = c.real();
        out[(k * runtime.nb_df + f) * 2 + 1] = c.imag();
      }
  } else {
    *out_coefs_p = nullptr;
  }
  return result.lsnr;
}

void df_free(DenoiserState* model) { delete Checked(model); }

}  // extern "C"
