# vemo_add_man_page(<source.N.scd> [CONFIGURE]): turns an scdoc source into
# the man page <build>/man/manN/<page>.N (so that MANPATH=<build>/man finds
# it), and <page>.N.gz beside it, compressed as Debian wants it (gzip -9n: no
# name, no time stamp), which is installed into share/man/manN. With
# CONFIGURE the source's @VARIABLES@ are replaced first (configure_file).
include_guard(GLOBAL)

find_program(VEMO_SCDOC scdoc)
find_program(VEMO_GZIP gzip REQUIRED)

function(vemo_add_man_page source)
    cmake_parse_arguments(PARSE_ARGV 1 arg "CONFIGURE" "" "")
    if(NOT VEMO_SCDOC)
        message(FATAL_ERROR "scdoc is needed for the man pages (Debian package scdoc)")
    endif()
    get_filename_component(name "${source}" NAME_WLE) # vemo.1
    if(NOT name MATCHES "\\.([1-9])$")
        message(FATAL_ERROR "man page source ${source} is not named <page>.<section>.scd")
    endif()
    set(section "${CMAKE_MATCH_1}")
    get_filename_component(source "${source}" ABSOLUTE)
    if(arg_CONFIGURE)
        set(input "${CMAKE_CURRENT_BINARY_DIR}/${name}.scd")
        configure_file("${source}" "${input}" @ONLY)
    else()
        set(input "${source}")
    endif()
    file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/man/man${section}")
    set(page "${PROJECT_BINARY_DIR}/man/man${section}/${name}")
    set(output "${page}.gz")
    add_custom_command(OUTPUT "${page}" "${output}"
        COMMAND sh -c "\"$0\" < \"$1\" > \"$2.new\" && mv \"$2.new\" \"$2\"" "${VEMO_SCDOC}" "${input}" "${page}"
        COMMAND "${VEMO_GZIP}" -9nkf "${page}"
        DEPENDS "${input}"
        COMMENT "Man page ${name}"
        VERBATIM)
    add_custom_target(man_${name} ALL DEPENDS "${output}")
    install(FILES "${output}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man${section}")
endfunction()
