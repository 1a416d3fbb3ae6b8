// One QApplication for the whole unit_app program, on the offscreen platform (no display), with
// the user's folders (XDG data, config, cache) in a temporary folder so that no test touches the
// real settings. Death-test children re-run this program and build their own application object,
// so none is made there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>

#include <cstdlib>
#include <memory>

#include "testing.h"

namespace {

class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!GTEST_FLAG_GET(internal_run_death_test).empty()) {
            return;
        }
        home_ = std::make_unique<tolvaro::testing::TempDir>();
        for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            setenv(variable, (home_->path() / variable).c_str(), 1);
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }

    void TearDown() override {
        app_.reset();
        home_.reset();
    }

private:
    int argc_ = 1;
    char name_[9] = "unit_app";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<tolvaro::testing::TempDir> home_;
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

}  // namespace
