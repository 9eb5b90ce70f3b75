# SPDX-License-Identifier: AGPL-3.0-or-later
# tessaril_layer(NAME DEPS...) builds src/NAME/**/*.cpp into the static library tessaril_NAME.
# Public headers are included as "NAME/X.h" or "NAME/<room>/X.h"; src/NAME/private holds the
# headers of that layer only, included by their bare name ("X.h"). Only the layer itself, and
# the targets given tessaril_private_headers(TARGET NAME), have that folder on their include path
# and define TESSARIL_PRIVATE_<NAME>, without which a private header refuses to be included.
function(tessaril_layer name)
    file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
    if(NOT _sources)
        # A layer that has only headers so far still gets a library the layers above can link.
        set(_sources ${PROJECT_BINARY_DIR}/generated/empty_${name}.cpp)
        file(WRITE ${_sources} "// no sources yet\n")
    endif()
    # The private headers are listed too: they do not sit beside their .cpp files, so AUTOMOC
    # (in the Qt layer) finds their Q_OBJECT classes only this way.
    file(GLOB _private_headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/private/*.h)
    add_library(tessaril_${name} STATIC ${_sources} ${_private_headers})
    target_include_directories(tessaril_${name}
        PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
    tessaril_private_headers(tessaril_${name} ${name})
    target_link_libraries(tessaril_${name} PUBLIC ${ARGN})
endfunction()

# tessaril_private_headers(TARGET LAYER) lets TARGET include the private headers of LAYER: the
# layer's own sources, and the tests and benchmarks that check its internals.
function(tessaril_private_headers target layer)
    string(TOUPPER ${layer} _layer)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/${layer}/private)
    target_compile_definitions(${target} PRIVATE TESSARIL_PRIVATE_${_layer})
endfunction()

# tessaril_test(LAYER LIBS...) builds tests/LAYER/*_test.cpp into one executable run by CTest.
function(tessaril_test layer)
    file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*_test.cpp)
    if(NOT _sources)
        return()
    endif()
    add_executable(tests_${layer} ${_sources})
    target_link_libraries(tests_${layer} PRIVATE ${ARGN} tessaril_testsupport GTest::gmock GTest::gtest_main)
    # Each test is labelled with its layer, so that a run can pick layers (ctest -L).
    gtest_discover_tests(tests_${layer} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "TESSARIL_BIN_DIR=${PROJECT_BINARY_DIR}" LABELS ${layer})
endfunction()
