#include "run/stop.hpp"

namespace quarnelite::run {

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
  if (flag_->load(std::memory_order_relaxed)) return StopReason::Requested;
  if (deadline_ && Clock::now() >= *deadline_) return StopReason::TimedOut;
  return std::nullopt;
}

}  // namespace quarnelite::run
