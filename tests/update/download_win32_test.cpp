// The WinHTTP download against a small HTTP server on 127.0.0.1 (plain HTTP is
// allowed for the local host only), and over HTTPS against the servers that
// tests/support/https_test_server.py runs beside this program with the routes
// of update_replies.json.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "support/local_web_server.h"
#include "support/temp_dir.h"
#include "update/feed_fixture.h"
#include "update/update_client.h"

namespace ge::update {
namespace {

using quarrix::test::LocalWebEndpoint;
using quarrix::test::LocalWebServer;
using quarrix::test::TempDir;
using test::Failure;

// Answers every request on its port with the same response, one connection
// at a time, until destroyed.
class LocalHttpServer {
public:
    // Port 0 from the zeroed address lets the system choose a free loopback port, and getsockname
    // reads the chosen port back.
    explicit LocalHttpServer(std::string response) : response_(std::move(response)) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        // Any failed bind, listen or port query throws, so a test never runs against a server that
        // is not listening.
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no local HTTP server");
        port_ = ntohs(address.sin_port);
        // The serving thread starts only after port_ is set.
        thread_ = std::thread([this] { Serve(); });
    }
    // Closing the listener makes the blocked accept fail, so Serve returns and join can finish.
    // stop_ covers the moment between two connections.
    ~LocalHttpServer() {
        stop_ = true;
        closesocket(listener_);
        thread_.join();
        WSACleanup();
    }
    // The host can be changed so tests can also use "localhost" with the same port and path.
    std::wstring Address(const std::wstring& host = L"127.0.0.1") const {
        return L"http://" + host + L":" + std::to_wstring(port_) + L"/updates/feed.txt?channel=stable";
    }
    int Requests() const { return requests_; }

private:
    // Only the request headers are read, up to the blank line or until recv fails. The request
    // counts either way, and the same response follows.
    void Serve() {
        while (!stop_) {
            const SOCKET client = accept(listener_, nullptr, nullptr);
            if (client == INVALID_SOCKET) return;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const int n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            ++requests_;
            // The response goes out in pieces of at most 64 KiB until it is all sent or send
            // fails.
            for (std::size_t sent = 0; sent < response_.size();) {
                const int n = send(client, response_.data() + sent,
                                   static_cast<int>(std::min<std::size_t>(response_.size() - sent, 1 << 16)), 0);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            // Shutting down the send side marks the end of the response before the socket is
            // closed.
            shutdown(client, SD_SEND);
            closesocket(client);
        }
    }

    std::string response_;
    SOCKET listener_ = INVALID_SOCKET;
    std::uint16_t port_ = 0;
    // stop_ and requests_ are shared between the test thread and the serving thread, so both are
    // atomic.
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

// Content-Length always matches the body, so the client can tell how large the body is.
std::string Ok(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

// The limit is 4 MiB. A body of exactly the limit is accepted, and the last progress report is its
// full size.
TEST(DownloadWin32Test, LimitAndStatus) {
    TempDir dir;
    const std::filesystem::path target = dir / "feed.download";
    const std::uint64_t limit = 4 * 1024 * 1024;

    LocalHttpServer full(Ok(std::string(limit, 'x')));
    std::uint64_t progress = 0;
    DownloadWithWinHttp(full.Address(), target, limit, [&progress](std::uint64_t total) { progress = total; });
    EXPECT_EQ(std::filesystem::file_size(target), limit);
    EXPECT_EQ(progress, limit);

    // One byte over the limit fails. The "localhost" spelling is accepted for plain HTTP too, and
    // the file left by the previous download is gone afterwards.
    LocalHttpServer large(Ok(std::string(limit + 1, 'x')));
    EXPECT_EQ(Failure([&] { DownloadWithWinHttp(large.Address(L"localhost"), target, limit, [](std::uint64_t) {}); }),
              L"The download of " + large.Address(L"localhost") + L" is larger than the feed allows.");
    EXPECT_FALSE(std::filesystem::exists(target));

    // A 404 fails with the status in the message and leaves no file.
    LocalHttpServer missing("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(Failure([&] { DownloadWithWinHttp(missing.Address(), target, limit, [](std::uint64_t) {}); }),
              L"The update server returned HTTP 404 for " + missing.Address());
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(DownloadWin32Test, AddressChecksComeFirst) {
    TempDir dir;
    LocalHttpServer server(Ok("never"));
    const std::wstring plain = L"http://example.net/feed.txt";
    // Plain HTTP to a host other than the local one is refused.
    EXPECT_EQ(Failure([&] { DownloadWithWinHttp(plain, dir / "f", 10, [](std::uint64_t) {}); }),
              L"Update addresses must use HTTPS: " + plain);
    // Text that is not a URL is refused, and neither failure leaves a file.
    EXPECT_EQ(Failure([&] { DownloadWithWinHttp(L"not an address", dir / "f", 10, [](std::uint64_t) {}); }),
              L"The update address is not a valid URL: not an address");
    EXPECT_EQ(server.Requests(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "f"));
}

// Builds the address on the numeric loopback host with the port of the chosen test server.
std::wstring HttpsAddress(LocalWebServer server, const std::wstring& path) {
    return L"https://127.0.0.1:" + std::to_wstring(LocalWebEndpoint(server).port) + path;
}

TEST(DownloadWin32Test, HttpsHoldsTheLimitTheWholeBodyAndTheCertificateCheck) {
    TempDir dir;
    const std::filesystem::path target = dir / "feed.download";
    const std::uint64_t limit = 4 * 1024 * 1024;

    const std::wstring full = HttpsAddress(LocalWebServer::kHttps, L"/updates/feed.txt");
    DownloadWithWinHttp(full, target, limit, [](std::uint64_t) {});
    EXPECT_EQ(quarrix::test::ReadFile(target), std::string(limit, 'x'));

    const std::wstring large = HttpsAddress(LocalWebServer::kHttps, L"/updates/large.txt");
    // A body larger than the limit is refused.
    EXPECT_EQ(Failure([&] { DownloadWithWinHttp(large, target, limit, [](std::uint64_t) {}); }),
              L"The download of " + large + L" is larger than the feed allows.");
    EXPECT_FALSE(std::filesystem::exists(target));

    const std::wstring cut = HttpsAddress(LocalWebServer::kHttps, L"/updates/cut.txt");
    // A body shorter than its declared length is reported with both byte counts.
    EXPECT_EQ(Failure([&] { DownloadWithWinHttp(cut, target, limit, [](std::uint64_t) {}); }),
              L"The download of " + cut + L" was interrupted: the server sent 1000 of 4096 bytes.");
    EXPECT_FALSE(std::filesystem::exists(target));

    const std::wstring untrusted = HttpsAddress(LocalWebServer::kUntrustedHttps, L"/updates/feed.txt");
    const std::wstring refused = Failure([&] { DownloadWithWinHttp(untrusted, target, limit, [](std::uint64_t) {}); });
    // Only the message prefix is fixed. A certificate that is not trusted must fail the download
    // and leave no file.
    EXPECT_EQ(refused.rfind(L"Could not download " + untrusted + L": ", 0), 0u) << refused;
    EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace ge::update
