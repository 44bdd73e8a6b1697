/*
 * Checks how a list of preferred languages becomes one code, and which button an alert reports.
 * The alert is tested twice: through a hook that answers in place of the box, and with the real
 * modal box. In the second case the call blocks, so the keys and clicks come from a timer queued
 * beforehand.
 */
#include "Utilities/ZTUtilities.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

TEST(ZTUtilities, LanguageCodeIsTheFirstPreferredReducedToASupportedOne) {
  struct Case {
    QStringList preferred;
    const char* expected;
  };
  // Blank entries are passed over, and only the first entry with text counts. The region is
  // dropped but a Chinese script is kept, with either separator: "zh_Hant_TW" gives "zh-Hant".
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
  // The lambda holds a reference to the local list, so the previous hook must be back in place
  // before the test ends.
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

// The real box, keyed and closed as a user would: Escape and the close button answer the second
// button, unless it is the one that destroys what the user has; that one only a click answers.
TEST(ZTUtilities, OnlyAClickAnswersTheButtonThatDestroysWhatTheUserHas) {
  struct Case {
    const char* name;
    int destructiveIndex;
    bool byEscape;  // else the window's close button
  };
  const Case cases[] = {
      {"Escape, nothing destroyed", -1, true},
      {"close button, nothing destroyed", -1, false},
      {"Escape, No deletes", 1, true},
      {"close button, No deletes", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool stillAsking = false;
    bool clicked = false;
    // Runs inside the box's own event loop, once ZTRunAlertButtons has started to wait.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_TRUE(box);
      if (c.byEscape) {
        QTest::keyClick(box, Qt::Key_Escape);
      } else {
        box->close();
      }
      QCoreApplication::processEvents();
      stillAsking = box->isVisible();
      if (!stillAsking) return;
      // A box that ignored the key or the close is still waiting; without this click the call
      // below would not return.
      for (QAbstractButton* button : box->buttons()) {
        if (button->text() == "No") {
          QTest::mouseClick(button, Qt::LeftButton);
          clicked = true;
        }
      }
    });
    const int answer = ZTRunAlertButtons("Continue with your last work?", "Press 'No' and the backup files will be deleted!",
                                         {"Yes", "No"}, QString(), nullptr, c.destructiveIndex);
    EXPECT_EQ(stillAsking, c.destructiveIndex == 1);
    EXPECT_EQ(clicked, c.destructiveIndex == 1);
    // Both routes end in the second answer, so the two flags above tell them apart.
    EXPECT_EQ(answer, kZTAlertSecondButtonReturn);
  }
}
