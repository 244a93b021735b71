// What gathers for one page between two main-loop turns: the bridge's deliveries as runs of one
// JSON array each, scripts between them in their place, and a hand-over at once when the batch
// outgrows its size.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/page_batch.hpp"
#include "platform/page_bridge.hpp"

namespace varnik::platform {
namespace {

using Kind = PageBatch::Part::Kind;
using Parts = std::vector<PageBatch::Part>;

TEST(PageBatch, DeliveriesGatherIntoOneArrayAndScriptsKeepTheirPlace) {
  PageBatch batch;
  EXPECT_TRUE(batch.empty());
  EXPECT_EQ(batch.add_delivery(answer_item(1, true, {{"a", 1}}, "p")), PageBatch::Added::kFirst);
  EXPECT_EQ(batch.add_delivery(event_item("e", nullptr)), PageBatch::Added::kGathered);
  EXPECT_EQ(batch.add_script("location.hash = '#/x'"), PageBatch::Added::kGathered);
  EXPECT_EQ(batch.add_delivery(answer_item(2, false, "boom", "p")), PageBatch::Added::kGathered);
  const Parts parts = batch.take();
  EXPECT_EQ(parts, (Parts{{Kind::kDeliveries, R"([[1,true,{"a":1},"p"],["e",null]])"},
                          {Kind::kScript, "location.hash = '#/x'"},
                          {Kind::kDeliveries, R"([[2,false,"boom","p"]])"}}));
  // every run is one JSON value, the page's JSON.parse reads it whole
  for (const PageBatch::Part& part : parts) {
    if (part.kind == Kind::kDeliveries) {
      EXPECT_TRUE(nlohmann::json::accept(part.text)) << part.text;
    }
  }
  EXPECT_TRUE(batch.empty());
  EXPECT_TRUE(batch.take().empty());
  EXPECT_EQ(batch.add_script("a()"), PageBatch::Added::kFirst);
  EXPECT_EQ(batch.take(), (Parts{{Kind::kScript, "a()"}}));
}

TEST(PageBatch, AsksForAHandOverAtOnceWhenFull) {
  PageBatch batch;
  const std::string answer = json_text(std::string(PageBatch::kFlushBytes / 3, 'x'));
  EXPECT_EQ(batch.add_delivery(answer), PageBatch::Added::kFirst);
  EXPECT_EQ(batch.add_delivery(answer), PageBatch::Added::kGathered);
  EXPECT_EQ(batch.add_delivery(answer), PageBatch::Added::kFull);
  const Parts parts = batch.take();
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(parts.front().text).size(), 3u);
  // the size counts from the last take; one part larger than the limit on its own goes at once
  EXPECT_EQ(batch.add_delivery(answer), PageBatch::Added::kFirst);
  EXPECT_EQ(batch.add_script(std::string(PageBatch::kFlushBytes, 'y')), PageBatch::Added::kFull);
}

}  // namespace
}  // namespace varnik::platform
