/*
 * Builds the surroundings an option panel needs and gives tests a way to see what the panel
 * changed. PanelTest prepares the environment once per suite, then makes new configurations, a
 * player and a clip node for each test, with the clip as the current resource. A panel gets the
 * raw player pointer and writes through it; tests take the effect or attribute as JSON text before
 * and after and compare the two. EditTask moves the same player on to a task's attributes.
 */
#pragma once
// What the panel tests share: a player wrapper over a real block of a generated clip, the
// application configuration in a temporary file, the effects' JSON, and a task being edited.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Attribute/BlockAttribute/IBlockAttribute.h"
#include "Attribute/Effect.h"
#include "Base/CJsonConfigurations.h"
#include "EnhanceTask/EnhanceTask.h"
#include "EnhanceTask/EnhanceTaskManager.h"
#include "EnhanceTask/TaskAttribute.h"
#include "Utilities/ZTMainQueue.h"
#include "app/support/AllModelsInstalled.h"
#include "app/wrappers/WrapperTestSupport.h"
#include "engine/Audio/NullAudioOutput.h"
#include "model_mgr/AIModelManager.h"
#include "model_mgr/AppConfWrapper.h"
#include "others/ZEBlockWrapper.h"
#include "others/ZEPreviewLayoutView.h"
#include "others/ZTPreviewPlayerWrapper.h"
#include "others/ZTVideoTask.h"
#include "others/ZTVideoTaskManager.h"

namespace optionstest {

using wrappertest::Clip;

inline const Clip kClip{96, 54, "12", true, "1"};

inline std::string JsonText(const rapidjson::Value& value) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  value.Accept(writer);
  return buffer.GetString();
}

// The JSON of an effect of the current block.
template <typename T>
std::string EffectJson(ZTPreviewPlayerWrapper& player) {
  // An empty string stands for no current block or no such effect. Two of them compare equal, so a
  // test that expects a difference cannot pass on a missing effect alone.
  auto block = player.currentBlock();
  auto effect = std::dynamic_pointer_cast<Effect>(block ? block->c_block()->GetEffect<T>() : nullptr);
  return effect ? effect->ToJsonString() : std::string();
}

inline std::string AttributeJson(const std::shared_ptr<IBlockAttribute>& attribute) {
  // The document has to stay alive until the text is written, because a rapidjson value may point
  // into memory owned by the document's allocator.
  rapidjson::Document doc;
  return JsonText(attribute->Serialize(doc));
}

// Counts "PropertyContainerSizeDidChange".
class SizeChanges : public QObject {
 public:
  SizeChanges() {
    // Passing this as the context object ends the connection when the counter is destroyed, so a
    // later notification cannot reach a dead count.
    QObject::connect(ZTNotificationCenter::defaultCenter(), &ZTNotificationCenter::notificationPosted, this,
                     [this](const QString& name, const QVariant&, const QVariantMap&) {
                       if (name == "PropertyContainerSizeDidChange") ++count;
                     });
  }
  int count = 0;
};

class PanelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(ZTPreviewPlayerWrapper::InitEnv());
    wrappertest::InstallCatalogue();
    wrappertest::UseNullAudioPlayers();
  }

  void SetUp() override {
    config_.reset(CJsonConfigurations::Create());
    config_->Load(folder_.Path() + "/config.json");
    settings_.reset(CJsonConfigurations::Create());
    settings_->Load(folder_.Path() + "/settings.json");
    conf_ = std::make_shared<AppConfWrapper>(config_, settings_);
    player_ = std::make_unique<ZTPreviewPlayerWrapper>(&layout_, nullptr, nullptr);
    player_->setConfigure(config_);
    node_ = wrappertest::VideoNode(wrappertest::ClipResource(kClip));
    player_->setCurrentResource(node_, false, nullptr, false);
    // Without a block EffectJson would return an empty string each time, and checks that nothing
    // changed would pass without testing anything.
    ASSERT_TRUE(player_->currentBlock());
  }

  void TearDown() override {
    // Fixtures that own a panel must destroy it before calling this, since the panel was built on
    // the raw player pointer.
    player_.reset();
  }

  // A task of the clip with the file's current settings, entered for editing.
  std::shared_ptr<ZTVideoTask> EditTask() {
    auto block = std::make_shared<Block>(node_->getRealResource());
    auto task = std::make_shared<EnhanceTask>(node_->getRealResource());
    // The task shares the block's attribute, which therefore outlives the local block.
    task->GetAttribute().blockAttribute = block->GetBlockAttribute();
    manager_->AddTasks({task}, false, true);
    auto item = std::make_shared<ZTVideoTask>(task, node_, &tasks_);
    tasks_.beginEditTask(*item);
    player_->enterTaskEditState(item);
    return item;
  }

  // Declared first and so destroyed last: the folder is still there while the configurations
  // loaded from it are released.
  TempFolder folder_;
  // The panels' own behaviour, as with every model installed.
  AllModelsInstalled installed_;
  std::shared_ptr<CJsonConfigurations> config_;
  std::shared_ptr<CJsonConfigurations> settings_;
  std::shared_ptr<AppConfWrapper> conf_;
  // Stands before player_, which is built with its address, so it is also destroyed after it.
  ZEPreviewLayoutView layout_;
  std::unique_ptr<ZTPreviewPlayerWrapper> player_;
  std::shared_ptr<ZTResourceVideoNode> node_;
  std::shared_ptr<EnhanceTaskManager> manager_ = std::make_shared<EnhanceTaskManager>(nullptr);
  // Initialised from manager_, so it must stay declared after it.
  ZTVideoTaskManager tasks_{manager_};
};

}  // namespace optionstest
