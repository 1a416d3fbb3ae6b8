// Which station web sites the site button may hand to the desktop.
#include <QUrl>

#include "radio/playback.h"

namespace tolvaro {

bool IsOpenableSite(const std::string& site) {
    const QUrl url(QString::fromStdString(site), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

}  // namespace tolvaro
