// SPDX-License-Identifier: AGPL-3.0-or-later
// tessaril run with passwords found in the documents' own text: payslips whose open password is
// the last four digits of the employee's SSN, some with decoy numbers outside the search area.

#include "core/settings/JobSettings.h"
#include "core/settings/SettingsPersistence.h"
#include "search/TextPatternLibrary.h"
#include "support/PdfFixture.h"
#include "support/PdfReaders.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace tessaril {
namespace {

namespace fs = std::filesystem;

struct Payslip {
    std::string name;
    int rotate;
    std::string ssn;
    bool decoy; // another SSN-like number above the area, read before the real one
};

// A payslip page: the SSN starts at (300, 400) from the top-left of the displayed page, a decoy
// at (300, 60) is read before it. The fixture draws text along the unrotated page, so on a page
// turned by 90 or 270 degrees the lines run up or down the display; the area below is a box
// around the SSN's start that holds it either way and leaves the decoy out.
test::FixturePage PayslipPage(const Payslip& p) {
    test::FixturePage page;
    page.rotate = p.rotate;
    const double w = page.width, h = page.height;
    // (x, y) measured from the top-left of the displayed page -> unrotated user space.
    auto place = [&](double x, double y_from_top) -> std::pair<double, double> {
        switch (p.rotate) {
        case 90:
            return {y_from_top, x};
        case 180:
            return {w - x, y_from_top};
        case 270:
            return {w - y_from_top, h - x};
        default:
            return {x, h - y_from_top};
        }
    };
    auto text = [&](double x, double y_from_top, const std::string& s) {
        test::FixtureText t;
        std::tie(t.x, t.y) = place(x, y_from_top);
        t.text = s;
        page.texts.push_back(t);
    };
    if (p.decoy) {
        text(300, 60, "Reference 987-65-4321");
    }
    text(300, 200, "ACME Payroll - " + p.name);
    text(300, 400, "SSN: " + p.ssn);
    text(300, 700, "Net pay 1,234.56");
    return page;
}

std::map<std::string, std::string> ReadLog(const std::string& csv) {
    std::map<std::string, std::string> passwords; // output path -> open password
    std::istringstream in(test::ReadFileBytes(csv));
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, ',')) {
            fields.push_back(field);
        }
        if (fields.size() >= 3) {
            std::string pw = fields[2];
            if (pw.size() >= 2 && pw.front() == '"') {
                pw = pw.substr(1, pw.size() - 2);
            }
            passwords[fields[1]] = pw;
        }
    }
    return passwords;
}

TEST(TextSearchRun, SecuresPayslipsWithTheLastFourDigitsOfTheSsn) {
    NEED_TOOLS("mutool", "pdfinfo", "qpdf");
    test::TempDir home;
    const Payslip payslips[] = {
        {"upright", 0, "123-45-6789", true},  {"quarter", 90, "234-56-7890", true},
        {"upside", 180, "345-67-8901", true}, {"three", 270, "456-78-9012", true},
        {"plain", 0, "567-89-0123", false},
    };
    fs::create_directories(home.file("in"));
    for (const auto& p : payslips) {
        test::WritePdf(home.file("in/" + p.name + ".pdf"), {PayslipPage(p)});
    }

    struct Case {
        const char* name;
        bool area;
        bool expect_decoy; // without an area the decoy above the SSN is found first
    } cases[] = {{"with an area", true, false}, {"whole page", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JobSettings settings;
        settings.Method = TextSearch;
        settings.HasOpenPassword = true;
        settings.HasPermissionPassword = true;
        settings.Security.PermPassword = "owner-secret";
        settings.Security.EncryptionMethod = AesWith256BitKey;
        settings.Security.SearchRegex = std::string(TextPatternLibrary()[0].pattern);
        settings.Security.FirstPageToSearch = 0;
        settings.Security.LastPageToSearch = -1;
        if (c.area) {
            settings.Security.ExtractionArea = {FloatToFixed(160), FloatToFixed(260),
                                                FloatToFixed(440), FloatToFixed(540)};
        }
        const std::string out = home.file(std::string("out-") + (c.area ? "area" : "page"));
        settings.OutputFolder = out;
        settings.PasswordFile = out + "/passwords.csv";
        const std::string settings_file = home.file("job.tessaril");
        ASSERT_TRUE(SaveSettingsFile(settings, settings_file));

        test::ProcessOptions options;
        options.env = {{"HOME", home.path()}, {"XDG_CONFIG_HOME", home.file(".config")}};
        const auto run = test::RunProcess({test::BuiltProgram("tessaril"), "run", "--settings",
                                           settings_file, "--input-folder", home.file("in")},
                                          options);
        ASSERT_EQ(run.status, 0) << run.out << run.err;

        const auto logged = ReadLog(settings.PasswordFile);
        ASSERT_EQ(logged.size(), std::size(payslips));
        for (const auto& p : payslips) {
            SCOPED_TRACE(p.name);
            const std::string file = out + "/" + p.name + ".pdf";
            const std::string expected =
                c.expect_decoy && p.decoy ? "4321" : p.ssn.substr(p.ssn.size() - 4);
            ASSERT_EQ(logged.count(file), 1u);
            EXPECT_EQ(logged.at(file), expected);
            EXPECT_TRUE(test::MuPdfText(file, expected).has_value());
            EXPECT_FALSE(test::MuPdfText(file, "").has_value());
            EXPECT_EQ(test::PdfInfo(file, "-upw", expected).status, 0);
            EXPECT_NE(test::PdfInfo(file, "-upw", "0000").status, 0);
        }
    }
}

} // namespace
} // namespace tessaril
