/*
 * Asks a bank's server for the user's accounts and keeps them as a list. getInfo builds the
 * message set, hands it to the base class's post, which adds the sign-on and sends it, and passes
 * the returned body to readAccountInfo. That method parses the body again and fills accounts_,
 * which the getters read by index. Failures go through fail, so the error text is stored before
 * the exception leaves.
 */
#include "bank/in_ebank_account.h"

namespace ledrix {

std::string InEBankAccount::messageSet() const {
    std::string text = "<SIGNUPMSGSRQV1>\r\n<ACCTINFOTRNRQ>\r\n";
    text += ofxElement("TRNUID", newTransactionUid());
    text += "<ACCTINFORQ>\r\n";
    // With no date set, the request names the start of 1970, already in the request's own pattern.
    // A date that was set goes through ofxDate, which throws when it does not follow the
    // configured pattern.
    text += ofxElement("DTACCTUP", lastUpdate_.empty() ? "19700101000000" : ofxDate(lastUpdate_));
    text += "</ACCTINFORQ>\r\n</ACCTINFOTRNRQ>\r\n</SIGNUPMSGSRQV1>\r\n";
    return text;
}

void InEBankAccount::getInfo() {
    // Emptied before anything can fail, so a failed request does not leave the accounts of an
    // earlier one behind.
    accounts_.clear();
    std::string messages;
    try {
        messages = messageSet();
    } catch (const OfxKitError& failure) {
        fail(0, std::string("cannot send the OFX request: ") + failure.what());
    }
    readAccountInfo(post(messages));
}

void InEBankAccount::readAccountInfo(std::string_view answer) {
    accounts_.clear();
    clearError();
    try {
        const OfxTree tree = OfxTree::read(answer, OfxCodePage::detected);
        const OfxTree::Node ofx = tree.child(tree.document(), "OFX");
        if (ofx == OfxTree::kNoNode)
            fail(0, "the server's answer is not an OFX document");
        // post has checked the sign-on already, but this method can also be called on its own with
        // an answer.
        checkStatus(tree, tree.descendant(ofx, "SONRS"), false);
        const OfxTree::Node wrapper = tree.descendant(ofx, "ACCTINFOTRNRS");
        if (wrapper == OfxTree::kNoNode)
            fail(0, "the server's answer holds no account information");
        checkStatus(tree, wrapper, true);
        const OfxTree::Node response = tree.child(wrapper, "ACCTINFORS");
        for (OfxTree::Node info = tree.firstChild(response); info != OfxTree::kNoNode;
             info = tree.nextSibling(info)) {
            if (tree.name(info) != "ACCTINFO")
                continue;
            // An ACCTINFO with none of the three account kinds is still added, with an empty
            // service type, so an index counts the ACCTINFO elements. When several kinds are
            // present, bank comes before card and card before investment.
            Entry entry;
            entry.description = tree.childText(info, "DESC");
            entry.aggregate = tree.serialized(info);
            if (OfxTree::Node bank = tree.child(info, "BANKACCTINFO"); bank != OfxTree::kNoNode) {
                const OfxTree::Node from = tree.child(bank, "BANKACCTFROM");
                entry.serviceType = "BANKING";
                entry.accountId = tree.childText(from, "ACCTID");
                entry.bankId = tree.childText(from, "BANKID");
                entry.accountType = tree.childText(from, "ACCTTYPE");
            } else if (OfxTree::Node card = tree.child(info, "CCACCTINFO");
                       card != OfxTree::kNoNode) {
                entry.serviceType = "CREDITCARD";
                entry.accountId = tree.childText(tree.child(card, "CCACCTFROM"), "ACCTID");
            } else if (OfxTree::Node investment = tree.child(info, "INVACCTINFO");
                       investment != OfxTree::kNoNode) {
                const OfxTree::Node from = tree.child(investment, "INVACCTFROM");
                entry.serviceType = "INVESTMENT";
                entry.accountId = tree.childText(from, "ACCTID");
                entry.bankId = tree.childText(from, "BROKERID");
                entry.accountType = tree.childText(investment, "INVACCTTYPE");
            }
            accounts_.push_back(std::move(entry));
        }
    } catch (const OfxKitError& failure) {
        accounts_.clear();
        // Exceptions thrown by fail above land here too. Their text is already stored, so the
        // prefix goes just to failures of the tree reader.
        if (lastError().empty())
            fail(0, std::string("cannot read the account information: ") + failure.what());
        throw;
    }
}

} // namespace ledrix
