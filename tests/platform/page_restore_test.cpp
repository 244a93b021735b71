// A lost page loads again a bounded number of times, at its own page's address.

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/page_restore.hpp"

namespace varnik::platform {
namespace {

using namespace std::chrono_literals;

TEST(RestoreBudgetTest, APageThatDiesAgainAtOnceIsNotLoadedInALoop) {
  struct Loss {
    std::chrono::milliseconds at;  // since the first loss
    bool restored;
  };
  struct Case {
    std::string name;
    std::vector<Loss> losses;
  };
  const std::vector<Case> cases = {
      {"dying at once", {{0ms, true}, {50ms, true}, {100ms, true}, {150ms, false}, {10s, false}}},
      {"a loss now and then",
       {{0ms, true}, {1min, true}, {2min + 1ms, true}, {3min, true}, {4min, true}}},
      // the first loss leaves the window of time: one more restore is allowed, then none
      {"again after the window",
       {{0ms, true}, {1s, true}, {2s, true}, {120s, true}, {121s - 1ms, false}, {122s, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestoreBudget budget;
    const RestoreBudget::Clock::time_point start{};
    for (const Loss& loss : c.losses) {
      SCOPED_TRACE(loss.at.count());
      EXPECT_EQ(budget.allow(start + loss.at), loss.restored);
    }
  }
}

TEST(RestoredPageUrlTest, TheWindowsOwnPageWithTheRouteItShowsNow) {
  struct Case {
    std::string start;
    std::string current;
    std::string loaded;
  };
  const std::vector<Case> cases = {
      {"varnik://app/index.html", "varnik://app/index.html", "varnik://app/index.html"},
      // a route set by a script after the start (the live window's reuse, the login hash)
      {"varnik://app/index.html#/live?a=1", "varnik://app/index.html#/live?a=2&b",
       "varnik://app/index.html#/live?a=2&b"},
      {"varnik://app/index.html", "varnik://app/index.html#/login",
       "varnik://app/index.html#/login"},
      // an address the page's history moved to, or another page: the window's start
      {"varnik://app/index.html", "varnik://app/contacts?sid=abc", "varnik://app/index.html"},
      {"varnik://app/index.html#/login", "varnik://app/index.html.bak",
       "varnik://app/index.html#/login"},
      {"varnik://app/index.html", "about:blank", "varnik://app/index.html"},
      {"varnik://app/index.html", "", "varnik://app/index.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    EXPECT_EQ(restored_page_url(c.start, c.current), c.loaded);
  }
}

}  // namespace
}  // namespace varnik::platform
