// HTTP and HTTPS requests against a server of the test's own on 127.0.0.1.
#include "platform/foundation/http_client.h"

#include "platform/foundation/queue.h"

#include "support/http_test_server.h"
#include "support/platform_fixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using ledrix::test::HttpTestServer;
using platform::HttpClient;
using platform::HttpError;
using platform::HttpRequest;
using platform::HttpResponse;

// Answers requests by exact path first and by method second, so that HttpClient can be tried over
// real loopback connections. A POST is echoed only on a path that has no answer of its own, and
// whatever is left gets the rates text. The asynchronous tests send with the fixture's recording
// completion, run the loop until idle and then read the response and error it stored. The next
// completion overwrites both, so each answer is checked before another request goes out.
HttpTestServer::Reply rates(const HttpTestServer::Request& request) {
    if (request.path == "/missing")
        return {404, "no such page"};
    if (request.path == "/big")
        return {200, std::string(5000, 'x')};
    if (request.path == "/slow")
        return {.hang = true};
    if (request.path == "/to-file")
        return {302, "", {{"Location", "file:///etc/passwd"}}};
    if (request.path == "/moved")
        return {301, "", {{"Location", "/rates"}}};
    // Header names are looked up in lower case, and at() throws when the type is missing, so a
    // POST to this server has to carry a Content-Type.
    if (request.method == "POST")
        return {201, "got " + request.body, {{"X-Echo-Type", request.headers.at("content-type")}}};
    return {200, "USD 1.0\nEUR 0.75", {{"Content-Type", "text/plain"}}};
}

class HttpClientTest : public ledrix::test::PlatformTest {
protected:
    HttpClient client;
    // Counted and not just flagged, so that a completion called twice shows up too.
    int completions = 0;
    bool completedOnMain = false;
    HttpResponse response;
    // Empty whenever the server answered, even with a 404; set only when no usable answer came.
    std::optional<HttpError> error;

    // The lambda keeps a pointer to the fixture, so requests must finish before the test ends. It
    // stores both values each time, which clears an earlier error after a success.
    HttpClient::Completion record() {
        return [this](const HttpResponse& answer, const std::optional<HttpError>& failure) {
            ++completions;
            completedOnMain = platform::Queue::isMainThread();
            response = answer;
            error = failure;
        };
    }
    std::string body() const { return std::string(platform::stringView(response.body)); }
};

TEST_F(HttpClientTest, GetAndPostDeliverStatusHeadersAndBodyOnTheMainQueue) {
    HttpTestServer server(HttpTestServer::Scheme::Http, rates);
    client.get(server.url("/scripts/ledrix/get_rates.php?currency=USD"), record());
    EXPECT_EQ(completions, 0); // never before the run loop delivers it
    runUntilIdle();
    ASSERT_EQ(completions, 1);
    EXPECT_TRUE(completedOnMain);
    ASSERT_FALSE(error) << error->message;
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(body(), "USD 1.0\nEUR 0.75");
    // Header names match whatever their case.
    EXPECT_EQ(response.header("content-TYPE"), "text/plain");
    // The query must reach the server as it was written.
    EXPECT_EQ(server.requests().at(0).path, "/scripts/ledrix/get_rates.php?currency=USD");

    client.post(server.url("/ofx"), platform::bytesFromString("<OFX>"), "application/x-ofx",
                record());
    runUntilIdle();
    ASSERT_FALSE(error) << error->message;
    EXPECT_EQ(response.statusCode, 201);
    EXPECT_EQ(body(), "got <OFX>");
    EXPECT_EQ(response.header("x-echo-type"), "application/x-ofx");

    client.get(server.url("/moved"), record()); // redirects within http(s) are followed
    runUntilIdle();
    ASSERT_FALSE(error) << error->message;
    EXPECT_EQ(body(), "USD 1.0\nEUR 0.75");

    client.get(server.url("/missing"), record()); // an answer, not a failure
    runUntilIdle();
    EXPECT_FALSE(error);
    EXPECT_EQ(response.statusCode, 404);
}

TEST_F(HttpClientTest, SelfSignedServerIsRefusedUnlessItsAuthorityIsTrusted) {
    HttpTestServer server(HttpTestServer::Scheme::Https, rates);
    client.get(server.url("/rates"), record());
    runUntilIdle();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, HttpError::Kind::SecureConnection) << error->message;
    // Once the certificate is refused, nothing of the answer may be handed on.
    EXPECT_TRUE(response.body.empty());

    // Applies to this client, which is new for each test, so the trust does not carry over to
    // others.
    client.setAdditionalCertificateAuthority(server.authorityPath());
    client.get(server.url("/rates"), record());
    runUntilIdle();
    ASSERT_FALSE(error) << error->message;
    EXPECT_EQ(body(), "USD 1.0\nEUR 0.75");

    // The authority vouches for 127.0.0.1 only: the host name is checked as well.
    client.get("https://localhost:" + std::to_string(server.port()) + "/rates", record());
    runUntilIdle();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, HttpError::Kind::SecureConnection) << error->message;
}

TEST_F(HttpClientTest, FailuresAreReportedByKind) {
    HttpTestServer server(HttpTestServer::Scheme::Http, rates);
    int closedPort;
    {
        // Finds a port where nobody listens. The port is left at zero, so the system picks a free
        // one at bind, getsockname reads it back, and the socket closes without ever listening.
        int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
        closedPort = ntohs(address.sin_port);
        ::close(probe);
    }
    struct Case {
        const char* name;
        HttpRequest request;
        HttpError::Kind kind;
    };
    // Each request breaks one rule: a 0.3 second limit against a server that never answers, for
    // example, or a cap of 1000 bytes against a body of 5000.
    const Case cases[] = {
        {"time-out", {.url = server.url("/slow"), .timeout = 0.3}, HttpError::Kind::TimedOut},
        {"body over the cap",
         {.url = server.url("/big"), .maxBodySize = 1000},
         HttpError::Kind::BodyTooLarge},
        {"nobody listening",
         {.url = "http://127.0.0.1:" + std::to_string(closedPort) + "/"},
         HttpError::Kind::CannotConnect},
        {"not http", {.url = "file:///etc/passwd"}, HttpError::Kind::BadRequest},
        {"redirect to a file", {.url = server.url("/to-file")}, HttpError::Kind::BadRequest},
        {"http on an https-only request",
         {.url = server.url("/"), .httpsOnly = true},
         HttpError::Kind::BadRequest},
        {"other method", {.url = server.url("/"), .method = "DELETE"}, HttpError::Kind::BadRequest},
    };
    // The cases share one client, so each one also shows that the failure before it did no lasting
    // harm.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client.send(c.request, record());
        runUntilIdle();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind, c.kind) << error->message;
    }
    // The error is still the last case's, so the DELETE case has to stay at the end of the table.
    EXPECT_NE(error->message.find("DELETE"), std::string::npos);
    // One completion for each of the seven cases.
    EXPECT_EQ(completions, 7);
}

TEST_F(HttpClientTest, HttpsOnlyRequestsFollowNoRedirectToHttp) {
    // Declared before the HTTPS server, whose handler refers to it, and therefore destroyed after
    // it.
    HttpTestServer plain(HttpTestServer::Scheme::Http, rates);
    HttpTestServer server(HttpTestServer::Scheme::Https, [&](const HttpTestServer::Request&) {
        return HttpTestServer::Reply{302, "", {{"Location", plain.url("/rates")}}};
    });
    // Without this trust the certificate would fail first and the redirect would never be reached.
    client.setAdditionalCertificateAuthority(server.authorityPath());
    client.send({.url = server.url("/moved"), .httpsOnly = true}, record());
    runUntilIdle();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, HttpError::Kind::BadRequest) << error->message;
    // The redirect is refused before anything is sent, not after the plain server has answered.
    EXPECT_TRUE(plain.requests().empty());
    client.send({.url = server.url("/moved")}, record()); // an ordinary request follows it
    runUntilIdle();
    EXPECT_FALSE(error);
    EXPECT_EQ(plain.requests().size(), 1u);
}

TEST_F(HttpClientTest, SynchronousRequestAnswersOnTheCallingQueue) {
    HttpTestServer server(HttpTestServer::Scheme::Https, rates);
    client.setAdditionalCertificateAuthority(server.authorityPath());
    HttpClient::Result result;
    // Starts as true, so the check below fails if the block never ran.
    std::atomic<bool> onMain{true};
    platform::Queue::global().async([&] {
        result = client.sendSynchronously({.url = server.url("/ofx"),
                                           .method = "POST",
                                           .headers = {{"Content-Type", "application/x-ofx"}},
                                           .body = platform::bytesFromString("<OFX/>")});
        onMain = platform::Queue::isMainThread();
    });
    // The block writes to locals by reference, so it has to be finished before they are read or go
    // out of scope.
    runUntilIdle();
    EXPECT_FALSE(onMain);
    ASSERT_FALSE(result.error) << result.error->message;
    EXPECT_EQ(result.response.statusCode, 201);
    EXPECT_EQ(std::string(platform::stringView(result.response.body)), "got <OFX/>");

    expectProgrammingErrors(); // on the main thread it still works, but is reported
    // The authority is still trusted from above, so it is the hanging path and not the certificate
    // that decides the result.
    result = client.sendSynchronously({.url = server.url("/slow"), .timeout = 0.2});
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind, HttpError::Kind::TimedOut);
    EXPECT_EQ(programmingErrors().size(), 1u);
}

TEST_F(HttpClientTest, CancelledRequestCompletesWithCancelled) {
    HttpTestServer server(HttpTestServer::Scheme::Http, rates);
    // Thirty seconds is far longer than cancelling takes, so a time-out cannot be what ends the
    // request.
    auto task = client.send({.url = server.url("/slow"), .timeout = 30}, record());
    // Cancelled before the loop has run; the completion must still come, and through the loop like
    // any other.
    task->cancel();
    runUntilIdle();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, HttpError::Kind::Cancelled);
}

} // namespace
