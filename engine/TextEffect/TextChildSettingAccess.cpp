#include "TextEffect/TextChildSettingAccess.h"

#include "Base/LogSink.h"

void TextSettingLog(int index, unsigned long size, const char* message) {
  LogPrint(LOG_INFO, "TextRenderEffect_AI", __LINE__, "text:[%d,%lu]%s", index, size, message);
}
