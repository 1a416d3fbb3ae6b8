/*
 * Registers one object as the desktop's URL handler for a fixed list of schemes while it lives, so
 * its open slot records each request instead of starting a browser.
 */
#include "url_catcher.h"

#include <QDesktopServices>

namespace tolvaro::e2e {

namespace {
// Every scheme a station's site could name.
const char* const kSchemes[] = {"http", "https", "file", "javascript", "ftp", ""};
}  // namespace

UrlCatcher::UrlCatcher() {
    for (const char* scheme : kSchemes) {
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
}

// Unregisters the same list, so no handler points at this object after it is destroyed.
UrlCatcher::~UrlCatcher() {
    for (const char* scheme : kSchemes) {
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
}

}  // namespace tolvaro::e2e
