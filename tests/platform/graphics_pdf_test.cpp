// PDF documents: pages of the default and given sizes, drawing through the same context calls,
// and clean failure when the file cannot be written.
#include "platform/graphics/pdf_document.h"

#include "platform/graphics/graphics_context.h"
#include "platform/graphics/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

// Exercises PdfDocument from creation through drawing to close, both on disk and in memory, and
// checks the finished bytes by searching them as one string. A document has a drawing context only
// after beginPage and until close, so the tests that draw begin a page first. Problems with the
// path show up as a null result from create, with a message, while a failed write shows up as
// false from close. The files live under the test temp directory.
std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Each search resumes one character after the last match, so overlapping matches count separately:
// "aa" occurs twice in "aaa".
int countOf(const std::string& haystack, const std::string& needle) {
    int count = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1))
        ++count;
    return count;
}

TEST(GraphicsPdf, WritesPagesOfLetterSizeByDefault) {
    const std::string path = (std::filesystem::path(::testing::TempDir()) / "report.pdf").string();
    std::string error;
    auto pdf = PdfDocument::create(path, PdfDocument::kLetter, &error);
    ASSERT_NE(pdf, nullptr) << error;
    EXPECT_EQ(pdf->context(), nullptr);
    pdf->beginPage();
    ASSERT_NE(pdf->context(), nullptr);
    EXPECT_EQ(pdf->context()->size(), (Size{612, 792}));
    pdf->context()->drawAtPoint("Jan 1, 2013 - Dec 31, 2013", {30, 30},
                                *Font::fontWithName("HelveticaNeue", 10));
    pdf->context()->fillEllipseInRect({30, 60, 256, 256});
    // An explicit rectangle replaces the default size, which gives the second page the 300 by 200
    // MediaBox searched for below.
    pdf->beginPage({0, 0, 300, 200});
    pdf->context()->fillRect({10, 10, 10, 10});
    EXPECT_EQ(pdf->pageCount(), 2);
    ASSERT_TRUE(pdf->close(&error)) << error;
    EXPECT_EQ(pdf->context(), nullptr);

    const std::string bytes = contentsOf(path);
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    // The newline or space after the name keeps the page tree's "/Type /Pages" entry out of the
    // count, leaving one match for each page.
    EXPECT_EQ(countOf(bytes, "/Type /Page\n") + countOf(bytes, "/Type /Page "), 2);
    EXPECT_NE(bytes.find("/MediaBox [ 0 0 612 792 ]"), std::string::npos);
    EXPECT_NE(bytes.find("/MediaBox [ 0 0 300 200 ]"), std::string::npos);
    // Text is embedded as text in the font set's face.
    EXPECT_NE(bytes.find("LiberationSans"), std::string::npos);
}

TEST(GraphicsPdf, FailsCleanlyWhenTheFileCannotBeCreated) {
    struct Case {
        const char* name;
        std::string path;
        const char* problem;
    };
    // The temp directory path normally ends in a separator, so "/tmp/" has an empty file name,
    // while its parent_path, "/tmp", names a folder that exists.
    const Case cases[] = {
        {"missing folder", "/nonexistent-folder/report.pdf", "its folder does not exist"},
        {"a folder in the way", ::testing::TempDir(), "no file name"},
        {"a folder of the name", std::filesystem::path(::testing::TempDir()).parent_path().string(),
         "a folder of that name exists"},
        {"empty", "", "no file name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(PdfDocument::create(c.path, PdfDocument::kLetter, &error), nullptr);
        EXPECT_NE(error.find("cannot create the PDF document '" + c.path + "': " + c.problem),
                  std::string::npos)
            << error;
    }
}

TEST(GraphicsPdf, AFailedWriteIsReportedAtClose) {
    // The profile folder vanishes (and a file takes its name) while the report is drawn.
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / "graphics-pdf-vanishing";
    // The folder must exist at first, because create refuses a path whose folder is missing and
    // the failure has to come later, at close.
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "LedrixExport.pdf").string();
    std::string error;
    auto pdf = PdfDocument::create(path, PdfDocument::kLetter, &error);
    ASSERT_NE(pdf, nullptr) << error;
    pdf->beginPage();
    pdf->context()->fillRect({0, 0, 100, 100});
    // The regular file put in the folder's place means the path can be neither opened nor have its
    // folder made again. Its stream is closed by the inner scope before close runs.
    std::filesystem::remove_all(folder);
    { std::ofstream blocker(folder); }
    EXPECT_FALSE(pdf->close(&error));
    EXPECT_NE(error.find("cannot write the PDF document '" + path + "'"), std::string::npos)
        << error;
    EXPECT_FALSE(pdf->close()); // asking again gives the same answer
    // By now this name belongs to the single blocking file, so a plain remove is enough.
    std::filesystem::remove(folder);
}

TEST(GraphicsPdf, TheOldFileIsReplacedOnlyWhenTheNewOneIsComplete) {
    const std::string path =
        (std::filesystem::path(::testing::TempDir()) / "graphics-replaced.pdf").string();
    {
        // The enclosing scope closes the stream, so the old text is on disk before the document is
        // created.
        std::ofstream old(path);
        old << "old report";
    }
    auto pdf = PdfDocument::create(path);
    ASSERT_NE(pdf, nullptr);
    pdf->beginPage();
    pdf->context()->fillRect({0, 0, 100, 100});
    EXPECT_EQ(contentsOf(path), "old report"); // nothing written while pages are drawn
    ASSERT_TRUE(pdf->close());
    EXPECT_EQ(contentsOf(path).substr(0, 5), "%PDF-");
    std::filesystem::remove(path);
}

TEST(GraphicsPdf, InMemoryDocumentGetsAtLeastOnePage) {
    auto pdf = PdfDocument::createInMemory();
    // No page was begun, so the one counted next comes from close itself.
    ASSERT_TRUE(pdf->close());
    EXPECT_EQ(pdf->pageCount(), 1);
    const std::string bytes(pdf->data().begin(), pdf->data().end());
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    EXPECT_TRUE(pdf->close()); // closing twice is harmless
}

} // namespace
} // namespace platform
