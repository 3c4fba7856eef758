// FileReader: reads a file line by line in small chunks, so that the kind of a large statement
// file can be learnt from its first lines without loading it. The import file list sniffs each
// statement file with it before the OFX client kit reads the file whole.
//
//   auto reader = FileReader::initWithFilePath(path);          // null when it cannot be opened
//   std::size_t kind = reader->containString({"<STMTTRNRS>", "<CCSTMTTRNRS>"});
//   if (kind == FileReader::kNotFound) ...
//
// A line is the bytes up to and including the delimiter ("\n" unless set otherwise), or the rest
// of the file; the next line starts right after it. The reader reads `chunkSize` bytes (10 unless
// set otherwise) at a time out of a window of a few kilobytes of the file, so sniffing reads little
// more than the lines up to the marker.
//
// Mended: a line that is not valid UTF-8 used to end the search for markers as "not found", so a
// Windows-1252 statement with an accented name before its statement marker showed no facts. The
// markers are ASCII, so containString looks for them in the line's bytes whatever its encoding;
// readLine still gives none for such a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ledrix {

// Where a byte sequence first occurs in a buffer.
struct ByteRange {
    static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);
    std::size_t location = kNotFound;
    std::size_t length = 0;
};

// The first occurrence of `searched` in `data` (location kNotFound when there is none, also for
// an empty `searched`), with the length of `searched`.
ByteRange rangeOfDataFR(std::string_view data, std::string_view searched);

class FileReader {
public:
    static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

    // A reader at the start of the file, or null when the file cannot be opened.
    static std::unique_ptr<FileReader> initWithFilePath(const std::string& path);

    // The next line with its delimiter, as UTF-8 text; none at the end of the file and for a line
    // that is not valid UTF-8 (the reader has passed it all the same).
    std::optional<std::string> readLine();
    // The next line without white space and line breaks at both ends.
    std::optional<std::string> readTrimmedLine();
    // The index of the first of the texts found in a line, line by line from the reader's
    // position, trying the texts of each line in list order; kNotFound when no line holds any of
    // them or the list is empty.
    std::size_t containString(const std::vector<std::string>& texts);

    const std::string& filePath() const { return filePath_; }
    const std::string& lineDelimiter() const { return lineDelimiter_; }
    void setLineDelimiter(std::string delimiter) { lineDelimiter_ = std::move(delimiter); }
    std::uint32_t chunkSize() const { return chunkSize_; }
    void setChunkSize(std::uint32_t size) { chunkSize_ = size == 0 ? 1 : size; }
    std::uint64_t currentOffset() const { return currentOffset_; }
    std::uint64_t totalFileLength() const { return totalFileLength_; }

private:
    FileReader() = default;
    static constexpr std::size_t kWindowBytes = 4096;

    // The next line's bytes, whatever their encoding; none at the end of the file.
    std::optional<std::string> readLineBytes();
    // Appends up to `size` bytes of the file from `offset`; the number appended.
    std::size_t readChunk(std::uint64_t offset, std::size_t size, std::string& out);

    std::string filePath_;
    std::ifstream fileHandle_;
    std::uint64_t currentOffset_ = 0;
    std::uint64_t totalFileLength_ = 0;
    std::string lineDelimiter_ = "\n";
    std::uint32_t chunkSize_ = 10;
    std::string window_;
    std::uint64_t windowStart_ = 0;
};

} // namespace ledrix
