#pragma once
// The open password log of a batch (CSV or XML). Filled in by the password log code.

namespace tessaril {

class PasswordLogWriter {
public:
    virtual ~PasswordLogWriter() = default;
};

} // namespace tessaril
