/*
 * Tables of version strings pin down which offers count as newer than the running version and
 * which texts are refused as versions.
 */
#include <gtest/gtest.h>

#include "platform/plugins/updater_version.hpp"

namespace varnik::platform {
namespace {

TEST(ReleaseVersion, NewerFollowsSemanticVersioning) {
  struct Case {
    const char* offered;
    const char* running;
    bool newer;
  };
  // Parts compare as numbers, so 1.10.0 beats 1.9.0 and beta.11 beats beta.2; a build suffix adds
  // nothing.
  const Case cases[] = {
      {"1.0.1", "1.0.0", true},
      {"1.0.0", "1.0.0", false},
      {"0.9.9", "1.0.0", false},
      {"v1.1.0", "1.0.0", true},
      {"1.10.0", "1.9.0", true},
      {"2.0.0", "10.0.0", false},
      {"1.0.0", "1.0.0-beta", true},
      {"1.0.0-beta", "1.0.0", false},
      {"1.0.0-beta.11", "1.0.0-beta.2", true},
      {"1.0.0-rc.1", "1.0.0-beta", true},
      {"1.0.0-alpha.1", "1.0.0-alpha", true},
      {"1.0.0+build.7", "1.0.0", false},
  };
  for (const Case& c : cases) {
    Result<bool> newer = is_newer_version(c.offered, c.running);
    ASSERT_TRUE(newer) << c.offered;
    EXPECT_EQ(*newer, c.newer) << c.offered << " vs " << c.running;
  }
}

TEST(ReleaseVersion, MalformedVersionsAreErrors) {
  // The last entry exceeds even an unsigned 64-bit integer, so overflow must be an error and not
  // wrap round.
  for (const char* text : {"", "1", "1.0", "1.0.0.0", "a.b.c", "1.0.x", "1.0.0-", "1..0",
                           "1.0.0-be ta", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_release_version(text)) << text;
  }
}

}  // namespace
}  // namespace varnik::platform
