# updater_install_imported_dlls(<program folder> <DLL source folder> <objdump> <system DLL list file>
#                               [<nested program folder>...])
# Install-time half of the Windows deploy rules (cmake/WindowsDeploy.cmake): copies into a program
# folder every DLL that its programs and DLLs import, directly or through another DLL, found in the
# DLL source folder (the Windows Qt's bin/, which also holds OpenSSL and the MinGW runtime). The
# names come from the files' import tables (objdump -p), so they are right for either width:
# 32-bit MinGW's runtime is libgcc_s_dw2-1.dll where 64-bit's is libgcc_s_seh-1.dll, and OpenSSL's
# 32-bit DLLs carry no "-x64". Windows' own DLLs stay out; an import that is neither found nor one
# of them stops the install, because the program would not start.
# Windows looks for a DLL's imports in the folder of the program that loads it, so a plugin in a
# subfolder counts for the folder above it; a nested program folder (the launcher's, which is copied
# out and run on its own) is one of its own and is named so that it is left to its own call.
include_guard(GLOBAL)
# Install scripts run with no policies set; this file is written for the project's CMake.
cmake_policy(VERSION 3.16)

function(updater_install_imported_dlls folder source objdump systemList)
    set(root "$ENV{DESTDIR}${folder}")
    file(GLOB_RECURSE candidates LIST_DIRECTORIES false "${root}/*.exe" "${root}/*.dll")
    set(executables)
    set(libraries)
    foreach(file IN LISTS candidates)
        set(nested FALSE)
        foreach(subfolder IN LISTS ARGN)
            string(FIND "${file}" "${root}/${subfolder}/" at)
            if(at EQUAL 0)
                set(nested TRUE)
            endif()
        endforeach()
        if(nested)
            continue()
        elseif(file MATCHES "\\.exe$")
            list(APPEND executables "${file}")
        else()
            list(APPEND libraries "${file}")
        endif()
    endforeach()

    # Windows matches DLL names without regard to case, so every name is compared in lower case,
    # and the copy keeps the name the file has in the source folder. (CMake's own runtime
    # dependency query does the same lowering but then seeks the lowered name on the build
    # machine's file system, where "qt5core.dll" is not "Qt5Core.dll".)
    file(STRINGS "${systemList}" systemDlls REGEX "^[^#]")
    list(TRANSFORM systemDlls TOLOWER)
    file(GLOB sourceDlls LIST_DIRECTORIES false "${source}/*.[dD][lL][lL]")
    foreach(path IN LISTS sourceDlls)
        get_filename_component(name "${path}" NAME)
        string(TOLOWER "${name}" name)
        set("inSource_${name}" "${path}")
    endforeach()
    file(GLOB presentDlls LIST_DIRECTORIES false "${root}/*.[dD][lL][lL]")
    foreach(path IN LISTS presentDlls)
        get_filename_component(name "${path}" NAME)
        string(TOLOWER "${name}" name)
        set("present_${name}" "${path}")
    endforeach()

    # Each file's imports, and the imports of each DLL they bring in, once each.
    set(queue ${executables} ${libraries} ${presentDlls})
    list(REMOVE_DUPLICATES queue)
    set(seen)
    set(copies)
    set(missing)
    while(queue)
        list(POP_FRONT queue file)
        execute_process(COMMAND "${objdump}" -p "${file}" OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "${objdump} cannot read ${file}")
        endif()
        string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
        foreach(import IN LISTS imports)
            string(REGEX REPLACE "^DLL Name: " "" import "${import}")
            string(STRIP "${import}" import)
            string(TOLOWER "${import}" name)
            if(name IN_LIST systemDlls OR name IN_LIST seen)
                continue()
            endif()
            list(APPEND seen "${name}")
            if(DEFINED "present_${name}")
                list(APPEND queue "${present_${name}}")
            elseif(DEFINED "inSource_${name}")
                list(APPEND copies "${inSource_${name}}")
                list(APPEND queue "${inSource_${name}}")
            else()
                get_filename_component(importer "${file}" NAME)
                list(APPEND missing "${import} (imported by ${importer})")
            endif()
        endforeach()
    endwhile()
    if(missing)
        list(JOIN missing ", " missing)
        message(FATAL_ERROR "The programs in ${folder} import ${missing}, found neither in ${source} "
                            "nor among Windows' own DLLs (cmake/windows-system-dlls.txt)")
    endif()
    if(copies)
        file(INSTALL DESTINATION "${folder}" TYPE SHARED_LIBRARY FILES ${copies})
    endif()
endfunction()
