// A folder of the test's own, removed with everything in it when the test ends.
//
//   ledrix::test::TemporaryFolder folder;
//   std::string file = folder.path("Home_20130105.back");
#pragma once

#include <string>
#include <string_view>

namespace ledrix::test {

class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string path(std::string_view name) const;

private:
    std::string path_;
};

} // namespace ledrix::test
