// A tiny HTTP server on loopback for the cases the broadcaster cannot produce: garbage in-stream
// metadata, a codec change inside a stream, a server that never answers, playlists naming
// themselves. Each connection runs the handler of its path on its own thread.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tolvaro::testing {

class StubConnection {
public:
    StubConnection(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}
    bool send(const std::string& bytes);
    // Waits, returning false early when the server stops.
    bool pause(int milliseconds);
    const std::string& request() const { return request_; }
    // The request target: path and query ("/list.pls?a").
    std::string target() const;

private:
    friend class StubServer;
    int fd_;
    const std::atomic<bool>& stopping_;
    std::string request_;
};

class StubServer {
public:
    using Handler = std::function<void(StubConnection&)>;
    StubServer();
    ~StubServer();
    StubServer(const StubServer&) = delete;
    StubServer& operator=(const StubServer&) = delete;

    // Handlers may run after the test body ended (until the server goes): capture by value. A
    // path without a query also answers that path with any query (the handler finds the whole
    // request target in the request).
    void route(const std::string& path, Handler handler);
    std::string url(const std::string& path) const;

    // Sends `payload` as an ICY stream: a response head, then the payload at about `bytesPerSecond`
    // with the metadata packet of `packets` inserted every `metaint` bytes (one per interval, the
    // last one repeated; a packet is sent raw, padded to 16 bytes).
    static void serveIcy(StubConnection& c, const std::string& contentType, const std::string& payload,
                         int metaint, const std::vector<std::string>& packets, int bytesPerSecond);

private:
    void acceptLoop();

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::map<std::string, Handler> routes_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

}  // namespace tolvaro::testing
