#include <dlfcn.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/dynamic.h"
#include "support/error.h"
#include "support/heap_text.h"

namespace tolvaro {
namespace {

TEST(GetProcAddr, FindsExportsByName) {
    using GetPid = pid_t (*)();
    const auto getPid = reinterpret_cast<GetPid>(GetProcAddr("libc.so.6", "getpid"));
    ASSERT_NE(getPid, nullptr);
    EXPECT_EQ(getPid(), getpid());

    EXPECT_EQ(GetProcAddr("libc.so.6", "tolvaro_no_such_export"), nullptr);
    EXPECT_EQ(GetProcAddr("libtolvaro-no-such-library.so.9", "getpid"), nullptr);
    EXPECT_EQ(GetProcAddr("", "getpid"), nullptr);
}

TEST(GetProcAddr, LoadsALibraryThatIsNotLoadedYetAndKeepsIt) {
    if (void* present = dlopen("libz.so.1", RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(present);
        GTEST_SKIP() << "libz is already part of this process";
    }
    using Version = const char* (*)();
    const auto version = reinterpret_cast<Version>(GetProcAddr("libz.so.1", "zlibVersion"));
    if (version == nullptr) {
        GTEST_SKIP() << "libz.so.1 is not installed";
    }
    EXPECT_EQ(version()[0], '1');
    void* stillLoaded = dlopen("libz.so.1", RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(stillLoaded, nullptr);
    if (stillLoaded != nullptr) {
        dlclose(stillLoaded);
    }
}

TEST(GetProcAddr, OrdinalsGiveNothingAndImpossibleOnesRaiseTheOrdinalError) {
    EXPECT_EQ(GetProcAddr("libc.so.6", "#1"), nullptr);
    EXPECT_EQ(GetProcAddr("libc.so.6", "#65535"), nullptr);
    EXPECT_EQ(GetProcAddr("libc.so.6", "#"), nullptr);
    for (const char* ordinal : {"#65536", "#99999999999999999999999", "#70000abc"}) {
        try {
            GetProcAddr("libc.so.6", ordinal);
            ADD_FAILURE() << ordinal << " did not raise";
        } catch (const ErrorRecord& error) {
            EXPECT_EQ(error.Number, 256);
            EXPECT_EQ(error.Source, "GetProcAddr");
            EXPECT_EQ(ErrorReport("", error),
                      " - Err.Number = 256 - export_name parameter wrong - Err.Source = GetProcAddr - ");
        }
    }
}

TEST(HeapText, CarriesATextToAnotherThread) {
    char* block = TextToHeap("station \xC3\xA9");
    EXPECT_EQ(std::string(block, 11), std::string("station \xC3\xA9\0", 11));
    std::string received;
    std::thread([&] { received = HeapTextToString(block); }).join();
    EXPECT_EQ(received, "station \xC3\xA9");

    char* empty = TextToHeap("");
    EXPECT_EQ(empty[0], '\0');
    EXPECT_EQ(HeapTextToString(empty), "");
    EXPECT_EQ(HeapTextToString(TextToHeap(std::string_view("cut\0here", 8))), "cut");
    EXPECT_EQ(HeapTextToString(nullptr), "");
    FreeHeapText(TextToHeap("dropped unread"));
}

}  // namespace
}  // namespace tolvaro
