# The Windows product folder: what each of the three programs loads, beside the program that loads
# it. Qt's windeployqt does not run in a cross build. The DLLs are found at install time from
# the import tables of the programs and of the DLLs and plugins laid out beside them
# (cmake/WindowsImportedDlls.cmake), so that the names are right for either width; the plugins
# and QML modules are what Qt loads at run time, listed here with their reasons. What the import
# tables give today (objdump -p, "DLL Name"), for the record:
#
#   Update.exe             Qt5Core Qt5Gui Qt5Widgets Qt5Network Qt5WebSockets Qt5Qml Qt5Quick
#                          Qt5QuickWidgets libcrypto (package signatures) libstdc++ libgcc_s
#   DownLoadProcess.exe    Qt5Core Qt5Network Qt5WebSockets libstdc++ libgcc_s
#   InstallationProcess    Qt5Core libstdc++ libgcc_s
#   Qt5Core                libwinpthread libgcc_s libstdc++
#   Qt5Network             libssl libcrypto (OpenSSL is linked, not looked up at run time)
#   Qt5Quick               Qt5QmlModels
#   libssl                 libcrypto
#   qwindows.dll           Qt5Core Qt5Gui
#   QML plugins            Qt5QmlWorkerScript (QtQml.WorkerScript, which QtQuick 2.12 depends on),
#                          Qt5QuickTemplates2 and Qt5QuickControls2 (QtQuick.Controls 2.5)
include_guard(GLOBAL)

get_target_property(_updaterQtCore Qt5::Core IMPORTED_LOCATION_RELEASE)
if(NOT _updaterQtCore)
    get_target_property(_updaterQtCore Qt5::Core LOCATION)
endif()
get_filename_component(UPDATER_WINDOWS_QT_BIN ${_updaterQtCore} DIRECTORY)
get_filename_component(UPDATER_WINDOWS_QT ${UPDATER_WINDOWS_QT_BIN} DIRECTORY)
set(_qml ${UPDATER_WINDOWS_QT}/qml)

# The Qt here is relocatable: without a qt.conf it takes the folder above its Qt5Core.dll as its
# prefix and would load plugins and QML modules from <parent of the product folder>/plugins and
# /qml, folders that are not ours. qt.conf pins every Qt path to the program's own folder.
set(_qtConf ${CMAKE_BINARY_DIR}/windows/qt.conf)
file(WRITE ${_qtConf} "[Paths]\nPrefix = .\nPlugins = .\nQml2Imports = .\n")
install(FILES ${_qtConf} DESTINATION .)
install(FILES ${_qtConf} DESTINATION InstallerProcess)

# The Windows platform plugin: QGuiApplication cannot start without one.
install(FILES ${UPDATER_WINDOWS_QT}/plugins/platforms/qwindows.dll DESTINATION platforms)

# The QML files the dialogs load, and no others: found by tracing the files Update.exe opens
# under Wine on the whole road (every dialog) and the dialog pictures on Linux, which open the
# same set. Each module's qmldir and plugin (QtQml, QtQuick 2, QtQuick.Controls 1.4 with its
# Private part and Styles, QtQuick.Controls 2.5, QtQuick.Templates 2), and of the modules' own
# documents only those the dialogs use: the Controls 1 Slider of the progress box with its Base
# style and the private documents and scripts they import, and the Controls 2 ScrollBar of the
# release notes. A compiled cache (.qmlc, .jsc) is read in place of its source, which must still
# stand beside it: the engine checks the cache against the source's time. Never opened, so left
# out: the other Controls documents, the other styles (the dialogs draw with Controls 1's Base
# style), QtQuick.Window, QtQuick.Layouts, QtQml.Models and QtQml.WorkerScript.
set(_qmlFiles
    QtQml/qmldir QtQml/qmlplugin.dll
    QtQuick.2/qmldir QtQuick.2/qtquick2plugin.dll
    QtQuick/Templates.2/qmldir QtQuick/Templates.2/qtquicktemplates2plugin.dll
    QtQuick/Controls.2/qmldir QtQuick/Controls.2/qtquickcontrols2plugin.dll QtQuick/Controls.2/ScrollBar.qml
    QtQuick/Controls/qmldir QtQuick/Controls/qtquickcontrolsplugin.dll
    # Never opened, only looked for: without it the Controls 1 plugin seeks all its documents
    # in its own resources, which this Qt does not build into it.
    QtQuick/Controls/ApplicationWindow.qml
    QtQuick/Controls/Slider.qml QtQuick/Controls/Slider.qmlc
    QtQuick/Controls/Styles/qmldir
    QtQuick/Controls/Styles/Base/SliderStyle.qml QtQuick/Controls/Styles/Base/SliderStyle.qmlc
    QtQuick/Controls/Private/qmldir)
foreach(_document Control FastGlow SourceProxy Style SystemPaletteSingleton TextSingleton)
    list(APPEND _qmlFiles QtQuick/Controls/Private/${_document}.qml QtQuick/Controls/Private/${_document}.qmlc)
endforeach()
foreach(_script CalendarUtils StackView style)
    list(APPEND _qmlFiles QtQuick/Controls/Private/${_script}.js QtQuick/Controls/Private/${_script}.jsc)
endforeach()
foreach(_file ${_qmlFiles})
    get_filename_component(_folder ${_file} DIRECTORY)
    install(FILES ${_qml}/${_file} DESTINATION ${_folder})
endforeach()

# Last, when every program, plugin and QML module is in place: the DLLs they import, for the
# updater's folder and, on its own, for the launcher's folder, which is copied out and run alone.
# The toolchain's objdump reads the import tables (CMake finds it beside the compilers).
set(UPDATER_WINDOWS_OBJDUMP ${CMAKE_OBJDUMP})
if(NOT UPDATER_WINDOWS_OBJDUMP)
    find_program(UPDATER_WINDOWS_OBJDUMP ${UPDATER_MINGW_TRIPLET}-objdump objdump REQUIRED)
endif()
install(CODE "
include(${PROJECT_SOURCE_DIR}/cmake/WindowsImportedDlls.cmake)
updater_install_imported_dlls(\"\${CMAKE_INSTALL_PREFIX}\" \"${UPDATER_WINDOWS_QT_BIN}\"
    \"${UPDATER_WINDOWS_OBJDUMP}\" \"${PROJECT_SOURCE_DIR}/cmake/windows-system-dlls.txt\" InstallerProcess)
updater_install_imported_dlls(\"\${CMAKE_INSTALL_PREFIX}/InstallerProcess\" \"${UPDATER_WINDOWS_QT_BIN}\"
    \"${UPDATER_WINDOWS_OBJDUMP}\" \"${PROJECT_SOURCE_DIR}/cmake/windows-system-dlls.txt\")
")

# Our own programs are signed when a certificate is given (./dev.sh windows --sign-pkcs12): they
# are what we publish. Qt's, OpenSSL's and MinGW's DLLs are theirs and stay as their makers shipped
# them: our signature on them would vouch for code we did not build. Our libraries are static and
# linked into the programs; a DLL of ours would be named here too.
set(UPDATER_OWN_WINDOWS_BINARIES Update.exe DownLoadProcess.exe InstallerProcess/InstallationProcess.exe)
list(TRANSFORM UPDATER_OWN_WINDOWS_BINARIES PREPEND "\${CMAKE_INSTALL_PREFIX}/" OUTPUT_VARIABLE _ownFiles)
list(JOIN _ownFiles "\" \"" _ownFiles)
string(REPLACE "\\" "\\\\" _signedName "${UPDATER_PRODUCT_NAME}")
string(REPLACE "\"" "\\\"" _signedName "${_signedName}")
install(CODE "
include(${PROJECT_SOURCE_DIR}/cmake/WindowsSigning.cmake)
updater_sign_programs(\"${PROJECT_SOURCE_DIR}/tools/windows/sign-files.sh\" \"${_signedName}\" \"${_ownFiles}\")
")
