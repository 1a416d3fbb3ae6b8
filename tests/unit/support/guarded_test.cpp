#include <stdexcept>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/error.h"
#include "support/guarded.h"
#include "support/log.h"
#include "support/text.h"
#include "support_fixture.h"

namespace tolvaro {
namespace {

class GuardedTest : public testing::DataFolderTest {
protected:
    GuardedTest() { makeLogFolder(); }
    // The messages of the log, without the time and the TAB.
    std::string messages() const {
        std::string all = allLogText();
        std::string out;
        for (std::size_t start = 0; start < all.size();) {
            const std::size_t tab = all.find('\t', start);
            const std::size_t end = all.find("\r\n", tab);
            out += all.substr(tab + 1, end - tab - 1) + "\n";
            start = end + 2;
        }
        return out;
    }
};

TEST_F(GuardedTest, ReturnsTheBodysResultAndLogsNothingOnSuccess) {
    EXPECT_EQ(guarded("init_libmpv", [] { return 7; }), 7);
    EXPECT_EQ(messages(), "");
}

TEST_F(GuardedTest, LogsEachStyleAndReturnsTheNeutralValue) {
    const auto failing = [] {
        throw ErrorRecord(5, "x");
        return std::string("never");
    };
    EXPECT_EQ(guarded("init_libmpv", failing), "");
    EXPECT_EQ(guardedPlain("DecodeUTF8", failing), "");
    EXPECT_EQ(guardedPlain("DecodeUTF8", failing, "fallback"), "fallback");
    EXPECT_EQ(guarded("scaricacomponente", [] { throw ErrorRecord(9, "y", "Kit"); return true; }), false);
    EXPECT_EQ(guarded("controllaversioni", [] { throw std::runtime_error("boom"); return 1; }, -1), -1);
    guarded("voidProc", [] { throw std::out_of_range("range"); });

    std::string workerId;
    std::thread([&] {
        workerId = ThreadIdText();
        guardedWorker("AudioPipeIn handle=12", [] { throw ErrorRecord(5, "x"); });
    }).join();

    EXPECT_EQ(messages(),
              "Error on init_libmpv  - Err.Number = 5 - x - \n"
              "Error on DecodeUTF8 x\n"
              "Error on DecodeUTF8 x\n"
              "Error on scaricacomponente  - Err.Number = 9 - y - Err.Source = Kit - \n"
              "Error on controllaversioni  - Err.Number = -1 - boom - \n"
              "Error on voidProc  - Err.Number = -1 - range - \n" +
                  workerId + " - Error on AudioPipeIn handle=12 - Err.Number = 5 - x - \n");
    EXPECT_NE(workerId, ThreadIdText());
    EXPECT_EQ(ThreadIdText(), std::to_string(gettid()));
}

TEST_F(GuardedTest, FiltraqualcosaNeverLogsForEmptySearch) {
    EXPECT_EQ(filtraqualcosa("abc", "", "x", 3), "abc");
    EXPECT_EQ(messages(), "");
}

}  // namespace
}  // namespace tolvaro
