/*
 * Turns the bytes of one OFX document into a flat, index-linked element tree. The read function
 * first gets UTF-8 text from ofxDocumentText, then picks a parser: text that opens with an XML
 * declaration goes to libxml2's streaming reader, and other text, or XML that libxml2 refuses,
 * goes to SgmlTreeBuilder. Both parsers keep a stack of open elements with the document node at
 * its bottom and grow the tree through addNode and setText. The lookups and serialized then follow
 * the stored links without recursion, so input nesting cannot exhaust the call stack.
 */
#include "bank/ofx_tree.h"

#include "exchange/import/ofx_statement_reader.h"
#include "logic/rules/utf8_text.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <mutex>

namespace ledrix {
namespace {

bool isOfxTreeBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Changes only ASCII letters, byte by byte and whatever the locale, so the length stays the same
// and bytes above 0x7F pass through untouched.
std::string ofxHeaderUpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// What the document says of its character set, taken from the part before its first element.
struct DeclaredOfxCharset {
    bool utf8 = false;
    // Stays set even when utf8 is true, because the run-by-run decoding in ofxDocumentText needs a
    // set for the runs that are not valid UTF-8.
    const char* singleByteSet = "windows-1252";
};

// Looks at the first occurrence of the key only, and the key includes its separator. Quotes are
// skipped rather than ending the value, so ENCODING="UTF-8"?> with the stops "?>" gives UTF-8. A
// missing key and an empty value both give an empty string.
std::string ofxHeaderValue(const std::string& head, std::string_view key, std::string_view stops) {
    const std::size_t at = head.find(key);
    if (at == std::string::npos)
        return {};
    std::string value;
    for (std::size_t i = at + key.size(); i < head.size(); ++i) {
        const char c = head[i];
        if (c == '"' || c == '\'')
            continue;
        if (isOfxTreeBlank(c) || stops.find(c) != std::string_view::npos)
            break;
        value += c;
    }
    return value;
}

DeclaredOfxCharset declaredOfxCharset(std::string_view bytes) {
    std::string head =
        ofxHeaderUpperCase(bytes.substr(0, std::min<std::size_t>(bytes.size(), 4096)));
    // Cutting at the root element keeps words in the statement's own texts from being taken for
    // header fields. A "<?OFX ...?>" instruction does not match, since a question mark follows its
    // bracket.
    if (const std::size_t body = head.find("<OFX"); body != std::string::npos)
        head.resize(body);
    DeclaredOfxCharset declared;
    const bool xmlForm = head.find("<?XML") != std::string::npos;
    if (xmlForm) {
        const std::string encoding = ofxHeaderValue(head, "ENCODING=", "?>");
        // XML without an encoding declaration is UTF-8 by the XML standard, so a missing value
        // counts as UTF-8 here. In the SGML header below, a missing value leaves the single-byte
        // default in force.
        declared.utf8 = encoding.empty() || encoding == "UTF-8" || encoding == "UTF8";
        if (encoding.find("8859-1") != std::string::npos || encoding == "LATIN1")
            declared.singleByteSet = "ISO-8859-1";
        return declared;
    }
    const std::string encoding = ofxHeaderValue(head, "ENCODING:", "<");
    const std::string charset = ofxHeaderValue(head, "CHARSET:", "<");
    declared.utf8 = encoding == "UTF-8" || encoding == "UTF8" || charset == "UTF-8";
    if (charset.find("8859-1") != std::string::npos || charset == "LATIN1" || charset == "LATIN-1")
        declared.singleByteSet = "ISO-8859-1";
    return declared;
}

std::string decodedSingleByteRun(std::string_view run, const char* set) {
    // ICU decodes the bytes to UTF-16 first; the result is then written out as UTF-8.
    icu::UnicodeString text(run.data(), static_cast<std::int32_t>(run.size()), set);
    std::string out;
    text.toUTF8String(out);
    return out;
}

// A value as the statement file reader reads it: line breaks and tabs dropped, blank runs as
// one blank, trimmed; entities decoded when the text still holds them; no control character
// but tab.
std::string ofxValueText(std::string_view raw, bool decodeEntities) {
    std::string out;
    bool blankPending = false;
    for (const char c : raw) {
        if (c == '\n' || c == '\r' || c == '\t')
            continue;
        if (c == ' ' || c == '\v' || c == '\f') {
            // A blank is only remembered here and written before the next visible character, which
            // removes leading and trailing blanks without a separate trim. Line breaks vanish
            // without leaving a blank: "AB", break, "CD" gives "ABCD", while "AB ", break, " CD"
            // gives "AB CD".
            blankPending = !out.empty();
            continue;
        }
        if (blankPending)
            out += ' ';
        blankPending = false;
        out += c;
    }
    // Entities are decoded after the blanks are collapsed, so a blank written as a character
    // reference survives. Control characters go last, which also catches those that a reference
    // produced.
    return withoutControlCharacters(decodeEntities ? decodedOfxEntities(std::move(out)) : out);
}

// Elements that never hold other elements: the SGML form may leave them unclosed and empty.
bool isKnownOfxLeaf(std::string_view name) {
    static constexpr std::array<std::string_view, 52> kLeaves = {
        "ACCTID",        "ACCTTYPE",    "AVAILCASH",  "BALAMT",       "BANKID",     "BRANCHID",
        "BROKERID",      "BUYTYPE",     "CHECKNUM",   "CODE",         "COMMISSION", "CORRECTACTION",
        "CORRECTFITID",  "CURDEF",      "CURRATE",    "CURSYM",       "DTASOF",     "DTAVAIL",
        "DTEND",         "DTPOSTED",    "DTSERVER",   "DTSETTLE",     "DTSTART",    "DTTRADE",
        "DTUSER",        "FEES",        "FID",        "FITID",        "INCOMETYPE", "LANGUAGE",
        "MARGINBALANCE", "MEMO",        "MESSAGE",    "NAME",         "ORG",        "PAYEEID",
        "REFNUM",        "SELLTYPE",    "SEVERITY",   "SHORTBALANCE", "SIC",        "SRVRTID",
        "SUBACCTFROM",   "SUBACCTFUND", "SUBACCTSEC", "TOTAL",        "TRNAMT",     "TRNTYPE",
        "TRNUID",        "UNIQUEID",    "UNITPRICE",  "UNITS",
    };
    return std::find(kLeaves.begin(), kLeaves.end(), name) != kLeaves.end();
}

// Builds the tree from tags whose closing partners may be absent. For
// <STMTTRN><TRNAMT>-5.00<NAME>SHOP</STMTTRN>, the NAME tag closes TRNAMT because it has text, so
// the two become siblings, and the last tag closes NAME together with STMTTRN.
class SgmlTreeBuilder {
public:
    SgmlTreeBuilder(OfxTree& tree, std::string_view text) : tree_(tree), text_(text) {
        // The document node is never popped, so top() has an element to return at every step.
        open_.push_back(tree.document());
    }

    void build() {
        std::size_t at = text_.find('<');
        while (at != std::string_view::npos) {
            const std::size_t close = text_.find('>', at);
            if (close == std::string_view::npos)
                break;
            const std::string_view tag = text_.substr(at + 1, close - at - 1);
            std::size_t next = close + 1;
            if (tag.starts_with("!--")) {
                // A comment may contain ">" or whole tags, so its end is searched for separately.
                // One that never ends swallows the rest of the text.
                const std::size_t end = text_.find("-->", at + 4);
                next = end == std::string_view::npos ? text_.size() : end + 3;
            } else if (!tag.empty() && tag[0] != '?' && tag[0] != '!') {
                takeTag(tag);
            }
            const std::size_t lt = text_.find('<', next);
            takeText(text_.substr(next, (lt == std::string_view::npos ? text_.size() : lt) - next));
            at = lt;
        }
    }

private:
    OfxTree::Node top() const { return open_.back(); }

    // The element on top closes at the next tag: it has text, or it is a known leaf.
    bool topClosesAtNextTag() const {
        // Relies on the text being stored before the next tag is handled, which build ensures by
        // calling takeText after each tag. An unknown element without text stays open and becomes
        // the parent of what follows.
        const OfxTree::Node node = top();
        return node != tree_.document() &&
               (!tree_.text(node).empty() || isKnownOfxLeaf(tree_.name(node)));
    }

    static std::string_view tagName(std::string_view tag) {
        std::size_t end = 0;
        while (end < tag.size() && !isOfxTreeBlank(tag[end]) && tag[end] != '/')
            ++end;
        return tag.substr(0, end);
    }

    void takeTag(std::string_view tag) {
        if (tag[0] == '/') {
            const std::string_view name = tagName(tag.substr(1));
            // A leaf left open is closed even if the closing tag matches nothing below it. If the
            // names are equal, the search that follows closes it instead.
            if (topClosesAtNextTag() && tree_.name(top()) != name)
                open_.pop_back();
            // Searches from the innermost element outwards and stops above index 0, the document.
            // The resize drops the match and everything opened inside it.
            for (std::size_t level = open_.size(); level-- > 1;) {
                if (tree_.name(open_[level]) == name) {
                    open_.resize(level);
                    break;
                }
            }
            return;
        }
        const std::string_view name = tagName(tag);
        if (name.empty())
            return;
        if (topClosesAtNextTag())
            open_.pop_back();
        // The stack also counts the document node, so 200 nested elements are accepted and the
        // 201st level throws.
        if (open_.size() > kMaximumOfxDepth)
            throw OfxKitError("cannot read the OFX document: its elements nest deeper than " +
                              std::to_string(kMaximumOfxDepth) + " levels");
        const OfxTree::Node node = tree_.addNode(top(), name);
        // "<X/>" is an element without content.
        if (!tag.ends_with('/'))
            open_.push_back(node);
    }

    void takeText(std::string_view raw) {
        const OfxTree::Node node = top();
        // Only the first non-empty text before any child is kept. This drops the line breaks and
        // stray text that follow a child's closing tag, and text outside all elements.
        if (node == tree_.document() || !tree_.text(node).empty() ||
            tree_.firstChild(node) != OfxTree::kNoNode)
            return;
        tree_.setText(node, ofxValueText(raw, true));
    }

    OfxTree& tree_;
    std::string_view text_;
    std::vector<OfxTree::Node> open_;
};

void initialiseLibxmlOnce() {
    static std::once_flag once;
    // libxml2's global state must be set up before several threads use it; call_once makes
    // concurrent first callers wait until that is done.
    std::call_once(once, [] { xmlInitParser(); });
}

struct XmlReaderCloser {
    void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
};

// Streams the elements of an XML document into the tree (libxml2's reader keeps no document
// tree of its own); false when libxml2 refuses the document.
bool readXmlInto(OfxTree& tree, std::string_view text) {
    initialiseLibxmlOnce();
    // No DTD loading, no entity substitution, no network; libxml2's own limits on text sizes and
    // entity amplification stay on (no XML_PARSE_HUGE). The text is UTF-8 by now (OfxCodePage):
    // the encoding the declaration names must not be applied a second time.
    const int options =
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC;
    std::unique_ptr<xmlTextReader, XmlReaderCloser> reader(
        xmlReaderForMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", options));
    if (!reader)
        return false;
    std::vector<OfxTree::Node> open = {tree.document()};
    std::string raw;
    int status = 0;
    // The reader returns 1 for a node, 0 at the regular end and a negative value on an error, so
    // the loop ends on both of the last two and the return statement tells them apart.
    while ((status = xmlTextReaderRead(reader.get())) == 1) {
        switch (xmlTextReaderNodeType(reader.get())) {
        case XML_READER_TYPE_ELEMENT: {
            if (open.size() > kMaximumOfxDepth)
                throw OfxKitError("cannot read the OFX document: its elements nest deeper than " +
                                  std::to_string(kMaximumOfxDepth) + " levels");
            const auto* name = reinterpret_cast<const char*>(xmlTextReaderConstName(reader.get()));
            const OfxTree::Node node = tree.addNode(open.back(), name ? name : "");
            raw.clear();
            // The reader reports no end event for "<X/>", so pushing it would leave it open and
            // make later elements its children.
            if (!xmlTextReaderIsEmptyElement(reader.get()))
                open.push_back(node);
            break;
        }
        case XML_READER_TYPE_TEXT:
        case XML_READER_TYPE_CDATA:
        case XML_READER_TYPE_WHITESPACE:
        case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
            // One value can arrive in several pieces, for instance text around a CDATA section, so
            // pieces are joined until the element ends.
            if (const auto* value = xmlTextReaderConstValue(reader.get()))
                raw += reinterpret_cast<const char*>(value);
            break;
        case XML_READER_TYPE_END_ELEMENT:
            if (open.size() > 1) {
                // An element with children gets no text; what was collected after its last child
                // is just layout. Entities are not decoded again, since libxml2 has already
                // resolved them: "&amp;lt;" must end up as "&lt;" and not as "<".
                if (tree.firstChild(open.back()) == OfxTree::kNoNode)
                    tree.setText(open.back(), ofxValueText(raw, false));
                open.pop_back();
            }
            raw.clear();
            break;
        default:
            // Entity references, comments, processing instructions: nothing of the statement.
            break;
        }
    }
    // A tree may be partly filled when this gives false, so the caller has to discard it.
    return status == 0 && tree.firstChild(tree.document()) != OfxTree::kNoNode;
}

// Looks past a byte order mark and leading blanks, and asks only for the declaration. A lone
// aggregate or a document that starts directly with its root element therefore goes to the SGML
// tokenizer.
bool startsAsOfxXml(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    while (!bytes.empty() && isOfxTreeBlank(bytes.front()))
        bytes.remove_prefix(1);
    return bytes.starts_with("<?xml") || bytes.starts_with("<?XML");
}

} // namespace

OfxTree::OfxTree() {
    // Node 0 is the document; document() and the parsers rely on it existing before any element is
    // added.
    nodes_.push_back({});
}

// Text is appended to the shared arena, which may move it: a view obtained from name() or text()
// must not be used after the next setText or addNode. A second call for the same node would leave
// the earlier bytes in the arena, unused.
void OfxTree::setText(Node node, std::string_view text) {
    nodes_[node].textAt = static_cast<std::uint32_t>(arena_.size());
    nodes_[node].textSize = static_cast<std::uint32_t>(text.size());
    arena_.append(text);
}

OfxTree::Node OfxTree::addNode(Node parentNode, std::string_view name) {
    const Node node = static_cast<Node>(nodes_.size());
    Element element;
    element.nameAt = static_cast<std::uint32_t>(arena_.size());
    element.nameSize = static_cast<std::uint32_t>(name.size());
    arena_.append(name);
    element.parent = parentNode;
    nodes_.push_back(std::move(element));
    // This reference is taken only after push_back, which may reallocate the nodes and would leave
    // an earlier one dangling. The lastChild link lets a child be appended in document order
    // without walking its siblings.
    Element& above = nodes_[parentNode];
    if (above.lastChild == kNoNode)
        above.firstChild = node;
    else
        nodes_[above.lastChild].nextSibling = node;
    above.lastChild = node;
    return node;
}

OfxTree::Node OfxTree::child(Node node, std::string_view childName) const {
    if (node == kNoNode)
        return kNoNode;
    for (Node at = nodes_[node].firstChild; at != kNoNode; at = nodes_[at].nextSibling)
        if (name(at) == childName)
            return at;
    return kNoNode;
}

OfxTree::Node OfxTree::descendant(Node node, std::string_view descendantName) const {
    if (node == kNoNode)
        return kNoNode;
    Node at = nodes_[node].firstChild;
    while (at != kNoNode) {
        if (name(at) == descendantName)
            return at;
        if (nodes_[at].firstChild != kNoNode) {
            at = nodes_[at].firstChild;
            continue;
        }
        // At the end of a branch the walk climbs until an ancestor has a next sibling. Stopping at
        // the start node keeps the search inside its subtree, away from that node's own siblings.
        while (at != node && nodes_[at].nextSibling == kNoNode)
            at = nodes_[at].parent;
        if (at == node)
            return kNoNode;
        at = nodes_[at].nextSibling;
    }
    return kNoNode;
}

std::string_view OfxTree::childText(Node node, std::string_view childName) const {
    const Node found = child(node, childName);
    return found == kNoNode ? std::string_view() : text(found);
}

std::string OfxTree::serialized(Node node) const {
    std::string out;
    if (node == kNoNode)
        return out;
    const auto appendEscaped = [&out](std::string_view value) {
        for (const char c : value) {
            if (c == '&')
                out += "&amp;";
            else if (c == '<')
                out += "&lt;";
            else if (c == '>')
                out += "&gt;";
            else
                out += c;
        }
    };
    // Depth-first without recursion: an element is opened when reached and closed when the walk
    // leaves it.
    Node at = node;
    while (true) {
        out += '<';
        out += name(at);
        out += '>';
        // In a tree made by read, an element has either text or children, so writing the text
        // before the children loses no ordering. An element with neither comes out as "<X></X>".
        appendEscaped(text(at));
        if (nodes_[at].firstChild != kNoNode) {
            at = nodes_[at].firstChild;
            continue;
        }
        while (true) {
            out += "</";
            out += name(at);
            out += '>';
            if (at == node)
                return out;
            if (nodes_[at].nextSibling != kNoNode) {
                at = nodes_[at].nextSibling;
                break;
            }
            at = nodes_[at].parent;
        }
    }
}

// An empty result tells the caller to go on using its own bytes, which spares a copy of the whole
// document.
std::optional<std::string> ofxDocumentText(std::string_view bytes, OfxCodePage codePage) {
    const DeclaredOfxCharset declared = declaredOfxCharset(bytes);
    const bool valid = utf8::isValid(bytes);
    if (codePage == OfxCodePage::declared) {
        if (declared.utf8) {
            if (!valid)
                throw OfxKitError(
                    "cannot read the OFX document: it is declared as UTF-8 but is not");
            return std::nullopt;
        }
        // ASCII reads the same in every set.
        if (std::all_of(bytes.begin(), bytes.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            return std::nullopt;
        // The whole document is decoded here, even where its bytes would also be valid UTF-8.
        // Bytes C3 BC become two characters in this mode, but stay one "ü" under the detected
        // mode.
        return decodedSingleByteRun(bytes, declared.singleByteSet);
    }
    if (valid)
        return std::nullopt;
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    std::size_t at = 0;
    while (at < bytes.size()) {
        // The break characters are ASCII and never occur inside a multi-byte UTF-8 sequence, so
        // splitting here cannot cut a character. With Windows-1252, the run "CAF" plus byte C9 is
        // decoded to "CAFÉ", while a neighbouring run that holds "ü" as C3 BC is copied unchanged.
        const auto isBreak = [](char c) { return isOfxTreeBlank(c) || c == '<' || c == '>'; };
        if (isBreak(bytes[at])) {
            out += bytes[at++];
            continue;
        }
        const std::size_t start = at;
        while (at < bytes.size() && !isBreak(bytes[at]))
            ++at;
        const std::string_view run = bytes.substr(start, at - start);
        if (utf8::isValid(run))
            out.append(run);
        else
            out += decodedSingleByteRun(run, declared.singleByteSet);
    }
    return out;
}

OfxTree OfxTree::read(std::string_view bytes, OfxCodePage codePage) {
    // Checked before any conversion or parsing, because the tree keeps 32-bit offsets and both ICU
    // and libxml2 take the length as a signed integer.
    if (bytes.size() > kMaximumOfxFileBytes)
        throw OfxKitError("cannot read the OFX document: it is larger than 64 MiB");
    const std::optional<std::string> converted = ofxDocumentText(bytes, codePage);
    // The view may point into converted, which must outlive the parsing. The tree copies names and
    // texts into its arena, so the returned tree depends on neither buffer.
    const std::string_view text = converted ? std::string_view(*converted) : bytes;
    if (startsAsOfxXml(text)) {
        OfxTree tree;
        tree.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '<')) / 2,
                     text.size() / 2);
        tree.setXmlForm(true);
        // On a refusal the partial tree is dropped and the SGML pass starts with a fresh one,
        // whose xmlForm() is false. The exception for excessive depth is not a refusal: it leaves
        // this function without a second attempt.
        if (readXmlInto(tree, text))
            return tree;
    }
    OfxTree tree;
    // Closing tags may be missing in SGML, so each "<" can be an element; the XML branch reserves
    // half, as its elements usually have two tags.
    tree.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '<')), text.size());
    SgmlTreeBuilder(tree, text).build();
    if (tree.firstChild(tree.document()) == kNoNode)
        throw OfxKitError("cannot read the OFX document: it holds no element");
    return tree;
}

} // namespace ledrix
