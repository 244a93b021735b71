// The scripts gathered for one page between two main-loop turns: one evaluation, in order, each
// in a try block of its own, and an evaluation at once when the batch outgrows its size.

#include <string>

#include <gtest/gtest.h>

#include "platform/script_batch.hpp"

namespace varnik::platform {
namespace {

TEST(ScriptBatch, GathersScriptsInOrderEachInItsOwnTryBlock) {
  ScriptBatch batch;
  EXPECT_TRUE(batch.empty());
  EXPECT_EQ(batch.add("a()"), ScriptBatch::Added::kFirst);
  EXPECT_EQ(batch.add("b() // the last line"), ScriptBatch::Added::kGathered);
  EXPECT_EQ(batch.take(),
            "try{a()\n}catch(e){console.error(e)}\n"
            "try{b() // the last line\n}catch(e){console.error(e)}\n");
  EXPECT_TRUE(batch.empty());
  EXPECT_EQ(batch.take(), "");
  EXPECT_EQ(batch.add("c()"), ScriptBatch::Added::kFirst);
}

TEST(ScriptBatch, AsksForAnEvaluationAtOnceWhenFull) {
  ScriptBatch batch;
  const std::string answer(ScriptBatch::kFlushBytes / 3, 'x');
  EXPECT_EQ(batch.add(answer), ScriptBatch::Added::kFirst);
  EXPECT_EQ(batch.add(answer), ScriptBatch::Added::kGathered);
  EXPECT_EQ(batch.add(answer), ScriptBatch::Added::kFull);
  EXPECT_GE(batch.take().size(), 3 * answer.size());
  // one script larger than the limit on its own goes at once as well
  EXPECT_EQ(batch.add(std::string(ScriptBatch::kFlushBytes, 'y')), ScriptBatch::Added::kFull);
}

}  // namespace
}  // namespace varnik::platform
