#pragma once
// Telling the user, in plain words and without blocking the window, which of the saved stores
// (settings, the last run's work, the list of videos) could not be read and where each was kept.
//
// Threads: main thread.

#include <QString>

#include <vector>

#include "Base/StoreNotice.h"

// The notice's title and its text, one paragraph a store.
QString ZTStoreNoticeTitle(const std::vector<StoreNotice>& notices);
QString ZTStoreNoticeText(const std::vector<StoreNotice>& notices);
// A non-modal message with both; notices told while it is open are added to it.
void ZTShowStoreNotices(const std::vector<StoreNotice>& notices);
