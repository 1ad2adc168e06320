// The status of a long-running task that the suite shows while it runs: a text
// the suite reads from another thread (so it is guarded by the object's mutex),
// a one-byte flag cleared before a child process starts, a status code, and the
// user's request to stop the task, which may come from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

class HDGUIStatus {
public:
  // Status code set when the user stopped the task.
  static constexpr std::int32_t STATE_USER_INTERRUPTED = 4;

  void setText(const std::string& text) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (text_ == text) return;
      text_ = text;
    }
    if (observer_) observer_(text);
  }
  std::string getText() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

  // Called with each new text, on the thread that set it and outside the mutex:
  // how a shell shows the task's progress as it goes. Set before the task starts.
  void setTextObserver(std::function<void(const std::string&)> observer) { observer_ = std::move(observer); }

  void setFlag(std::uint8_t flag) { flag_ = flag; }
  void clearFlag() { flag_ = 0; }
  std::uint8_t getFlag() const { return flag_; }

  void setState(std::int32_t state) { state_ = state; }
  std::int32_t getState() const { return state_; }
  bool isUserInterrupted() const { return state_ == STATE_USER_INTERRUPTED; }

  // The user asked to stop the task. A launch waiting for a child process ends
  // it, sets STATE_USER_INTERRUPTED and clears the request again.
  void requestStop() { stopRequested_ = true; }
  void clearStopRequest() { stopRequested_ = false; }
  bool isStopRequested() const { return stopRequested_; }

private:
  mutable std::mutex mutex_;
  std::string text_;
  std::function<void(const std::string&)> observer_;
  // Read by the suite's thread as well; atomics keep those reads defined.
  std::atomic<std::uint8_t> flag_{0};
  std::atomic<std::int32_t> state_{0};
  std::atomic<bool> stopRequested_{false};
};
