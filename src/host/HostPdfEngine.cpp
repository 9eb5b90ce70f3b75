#include "host/HostPdfEngine.h"

#include "MuPdf.h"

namespace tessaril {

namespace {

// The engine reports problems it works around (broken streams, repaired tables) as warnings
// and errors on standard error; this program reports them itself, so they are dropped.
void Quiet(void*, const char*) {}

} // namespace

HostPdfEngine::HostPdfEngine(std::size_t store_limit) : m_impl(std::make_unique<Impl>()) {
    m_impl->ctx.reset(fz_new_context(nullptr, nullptr, store_limit));
    if (!m_impl->ctx) {
        throw HostError(HostError::Code::Internal, "", "The PDF engine could not be started");
    }
    fz_set_error_callback(m_impl->ctx.get(), Quiet, nullptr);
    fz_set_warning_callback(m_impl->ctx.get(), Quiet, nullptr);
}

HostPdfEngine::~HostPdfEngine() = default;

} // namespace tessaril
