/*
 * Checks how a render target goes from empty, to holding a plain frame or an inference request, to
 * answering Render once the outcome is in. A request enters through SetAIFrame and its outcome
 * through SetInferFinished, while Render and GetInferOutputs stand on the consumer's side of that
 * handover. The request tests share one composer that counts its calls, which tells a returned
 * placeholder from a composed picture. The last tests cover the typed queue pops and the
 * preconditions that end the process.
 */
#include "common/RenderTarget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "Decoder/CVFrame.h"
#include "Decoder/VideoFrame.h"
#include "engine/OpenGL/GLTestSupport.h"
#include "common/ImageAI/VideoAICache.h"

namespace {

// Shared by the tests of this process, so a test sets it to zero before the render it wants to
// judge.
std::atomic<int> composeCalls{0};

std::pair<std::shared_ptr<CVFrame>, std::shared_ptr<CVFrame>> CountingCompose(std::shared_ptr<ImageAIInferenceDataVec>) {
  ++composeCalls;
  return {nullptr, nullptr};
}

// One tile whose tensors point into a buffer of the fixture; a lent GL device for Render.
class RenderTargetTest : public GLTest {
 protected:
  // Inputs and outputs all point at the same buffer_, so the data is usable only while the fixture
  // lives. A count of zero leaves that list empty: MakeData(1, 0) is a tile with nothing to write
  // to.
  std::shared_ptr<ImageAIInferenceDataVec> MakeData(int inputs = 1, int outputs = 1) {
    auto tile = std::make_shared<ImageAIInferenceData>();
    for (int i = 0; i < inputs; ++i) tile->inputs.push_back(Tensor("in"));
    for (int i = 0; i < outputs; ++i) tile->outputs.push_back(Tensor("out"));
    return std::make_shared<ImageAIInferenceDataVec>(std::vector{tile});
  }

  IImageAIInference::Data Tensor(const char* name) {
    IImageAIInference::Data tensor;
    tensor.name = name;
    tensor.data = buffer_;
    tensor.size = sizeof(buffer_);
    return tensor;
  }

  // Takes doubles so that a test can ask for a size that is not whole, such as 1280.5.
  RenderTarget::PostParams Params(double width, double height) {
    RenderTarget::PostParams params;
    params.size = PairF(width, height);
    return params;
  }

  // A target awaiting inference with a placeholder picture.
  std::shared_ptr<RenderTarget> Awaiting(std::shared_ptr<VideoFrame> placeholder) {
    // SetAIFrame leaves the target pending, with state -1, until the test calls SetInferFinished.
    auto target = std::make_shared<RenderTarget>();
    target->SetAIFrame(placeholder, nullptr, Params(64, 32), &CountingCompose, caches_, MakeData());
    return target;
  }

  float buffer_[4] = {0, 0, 0, 0};
  std::vector<std::shared_ptr<VideoAICache>> caches_{std::make_shared<VideoAICache>()};
};

TEST_F(RenderTargetTest, TargetBuiltFromAFrameIsAPlainFrameHolder) {
  auto frame = std::make_shared<VideoFrame>();
  auto target = std::make_shared<RenderTarget>(frame);
  // With no request there is nothing to wait for or to compose, so neither the device nor the flag
  // changes the answer.
  EXPECT_EQ(target->Render(nullptr, true), frame);
  EXPECT_EQ(target->Render(device_, false), frame);
  EXPECT_TRUE(target->IsInferFinished());
  EXPECT_FALSE(target->GetInferResult());
  // The preset text shows that GetInferState leaves the string alone when there is no request.
  std::string message = "untouched";
  EXPECT_EQ(target->GetInferState(&message), 0);
  EXPECT_EQ(message, "untouched");
  EXPECT_EQ(target->GetInferMessage(), "");
  EXPECT_TRUE(target->GetInferOutputs().empty());
  // The test would hang here if a plain frame counted as pending.
  target->WaitInferFinished();
  EXPECT_EQ(target->OutputSize(), PairF(-1.0, -1.0));  // the frame's size
  // An empty frame reports -1 by -1, while a target without a frame answers 0 by 0.
  EXPECT_EQ(std::make_shared<RenderTarget>()->OutputSize(), PairF(0.0, 0.0));
  EXPECT_EQ(std::make_shared<RenderTarget>()->Render(nullptr, true), nullptr);
}

TEST_F(RenderTargetTest, FramePairAndPositionAreKept) {
  auto first = std::make_shared<VideoFrame>();
  auto second = std::make_shared<VideoFrame>();
  RenderTarget target;
  target.SetFrame(first, second, ValueKey(0.25));
  // Both out-parameters start with values other than the expected ones, so a GetFrame that skipped
  // one would fail.
  std::shared_ptr<VideoFrame> next;
  ValueKey position(0.0);
  EXPECT_EQ(target.GetFrame(next, position), first);
  EXPECT_EQ(next, second);
  EXPECT_EQ(position, ValueKey(0.25));
}

TEST_F(RenderTargetTest, FailedInferenceRendersThePlaceholderWithoutComposing) {
  auto placeholder = std::make_shared<VideoFrame>();
  auto target = Awaiting(placeholder);
  EXPECT_FALSE(target->IsInferFinished());
  EXPECT_EQ(target->GetInferState(nullptr), -1);
  // The size comes from the request's parameters; the empty placeholder itself would give -1 by
  // -1.
  EXPECT_EQ(target->OutputSize(), PairF(64.0, 32.0));

  composeCalls = 0;
  target->SetInferFinished(3, "inference failed");
  // A device is passed, so it is the non-zero state that keeps the composer from running.
  EXPECT_EQ(target->Render(device_, true), placeholder);
  EXPECT_EQ(composeCalls, 0);
  EXPECT_TRUE(target->IsInferFinished());
  EXPECT_FALSE(target->GetInferResult());
  EXPECT_EQ(target->GetInferMessage(), "inference failed");
  // The request stays: a failed target keeps answering with its placeholder.
  EXPECT_EQ(target->Render(device_, true), placeholder);
  EXPECT_EQ(target->OutputSize(), PairF(64.0, 32.0));
}

TEST_F(RenderTargetTest, InferStateCopiesTheMessageOnlyWhenAsked) {
  auto target = Awaiting(std::make_shared<VideoFrame>());
  target->SetInferFinished(2, "model not loaded");
  std::string message;
  EXPECT_EQ(target->GetInferState(&message), 2);
  EXPECT_EQ(message, "model not loaded");
  EXPECT_EQ(target->GetInferState(nullptr), 2);
}

TEST_F(RenderTargetTest, OutcomeWithoutARequestIsIgnored) {
  RenderTarget target;
  target.SetInferFinished(3, "ignored");
  // State 3 is dropped: without SetAIFrame the target keeps state 0 and no message.
  EXPECT_EQ(target.GetInferState(nullptr), 0);
  EXPECT_FALSE(target.HasInferResult());
  EXPECT_EQ(target.GetInferMessage(), "");
}

TEST_F(RenderTargetTest, SuccessfulOutcomeWithoutADeviceKeepsThePlaceholder) {
  auto placeholder = std::make_shared<VideoFrame>();
  auto target = Awaiting(placeholder);
  composeCalls = 0;
  target->SetInferFinished(0, "");
  EXPECT_TRUE(target->GetInferResult());
  // The inference succeeded, so here it is the null device that rules out composing and leaves the
  // placeholder as the answer.
  EXPECT_EQ(target->Render(nullptr, true), placeholder);
  EXPECT_EQ(composeCalls, 0);
}

TEST_F(RenderTargetTest, RenderWaitsForTheOutcome) {
  auto placeholder = std::make_shared<VideoFrame>();
  auto target = Awaiting(placeholder);
  std::atomic<bool> returned{false};
  std::shared_ptr<VideoFrame> rendered;
  std::thread consumer([&] {
    rendered = target->Render(nullptr, true);
    returned = true;
  });
  // Gives the consumer time to enter Render. A slow start cannot fail the test, since the flag is
  // then still false, but it would leave the waiting unproven.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(returned);
  target->SetInferFinished(1, "cancelled");
  // rendered is a plain pointer written by the other thread; join() orders that write before the
  // read below.
  consumer.join();
  EXPECT_EQ(rendered, placeholder);
}

TEST_F(RenderTargetTest, OutputsAreTheFirstTilesOnceFinished) {
  auto target = Awaiting(std::make_shared<VideoFrame>());
  std::thread service([&] {
    std::shared_ptr<ModelSource> model;
    std::shared_ptr<ImageAIInferenceDataVec> data;
    target->GetOutputs(model, data);
    EXPECT_NE(data, nullptr);
    target->SetInferFinished(0, "");
  });
  // Nothing joins the service thread before this call, so it may arrive while the outcome is still
  // pending and has to do the waiting itself.
  const auto& outputs = target->GetInferOutputs();
  service.join();
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(outputs[0].name, "out");
}

TEST_F(RenderTargetTest, InferenceDataNeedsColourTensorsWithBuffers) {
  EXPECT_TRUE(IsValidInferenceData(*MakeData()));
  EXPECT_FALSE(IsValidInferenceData(ImageAIInferenceDataVec{}));
  EXPECT_FALSE(IsValidInferenceData(*MakeData(0, 1)));
  EXPECT_FALSE(IsValidInferenceData(*MakeData(1, 0)));

  auto withAlpha = MakeData();
  withAlpha->items.front()->secondInputs.push_back(Tensor("alpha"));
  // Second inputs without second outputs are accepted, but an output that is listed must have a
  // buffer.
  EXPECT_TRUE(IsValidInferenceData(*withAlpha));
  withAlpha->items.front()->secondOutputs.push_back(IImageAIInference::Data{});  // no buffer
  EXPECT_FALSE(IsValidInferenceData(*withAlpha));

  auto twoTiles = MakeData();
  // The first tile is valid and the second lacks outputs, so a check of the first tile alone would
  // miss it.
  twoTiles->items.push_back(MakeData(1, 0)->items.front());
  EXPECT_FALSE(IsValidInferenceData(*twoTiles));
}

TEST_F(RenderTargetTest, PostParamsCopyMemberByMember) {
  RenderTarget::PostParams params = Params(1280, 720);
  params.rotation = 90;
  params.crop = {1, 2, 3, 4};
  RenderTarget::PostParams copy;
  copy = params;
  EXPECT_EQ(copy.size, PairF(1280.0, 720.0));
  EXPECT_EQ(copy.rotation, 90);
  EXPECT_EQ(copy.crop, (std::array<int, 4>{1, 2, 3, 4}));
}

TEST_F(RenderTargetTest, TypedPopsGiveNothingForMarkersAndEndFrames) {
  Pipeline::FrameQueue queue(8);
  auto content = std::make_shared<RenderTarget>(std::make_shared<VideoFrame>());
  auto end = std::make_shared<RenderTarget>();
  end->SetFlag();  // an end-marker media frame
  EXPECT_TRUE(queue.Push(1, content));
  EXPECT_TRUE(queue.Push(2, end));
  // Without an index the pop takes the front, here 1, which leaves the end frame at 2 as the next
  // one.
  EXPECT_EQ(PopRenderTarget(queue), content);
  // An end frame comes back as null, so a caller of the typed pop cannot mistake it for a picture.
  EXPECT_EQ(PopRenderTarget(queue, 2), nullptr);
  queue.PushEnd(4);
  EXPECT_EQ(PopRenderTarget(queue, 3), nullptr);  // a marker: index 3 is done
  EXPECT_EQ(PopRenderTargetTo(queue, 4), nullptr);

  auto later = std::make_shared<RenderTarget>(std::make_shared<VideoFrame>());
  EXPECT_TRUE(queue.Push(6, later));
  // Nothing was pushed at 5, so the pop goes on to the frame at 6.
  EXPECT_EQ(PopRenderTargetTo(queue, 5), later);
}

using RenderTargetDeathTest = RenderTargetTest;

// EXPECT_DEATH runs its statement in a child process, so the targets of the parent stay as they
// were, and the empty pattern accepts whatever the child prints. GoogleTest runs suites whose name
// ends in DeathTest ahead of the others.
TEST_F(RenderTargetDeathTest, FrameIsSetOnceAndNeverNull) {
  EXPECT_DEATH(RenderTarget(std::shared_ptr<VideoFrame>()), "");
  auto target = std::make_shared<RenderTarget>(std::make_shared<VideoFrame>());
  // The frame given to the constructor counts as set, so this call would be the second one.
  EXPECT_DEATH(target->SetFrame(std::make_shared<VideoFrame>(), nullptr, ValueKey(0.0)), "");
  EXPECT_DEATH(RenderTarget().SetFrame(nullptr, nullptr, ValueKey(0.0)), "");
}

TEST_F(RenderTargetDeathTest, InvalidRequestsStop) {
  auto frame = std::make_shared<VideoFrame>();
  // Each request up to the null frame spoils one argument of a valid one: a fractional width, a
  // zero width, no caches, a tile without outputs and no frame.
  EXPECT_DEATH(RenderTarget().SetAIFrame(frame, nullptr, Params(1280.5, 720), &CountingCompose, caches_, MakeData()),
               "");
  EXPECT_DEATH(RenderTarget().SetAIFrame(frame, nullptr, Params(0, 720), &CountingCompose, caches_, MakeData()), "");
  EXPECT_DEATH(RenderTarget().SetAIFrame(frame, nullptr, Params(64, 32), &CountingCompose, {}, MakeData()), "");
  EXPECT_DEATH(RenderTarget().SetAIFrame(frame, nullptr, Params(64, 32), &CountingCompose, caches_, MakeData(1, 0)),
               "");
  EXPECT_DEATH(RenderTarget().SetAIFrame(nullptr, nullptr, Params(64, 32), &CountingCompose, caches_, MakeData()), "");
  auto target = Awaiting(frame);
  // Even a valid request stops the process when the target already holds one.
  EXPECT_DEATH(target->SetAIFrame(frame, nullptr, Params(64, 32), &CountingCompose, caches_, MakeData()), "");
  // -1 is the pending state, so it cannot be reported as an outcome.
  EXPECT_DEATH(target->SetInferFinished(-1, ""), "");
}

}  // namespace
