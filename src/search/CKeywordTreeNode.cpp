// SPDX-License-Identifier: AGPL-3.0-or-later
#include "search/CKeywordTreeNode.h"

#include "util/TextConv.h"

#include <algorithm>
#include <stdexcept>

namespace tessaril {

namespace {

constexpr std::uint32_t kRoot = 0;
constexpr std::uint32_t kNone = CKeywordTreeNode::kNone;

bool UnitLess(const std::pair<char16_t, std::uint32_t>& child, char16_t c) {
    return child.first < c;
}

} // namespace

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

std::u16string_view CKeywordTree::Text(std::size_t i) const {
    const std::size_t end = m_text_ends.at(i);
    const std::size_t begin = i == 0 ? 0 : m_text_ends[i - 1];
    return std::u16string_view(m_texts).substr(begin, end - begin);
}

void CKeywordTree::Build(const std::map<std::u16string, std::u16string>& keywords, bool keep_case) {
    m_built = false;
    m_nodes.clear();
    m_edges.clear();
    std::size_t units = 1;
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
    const auto entry_count = static_cast<std::uint32_t>(keywords.size());
    m_entry_length.assign(entry_count, 0);
    m_next_output.assign(entry_count, kNone);
    m_nodes.reserve(units); // no node is made but for a unit of a keyword
    m_nodes.emplace_back();
    m_nodes[kRoot].failure = kRoot;

    // The trie of the keywords, each entry an output of the node where its keyword ends. While
    // it grows, a node's children are a list (first child, next sibling).
    std::vector<std::uint32_t> first_child;
    std::vector<std::uint32_t> next_sibling;
    std::vector<std::uint32_t> last_output; // per node: the last entry of its own outputs
    first_child.reserve(units);
    next_sibling.reserve(units);
    last_output.reserve(units);
    first_child.push_back(kNone);
    next_sibling.push_back(kNone);
    last_output.push_back(kNone);
    for (std::uint32_t e = 0; e < entry_count; ++e) {
        std::u16string lowered;
        const std::u16string_view key = keep_case ? Keyword(e) : (lowered = LowerCase(Keyword(e)));
        if (key.empty()) {
            continue; // an empty keyword would match everywhere; the table never holds one
        }
        std::uint32_t node = kRoot;
        for (const char16_t c : key) {
            std::uint32_t child = first_child[node];
            while (child != kNone && m_nodes[child].unit != c) {
                child = next_sibling[child];
            }
            if (child == kNone) {
                child = static_cast<std::uint32_t>(m_nodes.size());
                m_nodes.emplace_back();
                m_nodes.back().unit = c;
                first_child.push_back(kNone);
                next_sibling.push_back(first_child[node]);
                last_output.push_back(kNone);
                first_child[node] = child;
            }
            node = child;
        }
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

    // Every node's children side by side in the edge array, sorted by unit.
    m_edges.reserve(m_nodes.size() - 1);
    for (std::uint32_t n = 0; n < m_nodes.size(); ++n) {
        const auto first = m_edges.size();
        for (std::uint32_t child = first_child[n]; child != kNone; child = next_sibling[child]) {
            m_edges.emplace_back(m_nodes[child].unit, child);
        }
        std::sort(m_edges.begin() + static_cast<std::ptrdiff_t>(first), m_edges.end());
        m_nodes[n].first_edge = static_cast<std::uint32_t>(first);
        m_nodes[n].edge_count = static_cast<std::uint32_t>(m_edges.size() - first);
    }

    // Failure links, breadth first, and the output chain along them.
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
            m_nodes[m].output_link =
                m_nodes[target].first_output != kNone ? target : m_nodes[target].output_link;
        }
    }
    m_built = true;
}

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
