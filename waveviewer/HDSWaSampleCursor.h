// Walks the samples of one wave in event key order, exactly as a record read with
// every clock sample synthesised would hold them: the samples the wave holds and,
// for a clock that makes its samples as they are asked for, those merged in, a held
// sample standing in place of a synthesised one at the same key. The database writer,
// the scalar view and the sample counts all walk a wave through this one cursor.
#pragma once

#include <cstdint>

#include "waveviewer/HDDspWaveData.h"
#include "waveviewer/HDSWaAbstractData.h"

class HDSWaSampleCursor {
public:
  explicit HDSWaSampleCursor(const HDSWaAbstractData& wave)
      : it_(wave.getSamples().begin()), end_(wave.getSamples().end()), clock_(wave.getSynthesisedClock()) {
    // A step of 0 puts every synthesised sample at key 0, where the last one stays.
    if (clock_.step == 0.0 && clock_.count > 0) next_ = clock_.count - 1;
    settle_();
  }

  bool atEnd() const { return !held_ && !synthesised_; }
  double key() const { return key_; }
  // The held sample at key(); null for a synthesised one, whose level high() gives.
  const HDDspDataValidPair* held() const { return held_ ? it_->second : nullptr; }
  bool high() const { return next_ % 2 == 0; }
  void next() {
    if (held_) ++it_;
    if (synthesised_) ++next_;
    settle_();
  }

private:
  double clockKey_() const { return static_cast<double>(next_) * clock_.step; }
  // Which of the two comes next; at equal keys both move on, the held one is shown, and
  // the key is the synthesised one's, as a record keeps the key it had first.
  void settle_() {
    const bool haveHeld = it_ != end_;
    const bool haveClock = next_ < clock_.count;
    held_ = haveHeld && (!haveClock || it_->first <= clockKey_());
    synthesised_ = haveClock && (!haveHeld || clockKey_() <= it_->first);
    if (synthesised_) {
      key_ = clockKey_();
    } else if (held_) {
      key_ = it_->first;
    }
  }

  HSTMap<double, HDDspDataValidPair*>::const_iterator it_;
  HSTMap<double, HDDspDataValidPair*>::const_iterator end_;
  HDSWaAbstractData::SynthesisedClock clock_;
  std::int64_t next_ = 0;
  double key_ = 0.0;
  bool held_ = false;
  bool synthesised_ = false;
};
