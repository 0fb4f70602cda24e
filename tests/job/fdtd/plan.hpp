#pragma once
// Test support: the plan of an fdtd job given by its [task] body in TOML.
#include <gtest/gtest.h>

#include <string>

#include "job/fdtd/setup.hpp"
#include "run/job.hpp"

namespace quarnelite::job::fdtd::testing {

inline Result<Setup> plan_of(const std::string& task) {
  auto job = run::Job::parse_as("name = \"t\"\n[task]\nkind = \"fdtd\"\n" + task, run::Format::Toml);
  EXPECT_TRUE(job) << job.error().message();
  return Setup::make(job->task);
}

}  // namespace quarnelite::job::fdtd::testing
