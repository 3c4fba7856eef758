// OfxTree: the element tree of one OFX document, the single form in which the OFX client kit
// holds what a bank sent or a statement file says. Both forms of OFX read into it: the XML form
// (OFX 2) through libxml2, the SGML form (OFX 1, closing tags of leaf elements optional) through a
// small tokenizer of our own. The statement and aggregate classes of the kit read from the tree.
//
//   OfxTree tree = OfxTree::read(bytes, OfxCodePage::detected);   // throws OfxKitError
//   OfxTree::Node list = tree.descendant(tree.document(), "BANKTRANLIST");
//   std::string start = tree.childText(list, "DTSTART");           // "" when absent
//
// Rules a reader of this file should know:
//  1. Element names are compared exactly (OFX tags are upper case).
//  2. SGML: an element that received text is closed at the next tag, and so is a known leaf
//     element (NAME, MEMO, TRNAMT ...) even when it received none; a closing tag closes the
//     nearest open element of its name and everything opened inside it; a closing tag without an
//     open element of its name is ignored. "<?...>" and "<!...>" declarations are passed over.
//  3. Texts: the document becomes UTF-8 before it is read (OfxCodePage), and libxml2 reads it as
//     such whatever its declaration says. In a value, line breaks and tabs are dropped, runs of
//     blanks become one blank, blanks at both ends go; then the five named entities and numeric
//     character references are decoded, and C0 control characters other than tab removed. The
//     statement file reader of the import reads values the same way, so the kit and the import
//     agree on every text.
//  4. XML: no DTD is loaded, no entity is substituted, nothing is fetched from the network; an
//     entity reference other than the predefined ones contributes nothing to a text. A document
//     that libxml2 refuses (banks write imperfect XML) is read again by the SGML tokenizer.
//  5. Bounds: documents over kMaximumOfxFileBytes and nesting deeper than kMaximumOfxDepth are
//     refused; every walk of the tree is iterative, so the work is linear in the document's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ledrix {

// A document or aggregate the OFX client kit cannot read; the message says what and why.
class OfxKitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::size_t kMaximumOfxDepth = 200;

// How the bytes of a document become text.
enum class OfxCodePage {
    // As the document declares: UTF-8 (an XML document without a declaration, an SGML header
    // with ENCODING:UTF-8) must be valid UTF-8; any other declared set is decoded as
    // ISO-8859-1 when it says so, else as Windows-1252.
    declared,
    // "CodePage=4": each run of bytes between blanks and tags that is valid UTF-8 stays as it is;
    // any other run is decoded with the declared set, Windows-1252 when that is UTF-8 or none.
    detected,
};

class OfxTree {
public:
    using Node = std::int32_t;
    static constexpr Node kNoNode = -1;

    // Reads a whole document or a lone aggregate ("<STMTTRN>...</STMTTRN>").
    static OfxTree read(std::string_view bytes, OfxCodePage codePage);

    // The node above the top-level elements; its name is empty.
    Node document() const { return 0; }
    bool xmlForm() const { return xmlForm_; }

    std::string_view name(Node node) const {
        return std::string_view(arena_).substr(nodes_[node].nameAt, nodes_[node].nameSize);
    }
    std::string_view text(Node node) const {
        return std::string_view(arena_).substr(nodes_[node].textAt, nodes_[node].textSize);
    }
    Node parent(Node node) const { return nodes_[node].parent; }
    // kNoNode for kNoNode.
    Node firstChild(Node node) const { return node == kNoNode ? kNoNode : nodes_[node].firstChild; }
    Node nextSibling(Node node) const {
        return node == kNoNode ? kNoNode : nodes_[node].nextSibling;
    }

    // The first child of that name, or kNoNode (also for kNoNode).
    Node child(Node node, std::string_view childName) const;
    // The first element of that name below the node in document order, or kNoNode.
    Node descendant(Node node, std::string_view descendantName) const;
    // The text of the first child of that name; "" when there is none.
    std::string_view childText(Node node, std::string_view childName) const;
    // The node and everything below it written as XML (texts escaped), as the kit hands an
    // entry's aggregate to its callers.
    std::string serialized(Node node) const;

    // Used while reading.
    Node addNode(Node parentNode, std::string_view name);
    void setText(Node node, std::string_view text);
    void setXmlForm(bool value) { xmlForm_ = value; }
    void reserve(std::size_t nodeCount, std::size_t textBytes) {
        nodes_.reserve(nodeCount + 1);
        arena_.reserve(textBytes);
    }

private:
    // Names and texts live in one arena, so that a node costs no allocation of its own.
    struct Element {
        std::uint32_t nameAt = 0;
        std::uint32_t nameSize = 0;
        std::uint32_t textAt = 0;
        std::uint32_t textSize = 0;
        Node parent = kNoNode;
        Node firstChild = kNoNode;
        Node lastChild = kNoNode;
        Node nextSibling = kNoNode;
    };

    OfxTree();

    std::vector<Element> nodes_;
    std::string arena_;
    bool xmlForm_ = false;
};

// The document's bytes as UTF-8 text by the code page (rule 3 of OfxTree), none when the bytes
// are that text already; throws OfxKitError when a document declared as UTF-8 is not, under
// OfxCodePage::declared.
std::optional<std::string> ofxDocumentText(std::string_view bytes, OfxCodePage codePage);

} // namespace ledrix
