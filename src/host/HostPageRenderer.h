// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Page rendering for the desktop viewer: a document opened for display, its page sizes as
// displayed (crop box, rotation applied) and its pages drawn into RGB pixel buffers.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessaril {

// One rendered page: `height` rows of `width` pixels, 3 bytes (R, G, B) each, rows `stride`
// bytes apart.
struct RenderedPage {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<std::uint8_t> pixels;
};

class HostPageRenderer {
public:
    // Opens the PDF at `path` for display. A protected document opens with either of its
    // passwords, `password` (UTF-8; empty: the empty password), as other viewers open it.
    // Throws HostError: System when the file is missing or unreadable, Password when it needs a
    // password and `password` is neither of its passwords, Damaged when it is not a PDF.
    static std::unique_ptr<HostPageRenderer> Open(const std::string& path,
                                                  const std::string& password = "");
    ~HostPageRenderer();
    HostPageRenderer(const HostPageRenderer&) = delete;
    HostPageRenderer& operator=(const HostPageRenderer&) = delete;

    // Number of pages. Does not throw.
    int PageCount() const noexcept;

    // Width and height of page `page_index` (0-based) as displayed, in points.
    // Throws HostError: Unsupported for a page that does not exist, Damaged when unreadable.
    void PageSize(int page_index, double& width, double& height) const;

    // Draws page `page_index` at `zoom` (1.0 = 72 pixels per inch) on white.
    // Throws HostError like PageSize; Internal when out of memory.
    RenderedPage Render(int page_index, double zoom) const;

private:
    struct Impl;
    explicit HostPageRenderer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace tessaril
