# cmake -DCLANG_FORMAT=<program> -DSOURCE_DIR=<source tree> -P CheckFormat.cmake
# Fails when any C++ file of ours differs from what clang-format makes of it with the tree's
# .clang-format; the files are found when the check runs, so a new file is checked at once.
if(NOT CLANG_FORMAT)
    message(FATAL_ERROR "clang-format was not found when the build was configured (./dev.sh installs it)")
endif()

set(files)
foreach(dir base ipc qmlui Update DownLoadProcess InstallerProcess resources tools tests bench fuzz)
    file(GLOB_RECURSE found ${SOURCE_DIR}/${dir}/*.cpp ${SOURCE_DIR}/${dir}/*.h)
    list(APPEND files ${found})
endforeach()

execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${files}
                WORKING_DIRECTORY ${SOURCE_DIR}
                RESULT_VARIABLE status ERROR_VARIABLE complaints)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "clang-format would change these places (run clang-format -i on the files):\n${complaints}")
endif()
