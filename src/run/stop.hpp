#pragma once
// The stop handle of a run: a shared flag that any holder may set (from any
// thread) and an optional deadline on the monotonic clock. Stopping is never
// an error; jobs poll `reason` and end with success.
//
// The handle also keeps the first reason a poll saw (`seen`): a latch shared
// by the handle and its copies, set once by the first `reason` that gives
// one, from any thread. A poller must cut its work when a poll says "stop"
// (end it, or skip what is left), so the latch tells whether, and why, the
// work was cut; a fresh look at the flag and the clock once the work has
// ended can't (a deadline may pass, or a request come, after the last poll).
// A handle made by the constructor, `make` or `with_deadline` has a latch of
// its own; a latch is never cleared, so each run gets a handle of its own.
// Polls on pool threads are seen by a reader that has joined them.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace quarnelite::run {

enum class StopReason { Requested, TimedOut };

// "requested" or "timeout", as the finished event names a stop.
std::string_view stop_text(StopReason reason);

// now + timeout on the monotonic clock; none when the sum lies beyond the
// clock's range (such a deadline can never be reached).
std::optional<std::chrono::steady_clock::time_point> deadline_after(std::chrono::nanoseconds timeout);

class Stop {
 public:
  using Clock = std::chrono::steady_clock;

  // A handle over an existing flag and a deadline of the caller's choosing,
  // with a fresh latch.
  Stop(std::shared_ptr<std::atomic<bool>> flag, std::optional<Clock::time_point> deadline)
      : flag_(std::move(flag)), deadline_(deadline), seen_(std::make_shared<std::atomic<std::uint8_t>>(no_reason)) {}

  // A fresh flag, not set, and the deadline now + timeout (none without one).
  static Stop make(std::optional<std::chrono::nanoseconds> timeout);

  // Sets the flag; it is never cleared. Any thread.
  void request() const { flag_->store(true, std::memory_order_relaxed); }

  // Requested when the flag is set (looked at first); else TimedOut when the
  // clock reads the deadline or later; else none. The first reason given
  // through this handle or a copy is latched. Any thread.
  std::optional<StopReason> reason() const;

  // The reason the first poll that gave one saw (the latch); none while no
  // poll has. Reads neither the flag nor the clock. Any thread.
  std::optional<StopReason> seen() const;

  // The handle as the stop predicate that long steps of the solvers poll:
  // true once `reason` gives one. It refers to this handle, which must
  // outlive it.
  std::function<bool()> predicate() const {
    return [this] { return reason().has_value(); };
  }

  const std::shared_ptr<std::atomic<bool>>& flag() const { return flag_; }
  std::optional<Clock::time_point> deadline() const { return deadline_; }

  // A handle over this one's flag (and poll hook) with another deadline and
  // a fresh latch: another stop, which this one's polls don't answer for.
  Stop with_deadline(std::optional<Clock::time_point> deadline) const {
    Stop out(flag_, deadline);
    out.on_poll_ = on_poll_;
    return out;
  }

  // Tests only: `on_poll` runs at the start of every later `reason` of this
  // handle and of its copies made afterwards, on the polling thread, so that
  // a test can request the stop at a chosen poll of a job.
  void set_on_poll(std::function<void()> on_poll) {
    on_poll_ = std::make_shared<const std::function<void()>>(std::move(on_poll));
  }

 private:
  // The latch's "no reason yet"; stop.cpp codes the reasons.
  static constexpr std::uint8_t no_reason = 0;

  std::shared_ptr<std::atomic<bool>> flag_;
  std::optional<Clock::time_point> deadline_;
  std::shared_ptr<std::atomic<std::uint8_t>> seen_;
  std::shared_ptr<const std::function<void()>> on_poll_;
};

}  // namespace quarnelite::run
