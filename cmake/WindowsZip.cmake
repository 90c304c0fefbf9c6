# The Windows archive, build-windows/vemoctl-<version>-windows-x86_64.zip:
# vemoctl.exe (stripped), libusb-1.0.dll (the C and C++ runtimes are linked into the
# program), the man page as text and README.txt. Target vemo_windows_zip.
find_program(VEMO_SCDOC scdoc REQUIRED)
find_program(VEMO_MAN man REQUIRED)
find_program(VEMO_ZIP zip REQUIRED)
find_file(VEMO_LIBUSB_DLL libusb-1.0.dll PATHS ${VEMO_WINDOWS_PREFIX}/bin NO_DEFAULT_PATH REQUIRED)
set(zip_dir ${PROJECT_BINARY_DIR}/vemoctl-${PROJECT_VERSION}-windows-x86_64)
set(zip_file ${zip_dir}.zip)
add_custom_command(OUTPUT ${zip_file}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${zip_dir} ${zip_file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${zip_dir}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:vemoctl> ${VEMO_LIBUSB_DLL}
            ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${zip_dir}
    COMMAND ${CMAKE_STRIP} ${zip_dir}/vemoctl.exe
    COMMAND sh -c "\"$0\" < \"$1\" > \"$3/vemoctl.1\" && MANWIDTH=80 \"$2\" -l -Tascii \"$3/vemoctl.1\" | col -bx > \"$3/vemoctl.txt\" && rm \"$3/vemoctl.1\""
            ${VEMO_SCDOC} ${PROJECT_SOURCE_DIR}/src/cli/vemoctl.1.scd ${VEMO_MAN} ${zip_dir}
    COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR} ${VEMO_ZIP} -q -r -X ${zip_file}
            vemoctl-${PROJECT_VERSION}-windows-x86_64
    DEPENDS vemoctl ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${PROJECT_SOURCE_DIR}/src/cli/vemoctl.1.scd
    VERBATIM)
add_custom_target(vemo_windows_zip DEPENDS ${zip_file})
# Programs run from the build folder (the tests under wine) find the DLL
# beside them.
file(COPY ${VEMO_LIBUSB_DLL} DESTINATION ${PROJECT_BINARY_DIR}/src/cli)
