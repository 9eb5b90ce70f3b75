# SPDX-License-Identifier: AGPL-3.0-or-later
# Every target of ours builds with the warnings that catch silent narrowing, sign changes,
# shadowed names and C casts: -Wconversion -Wsign-conversion -Wshadow -Wold-style-cast, on top
# of -Wall -Wextra (and -Werror with TESSARIL_WERROR, as in CI). Headers of outside libraries
# (Qt, qpdf, MuPDF, Google Test, ...) come through imported targets or the compiler's own
# folders, so they are system headers and their warnings do not count.
add_compile_options(-Wconversion -Wsign-conversion -Wshadow
    $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast>)
