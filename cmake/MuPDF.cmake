# SPDX-License-Identifier: AGPL-3.0-or-later
# Imported target MuPDF::MuPDF for Debian's static libmupdf.
execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --static --libs mupdf freetype2 harfbuzz
                OUTPUT_VARIABLE _mupdf_libs OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE _mupdf_rc)
execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --cflags mupdf
                OUTPUT_VARIABLE _mupdf_cflags OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT _mupdf_rc EQUAL 0)
    message(FATAL_ERROR "MuPDF not found by pkg-config (run scripts/setup)")
endif()
separate_arguments(_mupdf_libs UNIX_COMMAND "${_mupdf_libs}")
separate_arguments(_mupdf_cflags UNIX_COMMAND "${_mupdf_cflags}")
add_library(MuPDF::MuPDF INTERFACE IMPORTED)
target_link_libraries(MuPDF::MuPDF INTERFACE ${_mupdf_libs})
# Its include folders as include folders of the imported target, so that they are system
# folders to the code that uses them (their warnings are not ours); other flags as they are.
set(_mupdf_includes ${_mupdf_cflags})
list(FILTER _mupdf_includes INCLUDE REGEX "^-I")
list(TRANSFORM _mupdf_includes REPLACE "^-I" "")
list(FILTER _mupdf_cflags EXCLUDE REGEX "^-I")
target_include_directories(MuPDF::MuPDF INTERFACE ${_mupdf_includes})
target_compile_options(MuPDF::MuPDF INTERFACE ${_mupdf_cflags})
