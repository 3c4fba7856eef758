// What the sources of CloudUserAccountSyncLogic share beside the class: whether a path is a file
// itself (a link there is not followed).
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace ledrix {

inline bool profileCloudIsFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error));
}

} // namespace ledrix
