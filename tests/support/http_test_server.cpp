/*
 * Runs a small web server on the loopback address for one test. The constructor prepares TLS,
 * binds and listens, then starts a thread that gives each accepted socket a thread of its own.
 * That thread reads one request, asks the handler for a reply, records the request, then answers
 * or waits for the server to stop. mutex_ guards the recorded requests and the list of connection
 * threads, and the destructor stops accepting before it wakes and joins those threads.
 */
#include "support/http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <stdexcept>

namespace ledrix::test {

// Defined here, so the header needs no OpenSSL type. SSL_CTX_free accepts null, so this can be
// destroyed before a context is set.
struct HttpTestServer::Tls {
    SSL_CTX* context = nullptr;
    ~Tls() { SSL_CTX_free(context); }
};

namespace {

// A self-signed certificate for 127.0.0.1 that is its own authority.
void makeCertificate(SSL_CTX* context, const std::string& authorityPath) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    if (!key || !certificate)
        throw std::runtime_error("cannot make the test server's key");
    // The stored number counts from zero: 2 means version 3, the first that allows extensions.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Valid from an hour ago, which tolerates a slightly slower clock, until 24 hours from now.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Ledrix test server"), -1, -1,
                               0);
    X509_set_issuer_name(certificate, name);
    X509V3_CTX extensions;
    X509V3_set_ctx_nodb(&extensions);
    // The certificate is its own issuer and subject here. Its public key must already be set,
    // because the "hash" key identifier below is computed from it.
    X509V3_set_ctx(&extensions, certificate, certificate, nullptr, nullptr, 0);
    for (auto [id, value] : {std::pair{NID_basic_constraints, "critical,CA:TRUE"},
                             std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                             std::pair{NID_key_usage, "critical,digitalSignature,keyCertSign"},
                             std::pair{NID_subject_key_identifier, "hash"}}) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &extensions, id, value);
        // X509_add_ext stores a copy, so the extension is still ours to free; -1 appends it.
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }
    // Signing comes last because the signature covers all the fields and extensions set above.
    X509_sign(certificate, key, EVP_sha256());
    // The context takes its own references to both objects, so the local ones are released at the
    // end.
    if (SSL_CTX_use_certificate(context, certificate) != 1 ||
        SSL_CTX_use_PrivateKey(context, key) != 1)
        throw std::runtime_error("cannot use the test server's certificate");
    std::FILE* file = std::fopen(authorityPath.c_str(), "w");
    if (!file)
        throw std::runtime_error("cannot write " + authorityPath);
    PEM_write_X509(file, certificate);
    std::fclose(file);
    X509_free(certificate);
    EVP_PKEY_free(key);
}

// Reads and writes over a plain socket or a TLS session.
struct Connection {
    int socket;
    SSL* tls = nullptr;

    // With or without TLS, a result of zero or less means that no more data can be had.
    long read(char* buffer, int size) {
        return tls ? SSL_read(tls, buffer, size) : ::recv(socket, buffer, size, 0);
    }
    // One call may take only part of the data, so the loop goes on from what was sent. If the
    // client has gone, the rest is dropped silently.
    void write(const std::string& data) {
        size_t sent = 0;
        while (sent < data.size()) {
            long n = tls ? SSL_write(tls, data.data() + sent, static_cast<int>(data.size() - sent))
                         : ::send(socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += static_cast<size_t>(n);
        }
    }
};

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Fills the request from one connection, and returns false if the client closes before the headers
// or the announced body are complete.
bool readRequest(Connection& connection, HttpTestServer::Request& request) {
    std::string data;
    char buffer[4096];
    size_t headerEnd;
    // The whole text is searched after each read, so a blank line split between two reads is still
    // found.
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
        long n = connection.read(buffer, sizeof buffer);
        if (n <= 0)
            return false;
        data.append(buffer, static_cast<size_t>(n));
    }
    size_t lineEnd = data.find("\r\n");
    std::string requestLine = data.substr(0, lineEnd);
    size_t firstSpace = requestLine.find(' ');
    size_t secondSpace = requestLine.find(' ', firstSpace + 1);
    request.method = requestLine.substr(0, firstSpace);
    // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so 10 - 3 - 1 = 6 characters are
    // taken: "/a?b=1".
    request.path = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    // headerEnd is also where the last header line ends, so each search for a line end succeeds.
    // Without headers, the start is already past headerEnd and the loop is skipped.
    for (size_t at = lineEnd + 2; at < headerEnd;) {
        size_t end = data.find("\r\n", at);
        std::string line = data.substr(at, end - at);
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            size_t valueStart = line.find_first_not_of(' ', colon + 1);
            // A repeated header keeps its last value.
            request.headers[lowerCase(line.substr(0, colon))] =
                valueStart == std::string::npos ? "" : line.substr(valueStart);
        }
        at = end + 2;
    }
    // Without a Content-Length header the length stays 0, and the body is just what arrived along
    // with the headers.
    size_t length = 0;
    if (auto found = request.headers.find("content-length"); found != request.headers.end())
        length = std::stoul(found->second);
    // The last read may have brought the start of the body too; the 4 skips the blank line's
    // "\r\n\r\n".
    request.body = data.substr(headerEnd + 4);
    while (request.body.size() < length) {
        long n = connection.read(buffer, sizeof buffer);
        if (n <= 0)
            return false;
        request.body.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

} // namespace

HttpTestServer::HttpTestServer(Scheme scheme, Handler handler)
    : scheme_(scheme), handler_(std::move(handler)) {
    if (scheme_ == Scheme::Https) {
        tls_ = std::make_unique<Tls>();
        tls_->context = SSL_CTX_new(TLS_server_method());
        makeCertificate(tls_->context, authorityPath());
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, so servers running side by side don't collide;
    // getsockname() then tells which one it was.
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("cannot start the test server on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    // Started last, since the thread uses the listener and the TLS context. Clients can connect as
    // soon as the constructor returns, because the socket is already listening.
    acceptor_ = std::thread([this] { acceptConnections(); });
}

HttpTestServer::~HttpTestServer() {
    {
        // The flag changes under the lock so that a hanging reply can't test it, find it false and
        // then miss the wake-up below.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ::shutdown(listener_, SHUT_RDWR); // wakes accept()
    // Once the acceptor has ended, no thread can be added to connections_.
    acceptor_.join();
    // The threads are moved out and joined without the lock, because they need it themselves to
    // record a request or to leave the wait.
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    stopped_.notify_all();
    for (auto& connection : connections)
        connection.join();
    ::close(listener_);
}

std::string HttpTestServer::url(const std::string& path) const {
    return std::string(scheme_ == Scheme::Https ? "https" : "http") +
           "://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<HttpTestServer::Request> HttpTestServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void HttpTestServer::acceptConnections() {
    while (!stopping_) {
        int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // The destructor's shutdown() makes accept4() fail, which ends the loop.
        if (socket < 0)
            return;
        std::lock_guard lock(mutex_);
        connections_.emplace_back([this, socket] { serve(socket); });
    }
}

void HttpTestServer::serve(int socket) {
    // A client that hangs up early (one refusing the certificate) must not end the test program.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // Blocks the signal for this thread only. The plain socket has MSG_NOSIGNAL, but OpenSSL's own
    // writes don't, and with the signal blocked they return an error instead.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    Connection connection{socket};
    if (tls_) {
        connection.tls = SSL_new(tls_->context);
        SSL_set_fd(connection.tls, socket);
        if (SSL_accept(connection.tls) != 1) { // e.g. the client refused the certificate
            ERR_clear_error();
            SSL_free(connection.tls);
            ::close(socket);
            return;
        }
    }
    Request request;
    if (readRequest(connection, request)) {
        // Called without the lock, so a handler may call requests(), which doesn't yet hold this
        // request. Handlers of several connections can run at the same time.
        Reply reply = handler_(request);
        {
            std::unique_lock lock(mutex_);
            // Recorded before the reply is written, so a client that has its answer finds the
            // request in requests().
            requests_.push_back(request);
            // The wait releases the mutex, so other connections are still served while this one
            // hangs.
            if (reply.hang)
                stopped_.wait(lock, [this] { return stopping_.load(); });
        }
        if (!reply.hang) {
            // Each connection carries a single exchange. The length is taken from the body: "USD
            // 1.0" gives Content-Length: 7.
            std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Reply\r\n" +
                               "Content-Length: " + std::to_string(reply.body.size()) +
                               "\r\nConnection: close\r\n";
            for (const auto& [name, value] : reply.headers)
                head += name + ": " + value + "\r\n";
            connection.write(head + "\r\n" + reply.body);
        }
    }
    if (connection.tls) {
        // Tells the client that the TLS stream ends here, so the end isn't taken for a cut
        // connection.
        SSL_shutdown(connection.tls);
        SSL_free(connection.tls);
    }
    ::close(socket);
}

} // namespace ledrix::test
