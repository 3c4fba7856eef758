/*
 * Reads a file forward, one delimited line at a time, and searches lines for marker texts.
 * readLineBytes does the work for the public readers: it collects small chunks from readChunk
 * until rangeOfDataFR finds the delimiter, then sets currentOffset_ just behind it. readChunk
 * serves those chunks from a buffered window that slides along with the offset. All readers share
 * that one offset, so calls to them can be mixed and each goes on where the last one stopped.
 */
#include "bank/file_reader.h"

#include "logic/rules/utf8_text.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace ledrix {

ByteRange rangeOfDataFR(std::string_view data, std::string_view searched) {
    ByteRange range;
    range.length = searched.size();
    // std::string_view::find would report an empty text at position 0. Answering "not found" means
    // that an empty delimiter makes the rest of the file one line.
    if (searched.empty())
        return range;
    const std::size_t found = data.find(searched);
    if (found != std::string_view::npos)
        range.location = found;
    return range;
}

std::unique_ptr<FileReader> FileReader::initWithFilePath(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return nullptr;
    const auto length = std::filesystem::file_size(path, error);
    if (error)
        return nullptr;
    std::unique_ptr<FileReader> reader(new FileReader());
    reader->fileHandle_.open(path, std::ios::binary);
    if (!reader->fileHandle_)
        return nullptr;
    reader->filePath_ = path;
    reader->totalFileLength_ = length;
    return reader;
}

std::size_t FileReader::readChunk(std::uint64_t offset, std::size_t size, std::string& out) {
    // Chunks come out of a window of the file, read a few kilobytes at a time, so that a chunk of
    // 10 bytes costs no system call of its own.
    if (offset < windowStart_ || offset + size > windowStart_ + window_.size()) {
        // Keeps the unread tail and appends to it, since the stream already stands at the window's
        // end. With the window at 0 to 4096, a request for 10 bytes at 4090 drops 4090 bytes,
        // keeps 6 and reads on from 4096.
        if (offset >= windowStart_ && offset < windowStart_ + window_.size()) {
            window_.erase(0, static_cast<std::size_t>(offset - windowStart_));
        } else {
            window_.clear();
            // A read that met the end of the file leaves the stream in a failed state, in which
            // seekg would do nothing.
            fileHandle_.clear();
            fileHandle_.seekg(static_cast<std::streamoff>(offset));
        }
        windowStart_ = offset;
        const std::size_t kept = window_.size();
        window_.resize(kept + kWindowBytes);
        fileHandle_.read(window_.data() + kept, static_cast<std::streamsize>(kWindowBytes));
        window_.resize(kept + static_cast<std::size_t>(fileHandle_.gcount()));
    }
    const std::size_t at = static_cast<std::size_t>(offset - windowStart_);
    const std::size_t got = std::min(size, window_.size() - std::min(at, window_.size()));
    out.append(window_, at, got);
    return got;
}

std::optional<std::string> FileReader::readLineBytes() {
    if (currentOffset_ >= totalFileLength_)
        return std::nullopt;
    std::string line;
    while (currentOffset_ < totalFileLength_) {
        const std::size_t before = line.size();
        const std::size_t got = readChunk(currentOffset_, chunkSize_, line);
        if (got == 0)
            break;
        // A delimiter of several bytes may start in the bytes already collected.
        const std::size_t overlap =
            std::min(before, lineDelimiter_.empty() ? 0 : lineDelimiter_.size() - 1);
        const ByteRange delimiter =
            rangeOfDataFR(std::string_view(line).substr(before - overlap), lineDelimiter_);
        if (delimiter.location != ByteRange::kNotFound) {
            // With the delimiter "\r\n" and a first chunk of 10 bytes ending in "\r", the second
            // search starts at byte 9 and matches there. The line is cut to 9 + 0 + 2 = 11 bytes
            // and the offset moves on by 1; the rest of the chunk is read again for the next line.
            line.resize(before - overlap + delimiter.location + delimiter.length);
            currentOffset_ += line.size() - before;
            break;
        }
        currentOffset_ += got;
    }
    return line;
}

std::optional<std::string> FileReader::readLine() {
    std::optional<std::string> line = readLineBytes();
    if (line && !utf8::isValid(*line))
        return std::nullopt;
    return line;
}

std::optional<std::string> FileReader::readTrimmedLine() {
    std::optional<std::string> line = readLine();
    if (!line)
        return line;
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    std::size_t start = 0, end = line->size();
    while (start < end && isSpace((*line)[start]))
        ++start;
    while (end > start && isSpace((*line)[end - 1]))
        --end;
    return line->substr(start, end - start);
}

std::size_t FileReader::containString(const std::vector<std::string>& texts) {
    if (texts.empty())
        return kNotFound;
    while (std::optional<std::string> line = readLineBytes()) {
        // For a line that holds several of the texts, the lowest index wins, wherever they stand
        // in it. After a match the reader stands behind that line.
        for (std::size_t index = 0; index < texts.size(); ++index) {
            if (texts[index].size() > line->size())
                continue;
            if (rangeOfDataFR(*line, texts[index]).location != ByteRange::kNotFound)
                return index;
        }
    }
    return kNotFound;
}

} // namespace ledrix
