/*
 * Serves scripted HTTP replies to tests on a loopback port that the system picks. The constructor
 * binds the socket and starts an accept thread; each accepted connection gets a thread of its own
 * that reads the request head, looks up the handler registered with route() for the request target
 * and closes the socket once that handler returns. Handlers write through StubConnection, whose
 * send and pause give up once the server's stopping flag is set, so the destructor can join every
 * thread. serveIcy is a ready handler body that streams a payload in ICY form with metadata
 * blocks, paced to a byte rate.
 */
#include "stub_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace tolvaro::testing {

bool StubConnection::send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (stopping_.load()) {
            return false;
        }
        // send may write only part of the bytes, hence the loop; MSG_NOSIGNAL turns a peer that
        // has closed into an error instead of SIGPIPE.
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string StubConnection::target() const {
    const auto space = request_.find(' ');
    if (space == std::string::npos) {
        return {};
    }
    // The second word of the request line: "GET /a?b=1 HTTP/1.0" gives /a?b=1; with no second
    // space the rest of the text is taken.
    return request_.substr(space + 1, request_.find(' ', space + 1) - space - 1);
}

bool StubConnection::pause(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        if (stopping_.load()) {
            return false;
        }
        // Sleeping in 5 ms steps lets a stop be noticed within about 5 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

StubServer::StubServer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname then reads back.
    addr.sin_port = 0;
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listenFd_, 16);
    socklen_t length = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &length);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

StubServer::~StubServer() {
    // Set before the joins: the accept loop and the connection reads poll every 50 ms and end on
    // it.
    stopping_.store(true);
    acceptor_.join();
    for (std::thread& t : threads_) {
        t.join();
    }
    ::close(listenFd_);
}

void StubServer::route(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(handler);
}

std::string StubServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void StubServer::acceptLoop() {
    while (!stopping_.load()) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) {
            continue;
        }
        const int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0) {
            continue;
        }
        // threads_ is touched only by this thread, and by the destructor after this thread was
        // joined.
        threads_.emplace_back([this, fd] {
            StubConnection c(fd, stopping_);
            char buffer[4096];
            // Reads until the blank line that ends the head; any body is ignored, and a peer that
            // closes early leaves a partial request.
            while (c.request_.find("\r\n\r\n") == std::string::npos && !stopping_.load()) {
                pollfd q{fd, POLLIN, 0};
                if (::poll(&q, 1, 50) <= 0) {
                    continue;
                }
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    break;
                }
                c.request_.append(buffer, static_cast<std::size_t>(n));
            }
            const std::string path = c.target();
            Handler handler;
            {
                std::lock_guard lock(mutex_);
                // A route without a query takes every query of its path.
                auto it = routes_.find(path);
                if (it == routes_.end()) {
                    // /list?x=1 falls back to the route /list.
                    it = routes_.find(path.substr(0, path.find('?')));
                }
                if (it != routes_.end()) {
                    handler = it->second;
                }
            }
            if (handler) {
                handler(c);
            } else {
                c.send("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            }
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        });
    }
}

void StubServer::serveIcy(StubConnection& c, const std::string& contentType, const std::string& payload,
                          int metaint, const std::vector<std::string>& packets, int bytesPerSecond) {
    // An ICY status line in place of HTTP, as the stations send.
    std::string head = "ICY 200 OK\r\nContent-Type: " + contentType + "\r\nicy-name:Stub Station\r\n";
    if (metaint > 0) {
        head += "icy-metaint:" + std::to_string(metaint) + "\r\n";
    }
    if (!c.send(head + "\r\n")) {
        return;
    }
    // Without metaint the payload goes out in 4096-byte chunks.
    const int chunk = metaint > 0 ? metaint : 4096;
    const auto start = std::chrono::steady_clock::now();
    std::size_t sent = 0;
    std::size_t interval = 0;
    while (sent < payload.size()) {
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(chunk), payload.size() - sent);
        std::string block = payload.substr(sent, n);
        sent += n;
        // Only a full metaint chunk is followed by a metadata block, so a shorter last chunk has
        // none.
        if (metaint > 0 && n == static_cast<std::size_t>(metaint)) {
            // The index stops at the last packet: packets A and B over three intervals give A, B,
            // B; with no packets the length byte is 0.
            std::string packet = packets.empty() ? std::string() : packets[std::min(interval, packets.size() - 1)];
            // The block is padded with NULs to a multiple of 16, and its length byte counts
            // 16-byte units: a 20-byte packet becomes 32 bytes with length byte 2.
            packet.resize((packet.size() + 15) / 16 * 16, '\0');
            block += static_cast<char>(packet.size() / 16);
            block += packet;
            ++interval;
        }
        if (!c.send(block)) {
            return;
        }
        // Paced like a live server, after a burst of the first second.
        const double due = static_cast<double>(sent) / bytesPerSecond - 1.0;
        const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (due > now && !c.pause(static_cast<int>((due - now) * 1000))) {
            return;
        }
    }
}

}  // namespace tolvaro::testing
