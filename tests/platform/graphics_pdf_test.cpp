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

std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

int countOf(const std::string& haystack, const std::string& needle) {
    int count = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1))
        ++count;
    return count;
}

TEST(GraphicsPdf, WritesPagesOfLetterSizeByDefault) {
    const std::string path = (std::filesystem::path(testing::TempDir()) / "report.pdf").string();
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
    pdf->beginPage({0, 0, 300, 200});
    pdf->context()->fillRect({10, 10, 10, 10});
    EXPECT_EQ(pdf->pageCount(), 2);
    ASSERT_TRUE(pdf->close(&error)) << error;
    EXPECT_EQ(pdf->context(), nullptr);

    const std::string bytes = contentsOf(path);
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    EXPECT_EQ(countOf(bytes, "/Type /Page\n") + countOf(bytes, "/Type /Page "), 2);
    EXPECT_NE(bytes.find("/MediaBox [ 0 0 612 792 ]"), std::string::npos);
    EXPECT_NE(bytes.find("/MediaBox [ 0 0 300 200 ]"), std::string::npos);
    // Text is embedded as text in the font set's face.
    EXPECT_NE(bytes.find("LiberationSans"), std::string::npos);
}

TEST(GraphicsPdf, FailsCleanlyWhenTheFileCannotBeWritten) {
    std::string error;
    auto pdf = PdfDocument::create("/nonexistent-folder/report.pdf", PdfDocument::kLetter, &error);
    EXPECT_EQ(pdf, nullptr);
    EXPECT_NE(error.find("/nonexistent-folder/report.pdf"), std::string::npos);
}

TEST(GraphicsPdf, InMemoryDocumentGetsAtLeastOnePage) {
    auto pdf = PdfDocument::createInMemory();
    ASSERT_TRUE(pdf->close());
    EXPECT_EQ(pdf->pageCount(), 1);
    const std::string bytes(pdf->data().begin(), pdf->data().end());
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    EXPECT_TRUE(pdf->close()); // closing twice is harmless
}

} // namespace
} // namespace platform
