#include <gtest/gtest.h>

#include "radio/playback.h"

namespace tolvaro {
namespace {

TEST(SiteButton, OpensOnlyWebAddresses) {
    struct Case {
        const char* site;
        bool opened;
    };
    const Case cases[] = {
        {"http://www.example.org/", true},
        {"https://example.org/stations/one?x=1", true},
        {"HTTP://EXAMPLE.ORG", true},
        {"", false},
        {"www.example.org", false},           // no scheme: would be taken as a local path
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org/", false},
        {"mailto:info@example.org", false},
        {"http://", false},                   // no host
        {"http:///etc/passwd", false},
        {"smb://server/share", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsOpenableSite(c.site), c.opened) << c.site;
    }
}

}  // namespace
}  // namespace tolvaro
