// Catches what the program asks the desktop to open, instead of starting a browser.
#pragma once

#include <QObject>
#include <QUrl>

#include <string>
#include <vector>

namespace tolvaro::e2e {

class UrlCatcher : public QObject {
    Q_OBJECT

public:
    UrlCatcher();
    ~UrlCatcher() override;
    const std::vector<std::string>& urls() const { return urls_; }

public slots:
    void open(const QUrl& url) { urls_.push_back(url.toString().toStdString()); }

private:
    std::vector<std::string> urls_;
};

}  // namespace tolvaro::e2e
