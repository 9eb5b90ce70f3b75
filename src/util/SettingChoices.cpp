// SPDX-License-Identifier: AGPL-3.0-or-later
#include "util/SettingChoices.h"

namespace tessaril {

std::string SettingChoices::Describe() const {
    std::string text;
    int value = first;
    for (const char* meaning : meanings) {
        text += (text.empty() ? "" : ", ") + std::to_string(value++) + " " + meaning;
    }
    return text;
}

} // namespace tessaril
