# cmake -DBUILD_DIR=<build tree> -DWORK_DIR=<scratch folder> -P CheckProductFolder.cmake
# Installs the build tree into a scratch folder and packs it with CPack, and fails unless both
# hold exactly the three programs of the product folder: a test program, a tool or a library
# that slips into the install rules shows here.
set(expected "DownLoadProcess.exe;InstallerProcess/InstallationProcess.exe;Update")

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/folder
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${WORK_DIR}/folder ${WORK_DIR}/folder/*)
list(SORT installed)
if(NOT installed STREQUAL expected)
    message(FATAL_ERROR "installed: ${installed}\nexpected: ${expected}")
endif()
foreach(program IN LISTS expected)
    execute_process(COMMAND test -x ${WORK_DIR}/folder/${program} RESULT_VARIABLE notExecutable)
    if(notExecutable)
        message(FATAL_ERROR "${program} is installed without execute permission")
    endif()
endforeach()

execute_process(COMMAND ${CMAKE_CPACK_COMMAND} --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}/archive
                RESULT_VARIABLE status OUTPUT_VARIABLE cpackOutput ERROR_VARIABLE cpackOutput)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cpack failed: ${cpackOutput}")
endif()
file(GLOB archives ${WORK_DIR}/archive/*.tar.gz)
list(LENGTH archives archiveCount)
if(NOT archiveCount EQUAL 1)
    message(FATAL_ERROR "expected one archive, found: ${archives}")
endif()
file(MAKE_DIRECTORY ${WORK_DIR}/unpacked)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${archives} WORKING_DIRECTORY ${WORK_DIR}/unpacked
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the archive ${archives} does not unpack")
endif()
# The archive holds the folder under one top-level directory named after the package.
file(GLOB top LIST_DIRECTORIES true ${WORK_DIR}/unpacked/*)
list(LENGTH top topCount)
if(NOT topCount EQUAL 1 OR NOT IS_DIRECTORY ${top})
    message(FATAL_ERROR "the archive does not hold one top-level folder: ${top}")
endif()
file(GLOB_RECURSE packed LIST_DIRECTORIES false RELATIVE ${top} ${top}/*)
list(SORT packed)
if(NOT packed STREQUAL expected)
    message(FATAL_ERROR "archived: ${packed}\nexpected: ${expected}")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
