#include "app/messages.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/heap_text.h"

namespace tolvaro {
namespace {

TEST(AppMessageEvent, HeapTextsCanBeTakenOnce) {
    char* title = TextToHeap("Title");
    AppMessageEvent event(kMsgShowTitle, 9, HeapTextParam(title));
    EXPECT_EQ(event.message(), kMsgShowTitle);
    EXPECT_EQ(event.wParam(), 9u);
    EXPECT_EQ(event.takeHeapTextW(), nullptr);  // wParam is a channel here
    char* taken = event.takeHeapTextL();
    EXPECT_EQ(taken, title);
    EXPECT_EQ(event.takeHeapTextL(), nullptr);
    EXPECT_EQ(HeapTextToString(taken), "Title");
}

TEST(AppMessageEvent, OnlyTextMessagesOwnTheirParameters) {
    EXPECT_TRUE(LParamIsHeapText(kMsgShowTitle));
    EXPECT_TRUE(LParamIsHeapText(kMsgLoadMedia));
    EXPECT_TRUE(LParamIsHeapText(kMsgZipFailed));
    EXPECT_TRUE(WParamIsHeapText(kMsgZipFailed));
    for (int message : {kMsgPlayStation, kMsgReadTags, kMsgMpvWakeup, kMsgZipProgress, kMsgZipFinished}) {
        EXPECT_FALSE(LParamIsHeapText(message)) << message;
        EXPECT_FALSE(WParamIsHeapText(message)) << message;
        AppMessageEvent event(message, 1, 100);  // numbers, not addresses: never freed
        EXPECT_EQ(event.takeHeapTextL(), nullptr);
    }
}

TEST(PostAppMessage, WithoutAWindowTheMessageIsDropped) {
    SetAppMessageTarget(nullptr);
    // The text passes to the message and is freed with it (the leak checker sees it otherwise).
    EXPECT_FALSE(PostAppMessage(kMsgShowTitle, 1, HeapTextParam(TextToHeap("lost title"))));
    EXPECT_FALSE(SendAppMessage(kMsgZipFinished, 0, 0));
}

}  // namespace
}  // namespace tolvaro
