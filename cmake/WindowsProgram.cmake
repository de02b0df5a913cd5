# updater_windows_program(<target> <file name> <description>)
# The Windows form of one of the product's programs: a GUI-subsystem program, so that it never
# opens a console window, with the application manifest and a version resource. Elsewhere the
# resource script is still compiled with MinGW's windres in every test run, so that a broken one
# fails the suite before it reaches a Windows build.
include_guard(GLOBAL)

find_program(UPDATER_WINDRES i686-w64-mingw32-windres)

function(updater_windows_program target fileName description)
    set(UPDATER_MANIFEST ${PROJECT_SOURCE_DIR}/resources/windows/program.manifest)
    set(UPDATER_PROGRAM ${target})
    set(UPDATER_FILE_NAME ${fileName})
    set(UPDATER_DESCRIPTION ${description})
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/resources/windows/program.rc.in ${script} @ONLY)
    if(WIN32)
        set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
        target_sources(${target} PRIVATE ${script})
        set_source_files_properties(${script} PROPERTIES OBJECT_DEPENDS ${UPDATER_MANIFEST})
    elseif(UPDATER_WINDRES)
        add_test(NAME windows_resources_${target}
            COMMAND ${UPDATER_WINDRES} -i ${script} -o ${CMAKE_CURRENT_BINARY_DIR}/${target}_rc.o)
    endif()
endfunction()
