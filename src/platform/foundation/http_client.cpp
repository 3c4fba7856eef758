// Design notes:
//  1. One thread per request, detached; it holds a RunLoop::BusyToken until the completion has
//     been queued to the main queue, so tests never miss an answer and never wait forever.
//  2. Peer and host verification are set on every handle and never switched off; the extra
//     authority is added to the OpenSSL store that libcurl has already filled with the system's.
//  3. Only http and https are followed, also on redirects; only https for an httpsOnly request.
#include "platform/foundation/http_client.h"

#include "platform/foundation/programming_error.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/run_loop.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

namespace platform {

namespace {

// A longer chain of redirects ends in CURLE_TOO_MANY_REDIRECTS, which errorFor reports as Other.
constexpr long kMaxRedirects = 5;

// libcurl's global set-up has to come before the first handle; the function-local static runs it
// once, even when several threads send their first request together.
void initializeCurlOnce() {
    static const bool initialized = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == 0; }();
    (void)initialized;
}

std::string lowerCase(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for the negative values a
    // plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// What one request needs while libcurl runs. The callbacks below get a pointer to it as their
// context, so it must keep its address until perform returns: send holds it in a shared_ptr,
// sendSynchronously on its stack.
struct Transfer {
    HttpRequest request;
    std::string authority;
    std::shared_ptr<HttpTask> task;
    HttpResponse response;
    // Lets errorFor tell a write error caused by our own cap from another write error.
    bool bodyTooLarge = false;
    // Filled by libcurl with a detailed message; while it is empty, errorFor falls back to the
    // general text for the code.
    char errorText[CURL_ERROR_SIZE] = {};
};

// Takes the next piece of the body. The size is checked before appending, so the body stays within
// maxBodySize: with a cap of 10 and 8 bytes held, a piece of 2 is taken and a piece of 3 ends the
// transfer.
size_t receiveBody(char* data, size_t size, size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    size_t bytes = size * count;
    if (transfer.response.body.size() + bytes > transfer.request.maxBodySize) {
        transfer.bodyTooLarge = true;
        return 0; // makes libcurl stop with a write error
    }
    transfer.response.body.insert(transfer.response.body.end(), data, data + bytes);
    return bytes;
}

// Gets one header line at a time, the status line and the closing blank line included; lines
// without a colon are not stored. "Content-Type: text/html" is kept as "content-type" and
// "text/html", and a repeated name gives a second entry.
size_t receiveHeader(char* data, size_t size, size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    std::string line(data, size * count);
    if (line.starts_with("HTTP/")) // a new response (after a redirect): forget the old headers
        transfer.response.headers.clear();
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string value = line.substr(colon + 1);
        auto notSpace = [](unsigned char c) { return !std::isspace(c); };
        value.erase(value.begin(), std::find_if(value.begin(), value.end(), notSpace));
        // The reverse search stops at the last character that is not a space, and base() points
        // just behind it, so the line's CR LF is cut off too.
        value.erase(std::find_if(value.rbegin(), value.rend(), notSpace).base(), value.end());
        transfer.response.headers.emplace_back(lowerCase(line.substr(0, colon)), value);
    }
    return size * count;
}

// libcurl calls this regularly during a transfer, so a cancel() from another thread is noticed
// here; a non-zero answer ends the transfer with CURLE_ABORTED_BY_CALLBACK.
int checkCancelled(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(context)->task->isCancelled() ? 1 : 0;
}

// Runs while libcurl prepares a TLS connection. An error returned here fails the connection, so an
// unreadable authority file is reported and not passed over.
CURLcode addAuthority(CURL*, void* sslContext, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    std::FILE* file = std::fopen(transfer.authority.c_str(), "r");
    if (!file)
        return CURLE_SSL_CACERT_BADFILE;
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    int added = 0;
    // The file may hold several certificates; reading stops at the first null, at the end or at a
    // block that does not parse. The store takes its own reference, so ours is released each time
    // round.
    while (X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr)) {
        added += X509_STORE_add_cert(store, certificate);
        X509_free(certificate);
    }
    std::fclose(file);
    return added > 0 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

HttpError errorFor(CURLcode code, const Transfer& transfer) {
    std::string detail = transfer.errorText[0] ? transfer.errorText : curl_easy_strerror(code);
    std::string about = " (" + transfer.request.method + " " + transfer.request.url + ")";
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return {HttpError::Kind::TimedOut, "The request timed out: " + detail + about};
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return {HttpError::Kind::CannotConnect,
                "Could not connect to the server: " + detail + about};
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
        return {HttpError::Kind::SecureConnection,
                "A secure connection to the server could not be made: " + detail + about};
    case CURLE_ABORTED_BY_CALLBACK:
        return {HttpError::Kind::Cancelled, "The request was cancelled" + about};
    // The size cap shows up in two ways: CURLE_FILESIZE_EXCEEDED when libcurl itself finds the
    // file too large, or a write error when receiveBody refuses a piece. A write error without the
    // flag falls through to Other.
    case CURLE_WRITE_ERROR:
    case CURLE_FILESIZE_EXCEEDED:
        if (transfer.bodyTooLarge || code == CURLE_FILESIZE_EXCEEDED)
            return {HttpError::Kind::BodyTooLarge,
                    "The answer is larger than " + std::to_string(transfer.request.maxBodySize) +
                        " bytes" + about};
        break;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return {HttpError::Kind::BadRequest, "The address cannot be requested: " + detail + about};
    default:
        break;
    }
    return {HttpError::Kind::Other, "The request failed: " + detail + about};
}

// At least 1, because libcurl does not take 0 as a very short limit: for the total time it means
// no time-out. 30 seconds give 30000; 0 or a negative value gives 1.
long milliseconds(TimeInterval seconds) {
    return std::max(1L, static_cast<long>(seconds * 1000));
}

// Runs one request to its end on the calling thread, for both send and sendSynchronously. An empty
// result means the exchange succeeded, not that the server agreed: a 404 is no error here, so
// callers must look at statusCode.
std::optional<HttpError> perform(Transfer& transfer) {
    // A peer that closes early must give an error here, not end the program; the signal goes to
    // the writing thread, so blocking it on this one is enough (request threads are our own; a
    // synchronous caller's queue thread is the pool's).
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    const HttpRequest& request = transfer.request;
    if (request.method != "GET" && request.method != "POST")
        return HttpError{HttpError::Kind::BadRequest, "Unsupported method " + request.method};
    CURL* curl = curl_easy_init();
    if (!curl)
        return HttpError{HttpError::Kind::Other, "Cannot start a request"};
    // libcurl does not copy this list, so it is freed only after the transfer has ended.
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers)
        headers = curl_slist_append(headers, (name + ": " + value).c_str());

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    const char* protocols = request.httpsOnly ? "https" : "http,https";
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    // Keeps libcurl from using signals for its time-outs, which would not work with requests on
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Proxies from the environment are honoured, but never for this machine itself.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!transfer.authority.empty()) {
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, addAuthority);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &transfer);
    }
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(request.connectTimeout));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, milliseconds(request.timeout));
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodySize));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receiveBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, receiveHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkCancelled);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // Progress calls are off by default; without this line checkCancelled would not run.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, transfer.errorText);
    if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl keeps this pointer without copying the bytes, so the body must stay unchanged in
        // the transfer until the end. The size is given separately because a body may contain zero
        // bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
    }

    // A task cancelled before its thread got this far opens no connection.
    CURLcode code =
        transfer.task->isCancelled() ? CURLE_ABORTED_BY_CALLBACK : curl_easy_perform(curl);
    // Must come before the clean-up that frees the handle. It is read after a failure as well; the
    // status is 0 when no response arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.response.statusCode);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (code == CURLE_OK)
        return std::nullopt;
    return errorFor(code, transfer);
}

} // namespace

// Stored names are already in lower case, so only the wanted name has to be converted.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
    std::string wanted = lowerCase(std::string(name));
    for (const auto& [headerName, value] : headers)
        if (headerName == wanted)
            return value;
    return std::nullopt;
}

HttpClient& HttpClient::shared() {
    static HttpClient* client = new HttpClient; // request threads may outlive main()
    return *client;
}

void HttpClient::setAdditionalCertificateAuthority(std::string pemPath) {
    std::lock_guard lock(mutex_);
    additionalAuthority_ = std::move(pemPath);
}

std::string HttpClient::additionalCertificateAuthority() const {
    std::lock_guard lock(mutex_);
    return additionalAuthority_;
}

std::shared_ptr<HttpTask> HttpClient::send(HttpRequest request, Completion completion) {
    initializeCurlOnce();
    auto task = std::make_shared<HttpTask>();
    auto transfer = std::make_shared<Transfer>();
    transfer->request = std::move(request);
    // Copied when the request is sent: a later change of the setting affects later requests only.
    transfer->authority = additionalCertificateAuthority();
    transfer->task = task;
    // Taken before the thread starts, so there is no moment at which the request exists but the
    // run loop looks idle. The shared_ptr lets the thread give it up at a chosen point.
    auto busy = std::make_shared<RunLoop::BusyToken>();
    std::thread([transfer, busy, completion = std::move(completion)]() mutable {
        std::optional<HttpError> error = perform(*transfer);
        // Catches a cancel() that came after libcurl's last progress call, when the transfer
        // itself still succeeded.
        if (!error && transfer->task->isCancelled())
            error = HttpError{HttpError::Kind::Cancelled, "The request was cancelled"};
        // The captured transfer keeps the response alive until the completion has run on the main
        // queue.
        Queue::main().async([transfer, error, completion = std::move(completion)] {
            completion(transfer->response, error);
        });
        busy.reset(); // only now: the answer is on the main queue
    }).detach();
    return task;
}

// The task made here is not handed out, so nobody can cancel this request; the time-outs are what
// ends a stalled one.
HttpClient::Result HttpClient::sendSynchronously(HttpRequest request) {
    if (Queue::isMainThread())
        reportProgrammingError("HttpClient::sendSynchronously called on the main thread");
    initializeCurlOnce();
    Transfer transfer;
    transfer.request = std::move(request);
    transfer.authority = additionalCertificateAuthority();
    transfer.task = std::make_shared<HttpTask>();
    RunLoop::BusyToken busy;
    std::optional<HttpError> error = perform(transfer);
    return {std::move(transfer.response), std::move(error)};
}

std::shared_ptr<HttpTask> HttpClient::get(const std::string& url, Completion completion) {
    return send(HttpRequest{.url = url}, std::move(completion));
}

std::shared_ptr<HttpTask> HttpClient::post(const std::string& url, Bytes body,
                                           const std::string& contentType, Completion completion) {
    HttpRequest request{.url = url,
                        .method = "POST",
                        .headers = {{"Content-Type", contentType}},
                        .body = std::move(body)};
    return send(std::move(request), std::move(completion));
}

} // namespace platform
