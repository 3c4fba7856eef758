#include "support/platform_fixture.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/http_client.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/reachability.h"
#include "platform/foundation/run_loop.h"
#include "platform/services/audio_session.h"
#include "platform/services/cloud_container.h"
#include "platform/services/ubiquitous_key_value_store.h"

#include <filesystem>

namespace ledrix::test {

void resetPlatformRuntime() {
    platform::RunLoop::main().resetForTesting();
    platform::NotificationCenter::defaultCenter().resetForTesting();
    platform::Clock::useVirtualClock(kTestStartDate);
    // Tests never depend on the machine's network; they talk to their own server on 127.0.0.1.
    platform::Reachability::setOverride(true);
    platform::HttpClient::shared().setAdditionalCertificateAuthority("");
    platform::Bundle::mainBundle().setLanguage("en");
    // Never the user's real books: each test starts with an empty documents folder of the
    // process's own, made on first use.
    auto& files = platform::FileManager::defaultManager();
    std::string documents = files.temporaryDirectory() + "/Documents";
    std::error_code ignored;
    std::filesystem::remove_all(documents, ignored);
    files.setDocumentsDirectory(documents);
    // The device's cloud folder and key-value store are read anew from the settings.
    platform::UbiquitousKeyValueStore::resetDefaultStore();
    platform::CloudContainer::resetDefaultContainer();
    // No sound device unless a test installs generated ones.
    platform::AudioSession::sharedInstance().resetForTesting();
}

void PlatformTest::SetUp() {
    previousHandler_ = platform::setProgrammingErrorHandler([this](const std::string& message) {
        bool expected;
        {
            std::lock_guard lock(errorsMutex_);
            errors_.push_back(message);
            expected = programmingErrorsExpected_;
        }
        if (!expected)
            ADD_FAILURE() << "platform programming error: " << message;
    });
}

void PlatformTest::TearDown() {
    platform::RunLoop::main().runUntilIdle();
    platform::setProgrammingErrorHandler(previousHandler_);
}

void PlatformTest::runUntilIdle() {
    platform::RunLoop::main().runUntilIdle();
}

void PlatformTest::advance(platform::TimeInterval seconds) {
    platform::RunLoop::main().advance(seconds);
}

std::vector<std::string> PlatformTest::programmingErrors() {
    std::lock_guard lock(errorsMutex_);
    return errors_;
}

} // namespace ledrix::test
