// SPDX-License-Identifier: AGPL-3.0-or-later
#include "search/CRegularExpression.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace tessaril {
namespace {

// Tests CRegularExpression on wide and narrow text. The wide tests cover compiling and error
// state, UTF-16 positions from FindW around characters outside the BMP, and groups. They also
// cover ReplaceW's format language, match limit errors, and the helpers EscapeRegexChars,
// CompileSearchText and ExtractInlineFormat. The narrow tests check byte offsets and UTF-8
// handling. A successful compile replaces the previous state, and a failed compile leaves nothing
// that matches. Narrow turns UTF-16 text into ASCII for failure messages, writing '?' for any unit
// of 0x80 or more.
std::string Narrow(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return out;
}

TEST(CRegularExpression, CompileKeepsPatternAndReportsErrors) {
    struct Case {
        std::u16string pattern;
        bool compiles;
        const char* kept; // PatternText() after the compile
    } cases[] = {
        {u"!\\d{4}", true, "!\\d{4}"}, // the "!" is kept but not compiled
        {u"\\d{3}\\p{Pd}\\d{2}", true, "\\d{3}\\p{Pd}\\d{2}"},
        {u"(?<=\\b\\d{3}\\p{Pd}\\d{2}\\p{Pd})\\d{4}\\b", true,
         "(?<=\\b\\d{3}\\p{Pd}\\d{2}\\p{Pd})\\d{4}\\b"},
        {u"(\\d+", false, ""},    // unmatched opening parenthesis
        {u"[a-", false, ""},      // unterminated class
        {u"a{2,1}", false, ""},   // numbers out of order
        {u"\\", false, ""},       // backslash at the end
        {u"(?<=a+)b", false, ""}, // look-behind of no fixed length
        {u"\\p{Nonsense}", false, ""},
        {u"!", true, "!"},
    };
    for (const auto& c : cases) {
        CRegularExpression re;
        // A good compile comes first so each failing case also shows that a failure clears it.
        ASSERT_TRUE(re.CompileW(u"x"));
        EXPECT_EQ(re.CompileW(c.pattern), c.compiles) << Narrow(c.pattern);
        EXPECT_EQ(re.IsCompiled(), c.compiles);
        // After a failure the kept pattern is empty; after success it is the full text, including
        // a leading "!".
        EXPECT_EQ(re.PatternText(), c.kept);
        EXPECT_EQ(re.ErrorText().empty(), c.compiles)
            << Narrow(c.pattern) << ": " << re.ErrorText();
        if (!c.compiles) {
            // The earlier successful compile is gone: nothing is found any more.
            EXPECT_FALSE(re.FindW(u"x"));
            EXPECT_FALSE(re.GetGroupW(u"x", 0, 0));
            std::u16string result;
            EXPECT_FALSE(re.ReplaceW(u"y", u"x", result));
            // A failed ReplaceW leaves the result equal to the input text.
            EXPECT_EQ(result, u"x");
        }
    }
    CRegularExpression narrow;
    EXPECT_TRUE(narrow.CompileNoCase("!\\d{4}"));
    EXPECT_EQ(narrow.PatternText(), "!\\d{4}");
    EXPECT_FALSE(narrow.CompileNoCase("(\\d+"));
    // This flag value makes Compile throw rather than return false.
    EXPECT_THROW(narrow.Compile("x", 0x100), std::invalid_argument);
}

TEST(CRegularExpression, FindWReportsUtf16Positions) {
    struct Case {
        const char* name;
        std::u16string pattern;
        bool no_case;
        std::u16string text;
        std::size_t start;
        std::optional<RegexMatchW> expected;
    } cases[] = {
        {"bang prefix", u"!\\d{4}", false, u"abc1234", 0, RegexMatchW{3, 4, u"1234"}},
        {"emoji before the match", u"\\d{4}", false, u"\U0001F600 pw 1234", 0,
         RegexMatchW{6, 4, u"1234"}},
        {"emoji inside the match", u"pw\\S+", false, u"x pw\U0001F6009", 0,
         RegexMatchW{2, 5, u"pw\U0001F6009"}},
        {"start after an emoji", u"\\d", false, u"1\U0001F6002", 1, RegexMatchW{3, 1, u"2"}},
        {"start inside a surrogate pair", u".", false, u"\U0001F600a", 1, RegexMatchW{2, 1, u"a"}},
        {"lone surrogate counts one unit", u"\\d", false, std::u16string(u"\xD800") + u"7", 0,
         RegexMatchW{1, 1, u"7"}},
        {"caseless", u"abc\\d+", true, u"xx ABC123", 0, RegexMatchW{3, 6, u"ABC123"}},
        {"case kept", u"abc\\d+", false, u"xx ABC123", 0, std::nullopt},
        {"caseless beyond ASCII", u"ärger", true, u"ÄRGER", 0, RegexMatchW{0, 5, u"ÄRGER"}},
        {"\\p{Pd} takes an en dash", u"\\d{3}\\p{Pd}\\d{2}", false, u"123\u201345", 0,
         RegexMatchW{0, 6, u"123\u201345"}},
        {"\\p{Pd} takes a hyphen", u"\\d{3}\\p{Pd}\\d{2}", false, u"123-45", 0,
         RegexMatchW{0, 6, u"123-45"}},
        {"\\d stays ASCII", u"\\d+", false, u"\u0661\u0662\u0663", 0, std::nullopt},
        {"start offset", u"\\d+", false, u"12 34", 2, RegexMatchW{3, 2, u"34"}},
        {"look-behind sees before start", u"(?<=a)b", false, u"ab", 1, RegexMatchW{1, 1, u"b"}},
        {"^ after a line break", u"^x", false, u"ax\nx", 0, RegexMatchW{3, 1, u"x"}},
        {"\\K drops the asterisks", u"(?<=^|\\s)[*]{3}\\K\\d{4}", false, u"id ***1234", 0,
         RegexMatchW{6, 4, u"1234"}},
        {"empty match is no match", u"x*", false, u"abc", 0, std::nullopt},
        {"empty text", u"x*", false, u"", 0, std::nullopt},
        {"start past the end", u"a", false, u"a", 2, std::nullopt},
        {"start at the end", u"a", false, u"a", 1, std::nullopt},
    };
    for (const auto& c : cases) {
        CRegularExpression re;
        ASSERT_TRUE(c.no_case ? re.CompileNoCaseW(c.pattern) : re.CompileW(c.pattern)) << c.name;
        // Positions count UTF-16 units. In "😀 pw 1234" the emoji takes units 0 and 1, so "1234"
        // starts at 6. A start inside a surrogate pair moves on to the next whole character.
        const auto match = re.FindW(c.text, c.start);
        ASSERT_EQ(match.has_value(), c.expected.has_value()) << c.name;
        if (match) {
            EXPECT_EQ(match->start, c.expected->start) << c.name;
            EXPECT_EQ(match->length, c.expected->length) << c.name;
            EXPECT_TRUE(match->text == c.expected->text) << c.name;
        }
    }
}

TEST(CRegularExpression, FindWWalksEveryMatchOfOnePageText) {
    // The page search calls FindW again from the end of each match; positions must stay right
    // after characters outside the BMP, on the plain text and on a prepared one alike.
    CRegularExpression re;
    ASSERT_TRUE(re.CompileW(u"\\d+"));
    const std::u16string page = u"\U0001F600 12 \U0001F4A9\U0001F4A9 345 é 6";
    const RegexTextW prepared(page);
    for (bool use_prepared : {false, true}) {
        std::vector<std::pair<std::size_t, std::u16string>> found;
        std::size_t start = 0;
        // Each search starts at the end of the previous match. The emoji take two units each and é
        // one, so the digits sit at 3, 11 and 17 in both the plain and prepared text.
        while (auto m = use_prepared ? re.FindW(prepared, start) : re.FindW(page, start)) {
            EXPECT_TRUE(page.substr(m->start, m->length) == m->text);
            found.emplace_back(m->start, m->text);
            start = m->start + m->length;
        }
        EXPECT_EQ(found, (std::vector<std::pair<std::size_t, std::u16string>>{
                             {3, u"12"}, {11, u"345"}, {17, u"6"}}))
            << "prepared " << use_prepared;
    }
    CRegularExpression groups;
    ASSERT_TRUE(groups.CompileW(u"(\\d)(\\d)"));
    // From unit 5 the first pair of digits is "34" of "345", so group 2 is "4".
    EXPECT_TRUE(groups.GetGroupW(prepared, 5, 2) == u"4");
}

TEST(CRegularExpression, NarrowFindCountsBytes) {
    struct Case {
        std::string pattern;
        std::string text;
        std::size_t start;
        std::optional<std::pair<std::size_t, std::size_t>> expected;
    } cases[] = {
        {"\\d{4}", "é 1234", 0, std::pair<std::size_t, std::size_t>{3, 4}},
        {"\\d{4}", "\xFF 1234", 0, std::nullopt}, // not UTF-8: nothing is found
        {"é+", "xÉÉ", 0, std::nullopt},
        {"\\d", "12", 1, std::pair<std::size_t, std::size_t>{1, 1}},
        {"x*", "abc", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        CRegularExpression re;
        ASSERT_TRUE(re.Compile(c.pattern)) << c.pattern;
        // Offsets count bytes: "é" is two UTF-8 bytes, so "1234" starts at byte 3. An invalid byte
        // makes the search find nothing at all.
        const auto match = re.Find(c.text, c.start);
        ASSERT_EQ(match.has_value(), c.expected.has_value()) << c.pattern;
        if (match) {
            EXPECT_EQ(match->start, c.expected->first) << c.pattern;
            EXPECT_EQ(match->length, c.expected->second) << c.pattern;
        }
    }
    CRegularExpression no_case;
    ASSERT_TRUE(no_case.CompileNoCase("é+"));
    // Caseless matching also folds non-ASCII letters in narrow text.
    EXPECT_TRUE(no_case.Find("xÉÉ"));
}

TEST(CRegularExpression, GetGroup) {
    struct Case {
        std::u16string pattern;
        std::u16string text;
        int group;
        std::optional<std::u16string> expected;
    } cases[] = {
        {u"(\\d+)/(\\d+)", u"x 12/34", 0, u"12/34"},
        {u"(\\d+)/(\\d+)", u"x 12/34", 2, u"34"},
        {u"(\\d+)/(\\d+)", u"x 12/34", 7, u""}, // no such group: empty, still a match
        {u"(a)|(b)", u"b", 1, u""},             // group that did not take part
        {u"(\\d+)/(\\d+)", u"no numbers", 1, std::nullopt},
        {u"(x*)", u"abc", 1, u""}, // an empty match still counts here
        {u"\U0001F600(.)", u"\U0001F600\U0001F601", 1, u"\U0001F601"},
    };
    for (const auto& c : cases) {
        CRegularExpression re;
        ASSERT_TRUE(re.CompileW(c.pattern));
        // A group number past the pattern's groups, or a group that did not take part, gives an
        // empty string. Only a failed search gives no value, and an empty overall match still
        // counts here, unlike FindW.
        EXPECT_TRUE(re.GetGroupW(c.text, 0, c.group) == c.expected) << Narrow(c.pattern);
    }
    CRegularExpression narrow;
    ASSERT_TRUE(narrow.Compile("(\\d+)/(\\d+)"));
    EXPECT_EQ(narrow.GetGroup("12/34", 0, 1), std::optional<std::string>("12"));
    // From byte 3 the text "34" has no "/", so nothing is found.
    EXPECT_EQ(narrow.GetGroup("12/34", 3, 1), std::nullopt);
}

TEST(CRegularExpression, ReplaceWExpandsCustomFormats) {
    struct Case {
        const char* name;
        std::u16string pattern;
        std::u16string format;
        std::u16string text;
        bool ok;
        std::u16string result;
    } cases[] = {
        {"groups swapped", u"(\\d+)/(\\d+)", u"\\2-\\1", u"12/34", true, u"34-12"},
        {"last four then first three", u"(\\d{3})-(\\d{2})-(\\d{4})", u"\\3\\1", u"123-45-6789",
         true, u"6789123"},
        {"upper case", u"(\\w+)", u"\\1>", u"abc", true, u"ABC"},
        {"lower case", u"(\\w+)", u"\\1<", u"ABC", true, u"abc"},
        {"case beyond ASCII", u"(\\S+)", u"\\1>", u"éa", true, u"ÉA"},
        {"case sign only after a group", u"(\\w+)", u"\\1>x>", u"ab", true, u"ABx>"},
        {"doubled backslash", u"(\\w+)", u"a\\\\b", u"abc", true, u"a\\b"},
        {"other escapes are literal", u"\\w+", u"\\x", u"abc", true, u"x"},
        {"line feed, return, tab", u"\\w+", u"\\n\\r\\t", u"a", true, u"\n\r\t"},
        {"backslash at the end", u"\\w+", u"x\\", u"abc", true, u"x"},
        {"missing group and nothing left", u"(\\w+)", u"\\7", u"abc", false, u""},
        {"every match replaced", u"\\d+", u"#", u"a1b22c", true, u"a#b#c"},
        {"no match keeps the text", u"\\d+", u"#", u"abc", false, u"abc"},
        {"rest searched as its own text", u"^a", u"X", u"aa", true, u"XX"},
        {"empty tail stays as it was", u"\\d", u"", u"12", true, u"2"},
        {"emoji around the match", u"(\\d+)", u"[\\1]", u"\U0001F60012\U0001F600", true,
         u"\U0001F600[12]\U0001F600"},
        // The page search formats the matched run alone: a look-behind then fails.
        {"look-behind on the run alone", u"(?<=\\b\\d{3}\\p{Pd}\\d{2}\\p{Pd})\\d{4}\\b", u"X\\0",
         u"6789", false, u"6789"},
        {"look-behind on the whole number", u"(?<=\\b\\d{3}\\p{Pd}\\d{2}\\p{Pd})\\d{4}\\b", u"X\\0",
         u"123-45-6789", true, u"123-45-X6789"},
    };
    for (const auto& c : cases) {
        CRegularExpression re;
        ASSERT_TRUE(re.CompileW(c.pattern)) << c.name;
        // Starts as "stale" so that every case shows the result is fully rewritten.
        std::u16string result = u"stale";
        // Format rules taken from the cases: \N inserts group N, and ">" or "<" directly after it
        // upper- or lower-cases that group. "\\" gives a backslash and \n, \r, \t give control
        // characters. Any other escape keeps only the character after the backslash, and a
        // trailing backslash is dropped.
        EXPECT_EQ(re.ReplaceW(c.format, c.text, result), c.ok) << c.name;
        EXPECT_TRUE(result == c.result) << c.name << ": " << Narrow(result);
    }

    CRegularExpression narrow;
    ASSERT_TRUE(narrow.Compile("(\\S+)"));
    std::string result;
    // Each space-free word is bracketed and upper-cased, and the space between the two matches is
    // kept.
    EXPECT_TRUE(narrow.Replace("[\\1>]", "xé zé", result));
    EXPECT_EQ(result, "[XÉ] [ZÉ]");
}

TEST(CRegularExpression, ReplaceWHandlesManyMatchesWithoutDeepRecursion) {
    CRegularExpression re;
    ASSERT_TRUE(re.CompileW(u"\\d"));
    // One match per character: every digit becomes "a", so the length stays 200000 and no '7' is
    // left.
    const std::u16string text(200000, u'7');
    std::u16string result;
    ASSERT_TRUE(re.ReplaceW(u"a", text, result));
    EXPECT_EQ(result.size(), text.size());
    EXPECT_EQ(result.find(u'7'), std::u16string::npos);
}

TEST(CRegularExpression, ReplaceWDoesNotDisturbThePageBeingSearched) {
    CRegularExpression re;
    ASSERT_TRUE(re.CompileW(u"(\\d+)"));
    const std::u16string page = u"\U0001F600 12 34";
    const auto first = re.FindW(page, 0);
    ASSERT_TRUE(first);
    std::u16string formatted;
    ASSERT_TRUE(re.ReplaceW(u"[\\1]", first->text, formatted));
    EXPECT_TRUE(formatted == u"[12]");
    // ReplaceW on the first match's text does not change where the next FindW on the page starts.
    // "34" is at unit 6, after the two-unit emoji, the space, "12" and a space.
    const auto second = re.FindW(page, first->start + first->length);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->start, 6u);
}

TEST(CRegularExpression, AnEngineLimitIsAnErrorNotANoMatch) {
    // "(a+)+b\d" on a long run of "a" that no "b" follows tries every way to split the run:
    // far more steps than the match limit allows.
    const std::u16string run(40, u'a');
    // The cases show that a limit gives no match and a nonzero MatchError. A match found before
    // the costly part has no error. An inline (*LIMIT_MATCH=) can lower the limit but not raise
    // it.
    struct Case {
        const char* name;
        std::u16string pattern;
        std::u16string text;
        std::optional<std::u16string> found;
        bool limit; // MatchError() is a limit error
    } cases[] = {
        {"limit before the match", u"(a+)+b\\d", run + u"c ab1", std::nullopt, true},
        {"match before the run", u"(a+)+b\\d", u"ab1 " + run + u"c", u"ab1", false},
        {"plain no match", u"(a+)+b\\d", u"nothing here", std::nullopt, false},
        {"a pattern may lower the limit", u"(*LIMIT_MATCH=10)(a+)+b\\d", u"aaaaaaaac ab1",
         std::nullopt, true},
        {"a pattern cannot raise it", u"(*LIMIT_MATCH=4000000000)(a+)+b\\d", run + u"c ab1",
         std::nullopt, true},
        {"deep backtracking reaches the heap or depth limit", u"(?:(a)|b)*c",
         std::u16string(1000000, u'a') + u"d c", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRegularExpression re;
        ASSERT_TRUE(re.CompileW(c.pattern));
        const auto found = re.FindW(c.text);
        EXPECT_EQ(found ? std::optional<std::u16string>(found->text) : std::nullopt, c.found);
        EXPECT_EQ(IsRegexLimitError(re.MatchError()), c.limit);
        EXPECT_EQ(re.MatchError() != 0, c.limit);

        // The narrow search and the format expansion report it the same way.
        EXPECT_EQ(re.Find(Narrow(c.text)).has_value(), c.found.has_value());
        EXPECT_EQ(IsRegexLimitError(re.MatchError()), c.limit);
        std::u16string formatted;
        // The return value is ignored; only the error state left by the expansion is checked.
        re.ReplaceW(u"[\\0]", c.text, formatted);
        EXPECT_EQ(IsRegexLimitError(re.MatchError()), c.limit);
    }

    // The next search starts afresh.
    CRegularExpression re;
    ASSERT_TRUE(re.CompileW(u"(a+)+b\\d"));
    // A limit on one search is reported, then cleared by the next search that completes.
    EXPECT_FALSE(re.FindW(run + u"c ab1"));
    EXPECT_NE(re.MatchError(), 0);
    EXPECT_TRUE(re.FindW(u"ab1"));
    EXPECT_EQ(re.MatchError(), 0);
    // Only the limit case reaches RegexErrorText, which names the error "match limit exceeded".
    EXPECT_EQ(RegexErrorText(re.FindW(run + u"c ab1") ? 0 : re.MatchError()),
              "match limit exceeded");
}

TEST(CRegularExpression, EscapeRegexChars) {
    struct Case {
        std::u16string text;
        std::u16string escaped;
    } cases[] = {
        {u"a.b(c)", u"a\\.b\\(c\\)"},
        {u"[]\\^$.|?*+(){}:", u"\\[\\]\\\\\\^\\$\\.\\|\\?\\*\\+\\(\\)\\{\\}\\:"},
        {u"-#é\U0001F600", u"-#é\U0001F600"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        // Each listed metacharacter, ':' included, gets a backslash; '-', '#' and characters
        // beyond ASCII pass unchanged.
        EXPECT_TRUE(EscapeRegexChars(c.text) == c.escaped) << Narrow(c.text);
    }
}

TEST(CRegularExpression, CompileSearchText) {
    struct Case {
        std::u16string text;
        bool is_regex;
        bool match_case;
        bool whole_words;
        std::u16string subject;
        bool matches;
    } cases[] = {
        {u"a.b", false, false, true, u"A.B", true},
        {u"a.b", false, false, true, u"xa.b", false},
        {u"a.b", false, false, true, u"axb", false},
        {u"a.b", true, false, false, u"axb", true},
        {u"abc", false, true, false, u"ABC", false},
        {u"abc", false, true, false, u"abc", true},
        {u"a:b", false, false, false, u"A:B", true},
        {u"(\\d+", true, false, false, u"12", false}, // does not compile
    };
    for (const auto& c : cases) {
        CRegularExpression re;
        // Plain text is escaped, so "." matches only a dot. whole_words rejects "xa.b", and
        // match_case false makes the search caseless.
        const bool compiled =
            CompileSearchText(re, c.text, c.is_regex, c.match_case, c.whole_words);
        // Only the one malformed regex fails to compile, and FindW then finds nothing.
        EXPECT_EQ(compiled, c.text != u"(\\d+");
        EXPECT_EQ(re.FindW(c.subject).has_value(), c.matches)
            << Narrow(c.text) << " in " << Narrow(c.subject);
    }
}

TEST(CRegularExpression, InlineFormat) {
    struct Case {
        std::u16string pattern;
        std::optional<std::u16string> format;
    } cases[] = {
        {u"(?#format=\\2-\\1)(\\d+)/(\\d+)", u"\\2-\\1"},
        {u"(?#format=\\3\\1)(\\d{3})-(\\d{2})-(\\d{4})", u"\\3\\1"},
        {u"(\\d+)(?#format=<\\1>)", u"<\\1>"},
        {u"(?#format=a)b)x", u"a"}, // the format ends at the first ")"
        {u"(?#Format=\\1)(\\d+)", std::nullopt},
        {u"(?#format=)(\\d+)", std::nullopt},
        {u"(\\d+)", std::nullopt},
    };
    for (const auto& c : cases) {
        // Only the lower-case "(?#format=" is taken, and the format ends at the first ")". It may
        // stand anywhere in the pattern, and an empty format gives no value.
        EXPECT_TRUE(ExtractInlineFormat(c.pattern) == c.format) << Narrow(c.pattern);
    }

    // The comment does not change the match, and its format rewrites it like the setting would.
    struct Use {
        std::u16string pattern;
        std::u16string text;
        std::u16string match;
        std::u16string password;
    } uses[] = {
        {u"(?#format=\\2-\\1)(\\d+)/(\\d+)", u"ref 12/34", u"12/34", u"34-12"},
        {u"(?#format=\\3\\1)(\\d{3})-(\\d{2})-(\\d{4})", u"SSN 123-45-6789", u"123-45-6789",
         u"6789123"},
    };
    for (const auto& u : uses) {
        CRegularExpression re;
        // The format is applied by ReplaceW to the matched text alone. "12/34" becomes "34-12",
        // and "123-45-6789" becomes the last four digits followed by the first three.
        ASSERT_TRUE(CompileSearchText(re, u.pattern, true, false, false));
        const auto match = re.FindW(u.text);
        ASSERT_TRUE(match);
        EXPECT_TRUE(match->text == u.match);
        std::u16string password;
        ASSERT_TRUE(re.ReplaceW(*ExtractInlineFormat(u.pattern), match->text, password));
        EXPECT_TRUE(password == u.password) << Narrow(password);
    }
}

TEST(CRegularExpression, CopiesAreIndependent) {
    CRegularExpression original;
    ASSERT_TRUE(original.CompileNoCaseW(u"!abc"));
    CRegularExpression copy(original);
    // Recompiling the original does not change the copy, which keeps both its pattern and its
    // caseless setting.
    ASSERT_TRUE(original.CompileW(u"xyz"));
    EXPECT_EQ(copy.PatternText(), "!abc");
    EXPECT_TRUE(copy.FindW(u"ABC"));
    EXPECT_FALSE(original.FindW(u"ABC"));

    CRegularExpression failed;
    EXPECT_FALSE(failed.CompileW(u"("));
    // Assignment also copies a failed state, along with its error text.
    copy = failed;
    EXPECT_FALSE(copy.IsCompiled());
    EXPECT_EQ(copy.ErrorText(), failed.ErrorText());
}

} // namespace
} // namespace tessaril
