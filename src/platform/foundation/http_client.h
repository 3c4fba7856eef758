// HTTP(S) requests on libcurl, answered on the main queue.
//
// A request runs on a thread of its own; its completion (status code, headers, body, or an error)
// is queued to the main queue, where the system's delegates expect it. TLS always verifies the
// peer's certificate and host name; setAdditionalCertificateAuthority() adds one more trusted
// authority to the system's (a setting, used by tests that run their own HTTPS server). Every
// request has a connect time-out and a total time-out, and a cap on the body it will take; a
// request marked httpsOnly never speaks plain http, not even after a redirect.
//
//   platform::HttpRequest request{.url = "https://rates.example.com/get_rates.php?currency=USD"};
//   auto task = platform::HttpClient::shared().send(request,
//       [](const platform::HttpResponse& response, const std::optional<platform::HttpError>& error)
//       {
//           if (error) return showFailure(error->message);
//           parse(response.body);
//       });
//
// While a request is in flight, runUntilIdle() in tests waits for it (RunLoop::BusyToken).
#pragma once

#include "platform/foundation/bytes.h"
#include "platform/foundation/clock.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string url;
    std::string method = "GET"; // "GET" or "POST"
    HttpHeaders headers{};
    Bytes body{}; // sent with POST
    TimeInterval connectTimeout = 30;
    TimeInterval timeout = 60; // the whole exchange
    std::size_t maxBodySize = 32 * 1024 * 1024;
    // Only https, for the address and every redirect (a bank's server); otherwise http and
    // https.
    bool httpsOnly = false;
};

struct HttpResponse {
    long statusCode = 0;
    HttpHeaders headers; // names in lower case
    Bytes body;

    // The first header of that name (case-insensitive), if any.
    std::optional<std::string> header(std::string_view name) const;
};

struct HttpError {
    enum class Kind {
        TimedOut,
        CannotConnect,    // no route, refused, unknown host
        SecureConnection, // TLS failed: untrusted certificate, wrong host name
        BodyTooLarge,
        Cancelled,
        BadRequest, // unsupported address or method
        Other,
    };
    Kind kind = Kind::Other;
    std::string message;
};

class HttpTask {
public:
    // The completion still arrives, with a Cancelled error, so callers can settle their state.
    void cancel() { cancelled_.store(true, std::memory_order_release); }
    bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> cancelled_{false};
};

class HttpClient {
public:
    using Completion =
        std::function<void(const HttpResponse& response, const std::optional<HttpError>& error)>;

    static HttpClient& shared();

    std::shared_ptr<HttpTask> send(HttpRequest request, Completion completion);

    struct Result {
        HttpResponse response;
        std::optional<HttpError> error;
    };
    // Runs the request on the calling thread and returns its answer: for work that already runs
    // on a queue of its own (a bank download on its operation queue). Never on the main thread,
    // which would freeze the screen for as long as the time-out.
    Result sendSynchronously(HttpRequest request);
    std::shared_ptr<HttpTask> get(const std::string& url, Completion completion);
    std::shared_ptr<HttpTask> post(const std::string& url, Bytes body,
                                   const std::string& contentType, Completion completion);

    // A PEM file of one more certificate authority to trust besides the system's; empty for
    // none.
    void setAdditionalCertificateAuthority(std::string pemPath);
    std::string additionalCertificateAuthority() const;

    HttpClient() = default;

private:
    mutable std::mutex mutex_;
    std::string additionalAuthority_;
};

} // namespace platform
