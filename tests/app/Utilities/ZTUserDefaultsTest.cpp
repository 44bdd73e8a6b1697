// The user defaults seen as a configuration store: values of each type come back as stored from
// the settings file, missing keys give the caller's default, and the model manager's and the
// rest of the application's writes meet in the same file.

#include <gtest/gtest.h>

#include <QSettings>

#include "Utilities/ZTSettings.h"
#include "Utilities/ZTUserDefaults.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

TEST(ZTUserDefaults, ValuesComeBackFromTheSettingsFile) {
  TempFolder folder;
  ScopedEnv config("XDG_CONFIG_HOME", folder.Path());
  ZTUserDefaults defaults;

  EXPECT_FALSE(defaults.HasKey("kCoreMLCurrDevice"));
  EXPECT_EQ(defaults.GetInt("kCoreMLCurrDevice", 7), 7);
  EXPECT_TRUE(defaults.GetBool("FirstChangeModelTipDisplayed", true));
  EXPECT_EQ(defaults.GetString("Missing", "fallback"), "fallback");
  EXPECT_EQ(defaults.GetDouble("Missing", 0.5), 0.5);

  ASSERT_TRUE(defaults.SetInt("kCoreMLCurrDevice", 100));
  ASSERT_TRUE(defaults.SetBool("FirstChangeModelTipDisplayed", false));
  ASSERT_TRUE(defaults.SetString("Group/Name", "a b, c"));
  ASSERT_TRUE(defaults.SetDouble("Ratio", 0.25));
  ASSERT_TRUE(defaults.SetStringList("List", {"one"}));
  ASSERT_TRUE(defaults.Save());

  // What a fresh reader of the file sees, as after a restart.
  ZTUserDefaults again;
  EXPECT_EQ(again.GetInt("kCoreMLCurrDevice", 0), 100);
  EXPECT_FALSE(again.GetBool("FirstChangeModelTipDisplayed", true));
  EXPECT_EQ(again.GetString("Group/Name", ""), "a b, c");
  EXPECT_EQ(again.GetDouble("Ratio", 0), 0.25);
  std::vector<std::string> list{"default"};
  EXPECT_TRUE(again.GetStringList("List", list));
  EXPECT_EQ(list, std::vector<std::string>{"one"});
  EXPECT_EQ(ZTSettings().value("kCoreMLCurrDevice").toInt(), 100) << "the file the rest of the application reads";
  const QString file = QString::fromStdString(folder.Path()) + "/ZentiqTest/ZentiqTest.conf";
  EXPECT_EQ(ZTSettingsFilePath(), file);
  EXPECT_EQ(QSettings(file, QSettings::IniFormat).value("kCoreMLCurrDevice").toInt(), 100);

  EXPECT_TRUE(again.Remove("Ratio"));
  EXPECT_FALSE(again.HasKey("Ratio"));
  EXPECT_FALSE(again.Remove("Ratio"));
}
