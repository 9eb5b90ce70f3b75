# SPDX-License-Identifier: AGPL-3.0-or-later
# tessaril_layer(NAME DEPS...) builds src/NAME/*.cpp into the static library tessaril_NAME.
# Public headers are included as "NAME/X.h"; src/NAME/private holds headers for that layer only.
function(tessaril_layer name)
    file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
    if(NOT _sources)
        # A layer that has only headers so far still gets a library the layers above can link.
        set(_sources ${PROJECT_BINARY_DIR}/generated/empty_${name}.cpp)
        file(WRITE ${_sources} "// no sources yet\n")
    endif()
    add_library(tessaril_${name} STATIC ${_sources})
    target_include_directories(tessaril_${name}
        PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated
        PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${name}/private)
    target_link_libraries(tessaril_${name} PUBLIC ${ARGN})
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
