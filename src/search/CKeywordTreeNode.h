// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The keyword tree: an Aho-Corasick automaton over UTF-16 units that finds every keyword of the
// keyword-to-password table in one pass over a page's text, whatever the size of the table.
//
// The nodes live in one array and refer to each other by index; the tree keeps its own copy of
// the table's entries (all their texts in one block), so a tree never points into a table that
// has changed since it was built.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaril {

// One node of the keyword tree.
struct CKeywordTreeNode {
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;

    char16_t unit = 0; // the UTF-16 unit that leads to the node (0 for the root)
    // The node's children: edges [first_edge, first_edge + edge_count) of the tree's edge
    // array, sorted by unit.
    std::uint32_t first_edge = 0;
    std::uint32_t edge_count = 0;
    // The node of the longest proper suffix that is also in the tree (the root's is the root).
    std::uint32_t failure = kNone;
    // The first entry whose keyword ends exactly here (more follow through
    // CKeywordTree::NextOutput), or kNone.
    std::uint32_t first_output = kNone;
    // The nearest node along the failure links that has entries of its own, or kNone. A node's
    // outputs are its own entries followed by those of this chain.
    std::uint32_t output_link = kNone;
};

// One occurrence of a keyword in a text.
struct CSearchMatch {
    std::int32_t end = 0;    // position of the match's last UTF-16 unit in the text
    std::int32_t length = 0; // the keyword's length in UTF-16 units
    std::uint32_t entry = 0; // the table entry (CKeywordTree::Keyword / Password)
};

class CKeywordTree {
public:
    // An empty tree that finds nothing and reports IsBuilt() false. Does not throw.
    CKeywordTree();

    // Builds the tree for every entry of `keywords`. Keywords are matched in lower case
    // (locale independent, LowerCase of util/TextConv.h) unless `keep_case`; the text given to
    // FindAll must then be in lower case too. Throws bad_alloc, or std::length_error for a table
    // whose texts run past 32-bit counts.
    void Build(const std::map<std::u16string, std::u16string>& keywords, bool keep_case);

    // Whether Build has run.
    bool IsBuilt() const noexcept { return m_built; }
    // Whether the last Build kept the case of the keywords.
    bool KeepCase() const noexcept { return m_keep_case; }
    // Number of entries (keywords with their passwords) of the last Build.
    std::size_t EntryCount() const noexcept { return m_entry_length.size(); }

    // Appends to `matches` every occurrence of every keyword in `text`, overlapping and nested
    // ones included, in the order the scan meets their ends; at one end the longer keywords
    // come first and equal keywords in the table's order. Throws only bad_alloc.
    void FindAll(std::u16string_view text, std::vector<CSearchMatch>& matches) const;

    // The keyword (as in the table) and the password of entry `entry`, lent for the tree's life
    // (until the next Build). Throws std::out_of_range for an entry the tree does not have.
    std::u16string_view Keyword(std::uint32_t entry) const { return Text(2 * std::size_t{entry}); }
    std::u16string_view Password(std::uint32_t entry) const {
        return Text(2 * std::size_t{entry} + 1);
    }

    // Number of nodes, the root included.
    std::size_t NodeCount() const noexcept { return m_nodes.size(); }

    // The child of node `node` reached by `c`, or nothing. Does not throw.
    std::optional<std::uint32_t> Child(std::uint32_t node, char16_t c) const noexcept;

private:
    // While the trie grows, a node's children are a list: its first child and each child's next
    // sibling (kNone ends a list), per node.
    struct ChildLists {
        std::vector<std::uint32_t> first_child;
        std::vector<std::uint32_t> next_sibling;
    };

    // The steps of Build: the entries' texts into one block (returns how many nodes the trie
    // can need at most), the trie of the keywords with each entry an output of the node where
    // its keyword ends, the children of every node side by side in the edge array, and the
    // failure and output links.
    std::size_t CopyEntries(const std::map<std::u16string, std::u16string>& keywords);
    ChildLists BuildTrie(std::size_t max_nodes);
    // Walks from the root along `key`, making the nodes that are missing; returns the last.
    std::uint32_t AddPath(std::u16string_view key, ChildLists& lists);
    void LayOutEdges(const ChildLists& lists);
    void LinkFailures();

    // All nodes in one array ([0] is the root) and all their children in another, so that a
    // table of a hundred thousand keywords costs two allocations, not a million.
    std::vector<CKeywordTreeNode> m_nodes;
    std::vector<std::pair<char16_t, std::uint32_t>> m_edges; // (unit, child), by node
    // Text `i` of m_texts (entry i / 2's keyword when i is even, its password when odd).
    std::u16string_view Text(std::size_t i) const;

    // Every entry's keyword and password, one after another, in one block: a table of a
    // hundred thousand entries would otherwise be two hundred thousand allocations.
    std::u16string m_texts;
    std::vector<std::uint32_t> m_text_ends;   // where text i ends in m_texts
    std::vector<std::int32_t> m_entry_length; // length of each entry's keyword as matched
    std::vector<std::uint32_t> m_next_output; // the next entry ending at the same node
    bool m_built = false;
    bool m_keep_case = false;
};

} // namespace tessaril
