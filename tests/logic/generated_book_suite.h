// A test suite whose tests share one generated book, made once for the suite in the shape that
// `Shape` gives and removed after its last test.
#pragma once

#include "book_generator.h"

#include "support/platform_fixture.h"
#include "support/temporary_folder.h"

namespace ledrix::testing {

template <bench::BookShape (*Shape)()>
class GeneratedBookSuite : public ledrix::test::PlatformTest {
protected:
    static void SetUpTestSuite() {
        folder_ = new ledrix::test::TemporaryFolder;
        book_ = new bench::GeneratedBook(bench::generateBook(folder_->path("profile"), Shape()));
    }
    static void TearDownTestSuite() {
        delete book_;
        delete folder_;
        book_ = nullptr;
        folder_ = nullptr;
    }

    static const bench::GeneratedBook& book() { return *book_; }

private:
    static inline ledrix::test::TemporaryFolder* folder_ = nullptr;
    static inline bench::GeneratedBook* book_ = nullptr;
};

} // namespace ledrix::testing
