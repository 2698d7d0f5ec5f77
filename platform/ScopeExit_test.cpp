/*
 * Checks that TScopeExit runs its function at a normal scope end and during unwinding, but not
 * after Release().
 */
#include "platform/ScopeExit.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace plat {
namespace {

TEST(ScopeExit, RunsOnEveryWayOutUnlessReleased) {
  int level = 1;
  {
    TScopeExit restore([&]() noexcept { --level; });
    ++level;
    EXPECT_EQ(level, 2);
  }
  EXPECT_EQ(level, 1);
  try {
    ++level;
    TScopeExit restore([&]() noexcept { --level; });
    throw std::runtime_error("fails");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(level, 1);
  {
    // Setting 0 would make a run despite Release() visible in level.
    TScopeExit restore([&]() noexcept { level = 0; });
    restore.Release();
  }
  EXPECT_EQ(level, 1);
}

} // namespace
} // namespace plat
