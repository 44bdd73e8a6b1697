#include "Audio/AudioNode/AudioNodeSpeed.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cmath>
#include <limits>

#include "Audio/AudioBasics/AudioFifo.h"
#include "Audio/AudioNode/SoundTouchSpeed.h"
#include "Encoder/AudioParams.h"

namespace {

// An onset: the mean energy of kWindowMs rises kRise times (10 dB) over the kHistoryMs before it,
// and above kFloor (-50 dBFS), below which a rise is only noise coming out of silence.
constexpr double kWindowMs = 2.0;
constexpr double kHistoryMs = 40.0;
constexpr double kRise = 10.0;
constexpr double kFloor = 1e-5;
// The copy around an onset: from a little ahead of its rise, so the crossfade into it ends
// before the rise, to past the attack; SoundTouch stretches the decay.
constexpr double kBeforeMs = 4.0;
constexpr double kAfterMs = 10.0;
constexpr double kFadeMs = 3.0;
constexpr double kSpliceMs = 8.0;
// SoundTouch's blocks (21 ms at 48 kHz) and seek window (15 ms): how far a stretch's sound may
// sit from its nominal place, in input time.
constexpr double kReachMs = 36.0;
// The sync splice: its repeat within kSyncSpreadMs of SoundTouch's lead, its place within
// kSyncSearchMs after it.
constexpr double kSyncSpreadMs = 5.0;
constexpr double kSyncSearchMs = 20.0;
// Onsets closer than this to the copy before are left to SoundTouch: a drum roll has no room
// for its own stretches.
constexpr double kGapMs = 60.0;
// Fed after a stretch's end so SoundTouch's last blocks, which read ahead, have sound to read
// that holds no onset: the stretch's own end, mirrored back and forth.
constexpr double kPadMs = 100.0;

int Frames(double ms, int rate) { return std::max(1, static_cast<int>(std::lround(ms * rate / 1000.0))); }

// Normalised cross-correlation of count interleaved values.
double Match(const float* a, const float* b, int count) {
  double ab = 0.0, aa = 0.0, bb = 0.0;
  for (int i = 0; i < count; ++i) {
    ab += static_cast<double>(a[i]) * b[i];
    aa += static_cast<double>(a[i]) * a[i];
    bb += static_cast<double>(b[i]) * b[i];
  }
  return ab / std::sqrt(aa * bb + 1e-30);
}

// Like SoundTouch's seek: of two equal matches, the one nearer the expected place.
double Weighted(double match, int64_t distance, int64_t range) {
  const double d = range > 0 ? static_cast<double>(distance) / static_cast<double>(range) : 0.0;
  return (match + 0.1) * (1.0 - 0.25 * d * d);
}

void Append(std::vector<float>& out, const float* from, int64_t frames, int channels) {
  if (frames > 0) out.insert(out.end(), from, from + frames * channels);
}

// from fading out under to fading in, appended to out.
void Crossfade(std::vector<float>& out, const float* from, const float* to, int frames, int channels) {
  for (int i = 0; i < frames; ++i) {
    const float in = (static_cast<float>(i) + 0.5f) / static_cast<float>(frames);
    for (int c = 0; c < channels; ++c) {
      const size_t k = static_cast<size_t>(i) * channels + c;
      out.push_back(from[k] * (1.0f - in) + to[k] * in);
    }
  }
}

}  // namespace

AudioNodeSpeed::AudioNodeSpeed() = default;

AudioNodeSpeed::~AudioNodeSpeed() = default;

bool AudioNodeSpeed::init(int channels, int sampleRate) {
  channels_ = channels;
  sampleRate_ = sampleRate;
  out_ = std::make_unique<AudioFifo>(AudioParams(AV_SAMPLE_FMT_FLT, channels, sampleRate));
  setSpeed(1.0);
  return true;
}

void AudioNodeSpeed::setSpeed(double speed) {
  if (!out_ || !(speed > 0.0)) return;
  tempo_ = speed;
  ratio_ = 1.0 / speed;
  lead_ = speed == 1.0 ? 0 : SoundTouchSpeed::MeasureLead(channels_, sampleRate_, speed);
  window_ = Frames(kWindowMs, sampleRate_);
  history_ = Frames(kHistoryMs, sampleRate_);
  before_ = Frames(kBeforeMs, sampleRate_);
  after_ = Frames(kAfterMs, sampleRate_);
  fade_ = Frames(kFadeMs, sampleRate_);
  splice_ = Frames(kSpliceMs, sampleRate_);
  reach_ = Frames(kReachMs * std::max(1.0, ratio_), sampleRate_);
  hold_ = 2 * reach_ + splice_ + fade_;
  gap_ = Frames(kGapMs, sampleRate_);
  pad_ = Frames(kPadMs, sampleRate_) + static_cast<int>(std::lround(tempo_ * Frames(kReachMs, sampleRate_)));
  source_.clear();
  energy_.assign(1, 0.0);
  sourceBase_ = sourceEnd_ = detectFrom_ = 0;
  hasOnset_ = false;
  out_->reset();
  StartStretch(0, 0, lead_);
}

void AudioNodeSpeed::StartStretch(int64_t sourceFrom, int64_t outputFrom, int lead) {
  stretch_ = std::make_unique<SoundTouchSpeed>(channels_, sampleRate_);
  stretch_->setRate(1.0);
  stretch_->setTempo(tempo_);
  stretchFrom_ = fed_ = sourceFrom;
  outputFrom_ = outputFrom;
  delay_ = lead;
  synced_ = lead > 0 || lead_ == 0;
  taken_ = 0;
  pending_.clear();
  if (lead > 0) {
    const std::vector<float> silence(static_cast<size_t>(lead) * channels_, 0.0f);
    stretch_->putSamples(silence.data(), static_cast<unsigned int>(lead));
  }
}

double AudioNodeSpeed::FrameEnergy(int64_t frame) const {
  const float* x = Source(frame);
  double sum = 0.0;
  for (int c = 0; c < channels_; ++c) sum += static_cast<double>(x[c]) * x[c];
  return sum / channels_;
}

double AudioNodeSpeed::MeanEnergy(int64_t from, int64_t to) const {
  return (energy_[static_cast<size_t>(to - sourceBase_)] - energy_[static_cast<size_t>(from - sourceBase_)]) /
         static_cast<double>(to - from);
}

bool AudioNodeSpeed::putSamples(const float* samples, int count) {
  if (!stretch_) return false;
  if (count > 0) {
    source_.insert(source_.end(), samples, samples + static_cast<size_t>(count) * channels_);
    for (int i = 0; i < count; ++i) {
      energy_.push_back(energy_.back() + FrameEnergy(sourceEnd_));
      ++sourceEnd_;
    }
  }
  Advance(false);
  Compact();
  return true;
}

bool AudioNodeSpeed::flush() {
  if (!stretch_) return false;
  Advance(true);
  FeedStretch(sourceEnd_);
  // A copy is not stretched, and a stretch after one has no silence fed ahead, so SoundTouch's
  // flush would end the sound short of the source's end over the speed: the mirrored end gives
  // it more to read. The reader takes what the pictures need.
  if (stretchFrom_ > 0) Mirror(sourceEnd_);
  stretch_->flush();
  Collect();
  Write(pending_.data(), static_cast<int64_t>(pending_.size()) / channels_);
  taken_ += static_cast<int64_t>(pending_.size()) / channels_;
  pending_.clear();
  return true;
}

bool AudioNodeSpeed::DetectAt(int64_t t, Onset& onset) const {
  const int64_t recentFrom = std::max(sourceBase_, t - history_);
  if (t - recentFrom < window_) return false;
  const double recent = MeanEnergy(recentFrom, t);
  const double level = MeanEnergy(t, t + window_);
  if (level < kFloor || level < kRise * recent) return false;
  // The rise is the window's first frame that stands out; the onset's time is the centre of the
  // energy its first window holds above the recent level, where a click's own centre lies.
  int64_t rise = t;
  while (rise < t + window_ - 1 && FrameEnergy(rise) <= kRise * recent) ++rise;
  double moment = 0.0, weight = 0.0;
  for (int64_t i = rise; i < rise + window_; ++i) {
    const double above = std::max(0.0, FrameEnergy(i) - recent);
    moment += above * static_cast<double>(i - rise);
    weight += above;
  }
  const double centre = static_cast<double>(rise) + (weight > 0.0 ? moment / weight : 0.0);
  onset.rise = rise;
  onset.from = rise - before_;
  onset.to = static_cast<int64_t>(std::lround(centre)) + after_;
  onset.shift = static_cast<int64_t>(std::lround(centre * (ratio_ - 1.0)));
  return true;
}

void AudioNodeSpeed::Advance(bool end) {
  // An onset found at t reads the source up to t + 2 windows.
  const int64_t last = sourceEnd_ - 2 * window_;
  for (;;) {
    if (hasOnset_) {
      if (sourceEnd_ < onset_.to && !end) return;
      Onset onset = onset_;
      onset.to = std::max(onset.from, std::min(onset.to, sourceEnd_));
      hasOnset_ = false;
      FinishStretch(onset);
      continue;
    }
    bool found = false;
    while (detectFrom_ < last) {
      Onset onset;
      if (!DetectAt(detectFrom_, onset)) {
        ++detectFrom_;
        continue;
      }
      // The stretch before the copy needs room for its own start and for the splice.
      const int64_t fill = onset.from + onset.shift - fade_ - outputFrom_;
      if (onset.from - fade_ < stretchFrom_ + window_ || fill < taken_ || fill < splice_ + fade_) {
        detectFrom_ += window_;
        continue;
      }
      onset_ = onset;
      hasOnset_ = true;
      detectFrom_ = onset.to + gap_;
      found = true;
      break;
    }
    if (!found) break;
  }
  // No onset starts before detectFrom_, so the stretch may have the source up to it, and its
  // output as far as no later onset's copy (and the splice ahead of it) could reach.
  FeedStretch(std::min(detectFrom_, sourceEnd_));
  const double slack = window_ * std::max(0.0, 1.0 - ratio_) + before_ + 1.0;
  const auto earliestCopy = static_cast<int64_t>(std::floor(static_cast<double>(detectFrom_) * ratio_ - slack));
  const int64_t ready = synced_ ? taken_ + static_cast<int64_t>(pending_.size()) / channels_ : 0;
  const int64_t upTo = std::min(ready, earliestCopy - fade_ - hold_ - outputFrom_);
  if (upTo > taken_) {
    Write(pending_.data(), upTo - taken_);
    pending_.erase(pending_.begin(), pending_.begin() + (upTo - taken_) * channels_);
    taken_ = upTo;
  }
}

void AudioNodeSpeed::FeedStretch(int64_t to) {
  if (to > fed_) {
    stretch_->putSamples(Source(fed_), static_cast<unsigned int>(to - fed_));
    fed_ = to;
  }
  Collect();
}

void AudioNodeSpeed::Collect() {
  stretch_->collect();
  AudioFifo& fifo = stretch_->fifo();
  const int count = fifo.size();
  if (count <= 0) return;
  const size_t at = pending_.size();
  pending_.resize(at + static_cast<size_t>(count) * channels_);
  fifo.readPacked(&pending_[at], count);
  Sync();
}

void AudioNodeSpeed::Sync() {
  if (synced_) return;
  // SoundTouch's lead, and the copy ahead, which is not stretched and so put the stretch's start
  // early by what it held after the onset (late, when the speed is raised).
  const auto nominal = static_cast<int64_t>(std::lround(lead_ * ratio_ + static_cast<double>(stretchFrom_) * ratio_)) -
                       outputFrom_;
  const int64_t spread = Frames(kSyncSpreadMs, sampleRate_);
  const int64_t search = Frames(kSyncSearchMs, sampleRate_);
  const int64_t first = std::max<int64_t>(0, nominal + spread);
  const int64_t beyond = std::max<int64_t>(0, -(nominal - spread));
  // Decided on the stretch's first samples only, whatever has come out beyond them.
  const int64_t frames = static_cast<int64_t>(pending_.size()) / channels_;
  if (frames < first + search + splice_ + beyond) return;
  auto at = [this](int64_t i) { return &pending_[static_cast<size_t>(i * channels_)]; };
  const int64_t coarse = std::max(1, splice_ / 4);
  double best = -std::numeric_limits<double>::infinity();
  int64_t cut = first, back = nominal;
  for (int64_t lag = nominal - spread; lag <= nominal + spread; ++lag) {
    for (int64_t s = first; s <= first + search; s += coarse) {
      const double score = Weighted(Match(at(s), at(s - lag), splice_ * channels_), lag - nominal, spread);
      if (score > best) best = score, cut = s, back = lag;
    }
  }
  for (int64_t s = std::max(first, cut - coarse); s <= std::min(first + search, cut + coarse); ++s) {
    const double score = Weighted(Match(at(s), at(s - back), splice_ * channels_), back - nominal, spread);
    if (score > best) best = score, cut = s;
  }
  std::vector<float> synced;
  synced.reserve(pending_.size() + static_cast<size_t>(std::max<int64_t>(0, back)) * channels_);
  Append(synced, at(0), cut, channels_);
  Crossfade(synced, at(cut), at(cut - back), splice_, channels_);
  Append(synced, at(cut - back + splice_), frames - (cut - back + splice_), channels_);
  pending_ = std::move(synced);
  delay_ = static_cast<double>(back) * tempo_;
  synced_ = true;
}

void AudioNodeSpeed::Mirror(int64_t end) {
  const int64_t mirrorFrom = std::max(stretchFrom_, end - pad_);
  const int64_t span = end - mirrorFrom;
  std::vector<float> mirror(static_cast<size_t>(pad_) * channels_, 0.0f);
  for (int64_t k = 0; span > 0 && k < pad_; ++k) {
    const int64_t m = k % (2 * span);
    const int64_t frame = m < span ? end - 1 - m : mirrorFrom + (m - span);
    std::copy_n(Source(frame), channels_, &mirror[static_cast<size_t>(k) * channels_]);
  }
  stretch_->putSamples(mirror.data(), static_cast<unsigned int>(pad_));
}

void AudioNodeSpeed::FinishStretch(const Onset& onset) {
  FeedStretch(onset.rise);
  Mirror(onset.rise);
  Collect();

  const int64_t ready = taken_ + static_cast<int64_t>(pending_.size()) / channels_;
  const int64_t fill = onset.from + onset.shift - fade_ - outputFrom_;
  if (ready < fill + fade_) pending_.resize(static_cast<size_t>(fill + fade_ - taken_) * channels_, 0.0f);
  auto stretched = [this](int64_t i) { return &pending_[static_cast<size_t>((i - taken_) * channels_)]; };
  const float* lead = Source(onset.from - fade_);
  // The joins are looked for only in the stretch's last hold_ samples, which nothing has been
  // written from (Advance keeps them back), so they do not depend on how far the writing had got.
  const int64_t open = std::max({taken_, fill - hold_, int64_t{0}});

  // Where the stretch holds the sound that leads into the copy: nominally the copy's source
  // over the speed, less SoundTouch's lead where the stretch's sound is not yet held back.
  const double streamAt = static_cast<double>(onset.from - fade_ - stretchFrom_) + delay_ - lead_;
  const auto nominal = static_cast<int64_t>(std::lround(streamAt * ratio_));
  // The stretch goes into the copy from join; cutting out (or repeating) join - fill samples of
  // it, where it best matches itself that far on, makes it end at fill. A steady tone cannot
  // match at both, so the splice counts twice the join: what is left of a mismatch falls in the
  // crossfade just ahead of the onset, which the onset masks.
  auto splice = [&](int64_t skip, int64_t step, int64_t from, int64_t to, int64_t& cut) {
    from = std::max({from, open, open - skip});
    to = std::min({to, std::min(ready, fill) - splice_});
    double best = -std::numeric_limits<double>::infinity();
    for (int64_t at = to; at >= from; at -= step) {
      const double score = Match(stretched(at), stretched(at + skip), splice_ * channels_);
      if (score > best) best = score, cut = at;
    }
    return best;
  };
  auto joinScore = [&](int64_t at) {
    return Weighted(Match(stretched(at), lead, fade_ * channels_), at - nominal, reach_);
  };
  int64_t join = fill;
  double best = fill + fade_ <= ready ? joinScore(fill) + 2.0 : -std::numeric_limits<double>::infinity();
  std::vector<std::pair<double, int64_t>> peaks;
  double before = -std::numeric_limits<double>::infinity(), here = before;
  for (int64_t at = nominal - reach_ - 1; at <= nominal + reach_ + 1; ++at) {
    const bool usable = at + fade_ <= ready && at >= open + splice_ && fill - splice_ >= open;
    const double next = usable ? joinScore(at) : -std::numeric_limits<double>::infinity();
    if (here > before && here >= next) peaks.emplace_back(here, at - 1);
    before = here, here = next;
  }
  constexpr size_t kPeaks = 12;
  std::sort(peaks.begin(), peaks.end(), std::greater<>());
  if (peaks.size() > kPeaks) peaks.resize(kPeaks);
  const int64_t coarse = std::max(1, splice_ / 4);
  for (const auto& [score, at] : peaks) {
    if (at == fill) continue;
    int64_t cut = 0;
    const double total = score + 2.0 * splice(at - fill, coarse, 0, std::numeric_limits<int64_t>::max(), cut);
    if (total > best) best = total, join = at;
  }
  const int64_t skip = join - fill;
  int64_t cut = 0;
  bool spliced = false;
  if (skip != 0) {
    splice(skip, coarse, 0, std::numeric_limits<int64_t>::max(), cut);
    spliced = splice(skip, 1, cut - coarse, cut + coarse, cut) > -std::numeric_limits<double>::infinity();
  }
  std::vector<float> out;
  out.reserve(static_cast<size_t>(fill + fade_ - taken_ + onset.to - onset.from) * channels_);
  if (spliced) {
    Append(out, stretched(taken_), cut - taken_, channels_);
    Crossfade(out, stretched(cut), stretched(cut + skip), splice_, channels_);
    Append(out, stretched(cut + skip + splice_), join - cut - skip - splice_, channels_);
  } else {
    join = fill;
    Append(out, stretched(taken_), join - taken_, channels_);
  }
  Crossfade(out, stretched(join), lead, fade_, channels_);
  Append(out, Source(onset.from), onset.to - onset.from, channels_);
  Write(out.data(), static_cast<int64_t>(out.size()) / channels_);
  StartStretch(onset.to, onset.to + onset.shift, 0);
}

void AudioNodeSpeed::Write(const float* samples, int64_t count) {
  if (count <= 0) return;
  out_->writePacked(samples, static_cast<int>(count));
}

void AudioNodeSpeed::Compact() {
  int64_t keepFrom = std::min(fed_, detectFrom_);
  if (hasOnset_) keepFrom = std::min(keepFrom, onset_.from);
  keepFrom -= pad_ + history_ + before_ + fade_;
  const int64_t drop = std::min(keepFrom, sourceEnd_) - sourceBase_;
  if (drop < (1 << 16)) return;
  source_.erase(source_.begin(), source_.begin() + drop * channels_);
  energy_.erase(energy_.begin(), energy_.begin() + drop);
  sourceBase_ += drop;
}

int AudioNodeSpeed::numSamples() const { return out_ ? out_->size() : 0; }

int AudioNodeSpeed::receiveSamples(float* samples, int count) {
  if (!out_ || count <= 0) return 0;
  const int read = out_->readPacked(samples, count);
  return read < 0 ? 0 : read;
}
