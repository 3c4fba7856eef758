// Reading a whole statement file without a server: the account it chooses and the error a file
// the kit cannot read reports.
#include "bank/ofx_statement_loader.h"
#include "logic/books_test_support.h"
#include "store/balance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ledrix::testing {
namespace {

std::string corpusPath(const std::string& name) {
    return (std::filesystem::path(LEDRIX_STATEMENT_CORPUS_DIR) / name).string();
}

class OfxStatementLoaderTest : public BooksTest {};

TEST_F(OfxStatementLoaderTest, TheStatementsAccountIsChosenByItsOfxAccountId) {
    auto proposed = addAccount("Cash", 0);
    auto owner = addAccount("Checking", 0);
    owner->ofx().accountId = "123456789";
    ASSERT_TRUE(balances->editObject(owner));

    OfxStatementLoader loader;
    DirectConnectError error;
    EXPECT_EQ(loader.loadTransactionsFromFile(corpusPath("sgml_without_closing_tags.ofx"), &error),
              owner);
    EXPECT_TRUE(error.domain.empty());
    ASSERT_TRUE(loader.statement());
    EXPECT_EQ(loader.statement()->txCount(), 3);

    // A card statement keeps the proposed account; a file of no known kind is not read.
    const auto chosen = loader.loadTransactionsFromFile(corpusPath("card_statement.ofx"), &error);
    EXPECT_TRUE(chosen);
    EXPECT_NE(chosen, owner);
    EXPECT_EQ(loader.statement()->kind(), InEBankStatementKind::creditCard);
    EXPECT_EQ(loader.loadTransactionsFromFile(corpusPath("lower_case_tags.ofx"), &error), chosen);
    EXPECT_FALSE(loader.statement());
    EXPECT_TRUE(error.domain.empty());
    EXPECT_FALSE(loader.loaded());
}

TEST_F(OfxStatementLoaderTest, AnUnreadableFileReportsTheKitsError) {
    addAccount("Cash", 0);
    OfxStatementLoader loader;
    DirectConnectError error;
    const std::string path = corpusPath("failed_sign_on.ofx");
    EXPECT_TRUE(loader.loadTransactionsFromFile(path, &error));
    EXPECT_EQ(error.domain, "OFX_From_File");
    EXPECT_EQ(error.code, 15500);
    EXPECT_NE(error.localizedDescription.find("OFX server error (15500):"), std::string::npos);
    EXPECT_EQ(error.userInfo["filePath"], path);

    // A marker without an OFX document: code 0, the kit's reason.
    const std::string broken = folder.path("broken.ofx");
    std::ofstream(broken) << "<STMTTRNRS>\nnothing else\n";
    DirectConnectError unreadable;
    loader.loadTransactionsFromFile(broken, &unreadable);
    EXPECT_EQ(unreadable.domain, "OFX_From_File");
    EXPECT_EQ(unreadable.code, 0);
    EXPECT_NE(unreadable.localizedDescription.find("no OFX element"), std::string::npos);
}

} // namespace
} // namespace ledrix::testing
