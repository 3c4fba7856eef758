// A small HTTP and HTTPS server on 127.0.0.1 for tests of the network code. HTTPS uses a
// self-signed certificate for 127.0.0.1 made when the server starts; authorityPath() is its PEM
// file, to be trusted by the client under test.
//
//   ledrix::test::HttpTestServer server(ledrix::test::HttpTestServer::Scheme::Https,
//       [](const auto& request) { return HttpTestServer::Reply{200, "USD 1.0"}; });
//   client.setAdditionalCertificateAuthority(server.authorityPath());
//   client.get(server.url("/scripts/rates"), ...);
//
// A reply with `hang` set never answers (until the server stops), for time-out tests.
#pragma once

#include "support/temporary_folder.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ledrix::test {

class HttpTestServer {
public:
    enum class Scheme { Http, Https };

    struct Request {
        std::string method;
        std::string path;                           // with the query
        std::map<std::string, std::string> headers; // names in lower case
        std::string body{};
    };
    struct Reply {
        int status = 200;
        std::string body{};
        std::map<std::string, std::string> headers{};
        bool hang = false;
    };
    using Handler = std::function<Reply(const Request&)>;

    HttpTestServer(Scheme scheme, Handler handler);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    std::string url(const std::string& path) const;
    int port() const { return port_; }
    std::string authorityPath() const { return folder_.path("authority.pem"); }
    // Requests answered so far.
    std::vector<Request> requests() const;

private:
    struct Tls;
    void acceptConnections();
    void serve(int socket);

    Scheme scheme_;
    Handler handler_;
    TemporaryFolder folder_;
    std::unique_ptr<Tls> tls_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    std::vector<Request> requests_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

} // namespace ledrix::test
