# SPDX-License-Identifier: AGPL-3.0-or-later
# qpdf 11.3's JSON.hh keeps a std::vector<JSON> in a nested struct defined while JSON is still
# incomplete, which clang refuses in C++20 (the vector's destructor is constexpr there; GCC lets
# it pass). qpdf 11.4 defines that struct after the class instead. For clang builds (the fuzz
# preset) a copy of the installed header with that one change goes into the build folder, ahead
# of the system's on the include path; with a fixed qpdf nothing is done.
find_path(_qpdf_include_dir qpdf/JSON.hh HINTS ${QPDF_INCLUDE_DIRS})
set(_json_hh ${_qpdf_include_dir}/qpdf/JSON.hh)
if(EXISTS ${_json_hh})
    file(READ ${_json_hh} _json)
    set(_array "    struct JSON_array: public JSON_value
    {
        JSON_array() :
            JSON_value(vt_array)
        {
        }
        virtual ~JSON_array() = default;
        virtual void write(Pipeline*, size_t depth) const;
        std::vector<JSON> elements;
    };
")
    string(FIND "${_json}" "${_array}" _at)
    if(NOT _at EQUAL -1)
        string(REPLACE "${_array}" "    struct JSON_array;\n" _json "${_json}")
        string(REPLACE "\n#endif // JSON_HH" "
struct JSON::JSON_array: public JSON::JSON_value
{
    JSON_array() :
        JSON_value(vt_array)
    {
    }
    virtual ~JSON_array() = default;
    virtual void write(Pipeline*, size_t depth) const;
    std::vector<JSON> elements;
};

#endif // JSON_HH" _json "${_json}")
        set(_compat_dir ${PROJECT_BINARY_DIR}/qpdf-compat)
        file(WRITE ${_compat_dir}/qpdf/JSON.hh "${_json}")
        set_property(TARGET PkgConfig::QPDF PROPERTY INTERFACE_INCLUDE_DIRECTORIES
            ${_compat_dir} ${QPDF_INCLUDE_DIRS})
        message(STATUS "qpdf: JSON.hh adapted for clang in ${_compat_dir}")
    endif()
endif()
