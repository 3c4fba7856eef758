#include "support/build_paths.h"

#include <map>
#include <mutex>
#include <string>

namespace ledrix::test {
namespace {

// Each path is made once and kept, so that callers may hold its text for the whole run.
const char* joined(const char* root, const char* relative) {
    static std::mutex lock;
    static std::map<std::string, std::string> paths;
    std::string key = std::string(root) + '/' + relative;
    std::lock_guard guard(lock);
    return paths.try_emplace(key, key).first->second.c_str();
}

} // namespace

const char* sourcePath(const char* relative) {
    return joined(LEDRIX_SOURCE_ROOT, relative);
}

const char* buildPath(const char* relative) {
    return joined(LEDRIX_BUILD_ROOT, relative);
}

} // namespace ledrix::test
