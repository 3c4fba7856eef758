// Atomic replacement of a small file, shared by the property-list writer, the user defaults and
// the keychain: the bytes go to a temporary file in the same folder (readable by the user only),
// are flushed to disk and renamed over the target, so a reader or a crash sees the old file or the
// new one, never a mix.
//
//   detail::replaceFileAtomically(path, bytes); // throws std::system_error
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace platform::detail {

void replaceFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

} // namespace platform::detail
