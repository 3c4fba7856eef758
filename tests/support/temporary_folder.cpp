/*
 * Creates a uniquely named directory and deletes it with its contents on destruction.
 */
#include "support/temporary_folder.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace ledrix::test {

TemporaryFolder::TemporaryFolder() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp() replaces the X's in place, so afterwards the
    // pattern is the real path.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ledrix-test-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder from " + pattern);
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TemporaryFolder::path(std::string_view name) const {
    return path_ + "/" + std::string(name);
}

} // namespace ledrix::test
