// Base64 (the standard alphabet with padding), for binary values carried in text: attachments in
// mails, data in XML property lists.
//
//   std::string text = platform::base64Encode(bytes);
//   std::optional<platform::Bytes> back = platform::base64Decode(text); // nothing when damaged
#pragma once

#include "platform/foundation/bytes.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

std::string base64Encode(std::span<const std::uint8_t> data);
// Line breaks and other white space are skipped; any other character outside the alphabet, a
// wrong length or misplaced padding makes the text damaged.
std::optional<Bytes> base64Decode(std::string_view text);

} // namespace platform
