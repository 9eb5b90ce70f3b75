// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The one error type of the host service layer. Everything the PDF engines (qpdf, MuPDF) or the
// operating system raise inside src/host is mapped to it; nothing typed by them escapes.

#include <stdexcept>
#include <string>

namespace tessaril {

class HostError : public std::runtime_error {
public:
    enum class Code {
        Password,    // the document needs a password that was not given, or it was wrong
        Damaged,     // not a PDF, or damaged beyond repair
        Unsupported, // a feature or request the host cannot serve
        System,      // the file system or another operating-system call failed
        Internal,    // anything else raised by an engine
    };

    // `file` may be empty when the error concerns no file. Does not throw (but bad_alloc).
    HostError(Code code, std::string file, const std::string& message);

    Code code() const noexcept { return m_code; }
    const std::string& file() const noexcept { return m_file; }

private:
    Code m_code;
    std::string m_file;
};

// Runs `fn` inside the host's exception frame: a HostError becomes false, anything else
// propagates (programming errors are never turned into a quiet false).
template <typename Fn> bool CatchHostError(Fn&& fn) {
    try {
        fn();
        return true;
    } catch (const HostError&) {
        return false;
    }
}

} // namespace tessaril
