# updater_windows_program(<target> <file name> <description>)
# The Windows form of one of the product's programs: a GUI-subsystem program, so that it never
# opens a console window, with the application manifest and a version resource. Elsewhere the
# resource script is still compiled with MinGW's windres in every test run, so that a broken one
# fails the suite before it reaches a Windows build.
include_guard(GLOBAL)

find_program(UPDATER_WINDRES i686-w64-mingw32-windres)

# Who publishes the programs, as the version resource tells Windows (file properties, the task
# manager, security products). A product sets its own with -D options.
set(UPDATER_COMPANY_NAME "Updater developers" CACHE STRING "Company named in the Windows version resource")
set(UPDATER_PRODUCT_NAME "Updater" CACHE STRING "Product named in the Windows version resource")
set(UPDATER_COPYRIGHT "Copyright (C) Updater developers" CACHE STRING
    "Copyright notice of the Windows version resource")

# A resource script string doubles its quotes.
function(_updater_rc_string out value)
    string(REPLACE "\"" "\"\"" value "${value}")
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(updater_windows_program target fileName description)
    set(UPDATER_MANIFEST ${PROJECT_SOURCE_DIR}/resources/windows/program.manifest)
    set(UPDATER_PROGRAM ${target})
    set(UPDATER_FILE_NAME ${fileName})
    set(UPDATER_DESCRIPTION ${description})
    _updater_rc_string(UPDATER_RC_COMPANY_NAME "${UPDATER_COMPANY_NAME}")
    _updater_rc_string(UPDATER_RC_PRODUCT_NAME "${UPDATER_PRODUCT_NAME}")
    _updater_rc_string(UPDATER_RC_COPYRIGHT "${UPDATER_COPYRIGHT}")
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
