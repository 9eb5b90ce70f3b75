// SPDX-License-Identifier: AGPL-3.0-or-later
// tessaril-fixture: writes a PDF with text at known positions, for scripts, examples and
// benchmarks.
//
//   tessaril-fixture OUT.pdf LAYOUT.json     (LAYOUT.json "-" reads the description from stdin)
//   tessaril-fixture OUT.pdf --text "line1\nline2" [--pages N]
//
// LAYOUT.json: {"pages": [{"width": 612, "height": 792, "rotate": 0, "crop_box": [l, b, r, t],
//              "texts": [{"x": 72, "y": 720, "size": 12, "text": "...", "embedded": false}]}],
//             "user_password": "", "owner_password": "", "allow_modify": true,
//             "compress_streams": true}
// Every key but "pages" and "text" may be left out. --text takes "\n" (backslash n) as a line
// break, as well as real line breaks.

#include "support/PdfFixture.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using tessaril::test::FixtureOptions;
using tessaril::test::FixturePage;
using tessaril::test::FixtureText;
using json = nlohmann::json;

int Usage() {
    std::fputs("usage: tessaril-fixture OUT.pdf LAYOUT.json|-\n"
               "       tessaril-fixture OUT.pdf --text TEXT [--pages N]\n",
               stderr);
    return 2;
}

FixtureText ReadText(const json& j) {
    FixtureText t;
    t.x = j.value("x", t.x);
    t.y = j.value("y", t.y);
    t.size = j.value("size", t.size);
    t.text = j.at("text").get<std::string>();
    t.embedded = j.value("embedded", t.embedded);
    return t;
}

FixturePage ReadPage(const json& j) {
    FixturePage p;
    p.width = j.value("width", p.width);
    p.height = j.value("height", p.height);
    p.rotate = j.value("rotate", p.rotate);
    if (j.contains("crop_box")) {
        p.crop_box = j.at("crop_box").get<std::array<double, 4>>();
    }
    if (j.contains("texts")) {
        for (const json& t : j.at("texts")) {
            p.texts.push_back(ReadText(t));
        }
    }
    return p;
}

std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

int Run(const std::vector<std::string>& args) {
    if (args.size() < 2) {
        return Usage();
    }
    const std::string& out = args[0];
    if (args[1] == "--text") {
        if (args.size() != 3 && args.size() != 5) {
            return Usage();
        }
        int pages = 1;
        if (args.size() == 5) {
            const std::string& n = args[4];
            const auto [ptr, ec] = std::from_chars(n.data(), n.data() + n.size(), pages);
            if (args[3] != "--pages" || ec != std::errc() || ptr != n.data() + n.size() ||
                pages < 1) {
                return Usage();
            }
        }
        tessaril::test::WriteTextPdf(
            out, std::vector<std::string>(static_cast<std::size_t>(pages), Unescape(args[2])));
        return 0;
    }
    if (args.size() != 2) {
        return Usage();
    }
    json layout;
    if (args[1] == "-") {
        layout = json::parse(std::cin);
    } else {
        std::ifstream in(args[1]);
        if (!in) {
            std::fprintf(stderr, "tessaril-fixture: cannot read %s\n", args[1].c_str());
            return 1;
        }
        layout = json::parse(in);
    }
    std::vector<FixturePage> pages;
    for (const json& p : layout.at("pages")) {
        pages.push_back(ReadPage(p));
    }
    FixtureOptions options;
    options.user_password = layout.value("user_password", options.user_password);
    options.owner_password = layout.value("owner_password", options.owner_password);
    options.allow_modify = layout.value("allow_modify", options.allow_modify);
    options.compress_streams = layout.value("compress_streams", options.compress_streams);
    tessaril::test::WritePdf(out, pages, options);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessaril-fixture: %s\n", e.what());
        return 1;
    }
}
