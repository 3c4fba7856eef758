// Feeds arbitrary bytes to the decoding of a profile record from the cloud container: decoding
// must either give a profile whose key passed the checks and whose password verifier (when it
// has one) is within the accepted cost, or refuse with ArchiveError; never crash, hang or leak.
#include "store/password_verifier.h"
#include "store/record_keys.h"
#include "store/user_account.h"

#include "platform/foundation/keyed_unarchiver.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::once_flag registered;
    std::call_once(registered, [] { ledrix::registerUserAccountArchiveClass(); });
    platform::ArchiveLimits limits;
    limits.propertyList.maxBytes = 1 << 20;
    try {
        auto profile = platform::KeyedUnarchiver::unarchivedObject({data, size}, {"UserAccount"},
                                                                   "Data", limits)
                           .recordAs<ledrix::UserAccount>();
        if (!profile) {
            return 0;
        }
        if (!ledrix::isAcceptableRecordKey(profile->primaryKey())) {
            std::abort(); // a key that the checks refuse got through
        }
        const auto& verifier = profile->passwordVerifier();
        if (verifier && (verifier->iterations() > ledrix::PasswordVerifier::kMaximumIterations ||
                         verifier->hash().size() != ledrix::PasswordVerifier::kHashLength)) {
            std::abort(); // a verifier out of range was accepted
        }
        if (auto path = profile->accountPath();
            path && !ledrix::isPathSafeKey(profile->primaryKey())) {
            std::abort(); // a crafted key became a path
        }
    } catch (const platform::ArchiveError&) {
    }
    return 0;
}
