// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/logs/PasswordLogReader.h"

#include "util/TextConv.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <tinyxml2.h>

namespace tessaril {

namespace {

// One CSV record in RFC 4180: fields split at commas outside double quotes, "" inside quotes a
// kept quote. False when a quote stands where none may.
bool SplitRfc4180(const std::string& line, std::vector<std::string>& fields) {
    fields.assign(1, std::string());
    bool quoted = false;      // inside a quoted stretch
    bool after_quote = false; // a quoted stretch just ended
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c != '"') {
                fields.back().push_back(c);
            } else if (i + 1 < line.size() && line[i + 1] == '"') {
                fields.back().push_back('"');
                ++i;
            } else {
                quoted = false;
                after_quote = true;
            }
        } else if (c == ',') {
            fields.emplace_back();
            after_quote = false;
        } else if (c == '"' && fields.back().empty() && !after_quote) {
            quoted = true;
        } else if (c == '"' || after_quote) {
            return false;
        } else {
            fields.back().push_back(c);
        }
    }
    return !quoted;
}

// A line as earlier versions wrote it: time,path,"open","perms" with nothing escaped.
bool SplitLegacy(const std::string& line, std::vector<std::string>& fields) {
    const std::size_t first = line.find(',');
    if (first == std::string::npos || line.size() < 2 || line.back() != '"') {
        return false;
    }
    const std::size_t second = line.find(",\"", first + 1);
    const std::size_t third = line.rfind("\",\"");
    if (second == std::string::npos || third == std::string::npos || third < second + 1) {
        return false;
    }
    fields = {line.substr(0, first), line.substr(first + 1, second - first - 1),
              line.substr(second + 2, third - second - 2),
              line.substr(third + 3, line.size() - third - 4)};
    return true;
}

// The record starting at `start`: up to the first line break outside double quotes, or with
// `plain` up to the first line break. npos when the text ends first.
std::size_t RecordEnd(const std::string& text, std::size_t start, bool plain) {
    bool quoted = false;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] == '"') {
            quoted = !quoted;
        } else if (text[i] == '\n' && (plain || !quoted)) {
            return i;
        }
    }
    return std::string::npos;
}

// The fields of a record (without its line break); false when it is no record of four fields.
bool SplitRecord(std::string line, std::vector<std::string>& fields) {
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return (SplitRfc4180(line, fields) && fields.size() == 4) || SplitLegacy(line, fields);
}

void ReadCsv(const std::string& text, std::size_t log, PasswordLogContents& contents) {
    std::size_t number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        if (text[start] == '\n' || text.compare(start, 2, "\r\n") == 0) {
            start = text.find('\n', start) + 1; // an empty line
            continue;
        }
        std::size_t end = RecordEnd(text, start, false);
        std::vector<std::string> fields;
        bool read =
            end != std::string::npos && SplitRecord(text.substr(start, end - start), fields);
        if (!read) {
            // Quotes that earlier versions left unescaped may hide a line break: one line, then.
            const std::size_t line_end = RecordEnd(text, start, true);
            if (line_end == std::string::npos) {
                contents.torn_tail = true;
                return;
            }
            end = line_end;
            read = SplitRecord(text.substr(start, end - start), fields);
        }
        start = end + 1;
        ++number;
        if (!read) {
            contents.unreadable.push_back(number);
            continue;
        }
        contents.records.push_back({log, number, std::move(fields[0]), std::move(fields[1]),
                                    std::move(fields[2]), std::move(fields[3])});
    }
}

bool ReadXml(const std::string& text, std::size_t log, PasswordLogContents& contents,
             std::string& error) {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        error = doc.ErrorStr() ? doc.ErrorStr() : "not XML";
        return false;
    }
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (root == nullptr) {
        error = "no root element";
        return false;
    }
    std::size_t number = 0;
    for (const auto* r = root->FirstChildElement("record"); r;
         r = r->NextSiblingElement("record")) {
        const auto value = [r](const char* name) {
            const auto* e = r->FirstChildElement(name);
            return std::string(e && e->GetText() ? e->GetText() : "");
        };
        contents.records.push_back({log, ++number, value("time"), value("filepath"),
                                    value("password_open"), value("password_perms")});
    }
    return true;
}

} // namespace

bool IsXmlPasswordLog(const std::string& path) {
    return AsciiLower(path.size() > 3 ? path.substr(path.size() - 3) : path) == "xml";
}

bool ReadPasswordLog(const std::string& path, std::size_t log, PasswordLogContents& contents,
                     std::string& error) {
    contents = {};
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    if (file.bad()) {
        error = "the file could not be read";
        return false;
    }
    const std::string text = std::move(bytes).str();
    if (IsXmlPasswordLog(path)) {
        return ReadXml(text, log, contents, error);
    }
    ReadCsv(text, log, contents);
    return true;
}

} // namespace tessaril
