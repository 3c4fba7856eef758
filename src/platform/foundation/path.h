// Path helpers on plain strings, as the system's code builds its paths ("<documents>/.<key>/
// database.sql"), and the one check every name from outside must pass before it becomes part of
// a path.
//
//   std::string file = platform::appendingPathComponent(folder, "database.sql");
//   platform::pathExtension("Home_20130105.back")           // "back"
//
// Names that come from a peer, a backup, a synced file or a handed-over file go through
// checkExternalName (or childPath, which checks and joins) so that they can never leave the
// folder they are meant for:
//
//   auto path = platform::childPath(profileFolder, nameFromPeer, kAttachmentNameForm);
//   if (!path) return fail(path.error());
#pragma once

#include <optional>
#include <regex>
#include <string>
#include <string_view>

namespace platform {

std::string appendingPathComponent(std::string_view path, std::string_view component);
std::string lastPathComponent(std::string_view path);
std::string deletingLastPathComponent(std::string_view path);
// The text after the last dot of the last component, without the dot; "" when there is none or
// the component is a hidden name with no other dot (".accounts" has none).
std::string pathExtension(std::string_view path);
std::string deletingPathExtension(std::string_view path);
std::string appendingPathExtension(std::string_view path, std::string_view extension);

// Why a name from outside is refused, or nothing when it may be used as one path component:
// not empty, no "/" or "\" (a separator here or on the sending platform), no NUL, no "..", not
// ".", and, when `expectedForm` is given, matching it as a whole.
std::optional<std::string> checkExternalName(std::string_view name,
                                             const std::regex* expectedForm = nullptr);

// `folder`/`name` when the name passes checkExternalName; the refusal otherwise.
struct CheckedPath {
    std::string path;
    std::string refusal; // empty when the path is usable
    explicit operator bool() const { return refusal.empty(); }
    const std::string& error() const { return refusal; }
};
CheckedPath childPath(std::string_view folder, std::string_view name,
                      const std::regex* expectedForm = nullptr);

} // namespace platform
