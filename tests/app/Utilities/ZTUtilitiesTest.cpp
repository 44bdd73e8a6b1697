#include "Utilities/ZTUtilities.h"

#include <gtest/gtest.h>

TEST(ZTUtilities, LanguageCodeIsTheFirstPreferredReducedToASupportedOne) {
  struct Case {
    QStringList preferred;
    const char* expected;
  };
  const Case cases[] = {
      {{}, "en"},
      {{"", "  "}, "en"},
      {{"de-DE", "en-US"}, "de"},
      {{"zh-Hans-CN"}, "zh-Hans"},
      {{"zh_Hant_TW"}, "zh-Hant"},
      {{"pt-BR"}, "pt"},
      {{"nl-NL", "de"}, "nl-NL"},  // unsupported first language is kept, not skipped
      {{"", "fr-CA"}, "fr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preferred.join(",").toStdString());
    EXPECT_EQ(ZTResolveLanguageCode(c.preferred).toStdString(), c.expected);
  }
}

TEST(ZTUtilities, RunAlertAddsCancelUnlessTheFirstButtonIsYesAndAnswersThroughTheHook) {
  QStringList seen;
  ZTRunAlertHook previous = ZTSetRunAlertHook([&](const QString& message, const QString& informative,
                                                  const QStringList& buttons) {
    seen = QStringList{message, informative} + buttons;
    return kZTAlertSecondButtonReturn;
  });
  EXPECT_EQ(ZTRunAlert("Remove?", "It goes for good.", "Remove"), kZTAlertSecondButtonReturn);
  EXPECT_EQ(seen, (QStringList{"Remove?", "It goes for good.", "Remove", "Cancel"}));
  ZTRunAlert("Quit?", "", "Yes");
  EXPECT_EQ(seen, (QStringList{"Quit?", "", "Yes"}));
  ZTSetRunAlertHook(previous);
}
