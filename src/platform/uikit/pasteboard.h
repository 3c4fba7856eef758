// The pasteboard: the text that copy and cut put aside and paste takes back. One general
// pasteboard serves the program, as on the phone; it lives only while the program runs.
//
//   platform::Pasteboard::generalPasteboard().setString("12.50");
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace platform {

class Pasteboard {
public:
    static Pasteboard& generalPasteboard();

    std::optional<std::string> string() const;
    void setString(std::optional<std::string> text);

private:
    mutable std::mutex mutex_;
    std::optional<std::string> string_;
};

} // namespace platform
