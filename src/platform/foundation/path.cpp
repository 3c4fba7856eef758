/*
 * Splits and joins slash-separated paths purely as text, without touching the file system. The
 * helpers first drop trailing slashes, so "a/b/" is treated like "a/b". childPath runs a name
 * through checkExternalName and joins it to the folder only when no problem comes back.
 */
#include "platform/foundation/path.h"

namespace platform {

namespace {

// Stops at one character, so "/" and "///" both come out as the root "/" and not as an empty path.
std::string_view trimmedTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

// Position of the extension's dot in the last component, or npos.
size_t extensionDot(std::string_view path) {
    path = trimmedTrailingSlashes(path);
    size_t componentStart = path.rfind('/');
    componentStart = componentStart == std::string_view::npos ? 0 : componentStart + 1;
    size_t dot = path.rfind('.');
    // A dot at or before the component's start is a hidden name's or a folder's: in "a.b/c" the
    // dot is at 1 and the component starts at 4, so there is no extension. A final dot, as in
    // "file.", does not count either.
    if (dot == std::string_view::npos || dot <= componentStart || dot + 1 == path.size())
        return std::string_view::npos;
    return dot;
}

} // namespace

std::string appendingPathComponent(std::string_view path, std::string_view component) {
    while (!component.empty() && component.front() == '/')
        component.remove_prefix(1);
    std::string result(trimmedTrailingSlashes(path));
    // An empty folder gives a relative result: "" and "/b" make "b".
    if (result.empty())
        return std::string(component);
    // Only the root still ends in a slash here; adding another would give "//b".
    if (result.back() != '/')
        result += '/';
    result += component;
    return result;
}

std::string lastPathComponent(std::string_view path) {
    path = trimmedTrailingSlashes(path);
    if (path == "/")
        return "/";
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string deletingLastPathComponent(std::string_view path) {
    path = trimmedTrailingSlashes(path);
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return "";
    // The slash is the root itself, so "/a" gives "/" where cutting before it would leave nothing.
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

std::string pathExtension(std::string_view path) {
    size_t dot = extensionDot(path);
    if (dot == std::string_view::npos)
        return "";
    // The dot's index also fits the trimmed path, since trimming only cuts the end.
    return std::string(trimmedTrailingSlashes(path).substr(dot + 1));
}

std::string deletingPathExtension(std::string_view path) {
    size_t dot = extensionDot(path);
    path = trimmedTrailingSlashes(path);
    return std::string(dot == std::string_view::npos ? path : path.substr(0, dot));
}

std::string appendingPathExtension(std::string_view path, std::string_view extension) {
    std::string result(trimmedTrailingSlashes(path));
    if (!extension.empty()) {
        result += '.';
        result += extension;
    }
    return result;
}

std::optional<std::string> checkExternalName(std::string_view name,
                                             const std::regex* expectedForm) {
    if (name.empty())
        return "the name is empty";
    if (name.find('\0') != std::string_view::npos)
        return "the name contains a NUL character";
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos)
        return "the name contains a path separator";
    // Two dots anywhere are refused, so "a..b" fails as well as "..".
    if (name == "." || name.find("..") != std::string_view::npos)
        return "the name contains '..' or is '.'";
    if (expectedForm && !std::regex_match(name.begin(), name.end(), *expectedForm))
        return "the name is not of the expected form";
    return std::nullopt;
}

CheckedPath childPath(std::string_view folder, std::string_view name,
                      const std::regex* expectedForm) {
    if (auto problem = checkExternalName(name, expectedForm)) {
        // Cuts the name at its first NUL, so the message holds none; without one, npos keeps the
        // whole name.
        std::string shown(name.substr(0, name.find('\0')));
        return {"", "refused name '" + shown + "': " + *problem};
    }
    // The name is non-empty and has no slash by now, so exactly one component is added.
    return {appendingPathComponent(folder, name), ""};
}

} // namespace platform
