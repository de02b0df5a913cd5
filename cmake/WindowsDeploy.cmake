# The Windows product folder: what each of the three programs loads, beside the program that loads
# it. Qt's windeployqt does not run in a cross build, so the list is kept here by hand; every entry
# names its reason. The import lists are the programs' and DLLs' own ("DLL Name" lines of
# x86_64-w64-mingw32-objdump -p), the plugin and QML modules are what Qt loads at run time.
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

# The C and C++ runtime of the posix-thread MinGW and the Qt core: every program needs them.
set(_runtime libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll Qt5Core.dll)
# The updater's DLLs beyond those; the download worker uses a part of the same set, and both
# programs share one folder.
set(_updater
    Qt5Gui.dll Qt5Widgets.dll Qt5Network.dll Qt5WebSockets.dll
    Qt5Qml.dll Qt5QmlModels.dll Qt5QmlWorkerScript.dll Qt5Quick.dll Qt5QuickWidgets.dll
    Qt5QuickTemplates2.dll Qt5QuickControls2.dll
    libssl-3-x64.dll libcrypto-3-x64.dll)
list(TRANSFORM _runtime PREPEND ${UPDATER_WINDOWS_QT_BIN}/ OUTPUT_VARIABLE _runtimeFiles)
list(TRANSFORM _updater PREPEND ${UPDATER_WINDOWS_QT_BIN}/ OUTPUT_VARIABLE _updaterFiles)
install(FILES ${_runtimeFiles} ${_updaterFiles} DESTINATION .)
# The launcher is copied out of the product folder on its own and started from the copy, so its
# folder carries its own runtime.
install(FILES ${_runtimeFiles} DESTINATION InstallerProcess)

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
