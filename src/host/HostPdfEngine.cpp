#include "host/HostPdfEngine.h"

#include "MuPdf.h"

#include <utility>

namespace tessaril {

namespace {

// The engine prints the errors it catches itself on standard error; this program reports the
// errors that reach it in its own words, so they are dropped.
void Quiet(void*, const char*) {}

// The problems the engine works around (broken streams, repaired tables) are kept for the
// document being read. Called from inside the engine: nothing may escape.
void KeepWarning(void* user, const char* message) {
    try {
        static_cast<HostPdfEngine::Impl*>(user)->warnings.Add(message ? message : "");
    } catch (...) {
        // Out of memory: the warning is lost, the reading goes on.
    }
}

} // namespace

HostPdfEngine::HostPdfEngine(std::size_t store_limit) : m_impl(std::make_unique<Impl>()) {
    m_impl->ctx.reset(fz_new_context(nullptr, nullptr, store_limit));
    if (!m_impl->ctx) {
        throw HostError(HostError::Code::Internal, "", "The PDF engine could not be started");
    }
    fz_set_error_callback(m_impl->ctx.get(), Quiet, nullptr);
    fz_set_warning_callback(m_impl->ctx.get(), KeepWarning, m_impl.get());
}

HostPdfEngine::~HostPdfEngine() {
    // Dropping the context flushes a warning it still holds back; nobody takes it any more.
    fz_set_warning_callback(m_impl->ctx.get(), Quiet, nullptr);
}

HostWarnings HostPdfEngine::Impl::TakeWarnings() {
    // A warning repeated is held back until another one comes: it is counted now.
    fz_flush_warnings(ctx.get());
    return std::exchange(warnings, HostWarnings{});
}

} // namespace tessaril
