# updater_sign_programs(<sign-files.sh> <description> <file>...)
# Install-time step of the Windows deploy rules (cmake/WindowsDeploy.cmake): Authenticode-signs our
# own programs in the installed folder with tools/windows/sign-files.sh when UPDATER_SIGN_PKCS12
# names a PKCS#12 file (the password and a time-stamp server come the same way, as environment
# variables, so that no secret reaches a command line), and says that they are left unsigned
# otherwise. The installs of ./dev.sh windows and of CPack's archive both pass through here.
include_guard(GLOBAL)

function(updater_sign_programs signer description)
    if("$ENV{UPDATER_SIGN_PKCS12}" STREQUAL "")
        message(NOTICE "The Windows programs are left unsigned: UPDATER_SIGN_PKCS12 names no PKCS#12 file")
        return()
    endif()
    set(files)
    foreach(file IN LISTS ARGN)
        list(APPEND files "$ENV{DESTDIR}${file}")
    endforeach()
    execute_process(COMMAND "${signer}" "${description}" ${files} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "Signing the Windows programs failed")
    endif()
endfunction()
