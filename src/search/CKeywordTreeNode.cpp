#include "search/CKeywordTreeNode.h"

#include "util/TextConv.h"

#include <algorithm>

namespace tessaril {

namespace {

constexpr std::uint32_t kRoot = 0;
constexpr std::uint32_t kNone = CKeywordTreeNode::kNone;

bool UnitLess(const std::pair<char16_t, std::uint32_t>& child, char16_t c) {
    return child.first < c;
}

} // namespace

std::optional<std::uint32_t> CKeywordTreeNode::Child(char16_t c) const noexcept {
    const auto it = std::lower_bound(children.begin(), children.end(), c, UnitLess);
    if (it == children.end() || it->first != c) {
        return std::nullopt;
    }
    return it->second;
}

CKeywordTree::CKeywordTree() = default;

void CKeywordTree::Build(const std::map<std::u16string, std::u16string>& keywords,
                         bool keep_case) {
    m_built = false;
    m_nodes.clear();
    m_nodes.emplace_back();
    m_nodes[kRoot].failure = kRoot;
    m_entries.assign(keywords.begin(), keywords.end());
    m_entry_length.assign(m_entries.size(), 0);
    m_next_output.assign(m_entries.size(), kNone);

    // The trie of the keywords, each entry an output of the node where its keyword ends.
    std::vector<std::uint32_t> last_output; // per node: the last entry of its own outputs
    last_output.push_back(kNone);
    for (std::uint32_t e = 0; e < m_entries.size(); ++e) {
        const std::u16string key = keep_case ? m_entries[e].first : LowerCase(m_entries[e].first);
        if (key.empty()) {
            continue; // an empty keyword would match everywhere; the table never holds one
        }
        std::uint32_t node = kRoot;
        for (const char16_t c : key) {
            auto& children = m_nodes[node].children;
            const auto it = std::lower_bound(children.begin(), children.end(), c, UnitLess);
            if (it != children.end() && it->first == c) {
                node = it->second;
                continue;
            }
            const auto child = static_cast<std::uint32_t>(m_nodes.size());
            children.insert(it, {c, child});
            m_nodes.emplace_back();
            m_nodes.back().unit = c;
            last_output.push_back(kNone);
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

    // Failure links, breadth first, and the output chain along them.
    std::vector<std::uint32_t> queue;
    queue.reserve(m_nodes.size());
    for (const auto& [c, child] : m_nodes[kRoot].children) {
        m_nodes[child].failure = kRoot;
        queue.push_back(child);
    }
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::uint32_t n = queue[head];
        for (const auto& [c, m] : m_nodes[n].children) {
            queue.push_back(m);
            std::uint32_t f = m_nodes[n].failure;
            while (f != kRoot && !m_nodes[f].Child(c)) {
                f = m_nodes[f].failure;
            }
            const std::uint32_t target = m_nodes[f].Child(c).value_or(kRoot);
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
            if (const auto child = m_nodes[state].Child(c)) {
                state = *child;
                break;
            }
            if (state == kRoot) {
                break;
            }
            state = m_nodes[state].failure;
        }
        std::uint32_t n =
            m_nodes[state].first_output != kNone ? state : m_nodes[state].output_link;
        for (; n != kNone; n = m_nodes[n].output_link) {
            for (std::uint32_t e = m_nodes[n].first_output; e != kNone; e = m_next_output[e]) {
                matches.push_back({static_cast<std::int32_t>(i), m_entry_length[e], e});
            }
        }
    }
}

} // namespace tessaril
