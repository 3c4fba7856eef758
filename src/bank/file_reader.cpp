#include "bank/file_reader.h"

#include "logic/rules/utf8_text.h"

#include <filesystem>
#include <system_error>

namespace ledrix {

ByteRange rangeOfDataFR(std::string_view data, std::string_view searched) {
    ByteRange range;
    range.length = searched.size();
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

std::optional<std::string> FileReader::readLineBytes() {
    if (currentOffset_ >= totalFileLength_)
        return std::nullopt;
    fileHandle_.clear();
    fileHandle_.seekg(static_cast<std::streamoff>(currentOffset_));
    std::string line;
    std::string chunk(chunkSize_, '\0');
    while (currentOffset_ < totalFileLength_) {
        fileHandle_.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<std::size_t>(fileHandle_.gcount());
        if (got == 0)
            break;
        // A delimiter of several bytes may start in the bytes already collected.
        const std::size_t overlap =
            std::min(line.size(), lineDelimiter_.empty() ? 0 : lineDelimiter_.size() - 1);
        const std::size_t before = line.size();
        line.append(chunk.data(), got);
        const ByteRange delimiter =
            rangeOfDataFR(std::string_view(line).substr(before - overlap), lineDelimiter_);
        if (delimiter.location != ByteRange::kNotFound) {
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
