// SPDX-License-Identifier: AGPL-3.0-or-later
#include "search/CKeywordTreeNode.h"

#include "util/TextConv.h"

#include <algorithm>
#include <stdexcept>

namespace tessaril {

namespace {

// The root is always element 0 of m_nodes, and AddPath starts every keyword's walk from it.
constexpr std::uint32_t kRoot = 0;
constexpr std::uint32_t kNone = CKeywordTreeNode::kNone;

// Orders a (unit, child) edge before the unit `c`, so lower_bound can search a node's edges, which
// LayOutEdges sorts by unit.
bool UnitLess(const std::pair<char16_t, std::uint32_t>& child, char16_t c) {
    return child.first < c;
}

} // namespace

// Binary search over the node's slice of m_edges. With edges (a, 3), (c, 7) and c = 'b',
// lower_bound stops at (c, 7), the units differ, and the result is nothing.
std::optional<std::uint32_t> CKeywordTree::Child(std::uint32_t node, char16_t c) const noexcept {
    const CKeywordTreeNode& n = m_nodes[node];
    const auto first = m_edges.begin() + n.first_edge;
    const auto last = first + n.edge_count;
    const auto it = std::lower_bound(first, last, c, UnitLess);
    if (it == last || it->first != c) {
        return std::nullopt;
    }
    return it->second;
}

CKeywordTree::CKeywordTree() = default;

// Text i spans [ends[i - 1], ends[i]) of m_texts. For keyword "ab" with password "xyz", the ends
// are {2, 5}, so text 1 is [2, 5). at() throws std::out_of_range for an i past the end.
std::u16string_view CKeywordTree::Text(std::size_t i) const {
    const std::size_t end = m_text_ends.at(i);
    const std::size_t begin = i == 0 ? 0 : m_text_ends[i - 1];
    return std::u16string_view(m_texts).substr(begin, end - begin);
}

// The steps must run in this order: LinkFailures calls Child, which needs the sorted edges of
// LayOutEdges. m_built is cleared first, so after a throw FindAll finds nothing.
void CKeywordTree::Build(const std::map<std::u16string, std::u16string>& keywords, bool keep_case) {
    m_built = false;
    m_keep_case = keep_case;
    m_nodes.clear();
    m_edges.clear();
    const std::size_t max_nodes = CopyEntries(keywords);
    const ChildLists lists = BuildTrie(max_nodes);
    LayOutEdges(lists);
    LinkFailures();
    m_built = true;
}

// `units` is an upper bound on the node count, one node per keyword unit plus the root, since
// shared prefixes share nodes. Each entry adds two text ends, hence the kNone / 2 limit.
std::size_t CKeywordTree::CopyEntries(const std::map<std::u16string, std::u16string>& keywords) {
    std::size_t units = 1; // the root
    std::size_t text_units = 0;
    for (const auto& [keyword, password] : keywords) {
        units += keyword.size();
        text_units += keyword.size() + password.size();
    }
    if (text_units > kNone || keywords.size() > kNone / 2) {
        throw std::length_error("keyword table too large"); // the tree counts in 32 bits
    }
    m_texts.clear();
    m_texts.reserve(text_units);
    m_text_ends.clear();
    m_text_ends.reserve(keywords.size() * 2);
    for (const auto& [keyword, password] : keywords) {
        m_texts += keyword;
        m_text_ends.push_back(static_cast<std::uint32_t>(m_texts.size()));
        m_texts += password;
        m_text_ends.push_back(static_cast<std::uint32_t>(m_texts.size()));
    }
    return units; // no node is made but for a unit of a keyword
}

// Entries are numbered in the map's order. An entry whose keyword is empty keeps length 0 and is
// never an output.
CKeywordTree::ChildLists CKeywordTree::BuildTrie(std::size_t max_nodes) {
    const auto entry_count = static_cast<std::uint32_t>(m_text_ends.size() / 2);
    m_entry_length.assign(entry_count, 0);
    m_next_output.assign(entry_count, kNone);
    m_nodes.reserve(max_nodes);
    m_nodes.emplace_back();
    // The root fails to itself, so every walk along failure links ends at the root.
    m_nodes[kRoot].failure = kRoot;
    ChildLists lists;
    lists.first_child.reserve(max_nodes);
    lists.next_sibling.reserve(max_nodes);
    lists.first_child.push_back(kNone);
    lists.next_sibling.push_back(kNone);

    // Indexed by node; max_nodes bounds every node index that AddPath can return.
    std::vector<std::uint32_t> last_output(max_nodes, kNone); // a node's last own entry
    std::u16string lowered;
    for (std::uint32_t e = 0; e < entry_count; ++e) {
        if (!m_keep_case) {
            lowered = LowerCase(Keyword(e));
        }
        const std::u16string_view key = m_keep_case ? Keyword(e) : std::u16string_view(lowered);
        if (key.empty()) {
            continue; // an empty keyword would match everywhere; the table never holds one
        }
        const std::uint32_t node = AddPath(key, lists);
        m_entry_length[e] = static_cast<std::int32_t>(key.size());
        // Keep the table's order among entries that end at one node (keywords that differ
        // only in case): the first of them wins a tie.
        if (last_output[node] == kNone) {
            m_nodes[node].first_output = e;
        } else {
            m_next_output[last_output[node]] = e;
        }
        last_output[node] = e;
    }
    return lists;
}

// Finds each child by walking the sibling list. A new node gets entries in both lists, so they
// stay parallel to m_nodes.
std::uint32_t CKeywordTree::AddPath(std::u16string_view key, ChildLists& lists) {
    std::uint32_t node = kRoot;
    for (const char16_t c : key) {
        std::uint32_t child = lists.first_child[node];
        while (child != kNone && m_nodes[child].unit != c) {
            child = lists.next_sibling[child];
        }
        if (child == kNone) {
            child = static_cast<std::uint32_t>(m_nodes.size());
            m_nodes.emplace_back();
            m_nodes.back().unit = c;
            lists.first_child.push_back(kNone);
            // The new child goes to the front of the parent's list, so siblings end up in reverse
            // order of creation; LayOutEdges sorts them.
            lists.next_sibling.push_back(lists.first_child[node]);
            lists.first_child[node] = child;
        }
        node = child;
    }
    return node;
}

// Every node but the root has exactly one parent edge, hence size - 1. Siblings have distinct
// units, so sorting the pairs orders them by unit.
void CKeywordTree::LayOutEdges(const ChildLists& lists) {
    m_edges.reserve(m_nodes.size() - 1);
    for (std::uint32_t n = 0; n < m_nodes.size(); ++n) {
        const auto first = m_edges.size();
        for (std::uint32_t child = lists.first_child[n]; child != kNone;
             child = lists.next_sibling[child]) {
            m_edges.emplace_back(m_nodes[child].unit, child);
        }
        std::sort(m_edges.begin() + static_cast<std::ptrdiff_t>(first), m_edges.end());
        m_nodes[n].first_edge = static_cast<std::uint32_t>(first);
        m_nodes[n].edge_count = static_cast<std::uint32_t>(m_edges.size() - first);
    }
}

// For keywords "he" and "she", the failure of "sh" is "h", and "h" has a child 'e'. So the failure
// of "she" is "he", and since "he" ends an entry, it is also the output link of "she".
void CKeywordTree::LinkFailures() {
    // Breadth first, so that a node's failure target is linked before the node.
    std::vector<std::uint32_t> queue;
    queue.reserve(m_nodes.size());
    queue.push_back(kRoot);
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::uint32_t n = queue[head];
        const CKeywordTreeNode node = m_nodes[n];
        for (std::uint32_t k = node.first_edge; k < node.first_edge + node.edge_count; ++k) {
            const auto [c, m] = m_edges[k];
            queue.push_back(m);
            if (n == kRoot) {
                m_nodes[m].failure = kRoot;
                continue;
            }
            std::uint32_t f = node.failure;
            while (f != kRoot && !Child(f, c)) {
                f = m_nodes[f].failure;
            }
            const std::uint32_t target = Child(f, c).value_or(kRoot);
            m_nodes[m].failure = target;
            // The target is shallower than m, so breadth-first order has already set its
            // output_link.
            m_nodes[m].output_link =
                m_nodes[target].first_output != kNone ? target : m_nodes[target].output_link;
        }
    }
}

// For each unit, the scan falls back along failure links until some node has a child on it, or
// stays at the root. It then reports the state's own entries and then those of its output-link
// chain, which are ever shorter suffixes. Scanning "she" with "she" and "he", step 2 gives (2, 3)
// and then (2, 2).
void CKeywordTree::FindAll(std::u16string_view text, std::vector<CSearchMatch>& matches) const {
    if (!m_built) {
        return;
    }
    std::uint32_t state = kRoot;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        for (;;) {
            if (const auto child = Child(state, c)) {
                state = *child;
                break;
            }
            if (state == kRoot) {
                break;
            }
            state = m_nodes[state].failure;
        }
        std::uint32_t n = m_nodes[state].first_output != kNone ? state : m_nodes[state].output_link;
        for (; n != kNone; n = m_nodes[n].output_link) {
            for (std::uint32_t e = m_nodes[n].first_output; e != kNone; e = m_next_output[e]) {
                matches.push_back({static_cast<std::int32_t>(i), m_entry_length[e], e});
            }
        }
    }
}

} // namespace tessaril
