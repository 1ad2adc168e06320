#include "waveviewer/HDSWaWaveCompare.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <unordered_map>

#include "platform/msg/ComMsgMgr.h"
#include "platform/msg/HEX.h"
#include "platform/ut/HUTFile.h"
#include "platform/ut/HUTFileUtils.h"
#include "platform/wvd/WVDWdbWriter.h"
#include "waveviewer/HDSWaValueText.h"
#include "waveviewer/HDSWaWaveSource.h"

namespace {

using Femto = unsigned __int128;
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
constexpr std::size_t kLater = kNone - 1;  // kept, but no value has come yet

[[noreturn]] void failWith(const char* id, std::vector<std::string> args) {
  throw HEXUserException(ComMsgMgrInstance(id, std::move(args), "dsp", ComMsgMgr::MSG_ERROR, __FILE__, __LINE__));
}

std::string shown(const std::string& s) { return ComMsgInputContext::shown(s, 4096); }

std::string trimSlashes(const std::string& name) {
  const std::size_t a = name.find_first_not_of('/');
  if (a == std::string::npos) return "";
  const std::size_t b = name.find_last_not_of('/');
  return name.substr(a, b - a + 1);
}

std::string leafOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// A time in femtoseconds in the largest unit that keeps it whole.
std::string femtoText(Femto fs) {
  static const char* const units[] = {"fs", "ps", "ns", "us", "ms", "s"};
  int unit = 0;
  while (unit < 5 && fs != 0 && fs % 1000 == 0) {
    fs /= 1000;
    ++unit;
  }
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(fs % 10)));
    fs /= 10;
  } while (fs != 0);
  return digits + " " + units[unit];
}

// Two values of bits as numbers: equal when the narrower, extended by its sign (or
// with 0 when unsigned), has the wider's digits. An unknown digit equals only another.
bool sameNumber(const char* a, std::size_t wa, bool sa, const char* b, std::size_t wb, bool sb) {
  if (wa == wb) return std::memcmp(a, b, wa) == 0;
  const std::size_t common = std::min(wa, wb);
  if (std::memcmp(a + wa - common, b + wb - common, common) != 0) return false;
  const char* wide = wa > wb ? a : b;
  const char* narrow = wa > wb ? b : a;
  const char fill = (wa > wb ? sb : sa) ? narrow[0] : '0';
  for (std::size_t i = 0, n = std::max(wa, wb) - common; i < n; ++i) {
    if (wide[i] != fill) return false;
  }
  return true;
}

}  // namespace

// One comparison in progress: both files, the state of each, the matched pairs.
class HDSWaWaveCompare::Run {
public:
  Run(HDSWaWaveCompare& owner) : owner_(owner), opt_(owner.options_) {}

  void run();

private:
  struct Pair {
    std::size_t result = 0;
    std::uint32_t refSlot = 0, otherSlot = 0;
    std::uint32_t refWidth = 0, otherWidth = 0;
    bool refSigned = false, otherSigned = false;
    bool real = false;
    std::int32_t fraction = 0;
    bool floatingPoint = false;
    std::uint64_t touched = 0;
    std::size_t refOut = kNone, otherOut = kNone;  // variables of the side-by-side file
    // Cycle by cycle, a pair is compared only at a cycle in which either file changed
    // it; the cycles between repeat the last result and are counted when it is next
    // compared, or at the end.
    bool compared = false;
    bool lastSame = true;
    std::uint64_t lastCycle = 0;  // the number of the cycle it was last compared at
    std::uint64_t tailFrom = 0;   // the first cycle without the other file's, 0 when none
  };

  // The state of one file: its values as applied so far, and the changes of the next
  // time, read but not yet applied.
  class Side : public HDSWaWaveSource::Visitor {
  public:
    Side(Run& run, bool isRef) : isRef(isRef), run_(run) {}

    void time(std::uint64_t t) override {
      if (haveStaged && t == stagedTime) return;
      if (driver && haveStaged) run_.driverBlockDone(t, false);
      stagedTime = t;
      haveStaged = true;
    }
    void bits(std::uint32_t slot, const char* digits) override {
      if (offset[slot] == kNone) return;
      // Room for a value is made when the first one comes: a declared width costs
      // nothing until the file holds values that wide.
      if (offset[slot] == kLater) {
        offset[slot] = bank[0].size();
        bank[0].resize(bank[0].size() + width[slot], 'x');
        bank[1].resize(bank[0].size(), 'x');
      }
      std::memcpy(&bank[cur[slot] ^ 1][offset[slot]], digits, width[slot]);
      stage_(slot);
    }
    void real(std::uint32_t slot, double value) override {
      if (offset[slot] == kNone) return;
      realValue[cur[slot] ^ 1][slot] = value;
      stage_(slot);
    }
    void restart() override { run_.restart(); }

    void prepare(std::unique_ptr<HDSWaWaveSource> source) {
      src = std::move(source);
      steps = src->isInSteps();
      fsPerUnit = 1;
      for (int e = src->getTimeExponent(); e > -15; --e) fsPerUnit *= 10;
      const std::uint32_t n = src->getSlotCount();
      width.assign(n, 0);
      offset.assign(n, kNone);
      cur.assign(n, 0);
      has.assign(n, 0);
      staged.assign(n, 0);
      changed.assign(n, 0);
      isReal.assign(n, 0);
      realValue[0].assign(n, 0.0);
      realValue[1].assign(n, 0.0);
      pairsOf.assign(n, {});
      for (const HDSWaWaveSource::Signal& s : src->getSignals()) {
        width[s.slot] = s.width;
        isReal[s.slot] = s.real;
      }
    }
    // Keeps the values of `slot` from now on.
    void keep(std::uint32_t slot) {
      if (offset[slot] != kNone) return;
      offset[slot] = kLater;
      src->watch(slot);
    }
    // Back to before the first time, keeping what is watched.
    void reset() {
      std::fill(cur.begin(), cur.end(), 0);
      std::fill(has.begin(), has.end(), 0);
      std::fill(staged.begin(), staged.end(), 0);
      std::fill(changed.begin(), changed.end(), 0);
      stagedList.clear();
      changedList.clear();
      haveStaged = applied = exhausted = false;
      stagedTime = now = edges = nextCycle = 0;
    }

    Femto femto(std::uint64_t t) const { return static_cast<Femto>(t) * fsPerUnit; }
    const char* value(std::uint32_t slot) const { return &bank[cur[slot]][offset[slot]]; }
    double realAt(std::uint32_t slot) const { return realValue[cur[slot]][slot]; }

    // The next time's changes read (not applied); false at the end.
    bool ensureStaged() {
      if (haveStaged) return true;
      if (exhausted) return false;
      if (!src->pull(*this)) exhausted = true;
      return haveStaged;
    }
    // Makes the staged changes the values.
    void apply() {
      risen = false;
      for (std::uint32_t slot : stagedList) {
        if (slot == clockSlot && !isReal[slot]) {
          const char now = bank[cur[slot] ^ 1][offset[slot] + width[slot] - 1];
          const char before = bank[cur[slot]][offset[slot] + width[slot] - 1];
          risen = now == '1' && has[slot] && before != '1';
        }
        cur[slot] ^= 1;
        has[slot] = 1;
        staged[slot] = 0;
        if (!changed[slot]) {
          changed[slot] = 1;
          changedList.push_back(slot);
        }
      }
      stagedList.clear();
      now = stagedTime;
      applied = true;
      haveStaged = false;
      if (risen) ++edges;
    }
    void clearChanged() {
      for (std::uint32_t slot : changedList) changed[slot] = 0;
      changedList.clear();
    }

    std::unique_ptr<HDSWaWaveSource> src;
    const bool isRef;
    bool driver = false;
    bool steps = false;
    std::uint64_t fsPerUnit = 1;
    std::vector<std::uint32_t> width;
    std::vector<std::size_t> offset;
    std::vector<char> bank[2];
    std::vector<std::uint8_t> cur, has, staged, changed, isReal;
    std::vector<double> realValue[2];
    std::vector<std::uint32_t> stagedList, changedList;
    std::vector<std::vector<std::size_t>> pairsOf;
    bool haveStaged = false;
    std::uint64_t stagedTime = 0;
    bool applied = false;
    std::uint64_t now = 0;  // the time of the changes applied last
    bool exhausted = false;
    std::uint32_t clockSlot = std::numeric_limits<std::uint32_t>::max();
    bool risen = false;
    std::uint64_t edges = 0;      // rising edges of the clock applied
    std::uint64_t nextCycle = 0;  // a driver in sample steps: the next cycle to hand on

  private:
    void stage_(std::uint32_t slot) {
      if (staged[slot]) return;
      staged[slot] = 1;
      stagedList.push_back(slot);
    }
    Run& run_;
  };

  // Opening and matching.
  void openFiles_();
  std::vector<std::size_t> resolve_(const Side& side, const std::string& name, bool inScope) const;
  std::size_t resolveOne_(const Side& side, const std::string& name, const std::string& option, bool inScope) const;
  void findClocks_(std::vector<bool>& excluded);
  void matchSignals_(const std::vector<bool>& excluded);
  void addPair_(std::size_t refIndex, std::size_t otherIndex);
  void openSideBySide_();
  void describe_();

  // Reading.
  friend class Side;
  void driverBlockDone(std::uint64_t next, bool atEnd);
  void driverEnd_();
  void restart();
  void moment_(Femto at);
  void stepCycles_(Side& d, std::uint64_t limit, bool inclusive);
  std::uint64_t quietCycles_(std::uint64_t from, std::uint64_t n);
  std::uint64_t followerQuiet_(Side& f, long long cycle, std::uint64_t n);
  void driverCycle_(std::uint64_t cycle);
  bool toCycle_(Side& s, std::uint64_t cycle);
  void compareCycle_(std::uint64_t refCycle, long long otherCycle);
  void settle_(Pair& p, std::uint64_t cycle);
  void enterTail_(Pair& p, const std::string& at);
  void finishCycles_();
  void compare_(Pair& p, const std::string* at, Femto fsAt);
  void drain_(Side& s);
  void write_(Pair& p, long long ps);

  HDSWaWaveCompare& owner_;
  const Options& opt_;
  Side ref_{*this, true};
  Side other_{*this, false};
  Side* driver_ = nullptr;
  Side* follower_ = nullptr;
  bool byClock_ = false;
  std::vector<Pair> pairs_;
  std::uint64_t stamp_ = 0;
  bool refEnded_ = false;
  std::uint64_t refNextCycle_ = 0;
  std::uint64_t cycleNo_ = 0;    // the reference's cycles compared so far, the tail's included
  bool inTail_ = false;          // the other file has no more cycles
  std::uint64_t tailStart_ = 0;  // the number of the tail's first cycle, 0 before
  std::unordered_map<std::string, std::vector<std::size_t>> otherByLeaf_, refByLeaf_;
  std::string otherScope_;
  std::string refClock_, otherClock_;

  // The side-by-side file.
  std::unique_ptr<WVDAppInterface::WVDWdbWriter> out_;
  struct OutVar {
    unsigned firstId = 0;
    std::uint32_t width = 0;
    std::string last;
  };
  std::vector<OutVar> outVars_;
  long long outTime_ = -1;
};

// ---------------------------------------------------------------------------------
// Opening and matching

void HDSWaWaveCompare::Run::openFiles_() {
  auto ref = HDSWaWaveSource::create(owner_.refPath_);
  auto other = HDSWaWaveSource::create(owner_.otherPath_);
  // A .wfv is streamed when it drives; the other file is then read alongside a time at
  // a time. Of two .wfv files, the other is read into records.
  const bool refDrives = ref->getKind() == HDSWaWaveSource::Kind::Wfv || other->getKind() != HDSWaWaveSource::Kind::Wfv;
  ref->open(!refDrives);
  other->open(refDrives);
  ref_.prepare(std::move(ref));
  other_.prepare(std::move(other));
  driver_ = refDrives ? &ref_ : &other_;
  follower_ = refDrives ? &other_ : &ref_;
  driver_->driver = true;
  otherScope_ = trimSlashes(opt_.scope);
  for (std::size_t i = 0; i < other_.src->getSignals().size(); ++i) {
    otherByLeaf_[leafOf(other_.src->getSignals()[i].name)].push_back(i);
  }
  for (std::size_t i = 0; i < ref_.src->getSignals().size(); ++i) {
    refByLeaf_[leafOf(ref_.src->getSignals()[i].name)].push_back(i);
  }
}

// The signals named `name` or whose names end in "/" + name, the nearest to the top
// (an exact name first); in the other file only those under the scope, named from there.
std::vector<std::size_t> HDSWaWaveCompare::Run::resolve_(const Side& side, const std::string& query,
                                                        bool inScope) const {
  const std::string name = trimSlashes(query);
  if (name.empty()) return {};
  const auto& byLeaf = &side == &other_ ? otherByLeaf_ : refByLeaf_;
  const auto found = byLeaf.find(leafOf(name));
  if (found == byLeaf.end()) return {};
  const std::string prefix = inScope && !otherScope_.empty() ? otherScope_ + "/" : "";
  std::vector<std::size_t> best;
  std::size_t bestDepth = kNone;
  bool bestExact = false;
  for (std::size_t i : found->second) {
    const HDSWaWaveSource::Signal& s = side.src->getSignals()[i];
    if (s.name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rel = s.name.substr(prefix.size());
    const bool exact = rel == name;
    if (!exact && !(rel.size() > name.size() && rel.compare(rel.size() - name.size(), name.size(), name) == 0 &&
                    rel[rel.size() - name.size() - 1] == '/')) {
      continue;
    }
    const std::size_t depth = static_cast<std::size_t>(std::count(rel.begin(), rel.end(), '/'));
    if (exact && !bestExact) {
      best.clear();
      bestExact = true;
      bestDepth = depth;
    } else if (bestExact && !exact) {
      continue;
    }
    if (depth < bestDepth) {
      best.clear();
      bestDepth = depth;
    }
    if (depth == bestDepth) best.push_back(i);
  }
  // Names that share their values are one signal.
  if (best.size() > 1) {
    const std::uint32_t slot = side.src->getSignals()[best[0]].slot;
    const bool one = std::all_of(best.begin(), best.end(), [&](std::size_t i) {
      return side.src->getSignals()[i].slot == slot;
    });
    if (one) best.resize(1);
  }
  return best;
}

std::size_t HDSWaWaveCompare::Run::resolveOne_(const Side& side, const std::string& name, const std::string& option,
                                               bool inScope) const {
  const std::vector<std::size_t> found = resolve_(side, name, inScope);
  if (found.empty()) failWith("@39-432@%s%s%s", {shown(name), option, shown(side.src->getPath())});
  if (found.size() > 1) {
    std::string list;
    for (std::size_t i : found) list += (list.empty() ? "" : ", ") + shown(side.src->getSignals()[i].name);
    failWith("@39-433@%s%s%s%s", {shown(name), option, shown(side.src->getPath()), list});
  }
  return found[0];
}

// With a clock, each file that counts time finds it; a .wfv without time tags counts
// sample steps and needs none, but a signal of the reference that is the clock is not
// compared (it is what the steps stand for).
void HDSWaWaveCompare::Run::findClocks_(std::vector<bool>& excluded) {
  if (opt_.clock.empty()) {
    if (opt_.latency != 0) failWith("@39-438@", {});
    return;
  }
  byClock_ = true;
  for (Side* side : {&ref_, &other_}) {
    if (side->steps) {
      if (side->isRef) {
        for (std::size_t i : resolve_(*side, opt_.clock, false)) excluded[i] = true;
      }
      continue;
    }
    if (side->src->getKind() == HDSWaWaveSource::Kind::Wfv) failWith("@39-434@%s", {shown(side->src->getPath())});
    const std::size_t i = resolveOne_(*side, opt_.clock, "the clock", !side->isRef);
    const HDSWaWaveSource::Signal& s = side->src->getSignals()[i];
    if (s.real || s.width != 1) failWith("@39-437@%s%s", {shown(s.name), shown(side->src->getPath())});
    side->clockSlot = s.slot;
    side->keep(s.slot);
    (side->isRef ? refClock_ : otherClock_) = s.name;
    if (side->isRef) excluded[i] = true;
  }
}

void HDSWaWaveCompare::Run::matchSignals_(const std::vector<bool>& excluded) {
  const auto& refSignals = ref_.src->getSignals();
  std::map<std::size_t, std::size_t> mapped;
  for (const auto& [r, o] : opt_.map) {
    const std::size_t ri = resolveOne_(ref_, r, "-map", false);
    mapped[ri] = resolveOne_(other_, o, "-map", true);
  }
  for (std::size_t i = 0; i < refSignals.size(); ++i) {
    if (excluded[i]) continue;
    SignalResult result;
    result.ref = refSignals[i].name;
    owner_.results_.push_back(result);
    SignalResult& r = owner_.results_.back();
    if (mapped.count(i)) {
      addPair_(i, mapped[i]);
      continue;
    }
    // The whole name, then ever fewer of its last parts.
    std::vector<std::size_t> found;
    for (std::size_t at = 0; at != std::string::npos && found.empty();) {
      found = resolve_(other_, refSignals[i].name.substr(at), true);
      at = refSignals[i].name.find('/', at);
      if (at != std::string::npos) ++at;
    }
    if (found.empty()) {
      r.outcome = Outcome::NotFound;
      r.note = "no signal of that name in the other file";
    } else if (found.size() > 1) {
      r.outcome = Outcome::Ambiguous;
      std::string list;
      for (std::size_t k : found) list += (list.empty() ? "" : ", ") + other_.src->getSignals()[k].name;
      r.note = "several signals of the other file match (" + list + "); name one with -map";
    } else {
      addPair_(i, found[0]);
    }
  }
}

void HDSWaWaveCompare::Run::addPair_(std::size_t refIndex, std::size_t otherIndex) {
  const HDSWaWaveSource::Signal& a = ref_.src->getSignals()[refIndex];
  const HDSWaWaveSource::Signal& b = other_.src->getSignals()[otherIndex];
  SignalResult& r = owner_.results_.back();
  r.other = b.name;
  if (a.real != b.real) {
    r.outcome = Outcome::NotComparable;
    r.note = a.real ? "a real number against " + std::to_string(b.width) + " bits; not compared"
                    : std::to_string(a.width) + " bits against a real number; not compared";
    return;
  }
  Pair p;
  p.result = owner_.results_.size() - 1;
  p.refSlot = a.slot;
  p.otherSlot = b.slot;
  p.refWidth = a.width;
  p.otherWidth = b.width;
  p.refSigned = a.isSigned;
  // A VCD says nothing of a vector's sign: it takes the reference's.
  p.otherSigned = b.signKnown ? b.isSigned : a.isSigned;
  p.real = a.real;
  p.fraction = a.fraction;
  p.floatingPoint = a.floatingPoint;
  ref_.keep(a.slot);
  other_.keep(b.slot);
  ref_.pairsOf[a.slot].push_back(pairs_.size());
  other_.pairsOf[b.slot].push_back(pairs_.size());
  pairs_.push_back(p);
}

void HDSWaWaveCompare::Run::openSideBySide_() {
  const std::string& path = opt_.sideBySide;
  if (path.empty()) return;
  for (const std::string& input : {owner_.refPath_, owner_.otherPath_}) {
    if (HUTFileUtils::isSameFile(path, input)) failWith("@39-435@%s", {shown(path)});
  }
  std::string folder;
  HUTFile(path).getParent(folder);
  out_ = std::make_unique<WVDAppInterface::WVDWdbWriter>(path, folder.empty() ? "." : folder);
  out_->startDesignModel();
  out_->setHasTimeTags();
  unsigned next = 1;
  std::map<std::size_t, std::size_t> otherVars;  // by the other file's slot
  auto declare = [&](const std::string& top, const std::string& name, std::uint32_t width) {
    const std::size_t slash = name.rfind('/');
    const std::string scope = top + (slash == std::string::npos ? "" : "/" + name.substr(0, slash));
    const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    if (width == 1) {
      out_->addScalar(scope, leaf, next);
    } else {
      out_->addBus(scope, leaf, next, static_cast<int>(width) - 1, 0);
    }
    outVars_.push_back(OutVar{next, width, std::string()});
    next += width;
    return outVars_.size() - 1;
  };
  for (Pair& p : pairs_) {
    if (p.real) continue;
    const SignalResult& r = owner_.results_[p.result];
    p.refOut = declare("ref", r.ref, p.refWidth);
    const auto known = otherVars.find(p.otherSlot);
    p.otherOut = known != otherVars.end() ? known->second : (otherVars[p.otherSlot] = declare("other", r.other, p.otherWidth));
  }
  out_->finishDesignModel();
  out_->startEventSection();
}

void HDSWaWaveCompare::Run::describe_() {
  std::string how = ComMsgInputContext::shown(owner_.refPath_, 4096) + " (reference) against " +
                    ComMsgInputContext::shown(owner_.otherPath_, 4096);
  if (!byClock_) {
    how += ", at each time either changes a signal";
  } else {
    how += ", cycle by cycle: ";
    how += ref_.steps ? "the reference's sample steps" : "the rising edges of " + shown(refClock_);
    how += " against ";
    how += other_.steps ? "the other's sample steps" : "the rising edges of " + shown(otherClock_);
    if (opt_.latency != 0) {
      how += ", the other " + std::to_string(opt_.latency < 0 ? -opt_.latency : opt_.latency) +
             (opt_.latency == 1 || opt_.latency == -1 ? " cycle " : " cycles ") +
             (opt_.latency > 0 ? "behind" : "ahead");
    }
  }
  if (!otherScope_.empty()) how += " (its signals under " + shown(otherScope_) + ")";
  owner_.how_ = how;
}

// ---------------------------------------------------------------------------------
// Reading both files side by side

void HDSWaWaveCompare::Run::run() {
  openFiles_();
  std::vector<bool> excluded(ref_.src->getSignals().size(), false);
  findClocks_(excluded);
  matchSignals_(excluded);
  describe_();
  openSideBySide_();
  refNextCycle_ = opt_.latency < 0 ? static_cast<std::uint64_t>(-opt_.latency) : 0;
  driver_->src->push(*driver_);
  if (driver_->haveStaged) driverBlockDone(0, true);
  driverEnd_();
  if (byClock_) finishCycles_();
  if (out_) {
    out_->finishEventSection();
    out_->finishWdbFile();
  }
  for (SignalResult& r : owner_.results_) {
    if (r.outcome == Outcome::NoValue && r.samples > 0) r.outcome = r.differences ? Outcome::Different : Outcome::Identical;
    if (r.outcome == Outcome::NoValue && r.note.empty()) r.note = "never compared: the reference gives it no value";
  }
}

// What was read so far is void: a .wfv whose times go back is read again, merged.
void HDSWaWaveCompare::Run::restart() {
  for (SignalResult& r : owner_.results_) {
    r.samples = r.differences = 0;
    r.at.clear();
    r.refValue.clear();
    r.otherValue.clear();
  }
  ref_.reset();
  other_.reset();
  follower_->src->rewind();
  refEnded_ = false;
  refNextCycle_ = opt_.latency < 0 ? static_cast<std::uint64_t>(-opt_.latency) : 0;
  cycleNo_ = tailStart_ = 0;
  inTail_ = false;
  for (Pair& p : pairs_) {
    p.compared = false;
    p.lastSame = true;
    p.lastCycle = p.tailFrom = 0;
    p.touched = 0;
  }
  if (out_) {
    out_.reset();
    outVars_.clear();
    outTime_ = -1;
    openSideBySide_();
  }
}

// The driver's staged time is complete (`next` is the time after it, unless `atEnd`).
void HDSWaWaveCompare::Run::driverBlockDone(std::uint64_t next, bool atEnd) {
  Side& d = *driver_;
  Side& f = *follower_;
  if (byClock_) {
    if (d.steps) stepCycles_(d, d.stagedTime, false);
    d.apply();
    if (d.steps) {
      stepCycles_(d, atEnd ? d.now : next, atEnd);
    } else if (d.risen) {
      driverCycle_(d.edges - 1);
    }
    return;
  }
  const Femto at = d.femto(d.stagedTime);
  while (f.ensureStaged() && f.femto(f.stagedTime) < at) {
    f.apply();
    moment_(f.femto(f.now));
  }
  if (f.haveStaged && f.femto(f.stagedTime) == at) f.apply();
  d.apply();
  moment_(at);
}

void HDSWaWaveCompare::Run::driverEnd_() {
  if (!byClock_) {
    if (driver_->isRef) {
      drain_(other_);
      return;
    }
    // The other file ended first: it holds its last values for the rest of the reference.
    while (ref_.ensureStaged()) {
      ref_.apply();
      moment_(ref_.femto(ref_.now));
    }
    return;
  }
  if (driver_->isRef) {
    drain_(other_);
    return;
  }
  // The reference's cycles after the other's last one have nothing to be compared with.
  for (std::uint64_t k = refNextCycle_; !refEnded_;) {
    if (!toCycle_(ref_, k)) break;
    inTail_ = true;
    compareCycle_(k, static_cast<long long>(k) + opt_.latency);
    ++k;
    const std::uint64_t quiet = followerQuiet_(ref_, static_cast<long long>(k), std::numeric_limits<std::uint64_t>::max());
    cycleNo_ += quiet;
    k += quiet;
  }
}

// The rest of a file is still read, so that a file malformed past the reference's end is refused too.
void HDSWaWaveCompare::Run::drain_(Side& s) {
  while (s.ensureStaged()) {
    s.apply();
    s.clearChanged();
  }
}

// Time by time: each pair changed on either side is compared, within the reference's span.
void HDSWaWaveCompare::Run::moment_(Femto at) {
  const bool inSpan = !ref_.exhausted || (ref_.applied && ref_.femto(ref_.now) >= at);
  ++stamp_;
  std::string atText;
  for (Side* side : {&ref_, &other_}) {
    for (std::uint32_t slot : side->changedList) {
      for (std::size_t pi : side->pairsOf[slot]) {
        Pair& p = pairs_[pi];
        if (p.touched == stamp_) continue;
        p.touched = stamp_;
        if (inSpan) compare_(p, nullptr, at);
      }
    }
    side->clearChanged();
  }
}

// A driver in sample steps hands on every whole step below `limit` (or up to it) as a
// cycle. Where neither file changes for a run of cycles, the run is counted at once.
void HDSWaWaveCompare::Run::stepCycles_(Side& d, std::uint64_t limit, bool inclusive) {
  if (!inclusive && limit == 0) return;
  const std::uint64_t last = inclusive ? limit / 2 : (limit - 1) / 2;
  while (d.nextCycle <= last) {
    driverCycle_(d.nextCycle++);
    if (d.nextCycle > last) break;
    const std::uint64_t quiet = quietCycles_(d.nextCycle, last - d.nextCycle + 1);
    if (!(driver_ == &other_ && refEnded_)) cycleNo_ += quiet;
    if (driver_ == &other_ && !refEnded_) refNextCycle_ += quiet;
    d.nextCycle += quiet;
  }
}

// How many of the driver's cycles from `from` on (at most `n`) pass without a change in
// either file, the driver having none before its next block.
std::uint64_t HDSWaWaveCompare::Run::quietCycles_(std::uint64_t from, std::uint64_t n) {
  if (driver_->isRef) {
    if (inTail_) return n;  // the other file has ended: each cycle lacks it alike
    return followerQuiet_(other_, static_cast<long long>(from) + opt_.latency, n);
  }
  if (refEnded_) return n;
  return followerQuiet_(ref_, static_cast<long long>(from) - opt_.latency, n);
}

// Of a follower's cycles from `cycle` on (at most `n`), those before its next change,
// when it counts sample steps; none for one whose cycles are a clock's edges.
std::uint64_t HDSWaWaveCompare::Run::followerQuiet_(Side& f, long long cycle, std::uint64_t n) {
  if (cycle < 0 || !f.steps) return 0;
  const auto c = static_cast<std::uint64_t>(cycle);
  if (!f.ensureStaged()) {
    // Its last cycle, after which it has none: that one is handed on as it comes.
    if (!f.applied || c > f.now / 2) return 0;
    return std::min(n, f.now / 2 - c + 1);
  }
  const std::uint64_t next = f.stagedTime / 2 + f.stagedTime % 2;  // the first cycle its next block changes
  return c >= next ? 0 : std::min(n, next - c);
}

void HDSWaWaveCompare::Run::driverCycle_(std::uint64_t cycle) {
  if (driver_->isRef) {
    const long long j = static_cast<long long>(cycle) + opt_.latency;
    if (j < 0) return;
    if (!inTail_ && !toCycle_(other_, static_cast<std::uint64_t>(j))) inTail_ = true;
    compareCycle_(cycle, j);
    return;
  }
  const long long k = static_cast<long long>(cycle) - opt_.latency;
  if (k < 0 || refEnded_) return;
  if (!toCycle_(ref_, static_cast<std::uint64_t>(k))) {
    refEnded_ = true;
    return;
  }
  compareCycle_(static_cast<std::uint64_t>(k), static_cast<long long>(cycle));
  refNextCycle_ = static_cast<std::uint64_t>(k) + 1;
}

// Reads a follower up to the moment of its cycle `cycle`; false when it has none.
bool HDSWaWaveCompare::Run::toCycle_(Side& s, std::uint64_t cycle) {
  if (s.steps) {
    while (s.ensureStaged() && s.stagedTime <= 2 * cycle) s.apply();
    return s.haveStaged || (s.applied && s.now >= 2 * cycle);
  }
  while (s.edges < cycle + 1) {
    if (!s.ensureStaged()) return false;
    s.apply();
  }
  return true;
}

// The reference's cycle `refCycle` against the other's `otherCycle` (or, in the tail,
// against nothing): the pairs either file changed since the cycle before.
void HDSWaWaveCompare::Run::compareCycle_(std::uint64_t refCycle, long long otherCycle) {
  ++cycleNo_;
  std::string at;
  auto where = [&]() -> const std::string& {
    if (at.empty()) {
      at = "cycle " + std::to_string(refCycle) +
           (inTail_ ? " (the other file has no cycle " + std::to_string(otherCycle) + ")"
                    : " (other: " + other_.src->timeText(other_.now) + ")");
    }
    return at;
  };
  if (inTail_ && tailStart_ == 0) {
    // From here on the other file has nothing: every pair with a value differs.
    tailStart_ = cycleNo_;
    for (Pair& p : pairs_) {
      settle_(p, cycleNo_ - 1);
      if (ref_.has[p.refSlot]) enterTail_(p, where());
    }
  }
  ++stamp_;
  for (Side* side : {&ref_, &other_}) {
    for (std::uint32_t slot : side->changedList) {
      for (std::size_t pi : side->pairsOf[slot]) {
        Pair& p = pairs_[pi];
        if (p.touched == stamp_) continue;
        p.touched = stamp_;
        if (!ref_.has[p.refSlot]) continue;
        if (inTail_) {
          if (p.tailFrom == 0) enterTail_(p, where());
          continue;
        }
        settle_(p, cycleNo_ - 1);
        const std::string& text = where();
        compare_(p, &text, other_.femto(other_.now));
        p.compared = true;
        p.lastCycle = cycleNo_;
      }
    }
    side->clearChanged();
  }
}

// Counts the cycles since a pair was last compared, up to `cycle`, as it was then.
void HDSWaWaveCompare::Run::settle_(Pair& p, std::uint64_t cycle) {
  if (!p.compared || cycle <= p.lastCycle) return;
  const std::uint64_t n = cycle - p.lastCycle;
  SignalResult& r = owner_.results_[p.result];
  r.samples += n;
  if (!p.lastSame) r.differences += n;
  p.lastCycle = cycle;
}

void HDSWaWaveCompare::Run::enterTail_(Pair& p, const std::string& at) {
  p.tailFrom = cycleNo_;
  SignalResult& r = owner_.results_[p.result];
  if (r.differences != 0) return;
  r.at = at;
  r.refValue = p.real ? HDSWaValueText::real(ref_.realAt(p.refSlot))
                      : HDSWaValueText::bits(std::string_view(ref_.value(p.refSlot), p.refWidth), p.refSigned,
                                             p.fraction, p.floatingPoint);
  r.otherValue = "no value";
}

// Cycle by cycle, what the pairs' last comparisons stand for, and the tail.
void HDSWaWaveCompare::Run::finishCycles_() {
  for (Pair& p : pairs_) {
    settle_(p, tailStart_ ? tailStart_ - 1 : cycleNo_);
    if (p.tailFrom == 0) continue;
    const std::uint64_t n = cycleNo_ - p.tailFrom + 1;
    SignalResult& r = owner_.results_[p.result];
    r.samples += n;
    r.differences += n;
  }
}

void HDSWaWaveCompare::Run::compare_(Pair& p, const std::string* at, Femto fsAt) {
  if (!ref_.has[p.refSlot]) return;
  SignalResult& r = owner_.results_[p.result];
  ++r.samples;
  bool same = false;
  if (!other_.has[p.otherSlot]) {
    same = false;
  } else if (p.real) {
    const double a = ref_.realAt(p.refSlot), b = other_.realAt(p.otherSlot);
    same = a == b || (a != a && b != b);
  } else {
    same = sameNumber(ref_.value(p.refSlot), p.refWidth, p.refSigned, other_.value(p.otherSlot), p.otherWidth,
                      p.otherSigned);
  }
  p.lastSame = same;
  if (out_ && !p.real) {
    // The file of both counts picoseconds in 63 bits, about 106 days.
    const Femto ps = fsAt / 1000;
    if (ps > static_cast<Femto>(std::numeric_limits<long long>::max())) {
      failWith("@39-439@%s%s", {femtoText(fsAt), shown(opt_.sideBySide)});
    }
    write_(p, static_cast<long long>(ps));
  }
  if (same) return;
  if (r.differences++ != 0) return;
  if (at) {
    r.at = *at;
  } else {
    r.at = ref_.steps ? ref_.src->timeText(static_cast<std::uint64_t>(fsAt / 1000)) : femtoText(fsAt);
  }
  auto text = [&](const Side& s, std::uint32_t slot, std::uint32_t width) {
    if (!s.has[slot]) return std::string("no value");
    if (p.real) return HDSWaValueText::real(s.realAt(slot));
    return HDSWaValueText::bits(std::string_view(s.value(slot), width), p.refSigned, p.fraction, p.floatingPoint);
  };
  r.refValue = text(ref_, p.refSlot, p.refWidth);
  r.otherValue = text(other_, p.otherSlot, p.otherWidth);
}

// Both values of a pair into the side-by-side file at `ps`, where they changed.
void HDSWaWaveCompare::Run::write_(Pair& p, long long ps) {
  const std::pair<const Side*, std::size_t> vars[] = {{&ref_, p.refOut}, {&other_, p.otherOut}};
  for (const auto& [side, index] : vars) {
    const std::uint32_t slot = side == &ref_ ? p.refSlot : p.otherSlot;
    if (index == kNone || !side->has[slot]) continue;
    OutVar& v = outVars_[index];
    const char* digits = side->value(slot);
    if (v.last.size() == v.width && std::memcmp(v.last.data(), digits, v.width) == 0) continue;
    v.last.assign(digits, v.width);
    if (ps > outTime_) {
      out_->setTime(ps);
      outTime_ = ps;
    }
    out_->writeEvents(v.firstId, digits, v.width);
  }
}

// ---------------------------------------------------------------------------------

HDSWaWaveCompare::HDSWaWaveCompare(std::string refPath, std::string otherPath, Options options)
    : refPath_(std::move(refPath)), otherPath_(std::move(otherPath)), options_(std::move(options)) {}

HDSWaWaveCompare::~HDSWaWaveCompare() = default;

void HDSWaWaveCompare::run() {
  results_.clear();
  how_.clear();
  Run(*this).run();
}

bool HDSWaWaveCompare::isIdentical() const {
  return !results_.empty() && std::all_of(results_.begin(), results_.end(), [](const SignalResult& r) {
    return r.outcome == Outcome::Identical;
  });
}

std::string HDSWaWaveCompare::describe() const { return how_; }

std::string HDSWaWaveCompare::report() const {
  std::string out = "Comparing " + how_ + ".\n";
  std::size_t same = 0;
  for (const SignalResult& r : results_) {
    std::string line = ComMsgInputContext::shown(r.ref, 4096);
    if (!r.other.empty() && r.other != r.ref) line += " (" + ComMsgInputContext::shown(r.other, 4096) + ")";
    line += ": ";
    const std::string samples = std::to_string(r.samples) + (r.samples == 1 ? " sample" : " samples");
    switch (r.outcome) {
      case Outcome::Identical:
        ++same;
        line += "identical over " + samples;
        break;
      case Outcome::Different:
        line += std::to_string(r.differences) + (r.differences == 1 ? " difference" : " differences") + " in " +
                samples + "; the first at " + r.at + ": " + r.refValue + " (reference) against " + r.otherValue +
                " (other)";
        break;
      default:
        line += ComMsgInputContext::shown(r.note, 4096);
        break;
    }
    out += line + "\n";
  }
  if (results_.empty()) {
    out += "No signal of the reference was compared.\n";
  } else if (same == results_.size()) {
    out += results_.size() == 1 ? "The signal is identical.\n"
                                : "All " + std::to_string(results_.size()) + " signals are identical.\n";
  } else {
    out += std::to_string(same) + " of " + std::to_string(results_.size()) + " signals identical.\n";
  }
  return out;
}
