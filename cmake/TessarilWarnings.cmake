# SPDX-License-Identifier: AGPL-3.0-or-later
# tessaril_strict_warnings(TARGET...) turns on, for the targets' own sources, the warnings that
# catch silent narrowing, sign changes, shadowed names and C casts: -Wconversion
# -Wsign-conversion -Wshadow -Wold-style-cast, on top of the -Wall -Wextra of every target (and
# -Werror with TESSARIL_WERROR, as in CI). Headers of outside libraries (Qt, qpdf, MuPDF, Google
# Test, ...) come through imported targets or the compiler's own folders, so they are system
# headers and their warnings do not count.
#
# Applied target by target, layer by layer: a target is added once its sources build clean.
set(TESSARIL_STRICT_WARNINGS -Wconversion -Wsign-conversion -Wshadow
    $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast>)

function(tessaril_strict_warnings)
    foreach(_target ${ARGN})
        target_compile_options(${_target} PRIVATE ${TESSARIL_STRICT_WARNINGS})
    endforeach()
endfunction()
