#include "run/stop.hpp"

namespace quarnelite::run {
namespace {

// A reason as the latch holds it, past the latch's "none".
constexpr std::uint8_t requested_code = 1, timed_out_code = 2;

}  // namespace

std::string_view stop_text(StopReason reason) {
  return reason == StopReason::Requested ? "requested" : "timeout";
}

std::optional<std::chrono::steady_clock::time_point> deadline_after(std::chrono::nanoseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point now = Clock::now();
  const auto room = Clock::time_point::max() - now;
  const auto step = std::chrono::duration_cast<Clock::duration>(timeout);
  if (step > room) return std::nullopt;
  return now + step;
}

Stop Stop::make(std::optional<std::chrono::nanoseconds> timeout) {
  std::optional<Clock::time_point> deadline;
  if (timeout) deadline = deadline_after(*timeout);
  return Stop(std::make_shared<std::atomic<bool>>(false), deadline);
}

std::optional<StopReason> Stop::reason() const {
  if (on_poll_) (*on_poll_)();
  std::optional<StopReason> why;
  if (flag_->load(std::memory_order_relaxed)) {
    why = StopReason::Requested;
  } else if (deadline_ && Clock::now() >= *deadline_) {
    why = StopReason::TimedOut;
  }
  if (why) {
    // Only the first poll that says "stop" sets it; a later, different answer
    // (a request after the deadline) leaves it.
    std::uint8_t none = no_reason;
    seen_->compare_exchange_strong(none, *why == StopReason::Requested ? requested_code : timed_out_code,
                                   std::memory_order_relaxed);
  }
  return why;
}

std::optional<StopReason> Stop::seen() const {
  const std::uint8_t code = seen_->load(std::memory_order_relaxed);
  if (code == no_reason) return std::nullopt;
  return code == requested_code ? StopReason::Requested : StopReason::TimedOut;
}

}  // namespace quarnelite::run
