// The line reader of statement sniffing: lines across chunk boundaries, both line break forms,
// line breaks at the edges of a chunk, the last line, empty and unreadable files, and the marker
// search with its mended handling of lines that are not UTF-8; the byte search below it.
#include "bank/file_reader.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace ledrix {
namespace {

// Feeds exact byte strings to a FileReader and checks what comes back line by line. readerOf
// writes the bytes to a file in the test's temporary folder and opens it, and allLines drains the
// reader until a read gives nothing. Every call of readerOf rewrites the same lines.txt, so a test
// has to be done with one reader before it makes the next. The reader moves forward through its
// file, which is why the tables build a new one for each case. rangeOfDataFR needs no file and is
// tested without the fixture.
class FileReaderTest : public ::testing::Test {
protected:
    // Binary mode keeps \r\n as two bytes on every platform. The unnamed stream is destroyed at
    // the end of its statement, so the bytes are flushed and the file closed before the reader
    // opens it. The result can be null, because EXPECT_TRUE only records the failure; ASSERT_TRUE
    // cannot be used in a function that returns a value.
    std::unique_ptr<FileReader> readerOf(const std::string& bytes) {
        const std::string path = folder.path() + "/lines.txt";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        auto reader = FileReader::initWithFilePath(path);
        EXPECT_TRUE(reader);
        return reader;
    }
    // Stops at the first empty result, which is the end of the file or a line that is not UTF-8.
    // For text of the second kind the list would end early.
    static std::vector<std::string> allLines(FileReader& reader) {
        std::vector<std::string> lines;
        while (auto line = reader.readLine())
            lines.push_back(*line);
        return lines;
    }

    test::TemporaryFolder folder;
};

TEST(ByteSearchTest, FindsTheFirstOccurrence) {
    // Searching "aaab" for "aab" matches two bytes at 0 and fails on the third. The search must
    // then go on from 1, where the match is; going on after the bytes already compared would miss
    // it.
    const struct {
        const char* name;
        std::string_view data;
        std::string_view searched;
        std::size_t location;
    } cases[] = {
        {"at the start", "\nabc", "\n", 0},
        {"in the middle", "abc\ndef\n", "\n", 3},
        {"a broken-off partial match is retried", "aab", "ab", 1},
        {"overlapping start", "aaab", "aab", 1},
        {"absent", "abcdef", "x", ByteRange::kNotFound},
        {"longer than the data", "ab", "abc", ByteRange::kNotFound},
        {"empty searched text", "abc", "", ByteRange::kNotFound},
        {"bytes that are not UTF-8", "\xFC\xFF<X>", "<X>", 2},
    };
    for (const auto& c : cases) {
        const ByteRange range = rangeOfDataFR(c.data, c.searched);
        EXPECT_EQ(range.location, c.location) << c.name;
        // The length is that of the searched text even when the location is kNotFound, so only the
        // location tells whether there was a match.
        EXPECT_EQ(range.length, c.searched.size()) << c.name;
    }
}

TEST_F(FileReaderTest, LinesKeepTheirBreaksAcrossChunks) {
    // The two edge cases fit a chunk of ten bytes: "123456789\n" fills it exactly, and in
    // "0123456789\n" the break is the eleventh byte.
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"LF lines longer than a chunk",
         "first line here\nsecond line, longer still\nx\n",
         {"first line here\n", "second line, longer still\n", "x\n"}},
        {"CRLF lines",
         "OFXHEADER:100\r\nDATA:OFXSGML\r\n",
         {"OFXHEADER:100\r\n", "DATA:OFXSGML\r\n"}},
        {"break as the last byte of the first chunk", "123456789\nabc\n", {"123456789\n", "abc\n"}},
        {"break as the first byte of the second chunk", "0123456789\nabc", {"0123456789\n", "abc"}},
        {"empty lines", "\n\na\n", {"\n", "\n", "a\n"}},
        {"last line without a break is returned whole",
         "a\nthe last line without break",
         {"a\n", "the last line without break"}},
    };
    for (const auto& c : cases) {
        auto reader = readerOf(c.bytes);
        ASSERT_TRUE(reader) << c.name;
        EXPECT_EQ(allLines(*reader), c.lines) << c.name;
        // The offset counts the breaks too, so after the last line it equals the file's size.
        EXPECT_EQ(reader->currentOffset(), c.bytes.size()) << c.name;
        EXPECT_FALSE(reader->readLine()) << c.name << ": nothing after the end";
    }
}

TEST_F(FileReaderTest, EmptyMissingAndFolderPaths) {
    auto empty = readerOf("");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->readLine());
    EXPECT_EQ(empty->containString({"<STMTTRNRS>"}), FileReader::kNotFound);
    EXPECT_FALSE(FileReader::initWithFilePath(folder.path() + "/missing.ofx"));
    // The folder exists, so this path fails for another reason than the missing one, yet both give
    // a null reader.
    EXPECT_FALSE(FileReader::initWithFilePath(folder.path()));
}

TEST_F(FileReaderTest, TrimmedLinesAndOtherDelimiters) {
    auto reader = readerOf("  <OFX>  \r\n\tvalue\t\n");
    EXPECT_EQ(reader->readTrimmedLine(), "<OFX>");
    EXPECT_EQ(reader->readTrimmedLine(), "value");
    EXPECT_FALSE(reader->readTrimmedLine());

    // A delimiter of two bytes split over two chunks is still found.
    auto crlf = readerOf("123456789\r\nabc\r\n");
    // The \r is the tenth byte and the \n the eleventh. A search that looked at each chunk of ten
    // alone would see only half of the delimiter.
    crlf->setLineDelimiter("\r\n");
    EXPECT_EQ(allLines(*crlf), (std::vector<std::string>{"123456789\r\n", "abc\r\n"}));
    auto wide = readerOf("a\nb\nc");
    // With one byte per chunk even a two-byte line such as "a\n" has to be put together from
    // several reads.
    wide->setChunkSize(1);
    EXPECT_EQ(allLines(*wide), (std::vector<std::string>{"a\n", "b\n", "c"}));
}

TEST_F(FileReaderTest, ALineThatIsNotUtf8IsPassedByReadLine) {
    auto reader = readerOf("CAF\xC9 M\xDCLLER\nnext\n");
    // \xC9 followed by a space is not valid UTF-8, so the call returns nothing, but the reader
    // still moves past the line. An empty result therefore does not prove the end of the file.
    EXPECT_FALSE(reader->readLine());
    EXPECT_EQ(reader->readLine(), "next\n");
}

TEST_F(FileReaderTest, MarkersAreFoundInListOrderPerLine) {
    // The result is an index into this list. Lines are taken in file order, and within one line
    // the list order decides: card and bank on separate lines give 1 for the earlier card, while
    // both on one line give 0.
    const std::vector<std::string> markers = {"<STMTTRNRS>", "<CCSTMTTRNRS>", "<INVSTMTTRNRS>"};
    const struct {
        const char* name;
        std::string bytes;
        std::size_t found;
    } cases[] = {
        {"bank", "OFXHEADER:100\n\n<OFX>\n<STMTTRNRS>\n", 0},
        {"card on its own line", "<OFX>\n<CCSTMTTRNRS>\n<STMTTRNRS>\n", 1},
        {"investment", "<OFX>\n<INVSTMTTRNRS>\n", 2},
        {"one line with card first and bank later gives bank",
         "<OFX><CCSTMTTRNRS>x</CCSTMTTRNRS><STMTTRNRS>", 0},
        {"longer markers are skipped on a short line", "<X>\n<CCSTMTTRNRS>\n", 1},
        {"no marker", "<OFX>\n<SIGNONMSGSRSV1>\n</OFX>\n", FileReader::kNotFound},
        {"marker without a line break at the end", "<OFX>\n<INVSTMTTRNRS>", 2},
        // Mended: Windows-1252 bytes before the marker used to end the search.
        {"accented Windows-1252 line before the marker", "<NAME>CAF\xC9\n<CCSTMTTRNRS>\n", 1},
        {"marker on a line that is not UTF-8", "<STMTTRNRS><NAME>M\xDCLLER\n", 0},
    };
    for (const auto& c : cases) {
        auto reader = readerOf(c.bytes);
        EXPECT_EQ(reader->containString(markers), c.found) << c.name;
    }
    EXPECT_EQ(readerOf("<STMTTRNRS>\n")->containString({}), FileReader::kNotFound);
}

TEST_F(FileReaderTest, SniffingStopsAtTheMarkerLine) {
    std::string bytes;
    // Ten lines of 14 bytes and nine of 15 make 275; the marker line adds 12, so markerEnd is 287.
    for (int line = 0; line < 19; ++line)
        bytes += "HEADER LINE " + std::to_string(line) + "\n";
    bytes += "<STMTTRNRS>\n";
    const std::size_t markerEnd = bytes.size();
    bytes += std::string(200000, 'x') + "\n";
    auto reader = readerOf(bytes);
    EXPECT_EQ(reader->containString({"<STMTTRNRS>"}), 0u);
    // The offset stands right behind the marker line, not at the end of a chunk, and the long line
    // after it has not been consumed.
    EXPECT_EQ(reader->currentOffset(), markerEnd);
    EXPECT_EQ(reader->totalFileLength(), bytes.size());
}

} // namespace
} // namespace ledrix
